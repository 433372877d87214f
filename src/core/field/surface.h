// The drawing surface the field, the legend and the preview live on: a raster of
// full 24-bit colour with a pen, a brush and the few drawing operations the editor
// needs. Everything drawn is clipped to the raster; nothing outside it is touched.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

// A colour as 0x00BBGGRR. A value whose high byte is 0xFF names a system colour.
using TColor = std::uint32_t;

// An RGB colour's channels, 0 to 255 each, and the colour they make.
constexpr std::uint8_t RedOf(TColor color) { return static_cast<std::uint8_t>(color & 0xFF); }
constexpr std::uint8_t GreenOf(TColor color) {
  return static_cast<std::uint8_t>(color >> 8 & 0xFF);
}
constexpr std::uint8_t BlueOf(TColor color) {
  return static_cast<std::uint8_t>(color >> 16 & 0xFF);
}
constexpr TColor RgbColor(unsigned red, unsigned green, unsigned blue) {
  return static_cast<TColor>(blue << 16 | green << 8 | red);
}

inline constexpr TColor clBlack = 0x00000000;
inline constexpr TColor clWhite = 0x00FFFFFF;
inline constexpr TColor clSilver = 0x00C0C0C0;
inline constexpr TColor clBtnFace = 0xFF00000F;
inline constexpr TColor clAppWorkSpace = 0xFF00000C;

// The concrete RGB value drawn for a colour: system colours map to fixed values.
TColor ColorToRGB(TColor color);

// Left, Top, Right, Bottom in pixels; Right and Bottom are exclusive.
struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;

  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  friend bool operator==(const TRect&, const TRect&) = default;
};

struct TPen {
  TColor Color = clBlack;
  int Width = 1;
};

struct TBrush {
  TColor Color = clWhite;
};

class TCanvas {
 public:
  // A raster of the given size, every pixel set to `background`. A transparent
  // raster starts with no pixel set; the screen shows what is behind it there.
  TCanvas(int width, int height, TColor background = clBlack, bool transparent = false);

  int Width() const { return width_; }
  int Height() const { return height_; }

  TPen Pen;
  TBrush Brush;

  // Fills Left <= x < Right, Top <= y < Bottom with the brush; the pen is unused.
  void FillRect(const TRect& rect) {
    // A cell of the field is a narrow rectangle wholly on the raster, and most of
    // what is drawn. Inline, its fill is a few stores of known count: its sides
    // are read once into values, so no pixel stored makes them be read again and
    // a cell's known size decides the fill's shape where it is compiled.
    const int left = rect.Left;
    const int top = rect.Top;
    const int width = rect.Right - left;
    const int height = rect.Bottom - top;
    if (width >= 4 && width <= 8 && left >= 0 && top >= 0 && left + width <= width_ &&
        top + height <= height_ && height > 0) {
      FillNarrow(left, top, width, height, Stored(Brush.Color));
    } else {
      FillAny(rect);
    }
  }
  // Fills the Size x Size square whose top-left pixel is (left, top), exactly as
  // FillRect would. The size, known where it is compiled, makes a cell's fill a
  // run of stores with nothing of the rectangle to work out.
  template <int Size>
  void FillSquare(int left, int top) {
    static_assert(Size >= 4 && Size <= 8, "a narrow square");
    if (left < 0 || top < 0 || left + Size > width_ || top + Size > height_) {
      FillAny(TRect{left, top, left + Size, top + Size});
      return;
    }
    const std::uint32_t value = Stored(Brush.Color);
    const std::size_t stride = static_cast<std::size_t>(width_);
    std::uint32_t* row = pixels_.data() + static_cast<std::size_t>(top) * stride + left;
    if (row[0] == value && HoldsAll(TRect{left, top, left + Size, top + Size}, value)) return;
    const std::uint32_t quad[4] = {value, value, value, value};
    FillQuadRowsOf<Size>(row, stride, Size, quad);
    // Out of line and only when someone gathers or listens: a drawing nobody
    // watches sets up no rectangle.
    if (holds_ > 0 || OnChange) ReportSquare(left, top, Size);
  }
  // A grid of equal squares: Columns x Rows squares of Size x Size pixels, the
  // first at (Left, Top), each Step pixels right of or below the one before.
  struct TSquareGrid {
    int Left = 0;
    int Top = 0;
    int Size = 0;
    int Step = 0;
    int Columns = 0;
    int Rows = 0;
  };
  // Fills the grid's squares, square (column, row) in colors[row * Columns +
  // column], as FillRect with the brush in each square's colour would one by
  // one, and leaves the brush in the last square's colour. A square that already
  // shows its colour is left alone; the change is reported as the one rectangle
  // around the squares that changed. A field of cells is filled at a few
  // stores a cell, with no bounds to check and nothing to report on the way.
  void FillSquares(const TSquareGrid& grid, const TColor* colors);
  // The ellipse inscribed in the box [x1, x2) x [y1, y2): filled with the brush,
  // outlined with the pen.
  void Ellipse(int x1, int y1, int x2, int y2);
  void MoveTo(int x, int y);
  // Draws with the pen from the pen position to (x, y), the end point excluded,
  // and moves the pen position there.
  void LineTo(int x, int y);

