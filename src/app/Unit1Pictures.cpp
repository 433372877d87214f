// The main window's commands that make frames of pictures: the image import
// window and what its OK asks for. The rest of TSpeckwork is in Unit1.cpp and
// Unit1Frames.cpp.
#include <string>
#include <vector>

#include "ImportWindow.h"
#include "Unit1.h"
#include "Unit1Command.h"
#include "Unit2.h"

void TSpeckwork::imageimport1Click(TObject* /*Sender*/) {
  StopPlayback();
  if (ImportWindow == nullptr) {
    ImportWindow = new TImportWindow(
        this,
        TImportCommands{
            .InsertFrames =
                [this](const std::vector<TAnimationFrame>& frames) { return InsertFrames(frames); },
            .PutCells = [this](const TCellIndices& cells) { PutCells(cells); },
        });
  }
  ImportWindow->Open();
}

// As the frames of an animation opened: with more than one frame now, the frames
// window shows them.
std::optional<std::string> TSpeckwork::InsertFrames(const std::vector<TAnimationFrame>& frames) {
  bool inserted = false;
  const int before = document_.Count();
  Command([&] {
    LeaveFrame();
    inserted = document_.InsertFrames(frames);
    if (inserted) ShowCurrentFrame();
  });
  if (!inserted) {
    return "the animation has " + std::to_string(before) + (before == 1 ? " frame" : " frames") +
           " and " + std::to_string(frames.size()) + " more would pass the " +
           std::to_string(MaxAnimationFrames) + "-frame limit";
  }
  if (FramesWindow == nullptr || !FramesWindow->Showing()) ShowFramesWindow();
  return std::nullopt;
}

void TSpeckwork::PutCells(const TCellIndices& cells) {
  Command([&] {
    LeaveFrame();
    document_.PutCells(cells);
    ShowCurrentFrame();
  });
}
