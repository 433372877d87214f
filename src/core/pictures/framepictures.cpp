#include "core/pictures/framepictures.h"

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
