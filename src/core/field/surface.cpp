#include "core/field/surface.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

TColor ColorToRGB(TColor color) {
  if ((color & 0xFF000000u) != 0xFF000000u) return color & 0x00FFFFFFu;
  switch (color & 0xFFu) {
    case 0x0C:  // application workspace
      return 0x00ABABABu;
    case 0x0F:  // button face
      return 0x00F0F0F0u;
    case 0x05:  // window
      return clWhite;
    default:
      return clBlack;
  }
}

TCanvas::TCanvas(int width, int height, TColor background, bool transparent)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      pixels_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_),
              transparent ? 0u : Stored(background)) {}

TRect TCanvas::Clip(const TRect& rect) const {
  TRect clipped{std::max(rect.Left, 0), std::max(rect.Top, 0), std::min(rect.Right, width_),
                std::min(rect.Bottom, height_)};
  if (clipped.IsEmpty()) return TRect{};
  return clipped;
}

namespace {

// Sets `count` pixels from `first` to `value`. The runs drawn here are mostly a few
// pixels long (a cell row is 7), where a general fill loop spends more on its set-up
// and tail than on storing: four pixels go at a time, and the last four end exactly
// at the end of the run, overlapping those before when the count is no multiple of 4.
inline void FillRun(std::uint32_t* first, int count, std::uint32_t value) {
  const std::uint32_t quad[4] = {value, value, value, value};
  if (count < 4) {
    if (count > 0) first[0] = value;
    if (count > 1) first[1] = value;
    if (count > 2) first[2] = value;
    return;
  }
  std::uint32_t* const last = first + (count - 4);
  if (count > 8) {
    for (; first < last; first += 4) std::memcpy(first, quad, sizeof quad);
  } else {
    std::memcpy(first, quad, sizeof quad);
  }
  std::memcpy(last, quad, sizeof quad);
}

}  // namespace

// Inline: a cell's fill is small enough that the call would be a good part of it.
inline void TCanvas::FillClipped(const TRect& clipped, std::uint32_t value) {
  const std::size_t stride = static_cast<std::size_t>(width_);
  const int count = clipped.Width();
  std::uint32_t* row =
      pixels_.data() + static_cast<std::size_t>(clipped.Top) * stride + clipped.Left;
  int rows = clipped.Height();
  if (count > 8) {
    for (; rows > 0; --rows, row += stride) FillRun(row, count, value);
    return;
  }
  // Narrow rectangles, a cell or a grid line, are most of what is drawn: how a row
  // is filled is decided once for all of them.
  if (count >= 4) {
    FillQuadRows(row, stride, count, rows, value);
    return;
  }
  if (count == 1) {
    // The grid's thin vertical lines, 257 rows each: four rows a step, since the
    // loop's own steps cost more than a row's one store.
    for (; rows >= 4; rows -= 4, row += 4 * stride) {
      row[0] = value;
      row[stride] = value;
      row[2 * stride] = value;
      row[3 * stride] = value;
    }
    for (; rows > 0; --rows, row += stride) row[0] = value;
    return;
  }
  for (; rows > 0; --rows, row += stride) {
    row[0] = value;
    row[count - 1] = value;
    row[count / 2] = value;
  }
}

bool TCanvas::HoldsAll(const TRect& clipped, std::uint32_t value) const {
  const std::size_t stride = static_cast<std::size_t>(width_);
  const std::uint32_t* row =
      pixels_.data() + static_cast<std::size_t>(clipped.Top) * stride + clipped.Left;
  const int count = clipped.Width();
  if (count >= 4 && count <= 8) {
    // A cell's rows, four pixels at a time, the last four overlapping as in a fill.
    const std::uint32_t quad[4] = {value, value, value, value};
    for (int rows = clipped.Height(); rows > 0; --rows, row += stride) {
      if (std::memcmp(row, quad, sizeof quad) != 0 ||
          std::memcmp(row + (count - 4), quad, sizeof quad) != 0) {
        return false;
      }
    }
    return true;
  }
  for (int rows = clipped.Height(); rows > 0; --rows, row += stride) {
    for (int i = 0; i < count; ++i) {
      if (row[i] != value) return false;
    }
  }
  return true;
}

