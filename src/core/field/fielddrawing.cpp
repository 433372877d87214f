#include "core/field/fielddrawing.h"

void DrawNewField(TCanvas& canvas, int columns, int rows) {
  const TUpdateHold hold(canvas);
  canvas.Pen.Width = 1;
  canvas.Brush.Color = clBlack;
  canvas.FillRect(TRect{0, 0, FieldCells * CellSize, FieldCells * CellSize});
  DrawGridLines(canvas, columns, rows);
}

void ClearField(TCanvas& canvas, int columns, int rows) {
  const TUpdateHold hold(canvas);
  canvas.Brush.Color = clBlack;
  // Clear all's own rectangle, kept to the pixel. Right 1023 is no size of the
  // field: the fill is clipped to the 257-pixel picture, so it covers every
  // column, column 256 too (the new field's fill stops before it); any Right
  // from 257 on would fill the same. Bottom 256 stops one row short: pixel row
  // 256 keeps what it had. The grid drawn next covers column 256 and row 256
  // with its outer 2-pixel lines, all but the corner (256, 256), which neither
  // this fill nor the new field's reaches: so clear all leaves the same black
  // field under its grid as a new window has.
  canvas.FillRect(TRect{0, 0, 1023, 256});
  DrawGridLines(canvas, columns, rows);
}

void PaintField(TCanvas& canvas, int dotShape, const TCellIndices& cells) {
  const TUpdateHold hold(canvas);
  for (int y = 0; y < FieldCells; ++y) {
    for (int x = 0; x < FieldCells; ++x) {
      PaintCell(canvas, dotShape, x, y, Palette[cells[y * FieldCells + x]]);
    }
  }
  DrawGridLines(canvas);
}

TCanvas FieldPicture(const TCellIndices& cells, int dotShape) {
  TCanvas canvas(FieldPictureSize, FieldPictureSize);
  DrawNewField(canvas);
  if (dotShape == 1) {
    // Switching to round dots is clear all, then undo clear of the (all black)
    // cells the new window's snapshot holds once clear all has taken it.
    TCellIndices black{};
    black.fill(BlackIndex);
    ClearField(canvas);
    PaintField(canvas, dotShape, black);
  }
  // Opening the file: every cell painted over the field, then the grid.
  PaintField(canvas, dotShape, cells);
  return canvas;
}
