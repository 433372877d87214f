// The main window's display size and its view onto frames larger than the
// field: the display size window, the view keys and where the view is. The rest
// of TSpeckwork is in Unit1.cpp, Unit1Frames.cpp and Unit1Pictures.cpp.
#include <algorithm>
#include <string>

#include "app/DisplaySizeWindow.h"
#include "app/Unit1.h"
#include "app/Unit1Command.h"

void TSpeckwork::displaysize1Click(TObject* /*Sender*/) {
  StopPlayback();
  if (DisplaySizeWindow == nullptr) {
    DisplaySizeWindow = new TDisplaySizeWindow(
        this, TDisplaySizeCommands{
                  .SetSize = [this](TGridSize size,
                                    TKeptCorner corner) { return SetDisplaySize(size, corner); },
              });
  }
  DisplaySizeWindow->Open(DisplaySize());
}

std::optional<std::string> TSpeckwork::SetDisplaySize(TGridSize size, TKeptCorner corner) {
  TStatus refused;
  Command([&] {
    refused = document_.Resize(size, corner);
    if (refused) return;
    ViewLeft = 0;
    ViewTop = 0;
    ShowCurrentFrame();
  });
  if (refused) return refused->Reason;
  UpdateFramesWindow(true);
  return std::nullopt;
}

void TSpeckwork::MoveView(int columns, int rows) { ShowView(ViewLeft + columns, ViewTop + rows); }

void TSpeckwork::ViewHome() { ShowView(0, 0); }

void TSpeckwork::ShowPlace(int column, int row) {
  ShowView(column - FieldCells / 2, row - FieldCells / 2);
}

// Only a frame larger than the field has a view to move; its place shows in the
// status box until Timer1 empties it, as a save's message does.
void TSpeckwork::ShowView(int left, int top) {
  const TGridSize size = document_.Size();
  if (size.Width <= FieldCells && size.Height <= FieldCells) return;
  left = std::clamp(left, 0, std::max(0, size.Width - FieldCells));
  top = std::clamp(top, 0, std::max(0, size.Height - FieldCells));
  if (left != ViewLeft || top != ViewTop) {
    ViewLeft = left;
    ViewTop = top;
    ShowField(TFieldRedraw::Frame);
    ShowOnionSkin();
  }
  ShowStatus("表示位置 " + std::to_string(ViewLeft) + ", " + std::to_string(ViewTop) + " / " +
             SizeText(size));
}