void TCanvas::FillAny(const TRect& rect) {
  const TRect clipped = Clip(rect);
  if (clipped.IsEmpty()) return;
  const std::uint32_t value = Stored(Brush.Color);
  if (Holds(clipped, value)) return;
  FillClipped(clipped, value);
  Report(clipped);
}

void TCanvas::FillSquares(const TSquareGrid& grid, const TColor* colors) {
  const int columns = grid.Columns;
  const int rows = grid.Rows;
  const int size = grid.Size;
  const int step = grid.Step;
  if (columns <= 0 || rows <= 0) return;
  const bool narrowOnRaster = size >= 4 && size <= 8 && step >= size && grid.Left >= 0 &&
                              grid.Top >= 0 && grid.Left + (columns - 1) * step + size <= width_ &&
                              grid.Top + (rows - 1) * step + size <= height_;
  if (!narrowOnRaster) {
    // Off the raster or of another size: square by square, as FillRect clips them,
    // with the changes held to be reported as one.
    const TUpdateHold hold(*this);
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < columns; ++c) {
        Brush.Color = colors[static_cast<std::size_t>(r) * columns + c];
        const int x = grid.Left + c * step;
        const int y = grid.Top + r * step;
        FillRect(TRect{x, y, x + size, y + size});
      }
    }
    return;
  }
  Brush.Color = colors[static_cast<std::size_t>(rows) * columns - 1];
  // Every square lies on the raster and is 4 to 8 pixels wide: each is the few
  // stores of a narrow fill, with no bounds to check and nothing to report until
  // the end. The squares changed are tracked by their first and last row and column.
  const std::size_t stride = static_cast<std::size_t>(width_);
  std::uint32_t* const origin =
      pixels_.data() + static_cast<std::size_t>(grid.Top) * stride + grid.Left;
  int firstRow = rows;
  int lastRow = -1;
  int firstColumn = columns;
  int lastColumn = -1;
  for (int r = 0; r < rows; ++r) {
    std::uint32_t* square = origin + static_cast<std::size_t>(r) * step * stride;
    const TColor* color = colors + static_cast<std::size_t>(r) * columns;
    int first = columns;
    int last = -1;
    for (int c = 0; c < columns; ++c, square += step) {
      const std::uint32_t value = Stored(color[c]);
      if (square[0] == value) {
        const int x = grid.Left + c * step;
        const int y = grid.Top + r * step;
        if (HoldsAll(TRect{x, y, x + size, y + size}, value)) continue;
      }
      FillQuadRows(square, stride, size, size, value);
      first = std::min(first, c);
      last = c;
    }
    if (last < 0) continue;
    firstRow = std::min(firstRow, r);
    lastRow = r;
    firstColumn = std::min(firstColumn, first);
    lastColumn = std::max(lastColumn, last);
  }
  if (lastRow < 0) return;
  Report(TRect{grid.Left + firstColumn * step, grid.Top + firstRow * step,
               grid.Left + lastColumn * step + size, grid.Top + lastRow * step + size});
}

