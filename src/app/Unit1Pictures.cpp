// The main window's commands that make frames of pictures and text: the image
// import window, the text window and what they ask for. The rest of TSpeckwork is in Unit1.cpp and
// Unit1Frames.cpp.
#include <string>
#include <vector>

#include "app/ImportWindow.h"
#include "app/TextWindow.h"
#include "app/Unit1.h"
#include "app/Unit1Command.h"
#include "app/Unit2.h"

void TSpeckwork::imageimport1Click(TObject* /*Sender*/) {
  StopPlayback();
  if (ImportWindow == nullptr) {
    ImportWindow = new TImportWindow(
        this,
        TImportCommands{
            .InsertFrames =
                [this](const std::vector<TAnimationFrame>& frames) { return InsertFrames(frames); },
            .PutCells = [this](const TCellGrid& cells) { PutCells(cells); },
            .DisplaySize = [this] { return DisplaySize(); },
        });
  }
  ImportWindow->Open();
}

// As the frames of an animation opened: with more than one frame now, the frames
// window shows them. Into a fresh window they replace its one blank frame.
std::optional<std::string> TSpeckwork::InsertFrames(const std::vector<TAnimationFrame>& frames) {
  if (!frames.empty()) {
    if (auto refused = OtherSizeThanDisplay(frames.front().Cells.Size())) return refused;
  }
  bool inserted = false;
  const int before = document_.Count();
  Command([&] {
    if (document_.Fresh() && !frames.empty() && frames.front().Cells.Size() == DisplaySize()) {
      TAnimation animation;
      animation.Frames = frames;
      animation.LoopCount = Animation.LoopCount;
      inserted = document_.ReplaceFrames(animation);
    } else {
      inserted = document_.InsertFrames(frames);
    }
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

void TSpeckwork::PutCells(const TCellGrid& cells) {
  Command([&] {
    document_.PutCells(cells);
    ShowCurrentFrame();
  });
}

// Frames made elsewhere are taken at the display's size only.
std::optional<std::string> TSpeckwork::OtherSizeThanDisplay(TGridSize size) const {
  if (size == DisplaySize()) return std::nullopt;
  return "the frames are " + SizeText(size) + " dots; the display is " + SizeText(DisplaySize()) +
         " dots (display size（表示サイズ） in the Frame menu)";
}

void TSpeckwork::text1Click(TObject* /*Sender*/) {
  StopPlayback();
  if (TextWindow == nullptr) {
    TextWindow = new TTextWindow(
        this,
        TTextCommands{
            .Replace = [this](const TAnimation& animation) { return ReplaceFrames(animation); },
            .Insert =
                [this](const std::vector<TAnimationFrame>& frames) { return InsertFrames(frames); },
            .DisplaySize = [this] { return DisplaySize(); },
        });
  }
  TextWindow->Open();
}

std::optional<std::string> TSpeckwork::ReplaceFrames(const TAnimation& animation) {
  if (!animation.Frames.empty()) {
    if (auto refused = OtherSizeThanDisplay(animation.Frames.front().Cells.Size())) return refused;
  }
  bool replaced = false;
  Command([&] {
    replaced = document_.ReplaceFrames(animation);
    if (replaced) ShowCurrentFrame();
  });
  if (!replaced) {
    return std::to_string(animation.Frames.size()) + " frames: an animation holds 1 to " +
           std::to_string(MaxAnimationFrames);
  }
  if (document_.Count() > 1 && (FramesWindow == nullptr || !FramesWindow->Showing())) {
    ShowFramesWindow();
  }
  return std::nullopt;
}
