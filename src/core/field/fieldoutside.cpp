#include "core/field/fieldoutside.h"

void FillOutsideDisplay(TCanvas& canvas, int columns, int rows) {
  const TUpdateHold hold(canvas);
  canvas.Brush.Color = clBtnFace;
  // The last grid line lies on pixel columns * 8 (a wide one also on the pixel
  // before it), so the face begins one pixel after it.
  if (columns < FieldCells) {
    canvas.FillRect(TRect{columns * CellSize + 1, 0, FieldPictureSize, FieldPictureSize});
  }
  if (rows < FieldCells) {
    canvas.FillRect(TRect{0, rows * CellSize + 1, FieldPictureSize, FieldPictureSize});
  }
  // Each closing line stops one pixel before its end, so the pixel where they
  // meet would stay as the field was: it is drawn as the lines are.
  canvas.SetPixel(columns * CellSize, rows * CellSize, clAppWorkSpace);
}
