// A frame's cells at any size: W x H palette indices, row-major, each side 1 to
// 256 dots and at most 65,536 dots in all. The field and the pattern pair keep
// their own 32 x 32 TCellIndices; a grid of that size converts to it and back,
// and any other size is refused with both sizes named.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/field/field.h"
#include "core/result.h"

// The widest and highest frame, and the most dots a frame holds.
inline constexpr int MaxFrameSide = 256;
inline constexpr int MaxFrameDots = 65536;

struct TGridSize {
  int Width = FieldCells;
  int Height = FieldCells;

  std::size_t Dots() const { return static_cast<std::size_t>(Width) * Height; }
  friend bool operator==(const TGridSize&, const TGridSize&) = default;
};

// The field's size, 32 x 32.
inline constexpr TGridSize FieldGridSize{FieldCells, FieldCells};

// The limits in words, for the messages that refuse a size: "1 to 256 dots a
// side and at most 65536 dots".
std::string FrameLimitsText();

// "64 x 32".
std::string SizeText(TGridSize size);

// Why a frame cannot have this size, as InvalidArgument: a side below 1, more
// than MaxFrameDots dots, or a side above MaxFrameSide; nothing when it can.
TStatus GridSizeProblem(int width, int height);

// The size "WxH" names ("64x32", or "64X32"): InvalidArgument saying what is
// taken when the text is no such size or GridSizeProblem refuses it.
TResult<TGridSize> GridSizeOf(std::string_view text);

class TCellGrid {
 public:
  // 32 x 32, every cell 0, as a TCellIndices{} is.
  TCellGrid() = default;
  // The field's cells as a 32 x 32 grid; implicit, since a field is always a
  // frame.
  TCellGrid(const TCellIndices& field);
  // `size` (which GridSizeProblem takes) with every cell `index`.
  TCellGrid(TGridSize size, std::uint8_t index);
  TCellGrid(const TCellGrid&) = default;
  TCellGrid& operator=(const TCellGrid&) = default;
  // A grid moved from is the empty 32 x 32 grid again, so that its size never
  // claims cells it no longer holds.
  TCellGrid(TCellGrid&& other) noexcept;
  TCellGrid& operator=(TCellGrid&& other) noexcept;
  ~TCellGrid() = default;

  int Width() const { return size_.Width; }
  int Height() const { return size_.Height; }
  TGridSize Size() const { return size_; }

  std::size_t size() const { return size_.Dots(); }
  std::uint8_t* data() { return large_.empty() ? small_.data() : large_.data(); }
  const std::uint8_t* data() const { return large_.empty() ? small_.data() : large_.data(); }
  std::uint8_t* begin() { return data(); }
  std::uint8_t* end() { return data() + size(); }
  const std::uint8_t* begin() const { return data(); }
  const std::uint8_t* end() const { return data() + size(); }
  std::uint8_t& operator[](std::size_t n) { return data()[n]; }
  const std::uint8_t& operator[](std::size_t n) const { return data()[n]; }
  // Cell (x, y), 0 <= x < Width, 0 <= y < Height.
  std::uint8_t& At(int x, int y) { return data()[static_cast<std::size_t>(y) * Width() + x]; }
  std::uint8_t At(int x, int y) const { return data()[static_cast<std::size_t>(y) * Width() + x]; }
  void fill(std::uint8_t index);

  friend bool operator==(const TCellGrid& a, const TCellGrid& b);

 private:
  TGridSize size_{};
  // Grids of up to 1,024 dots (the field's size and every smaller one) keep
  // their cells here, so that a 32 x 32 frame costs what the field's array
  // costs: no allocation when it is made, copied or compared. Larger grids
  // keep them in `large_`, and `small_` goes unused.
  std::array<std::uint8_t, CellCount> small_{};
  std::vector<std::uint8_t> large_;
};

// The grid's cells as the field holds them; InvalidArgument naming both sizes
// for a grid that is not 32 x 32 (`cells` then left as it was).
TStatus FieldCellsOf(const TCellGrid& grid, TCellIndices& cells);
TResult<TCellIndices> FieldCellsOf(const TCellGrid& grid);

// A part of a frame: Size dots from its cell (Left, Top), written WxH+X+Y as
// ImageMagick writes a geometry.
struct TCrop {
  TGridSize Size;
  int Left = 0;
  int Top = 0;
  friend bool operator==(const TCrop&, const TCrop&) = default;
};

// The crop "WxH+X+Y" (or "WxH", from (0, 0)) names: InvalidArgument saying what
// is taken when the text is no such crop or its size no frame's.
TResult<TCrop> CropOf(std::string_view text);
// "16x16+8+0".
std::string CropText(const TCrop& crop);
// Why `crop` cannot be taken of a frame of `size`, as InvalidArgument: it
// reaches past the frame; nothing when it can.
TStatus CropProblem(const TCrop& crop, TGridSize size);
// The part of `cells` a crop that CropProblem takes names.
TCellGrid CroppedCells(const TCellGrid& cells, const TCrop& crop);

// The 32 x 32 cells of the grid from its cell (left, top) on, black where the
// grid has none: what a field that shows part of a frame shows. All of a
// 32 x 32 grid from (0, 0).
TCellIndices FieldViewOf(const TCellGrid& grid, int left = 0, int top = 0);
