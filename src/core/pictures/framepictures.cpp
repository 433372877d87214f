/*
 * Turns grids of palette indices into pixels, and box pixels back into dots. FrameInBox and
 * DotInBox share the same size and scaling arithmetic, so a pixel maps back to the very dot
 * painted there; a change to one helper moves both together. The onion skin functions instead
 * paint on an overlay the caller keeps, either whole or one cell at a time.
 */
#include "core/pictures/framepictures.h"

#include <algorithm>

TCanvas FrameThumbnail(const TCellGrid& cells, int scale) {
  TCanvas canvas(cells.Width() * scale, cells.Height() * scale, clBlack);
  for (int y = 0; y < cells.Height(); ++y) {
    for (int x = 0; x < cells.Width(); ++x) {
      const std::uint8_t index = cells.At(x, y);
      // The canvas starts out black, so only the other cells need a rectangle.
      if (index == BlackIndex) continue;
      canvas.Brush.Color = Palette[index];
      canvas.FillRect(TRect{x * scale, y * scale, (x + 1) * scale, (y + 1) * scale});
    }
  }
  return canvas;
}

namespace {

struct TDrawnSize {
  int Width = 0;
  int Height = 0;
};

// A frame's drawn size in a box: whole pixels a dot where that fits, else the
// box's side the frame is longest against, the other side in proportion.
TDrawnSize DrawnSizeInBox(TGridSize frame, int width, int height) {
  const int columns = frame.Width;
  const int rows = frame.Height;
  if (columns <= width && rows <= height) {
    const int scale = std::min(width / columns, height / rows);
    // The smaller scale serves both sides so dots stay square: 32 x 32 in a 100 x 70 box gives
    // min(3, 2) = 2, drawn 64 x 64.
    return {columns * scale, rows * scale};
  }
  // Cross-multiplying compares the proportions without a rounding division. A 256 x 64 frame in a
  // 128 x 128 box gives 32768 >= 8192, so it is drawn 128 wide and 64 * 128 / 256 = 32 high; max
  // keeps a 256 x 1 frame from shrinking to no rows.
  if (static_cast<long long>(columns) * height >= static_cast<long long>(rows) * width) {
    return {width, std::max(1, static_cast<int>(static_cast<long long>(rows) * width / columns))};
  }
  return {std::max(1, static_cast<int>(static_cast<long long>(columns) * height / rows)), height};
}

// The dot under pixel `at` of a side drawn `drawn` pixels long for `dots` dots.
int DotUnder(int at, int dots, int drawn) {
  // With `at` below `drawn` the result stays below `dots`: pixel 127 of 128 over 32 dots is dot
  // 31.
  return static_cast<int>(static_cast<long long>(at) * dots / drawn);
}

}  // namespace

std::vector<TColor> FrameInBox(const TCellGrid& cells, int width, int height, TColor around) {
  std::vector<TColor> pixels(static_cast<std::size_t>(width) * height, around);
  const int columns = cells.Width();
  const int rows = cells.Height();
  const TDrawnSize drawn = DrawnSizeInBox(cells.Size(), width, height);
  for (int y = 0; y < drawn.Height; ++y) {
    const int row = DotUnder(y, rows, drawn.Height);
    for (int x = 0; x < drawn.Width; ++x) {
      pixels[static_cast<std::size_t>(y) * width + x] =
          Palette[cells.At(DotUnder(x, columns, drawn.Width), row)];
    }
  }
  return pixels;
}

std::optional<TPoint> DotInBox(TGridSize frame, int width, int height, int x, int y) {
  // Negative pixels must go here, since the division in DotUnder truncates toward zero and would
  // turn -1 into dot 0.
  if (x < 0 || y < 0 || x >= width || y >= height) return std::nullopt;
  const TDrawnSize drawn = DrawnSizeInBox(frame, width, height);
  if (x >= drawn.Width || y >= drawn.Height) return std::nullopt;
  return TPoint{DotUnder(x, frame.Width, drawn.Width), DotUnder(y, frame.Height, drawn.Height)};
}

void DrawOnionCell(TCanvas& overlay, int dotShape, int x, int y, const TCellIndices& current,
                   const TCellIndices& previous) {
  const std::size_t i = static_cast<std::size_t>(y * FieldCells + x);
  // Clearing comes before the early return, so a cell that no longer qualifies loses the dot drawn
  // for it earlier.
  overlay.ClearRect(CellRectOf(x, y));
  if (current[i] != BlackIndex || previous[i] == BlackIndex) return;
  PaintCell(overlay, dotShape, x, y, OnionColor(Palette[previous[i]]));
}

void DrawOnionSkin(TCanvas& overlay, int dotShape, const TCellIndices& current,
                   const TCellIndices& previous) {
  const TUpdateHold hold(overlay);
  overlay.ClearRect(TRect{0, 0, overlay.Width(), overlay.Height()});
  for (int y = 0; y < FieldCells; ++y) {
    for (int x = 0; x < FieldCells; ++x) DrawOnionCell(overlay, dotShape, x, y, current, previous);
  }
}