void TCanvas::ShapeEllipse(int width, int height, int pen, int first, int count) {
  TEllipseRows& shape = ellipse_;
  shape.Width = width;
  shape.Height = height;
  shape.Pen = pen;
  shape.First = first;
  shape.Rows.assign(static_cast<std::size_t>(count), TEllipseRow{});

  // Pixel centres inside the ellipse belong to it; those that are not also inside
  // the ellipse shrunk by the pen width form the outline.
  const double rx = width / 2.0;
  const double ry = height / 2.0;
  const double irx = rx - pen;
  const double iry = ry - pen;
  auto inside = [](double dx, double dy, double ax, double ay) {
    if (ax <= 0 || ay <= 0) return false;
    const double u = dx / ax;
    const double v = dy / ay;
    return u * u + v * v <= 1.0;
  };
  // Along a row the test only grows as a pixel gets nearer the centre column, and
  // pixels mirrored about that column give the same answer. So each ellipse covers
  // one run per row, found by the first pixel of the left half that is inside.
  const int half = (width + 1) / 2;
  auto firstInside = [&](double dy, double ax, double ay) {
    int low = 0;
    int high = half;  // half: no pixel of the row is inside
    while (low < high) {
      const int middle = low + (high - low) / 2;
      if (inside(middle + 0.5 - rx, dy, ax, ay)) {
        high = middle;
      } else {
        low = middle + 1;
      }
    }
    return low;
  };
  for (int r = 0; r < count; ++r) {
    const double dy = first + r + 0.5 - ry;
    TEllipseRow& row = shape.Rows[static_cast<std::size_t>(r)];
    const int start = firstInside(dy, rx, ry);
    if (start == half) continue;  // the row is outside the ellipse
    const int fillStart = firstInside(dy, irx, iry);
    row.Start = start;
    row.End = width - start;
    row.FillStart = fillStart == half ? row.End : fillStart;
    row.FillEnd = fillStart == half ? row.End : width - fillStart;
  }
}

void TCanvas::Ellipse(int x1, int y1, int x2, int y2) {
  if (x2 < x1) std::swap(x1, x2);
  if (y2 < y1) std::swap(y1, y2);
  if (x2 - x1 < 1 || y2 - y1 < 1) return;
  const TRect clipped = Clip(TRect{x1, y1, x2, y2});
  if (clipped.IsEmpty()) return;

  const int width = x2 - x1;
  const int height = y2 - y1;
  const int pen = std::max(Pen.Width, 1);
  const int first = clipped.Top - y1;
  if (ellipse_.Width != width || ellipse_.Height != height || ellipse_.Pen != pen ||
      ellipse_.First != first || static_cast<int>(ellipse_.Rows.size()) != clipped.Height()) {
    ShapeEllipse(width, height, pen, first, clipped.Height());
  }
  const std::vector<TEllipseRow>& rows = ellipse_.Rows;
  const std::uint32_t fill = Stored(Brush.Color);
  const std::uint32_t outline = Stored(Pen.Color);
  if (EllipseHolds(x1, clipped, fill, outline)) return;
  std::uint32_t* row = pixels_.data() + static_cast<std::size_t>(clipped.Top) * width_;
  if (fill == outline && clipped.Left == x1 && clipped.Right == x2) {
    // One colour and the box's full width on the raster: each row is one run.
    for (const TEllipseRow& r : rows) {
      FillRun(row + x1 + r.Start, r.End - r.Start, fill);
      row += width_;
    }
    Changed(clipped);
    return;
  }
  for (const TEllipseRow& r : rows) {
    auto run = [&](int from, int to, std::uint32_t value) {
      from = std::max(x1 + from, clipped.Left);
      to = std::min(x1 + to, clipped.Right);
      if (from < to) FillRun(row + from, to - from, value);
    };
    run(r.Start, r.FillStart, outline);
    run(r.FillStart, r.FillEnd, fill);
    run(r.FillEnd, r.End, outline);
    row += width_;
  }
  Changed(clipped);
}

bool TCanvas::EllipseHolds(int x1, const TRect& clipped, std::uint32_t fill,
                           std::uint32_t outline) const {
  const std::uint32_t* row = pixels_.data() + static_cast<std::size_t>(clipped.Top) * width_;
  for (const TEllipseRow& r : ellipse_.Rows) {
    auto holds = [&](int from, int to, std::uint32_t value) {
      from = std::max(x1 + from, clipped.Left);
      to = std::min(x1 + to, clipped.Right);
      for (int x = from; x < to; ++x) {
        if (row[x] != value) return false;
      }
      return true;
    };
    if (!holds(r.Start, r.FillStart, outline) || !holds(r.FillStart, r.FillEnd, fill) ||
        !holds(r.FillEnd, r.End, outline)) {
      return false;
    }
    row += width_;
  }
  return true;
}

