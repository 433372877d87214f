#include "pictures.h"

TCanvas DotPicture(const TCellIndices& cells, int scale) {
  TCanvas canvas(FieldCells * scale, FieldCells * scale);
  for (int y = 0; y < FieldCells; ++y) {
    for (int x = 0; x < FieldCells; ++x) {
      canvas.Brush.Color = Palette[cells[y * FieldCells + x]];
      canvas.FillRect(TRect{x * scale, y * scale, (x + 1) * scale, (y + 1) * scale});
    }
  }
  return canvas;
}

namespace {

void PaintAll(TCanvas& canvas, int dotShape, const TCellIndices& cells) {
  for (int y = 0; y < FieldCells; ++y) {
    for (int x = 0; x < FieldCells; ++x) {
      PaintCell(canvas, dotShape, x, y, Palette[cells[y * FieldCells + x]]);
    }
  }
}

}  // namespace

TCanvas FieldPicture(const TCellIndices& cells, int dotShape) {
  TCanvas canvas(FieldPictureSize, FieldPictureSize);
  // The window's construction: a black field under its grid. The grid leaves the
  // pen 2 pixels wide, the width every round dot is then outlined with.
  canvas.Pen.Width = 1;
  canvas.Brush.Color = clBlack;
  canvas.FillRect(TRect{0, 0, 256, 256});
  DrawGridLines(canvas);
  if (dotShape == 1) {
    // Switching to round dots clears the field, then redraws the remembered
    // (all black) cells as round dots, each step ending with the grid.
    TCellIndices black{};
    black.fill(BlackIndex);
    canvas.Brush.Color = clBlack;
    canvas.FillRect(TRect{0, 0, 1023, 256});
    DrawGridLines(canvas);
    PaintAll(canvas, dotShape, black);
    DrawGridLines(canvas);
  }
  // Opening the file: every cell painted over the field, then the grid.
  PaintAll(canvas, dotShape, cells);
  DrawGridLines(canvas);
  return canvas;
}
