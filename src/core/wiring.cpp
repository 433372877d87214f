#include "wiring.h"

#include <algorithm>
#include <tuple>
#include <utility>

namespace {
constexpr int Last = FieldCells - 1;  // 31: the last column and row
}  // namespace

bool IsRightAngle(int degrees) {
  return degrees == 0 || degrees == 90 || degrees == 180 || degrees == 270;
}

TCellIndices TransformCells(const TCellIndices& cells, int rotate, bool flipX, bool flipY) {
  TCellIndices out;
  for (int y = 0; y < FieldCells; ++y) {
    for (int x = 0; x < FieldCells; ++x) {
      // Undo the steps backwards to find where dot (x, y) of the result came from.
      int sx = flipX ? Last - x : x;
      int sy = flipY ? Last - y : y;
      // A clockwise turn takes (column c, row r) to (31 - r, c); back again:
      switch (rotate) {
        case 90:
          std::tie(sx, sy) = std::pair(sy, Last - sx);
          break;
        case 180:
          std::tie(sx, sy) = std::pair(Last - sx, Last - sy);
          break;
        case 270:
          std::tie(sx, sy) = std::pair(Last - sy, sx);
          break;
        default:
          break;
      }
      out[y * FieldCells + x] = cells[sy * FieldCells + sx];
    }
  }
  return out;
}

TCellIndices WiredCells(const TCellIndices& cells, const TWiring& wiring) {
  TCellIndices out = TransformCells(cells, wiring.Rotate, wiring.FlipX, wiring.FlipY);
  if (wiring.Serpentine) {
    for (int y = 1; y < FieldCells; y += 2) {
      std::reverse(out.begin() + y * FieldCells, out.begin() + (y + 1) * FieldCells);
    }
  }
  return out;
}