  // A raw pixel for an RGB colour 0x00BBGGRR, and the colour of a raw pixel.
  static constexpr std::uint32_t StoredOf(TColor rgb) {
    // 0x00BBGGRR byte-swapped is 0xRRGGBB00.
    return 0xFF000000u | __builtin_bswap32(rgb) >> 8;
  }
  static constexpr TColor ColorOfStored(std::uint32_t bits) {
    // 0xAARRGGBB byte-swapped is 0xBBGGRRAA: two instructions, where masking
    // and shifting each byte took six (the counts convert all 1024 samples).
    return __builtin_bswap32(bits) >> 8;
  }

  // The colour painted at (x, y); black outside the raster.
  TColor GetPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return clBlack;
    return ColorOfStored(pixels_[static_cast<std::size_t>(y) * width_ + x]);
  }
  // Sets the pixels of `rect` to `colors`, given row by row (rect.Width() a row),
  // as SetPixel would one by one; a change is reported as the one clipped
  // rectangle. Pixels off the raster are left out.
  void SetPixels(const TRect& rect, const TColor* colors);
  // Inline: a call would cost more than the pixel.
  void SetPixel(int x, int y, TColor color) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    std::uint32_t& pixel = pixels_[static_cast<std::size_t>(y) * width_ + x];
    const std::uint32_t value = Stored(color);
    if (pixel == value) return;
    pixel = value;
    Report(TRect{x, y, x + 1, y + 1});
  }
  // Makes the pixels of the rectangle transparent again, as a transparent raster
  // starts: the screen shows what is behind them.
  void ClearRect(const TRect& rect);

  // Raw pixels, row by row, for showing on screen: 32-bit 0xAARRGGBB values, the
  // layout screens use, so a picture is shown by a plain copy. Set pixels carry
  // alpha 0xFF, never-set transparent ones are 0.
  const std::uint32_t* Bits() const { return pixels_.data(); }

  // Called with the clipped rectangle of every change, so a view can repaint
  // just that part. A fill, ellipse or pixel that leaves every pixel as it was (a
  // cell painted in the colour it already has) changes nothing and is not
  // reported. Lines are always reported: the grid is redrawn over itself after
  // whole-field commands, which repaint the field anyway, and checking its long
  // thin runs first would cost more than drawing them.
  std::function<void(const TRect&)> OnChange;

  // While an update is held, changes are gathered and reported to OnChange as the
  // one rectangle around them when the last hold ends. A command that redraws the
  // whole field reports once instead of once per cell.
  void BeginUpdate() { ++holds_; }
  void EndUpdate();

 private:
  // One row of an ellipse, in pixels from the left of its box: the ellipse covers
  // [Start, End), of which [FillStart, FillEnd) is inside the outline.
  struct TEllipseRow {
    int Start = 0;
    int FillStart = 0;
    int FillEnd = 0;
    int End = 0;
  };
  // Rows of the last ellipse shape drawn, from row First of its box on. A field
  // draws the same small dot a thousand times; working its shape out once spares
  // the per-pixel test on every dot.
  struct TEllipseRows {
    int Width = 0;
    int Height = 0;
    int Pen = 0;
    int First = 0;
    std::vector<TEllipseRow> Rows;
  };

  TRect Clip(const TRect& rect) const;
  void FillAny(const TRect& rect);
  // Fills a rectangle 4 to 8 pixels wide that lies wholly on the raster.
  void FillNarrow(int left, int top, int width, int height, std::uint32_t value) {
    const std::size_t stride = static_cast<std::size_t>(width_);
    std::uint32_t* row = pixels_.data() + static_cast<std::size_t>(top) * stride + left;
    const TRect rect{left, top, left + width, top + height};
    if (row[0] == value && HoldsAll(rect, value)) return;
    FillQuadRows(row, stride, width, height, value);
    Report(rect);
  }
  // Fills `rows` rows of 4 to 8 pixels from `row` on: four pixels at a time, the
  // last four ending at the row's end and overlapping those before. The sizes
  // arrive as values, so no pixel stored can make the loop read them again.
  // Squares 4 to 8 rows high, the field's cells among them, are filled without a
  // loop: the loop's own steps cost as much as the stores they repeat.
  static void FillQuadRows(std::uint32_t* row, std::size_t stride, int count, int rows,
                           std::uint32_t value) {
    const std::uint32_t quad[4] = {value, value, value, value};
    switch (rows) {
      case 4:
        return FillQuadRowsOf<4>(row, stride, count, quad);
      case 5:
        return FillQuadRowsOf<5>(row, stride, count, quad);
      case 6:
        return FillQuadRowsOf<6>(row, stride, count, quad);
      case 7:
        return FillQuadRowsOf<7>(row, stride, count, quad);
      case 8:
        return FillQuadRowsOf<8>(row, stride, count, quad);
      default:
        break;
    }
    for (; rows > 0; --rows, row += stride) {
      std::memcpy(row, quad, sizeof quad);
      std::memcpy(row + (count - 4), quad, sizeof quad);
    }
  }
  template <int Rows>
  static void FillQuadRowsOf(std::uint32_t* row, std::size_t stride, int count,
                             const std::uint32_t (&quad)[4]) {
    std::uint32_t* const tail = row + (count - 4);
#pragma GCC unroll 8
    for (int r = 0; r < Rows; ++r) {
      std::memcpy(row + r * stride, quad, sizeof quad);
      std::memcpy(tail + r * stride, quad, sizeof quad);
    }
  }
  void FillClipped(const TRect& clipped, std::uint32_t value);
  // Whether every pixel of the clipped rectangle already holds the value. Most
  // drawing changes its first pixel, which is looked at before the rest.
  bool Holds(const TRect& clipped, std::uint32_t value) const {
    return pixels_[static_cast<std::size_t>(clipped.Top) * width_ + clipped.Left] == value &&
           HoldsAll(clipped, value);
  }
  [[gnu::noinline]] bool HoldsAll(const TRect& clipped, std::uint32_t value) const;
  // Whether the clipped part of the last shaped ellipse, its box starting at
  // column x1, already shows these colours.
  bool EllipseHolds(int x1, const TRect& clipped, std::uint32_t fill, std::uint32_t outline) const;
  // Works out rows first .. first + count - 1 of the ellipse in a width x height box.
  void ShapeEllipse(int width, int height, int pen, int first, int count);
  void Changed(const TRect& clipped) {
    if (!clipped.IsEmpty()) Report(clipped);
  }
  // Changed, for a rectangle known not to be empty. Under a hold the rectangle
  // joins the gathered one right here: a command that repaints the whole field
  // reports a thousand cells, and a call for each cost half as much as the cells.
  void Report(const TRect& clipped) {
    if (holds_ > 0) {
      Gather(clipped);
    } else if (OnChange) {
      Deliver(clipped);
    }
  }
  void Gather(const TRect& clipped) {
    if (held_.IsEmpty()) {
      held_ = clipped;
      return;
    }
    held_ = TRect{std::min(held_.Left, clipped.Left), std::min(held_.Top, clipped.Top),
                  std::max(held_.Right, clipped.Right), std::max(held_.Bottom, clipped.Bottom)};
  }
  // Plain RGB colours, all the field paints with, convert without a call.
  static std::uint32_t Stored(TColor color) {
    return (color & 0xFF000000u) != 0xFF000000u ? StoredOf(color) : StoredOf(ColorToRGB(color));
  }

  int width_;
  int height_;
  std::vector<std::uint32_t> pixels_;
  int penX_ = 0;
  int penY_ = 0;
  TEllipseRows ellipse_;
  int holds_ = 0;
  TRect held_;

  // Out of line, so that drawing nobody watches sets up no call.
  void Deliver(TRect clipped);
  [[gnu::noinline]] void ReportSquare(int left, int top, int size);
};

// Holds a canvas's updates for the life of the object (see TCanvas::BeginUpdate).
class TUpdateHold {
 public:
  explicit TUpdateHold(TCanvas& canvas) : canvas_(canvas) { canvas_.BeginUpdate(); }
  ~TUpdateHold() { canvas_.EndUpdate(); }
  TUpdateHold(const TUpdateHold&) = delete;
  TUpdateHold& operator=(const TUpdateHold&) = delete;

 private:
  TCanvas& canvas_;
};
