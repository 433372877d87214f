/*
 * Checks, parses, cuts and compares frames held as grids of one-byte indices. GridSizeProblem is
 * the gate for sizes: GridSizeOf passes through it, CropOf passes through GridSizeOf, and the
 * sized constructor asserts it. A crop has to pass CropProblem before CroppedCells, which copies
 * without checking. A grid built from a size uses `small_` when its dots fit there and `large_`
 * when they do not.
 */
#include "core/field/cellgrid.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cstring>
#include <system_error>

std::string FrameLimitsText() {
  return "1 to " + std::to_string(MaxFrameSide) + " dots a side and at most " +
         std::to_string(MaxFrameDots) + " dots";
}

std::string SizeText(TGridSize size) {
  return std::to_string(size.Width) + " x " + std::to_string(size.Height);
}

TStatus GridSizeProblem(int width, int height) {
  const std::string size = std::to_string(width) + " x " + std::to_string(height);
  if (width < 1 || height < 1) {
    return InvalidArgument("a frame of " + size + " dots: a frame is at least 1 x 1");
  }
  // Multiplied as long long because two large ints can overflow: 100000 x 100000 is 10000000000. A
  // size that breaks both limits is reported by its dots.
  const long long dots = static_cast<long long>(width) * height;
  if (dots > MaxFrameDots) {
    return InvalidArgument("a frame of " + size + " dots holds " + std::to_string(dots) +
                           " dots: a frame holds at most " + std::to_string(MaxFrameDots));
  }
  if (width > MaxFrameSide || height > MaxFrameSide) {
    return InvalidArgument("a frame of " + size + " dots: a frame is 1 to " +
                           std::to_string(MaxFrameSide) + " dots a side");
  }
  return std::nullopt;
}

namespace {

// A whole number of at most six digits, all of `digits`.
bool NumberOf(std::string_view digits, int& value) {
  if (digits.empty() || digits.size() > 6) return false;
  const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // from_chars stops at the first character it can't use, so the end is compared to refuse "12a".
  // It does take a minus sign, which leaves callers to rule out negative values.
  return parsed.ec == std::errc() && parsed.ptr == digits.data() + digits.size();
}

}  // namespace

TResult<TCrop> CropOf(std::string_view text) {
  const TError wrong = InvalidArgument(
      "WxH+X+Y: W x H dots from the frame's dot (X, Y), as 16x16+8+0 (X and Y 0 and up)");
  TCrop crop;
  // The offset is optional, but one plus alone is refused. In "16x16+8+0" the pluses are at 5 and
  // 7, which gives Left 8 and Top 0.
  const std::size_t plus = text.find('+');
  if (plus != std::string_view::npos) {
    const std::size_t second = text.find('+', plus + 1);
    if (second == std::string_view::npos ||
        !NumberOf(text.substr(plus + 1, second - plus - 1), crop.Left) ||
        !NumberOf(text.substr(second + 1), crop.Top) || crop.Left < 0 || crop.Top < 0) {
      return wrong;
    }
  }
  // With no plus, `plus` is npos and the whole text is taken as the size.
  const TResult<TGridSize> size = GridSizeOf(text.substr(0, plus));
  if (!size.Ok()) {
    // The opening words of the reason tell an unreadable size, which gets the crop's own message,
    // from one out of limits, which keeps its reason. Change them here and in GridSizeOf together.
    return size.Error()->Reason.rfind("dots across", 0) == 0 ? wrong : *size.Error();
  }
  crop.Size = size.Value();
  return crop;
}

std::string CropText(const TCrop& crop) {
  return std::to_string(crop.Size.Width) + "x" + std::to_string(crop.Size.Height) + "+" +
         std::to_string(crop.Left) + "+" + std::to_string(crop.Top);
}

TStatus CropProblem(const TCrop& crop, TGridSize size) {
  // Widened so that a large offset can't overflow the sum. Only the far edges are compared; Left
  // and Top must already be 0 or more, as CropOf sees to.
  if (static_cast<long long>(crop.Left) + crop.Size.Width <= size.Width &&
      static_cast<long long>(crop.Top) + crop.Size.Height <= size.Height) {
    return std::nullopt;
  }
  return InvalidArgument("the crop " + CropText(crop) + " reaches past the frames of " +
                         SizeText(size) + " dots");
}

