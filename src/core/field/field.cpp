/*
 * Moves a field between palette indices, colours and pixels, and draws the grid and legend around
 * it. Going out, indices become colours through the palette and are painted as dots; coming back,
 * one pixel per cell is sampled and matched to the palette. The way back finds an index only for
 * exact palette colours, so any other colour returns as black.
 */
#include "core/field/field.h"

TColor SampleCell(const TCanvas& canvas, int x, int y) {
  const TPoint p = SamplePointOf(x, y);
  return canvas.GetPixel(p.X, p.Y);
}

// Each index must be 0 to 8, since the palette lookup is unchecked.
TCellSamples ColorsOfCells(const TCellIndices& cells) {
  TCellSamples colors;  // every element is written below: no zeroing first
  for (int n = 0; n < CellCount; ++n) colors[n] = Palette[cells[n]];
  return colors;
}

void PaintCells(TCanvas& canvas, int dotShape, const TCellSamples& colors) {
  if (dotShape == 0) {
    const TRect first = CellRectOf(0, 0);
    // Squares 7 pixels wide at a pitch of 8 leave one pixel between neighbours for the grid line.
    canvas.FillSquares(TCanvas::TSquareGrid{first.Left, first.Top, first.Width(), CellSize,
                                            FieldCells, FieldCells},
                       colors.data());
    // Cell-by-cell painting would end with the pen in the last cell's colour, so the bulk fill
    // sets it too.
    canvas.Pen.Color = colors.back();
    return;
  }
  for (int y = 0; y < FieldCells; ++y) {
    for (int x = 0; x < FieldCells; ++x)
      PaintCell(canvas, dotShape, x, y, colors[y * FieldCells + x]);
  }
}

TCellSamples SampleCells(const TCanvas& canvas) {
  TCellSamples samples;  // every element is written below: no zeroing first
  const TPoint last = SamplePointOf(FieldCells - 1, FieldCells - 1);
  // The last sample point is 31 * 8 + 3 = 251 on both axes, so a canvas of at least 252 x 252
  // takes the direct path.
  if (canvas.Width() > last.X && canvas.Height() > last.Y) {
    // Every sample point lies on the raster, as on the field's picture: read them
    // straight from its rows, one bounds check for all instead of one per cell.
    const std::size_t stride = static_cast<std::size_t>(canvas.Width());
    for (int y = 0; y < FieldCells; ++y) {
      const TPoint first = SamplePointOf(0, y);
      const std::uint32_t* row =
          canvas.Bits() + static_cast<std::size_t>(first.Y) * stride + first.X;
#pragma GCC unroll 8
      for (int x = 0; x < FieldCells; ++x)
        samples[y * FieldCells + x] = TCanvas::ColorOfStored(row[x * CellSize]);
    }
    return samples;
  }
  for (int y = 0; y < FieldCells; ++y) {
    for (int x = 0; x < FieldCells; ++x) samples[y * FieldCells + x] = SampleCell(canvas, x, y);
  }
  return samples;
}

int IndexOfColor(TColor color) {
  for (int k = 0; k <= MonoIndex; ++k) {
    if (Palette[k] == color) return k;
  }
  // Black needs no comparison of its own: it shares this result with unknown colours.
  return BlackIndex;
}

TCellIndices IndicesOfSamples(const TCellSamples& samples) {
  TCellIndices cells{};
  for (std::size_t i = 0; i < samples.size(); ++i) {
    cells[i] = static_cast<std::uint8_t>(IndexOfColor(samples[i]));
  }
  return cells;
}

void DrawGridLines(TCanvas& canvas, int columns, int rows) {
  canvas.Pen.Color = clAppWorkSpace;
  // The bound is inclusive to draw the closing line: 32 columns take 33 lines, with 0, 16 and 32
  // wide.
  for (int i = 0; i <= columns; ++i) {
    canvas.Pen.Width = i % 16 == 0 ? 2 : 1;
    canvas.MoveTo(i * CellSize, 0);
    canvas.LineTo(i * CellSize, rows * CellSize);
  }
  for (int j = 0; j <= rows; ++j) {
    canvas.Pen.Width = j % 16 == 0 ? 2 : 1;
    canvas.MoveTo(0, j * CellSize);
    canvas.LineTo(columns * CellSize, j * CellSize);
  }
}

void DrawWideGridLines(TCanvas& canvas) {
  canvas.Pen.Color = clAppWorkSpace;
  canvas.Pen.Width = 2;
  for (int i = 0; i <= FieldCells; i += 16) {
    canvas.MoveTo(i * CellSize, 0);
    canvas.LineTo(i * CellSize, FieldCells * CellSize);
  }
  for (int j = 0; j <= FieldCells; j += 16) {
    canvas.MoveTo(0, j * CellSize);
    canvas.LineTo(FieldCells * CellSize, j * CellSize);
  }
}

void DrawLegend(TCanvas& canvas) {
  canvas.Brush.Color = clSilver;
  canvas.FillRect(TRect{0, 0, LegendWidth, LegendHeight});
  for (int k = 0; k <= MonoIndex; ++k) {
    canvas.Brush.Color = Palette[k];
    // Swatches are 16 pixels high at a pitch of 21; the last, k = 7, spans rows 151 to 166, inside
    // the legend's 171.
    canvas.FillRect(TRect{2, k * 21 + 4, 20, k * 21 + 20});
  }
}
