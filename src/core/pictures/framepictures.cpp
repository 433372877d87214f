#include "core/pictures/framepictures.h"

#include <algorithm>

TCanvas FrameThumbnail(const TCellGrid& cells, int scale) {
  TCanvas canvas(cells.Width() * scale, cells.Height() * scale, clBlack);
  for (int y = 0; y < cells.Height(); ++y) {
    for (int x = 0; x < cells.Width(); ++x) {
      const std::uint8_t index = cells.At(x, y);
      if (index == BlackIndex) continue;
      canvas.Brush.Color = Palette[index];
      canvas.FillRect(TRect{x * scale, y * scale, (x + 1) * scale, (y + 1) * scale});
    }
  }
  return canvas;
}

std::vector<TColor> FrameInBox(const TCellGrid& cells, int width, int height, TColor around) {
  std::vector<TColor> pixels(static_cast<std::size_t>(width) * height, around);
  const int columns = cells.Width();
  const int rows = cells.Height();
  // The frame's drawn size: whole pixels a dot where that fits, else the box's
  // side the frame is longest against, the other side in proportion.
  int drawnWidth = 0;
  int drawnHeight = 0;
  if (columns <= width && rows <= height) {
    const int scale = std::min(width / columns, height / rows);
    drawnWidth = columns * scale;
    drawnHeight = rows * scale;
  } else if (static_cast<long long>(columns) * height >= static_cast<long long>(rows) * width) {
    drawnWidth = width;
    drawnHeight = std::max(1, static_cast<int>(static_cast<long long>(rows) * width / columns));
  } else {
    drawnHeight = height;
    drawnWidth = std::max(1, static_cast<int>(static_cast<long long>(columns) * height / rows));
  }
  for (int y = 0; y < drawnHeight; ++y) {
    const int row = static_cast<int>(static_cast<long long>(y) * rows / drawnHeight);
    for (int x = 0; x < drawnWidth; ++x) {
      const int column = static_cast<int>(static_cast<long long>(x) * columns / drawnWidth);
      pixels[static_cast<std::size_t>(y) * width + x] = Palette[cells.At(column, row)];
    }
  }
  return pixels;
}

void DrawOnionCell(TCanvas& overlay, int dotShape, int x, int y, const TCellIndices& current,
                   const TCellIndices& previous) {
  const std::size_t i = static_cast<std::size_t>(y * FieldCells + x);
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
