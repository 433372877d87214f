// The dot field: the palette, the geometry of cells and grid on the field's
// picture, and the operations every command uses to paint, read and outline cells.
// The picture is the model: a cell's colour lives only in its pixels.
#pragma once

#include <array>
#include <cstdint>

#include "core/field/surface.h"

inline constexpr int CellSize = 8;
inline constexpr int FieldCells = 32;                               // columns and rows
inline constexpr int CellCount = FieldCells * FieldCells;           // 1024
inline constexpr int FieldPictureSize = FieldCells * CellSize + 1;  // 257
inline constexpr int LegendWidth = 24;
inline constexpr int LegendHeight = 171;

// Palette index 8: the dark dot; painting with it erases.
inline constexpr int BlackIndex = 8;
// Palette index 7: grey, the lit dot of a monochrome display.
inline constexpr int MonoIndex = 7;

// Indexed by palette index 0..8; entries 0..7 are the colour choices in order.
inline constexpr std::array<TColor, 9> Palette = {
    0x000000FF,  // red
    0x0000EE00,  // green
    0x00FF0000,  // blue
    0x0000FFFF,  // yellow
    0x00FF00FF,  // violet
    0x00FFFF00,  // aqua
    0x00FFFFFF,  // white
    0x00999999,  // grey
    0x00000000,  // black
};

// Which light elements a palette entry lights; grey and black light none.
inline constexpr bool LightsRed(TColor c) {
  return c == Palette[0] || c == Palette[3] || c == Palette[4] || c == Palette[6];
}
inline constexpr bool LightsGreen(TColor c) {
  return c == Palette[1] || c == Palette[3] || c == Palette[5] || c == Palette[6];
}
inline constexpr bool LightsBlue(TColor c) {
  return c == Palette[2] || c == Palette[4] || c == Palette[5] || c == Palette[6];
}

// The 7 x 7 pixels of cell (x, y) between the grid lines.
constexpr TRect CellRectOf(int x, int y) {
  return TRect{x * CellSize + 1, y * CellSize + 1, x * CellSize + CellSize,
               y * CellSize + CellSize};
}
// The box of a round dot: the cell rectangle with Left and Top moved in by one.
constexpr TRect RoundDotBoxOf(int x, int y) {
  return TRect{x * CellSize + 2, y * CellSize + 2, x * CellSize + CellSize,
               y * CellSize + CellSize};
}
struct TPoint {
  int X = 0;
  int Y = 0;
  friend bool operator==(const TPoint&, const TPoint&) = default;
};
// The pixel that tells a cell's colour; inside both the square and the round dot.
constexpr TPoint SamplePointOf(int x, int y) { return TPoint{x * CellSize + 3, y * CellSize + 3}; }

// The sampled colour of every cell, row-major (y * 32 + x).
using TCellSamples = std::array<TColor, CellCount>;
// A palette index (0..8) for every cell, row-major (y * 32 + x).
using TCellIndices = std::array<std::uint8_t, CellCount>;

// Paints cell (x, y) in `color`: dotShape 0 fills the cell rectangle, 1 draws the
// round dot with the current pen width, any other value draws nothing. Leaves the
// pen and brush colour at `color` and returns the cell rectangle. Inline: commands
// paint all 1024 cells, and the call would cost more than a cell's fill.
inline TRect PaintCell(TCanvas& canvas, int dotShape, int x, int y, TColor color) {
  const TRect cell = CellRectOf(x, y);
  canvas.Brush.Color = color;
  canvas.Pen.Color = color;
  if (dotShape == 0) {
    canvas.FillSquare<CellSize - 1>(cell.Left, cell.Top);  // FillRect(cell)
  } else if (dotShape == 1) {
    canvas.Ellipse(cell.Left + 1, cell.Top + 1, cell.Right, cell.Bottom);
  }
  return cell;
}

// The palette colour of every cell, row-major.
TCellSamples ColorsOfCells(const TCellIndices& cells);

// Paints every cell (x, y) in colors[y * 32 + x], the pixels, the pen and brush
// left as PaintCell cell after cell leaves them; the changed cells are reported as
// one rectangle (square dots) or cell by cell (round dots). Commands that redraw the
// whole field use it: square dots are filled without a cell's own checks and
// report (TCanvas::FillSquares).
void PaintCells(TCanvas& canvas, int dotShape, const TCellSamples& colors);

// The colour at the sample point of cell (x, y).
TColor SampleCell(const TCanvas& canvas, int x, int y);

// Every cell's sample, row-major.
TCellSamples SampleCells(const TCanvas& canvas);

// The first palette index 0..7 whose colour equals `color`, else 8.
int IndexOfColor(TColor color);

// IndexOfColor of every sample, row-major.
TCellIndices IndicesOfSamples(const TCellSamples& samples);

// The grid over a field of columns x rows cells: lines every 8 pixels, those at
// multiples of 16 cells 2 pixels wide. Leaves the pen at width 2.
void DrawGridLines(TCanvas& canvas, int columns = FieldCells, int rows = FieldCells);

// The 2-pixel lines of a DrawGridLines grid over the whole field, drawn as it
// draws them and leaving the pen as it does. Painting cells reaches no pixel of
// the grid but the inner pixels of these lines, so after cells were painted over
// a grid this gives the picture a whole grid drawn last would.
void DrawWideGridLines(TCanvas& canvas);

// The colour legend: a silver ground and a swatch for palette entries 0..7.
void DrawLegend(TCanvas& canvas);