void TCanvas::MoveTo(int x, int y) {
  penX_ = x;
  penY_ = y;
}

void TCanvas::LineTo(int x, int y) {
  const int width = std::max(Pen.Width, 1);
  // A wide pen covers `width` pixels across the line: the extra ones go to the
  // left of and above the ideal line.
  const int before = width / 2;
  const int after = width - 1 - before;
  const std::uint32_t value = Stored(Pen.Color);

  int x0 = penX_;
  int y0 = penY_;
  penX_ = x;
  penY_ = y;

  if (x0 == x || y0 == y) {
    // Axis-aligned lines, the only kind the field draws, as rectangles.
    TRect line;
    if (x0 == x && y0 == y) return;
    if (x0 == x) {
      const int top = y0 < y ? y0 : y + 1;
      const int bottom = y0 < y ? y : y0 + 1;
      line = TRect{x - before, top, x + after + 1, bottom};
    } else {
      const int left = x0 < x ? x0 : x + 1;
      const int right = x0 < x ? x : x0 + 1;
      line = TRect{left, y - before, right, y + after + 1};
    }
    const TRect clipped = Clip(line);
    if (clipped.IsEmpty()) return;
    FillClipped(clipped, value);
    Changed(clipped);
    return;
  }

  // Any other direction: Bresenham, each step stamped with a square of the pen width.
  const int dx = std::abs(x - x0);
  const int dy = -std::abs(y - y0);
  const int sx = x0 < x ? 1 : -1;
  const int sy = y0 < y ? 1 : -1;
  int error = dx + dy;
  const TRect touched{std::min(x0, x) - before, std::min(y0, y) - before,
                      std::max(x0, x) + after + 1, std::max(y0, y) + after + 1};
  while (x0 != x || y0 != y) {
    const TRect stamp = Clip(TRect{x0 - before, y0 - before, x0 + after + 1, y0 + after + 1});
    if (!stamp.IsEmpty()) FillClipped(stamp, value);
    const int twice = 2 * error;
    if (twice >= dy) {
      error += dy;
      x0 += sx;
    }
    if (twice <= dx) {
      error += dx;
      y0 += sy;
    }
  }
  Changed(Clip(touched));
}

void TCanvas::SetPixels(const TRect& rect, const TColor* colors) {
  const TRect clipped = Clip(rect);
  if (clipped.IsEmpty()) return;
  bool changed = false;
  for (int y = clipped.Top; y < clipped.Bottom; ++y) {
    const TColor* from =
        colors + static_cast<std::size_t>(y - rect.Top) * rect.Width() + (clipped.Left - rect.Left);
    std::uint32_t* row = pixels_.data() + static_cast<std::size_t>(y) * width_ + clipped.Left;
    for (int x = 0; x < clipped.Width(); ++x) {
      const std::uint32_t value = Stored(from[x]);
      changed = changed || row[x] != value;
      row[x] = value;
    }
  }
  if (changed) Report(clipped);
}

void TCanvas::ClearRect(const TRect& rect) {
  const TRect clipped = Clip(rect);
  if (clipped.IsEmpty() || Holds(clipped, 0u)) return;
  FillClipped(clipped, 0u);
  Report(clipped);
}

void TCanvas::Deliver(TRect clipped) { OnChange(clipped); }

void TCanvas::ReportSquare(int left, int top, int size) {
  Report(TRect{left, top, left + size, top + size});
}

void TCanvas::EndUpdate() {
  if (holds_ == 0 || --holds_ > 0 || held_.IsEmpty()) return;
  const TRect changed = held_;
  held_ = TRect{};
  if (OnChange) OnChange(changed);
}
