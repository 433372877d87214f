#include "surface.h"

#include <algorithm>
#include <cstdlib>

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

void TCanvas::FillClipped(const TRect& clipped, std::uint32_t value) {
  for (int y = clipped.Top; y < clipped.Bottom; ++y) {
    std::uint32_t* row = pixels_.data() + static_cast<std::size_t>(y) * width_;
    std::fill(row + clipped.Left, row + clipped.Right, value);
  }
}

void TCanvas::FillRect(const TRect& rect) {
  const TRect clipped = Clip(rect);
  if (clipped.IsEmpty()) return;
  FillClipped(clipped, Stored(Brush.Color));
  Changed(clipped);
}

void TCanvas::Ellipse(int x1, int y1, int x2, int y2) {
  if (x2 < x1) std::swap(x1, x2);
  if (y2 < y1) std::swap(y1, y2);
  if (x2 - x1 < 1 || y2 - y1 < 1) return;
  const TRect clipped = Clip(TRect{x1, y1, x2, y2});
  if (clipped.IsEmpty()) return;

  // Pixel centres inside the ellipse belong to it; those that are not also inside
  // the ellipse shrunk by the pen width form the outline.
  const double cx = (x1 + x2) / 2.0;
  const double cy = (y1 + y2) / 2.0;
  const double rx = (x2 - x1) / 2.0;
  const double ry = (y2 - y1) / 2.0;
  const double pen = std::max(Pen.Width, 1);
  const double irx = rx - pen;
  const double iry = ry - pen;
  const std::uint32_t fill = Stored(Brush.Color);
  const std::uint32_t outline = Stored(Pen.Color);
  auto inside = [](double dx, double dy, double ax, double ay) {
    if (ax <= 0 || ay <= 0) return false;
    const double u = dx / ax;
    const double v = dy / ay;
    return u * u + v * v <= 1.0;
  };
  for (int y = clipped.Top; y < clipped.Bottom; ++y) {
    const double dy = y + 0.5 - cy;
    std::uint32_t* row = pixels_.data() + static_cast<std::size_t>(y) * width_;
    for (int x = clipped.Left; x < clipped.Right; ++x) {
      const double dx = x + 0.5 - cx;
      if (!inside(dx, dy, rx, ry)) continue;
      row[x] = inside(dx, dy, irx, iry) ? fill : outline;
    }
  }
  Changed(clipped);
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

TColor TCanvas::GetPixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return clBlack;
  return pixels_[static_cast<std::size_t>(y) * width_ + x] & 0x00FFFFFFu;
}

void TCanvas::SetPixel(int x, int y, TColor color) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  pixels_[static_cast<std::size_t>(y) * width_ + x] = Stored(color);
  Changed(TRect{x, y, x + 1, y + 1});
}
