// The field of a display smaller than 32 x 32: the display's cells under their
// grid, the grid closed at its right and bottom edge up to the pixel where the
// closing lines meet, and the window's face colour past it.
#include "core/field/fieldoutside.h"

#include <gtest/gtest.h>

#include "core/field/field.h"
#include "core/field/surface.h"

namespace {

// A pixel the grid of columns x rows cells covers: every eighth column and row
// up to the display's edge, the lines at 0, 128 and 256 widened by the pixel
// before them, and the corner where the closing lines meet.
bool OnDisplayGrid(int x, int y, int columns, int rows) {
  const int right = columns * CellSize;
  const int bottom = rows * CellSize;
  if (x == right && y == bottom) return true;
  auto onLine = [](int p, int last) {
    if (p > last) return false;
    if (p % CellSize == 0) return true;
    return (p + 1) % (16 * CellSize) == 0 && (p + 1) / CellSize <= last / CellSize;
  };
  const bool vertical = y < bottom && onLine(x, right);
  const bool horizontal = x < right && onLine(y, bottom);
  return vertical || horizontal;
}

TEST(FieldOutside, TheFaceBeginsPastTheClosedGrid) {
  const TColor grid = TCanvas(1, 1, clAppWorkSpace).GetPixel(0, 0);
  const TColor face = TCanvas(1, 1, clBtnFace).GetPixel(0, 0);
  const std::pair<int, int> sizes[] = {{16, 16}, {10, 10}, {1, 1},  {8, 32},
                                       {32, 8},  {31, 31}, {17, 5}, {8, 8}};
  for (const auto& [columns, rows] : sizes) {
    SCOPED_TRACE(testing::Message() << columns << " x " << rows);
    TCanvas field(FieldPictureSize, FieldPictureSize, clBlack);
    DrawGridLines(field, columns, rows);
    FillOutsideDisplay(field, columns, rows);
    for (int y = 0; y < FieldPictureSize; ++y) {
      for (int x = 0; x < FieldPictureSize; ++x) {
        const bool outside = x > columns * CellSize || y > rows * CellSize;
        const TColor wanted = outside ? face : OnDisplayGrid(x, y, columns, rows) ? grid : clBlack;
        ASSERT_EQ(field.GetPixel(x, y), wanted) << x << "," << y;
      }
    }
  }
}

}  // namespace
