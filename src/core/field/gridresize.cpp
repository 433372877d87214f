/*
 * Starts from an all-black grid and copies in, row by row, the rectangle of old cells that still
 * lands inside it.
 */
#include "core/field/gridresize.h"

#include <algorithm>
#include <cstring>

TCellGrid ResizedCells(const TCellGrid& cells, TGridSize size, TKeptCorner corner) {
  TCellGrid resized(size, static_cast<std::uint8_t>(BlackIndex));
  const bool right = corner == TKeptCorner::TopRight || corner == TKeptCorner::BottomRight;
  const bool bottom = corner == TKeptCorner::BottomLeft || corner == TKeptCorner::BottomRight;
  // Where the old cells' (0, 0) lands in the new grid; negative where cut off.
  const int shiftX = right ? size.Width - cells.Width() : 0;
  const int shiftY = bottom ? size.Height - cells.Height() : 0;
  // Shrinking 32 columns to 16 with a right corner kept gives shiftX -16, so old columns 16 to 31
  // land on 0 to 15.
  const int fromX = std::max(0, -shiftX);
  const int toX = std::min(cells.Width(), size.Width - shiftX);
  // With no column shared there is nothing to copy, and the unsigned length below needs toX above
  // fromX.
  if (toX <= fromX) return resized;
  for (int y = std::max(0, -shiftY); y < std::min(cells.Height(), size.Height - shiftY); ++y) {
    std::memcpy(&resized.At(fromX + shiftX, y + shiftY),
                cells.data() + static_cast<std::size_t>(y) * cells.Width() + fromX,
                static_cast<std::size_t>(toX - fromX));
  }
  return resized;
}