TCellGrid CroppedCells(const TCellGrid& cells, const TCrop& crop) {
  TCellGrid part(crop.Size, BlackIndex);
  for (int y = 0; y < crop.Size.Height; ++y) {
    // Copied row by row because the two grids differ in width. For 16x16+8+0 out of a frame 64
    // wide, row 2 goes from offset 136 to offset 32.
    std::memcpy(part.data() + static_cast<std::size_t>(y) * crop.Size.Width,
                cells.data() + static_cast<std::size_t>(crop.Top + y) * cells.Width() + crop.Left,
                static_cast<std::size_t>(crop.Size.Width));
  }
  return part;
}

TResult<TGridSize> GridSizeOf(std::string_view text) {
  const auto number = NumberOf;
  // Splits at the first x, so "64x32x1" leaves "32x1", which NumberOf refuses.
  const std::size_t at = text.find_first_of("xX");
  TGridSize size{0, 0};
  if (at == std::string_view::npos || !number(text.substr(0, at), size.Width) ||
      !number(text.substr(at + 1), size.Height)) {
    return InvalidArgument("dots across and down, as 64x32, " + FrameLimitsText());
  }
  if (TStatus problem = GridSizeProblem(size.Width, size.Height)) return *problem;
  return size;
}

TCellGrid::TCellGrid(const TCellIndices& field) : small_(field) {}

TCellGrid::TCellGrid(TGridSize size, std::uint8_t index) : size_(size) {
  // Callers must have checked the size already, as the assert is gone in a build with NDEBUG.
  assert(!GridSizeProblem(size.Width, size.Height));
  if (size.Dots() > small_.size()) {
    large_.assign(size.Dots(), index);
  } else {
    fill(index);
  }
}

TCellGrid::TCellGrid(TCellGrid&& other) noexcept
    : size_(other.size_), small_(other.small_), large_(std::move(other.large_)) {
  // The source is reset so that its size and storage still agree; otherwise it would claim a large
  // size with no dots behind it.
  other.size_ = {};
  other.small_.fill(0);
  other.large_.clear();
}

TCellGrid& TCellGrid::operator=(TCellGrid&& other) noexcept {
  // Assigning a grid to itself would otherwise run into the reset below and wipe it.
  if (this != &other) {
    size_ = other.size_;
    small_ = other.small_;
    large_ = std::move(other.large_);
    other.size_ = {};
    other.small_.fill(0);
    other.large_.clear();
  }
  return *this;
}

void TCellGrid::fill(std::uint8_t index) { std::fill(begin(), end(), index); }

bool operator==(const TCellGrid& a, const TCellGrid& b) {
  // Sizes are compared first, so memcmp runs only over grids of equal length.
  return a.size_ == b.size_ && std::memcmp(a.data(), b.data(), a.size()) == 0;
}

TStatus FieldCellsOf(const TCellGrid& grid, TCellIndices& cells) {
  // On a refusal `cells` is left as it was.
  if (grid.Size() != FieldGridSize) {
    return InvalidArgument("a frame of " + SizeText(grid.Size()) + " dots is not the field's " +
                           SizeText(FieldGridSize));
  }
  std::memcpy(cells.data(), grid.data(), cells.size());
  return std::nullopt;
}

TResult<TCellIndices> FieldCellsOf(const TCellGrid& grid) {
  TCellIndices cells;
  if (TStatus error = FieldCellsOf(grid, cells)) return *error;
  return cells;
}

TCellIndices FieldViewOf(const TCellGrid& grid, int left, int top) {
  TCellIndices cells;
  if (grid.Size() == FieldGridSize && left == 0 && top == 0) {
    std::memcpy(cells.data(), grid.data(), cells.size());
    return cells;
  }
  // Black goes in first, so parts of the view outside the grid keep it. `left` and `top` may be
  // negative: with `left` at -4, the grid's column 0 lands at x 4.
  cells.fill(static_cast<std::uint8_t>(BlackIndex));
  for (int y = 0; y < FieldCells; ++y) {
    const int row = top + y;
    if (row < 0 || row >= grid.Height()) continue;
    for (int x = 0; x < FieldCells; ++x) {
      const int column = left + x;
      if (column >= 0 && column < grid.Width()) cells[y * FieldCells + x] = grid.At(column, row);
    }
  }
  return cells;
}
