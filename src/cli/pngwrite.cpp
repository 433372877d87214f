#include "pngwrite.h"

#include <png.h>

#include <csetjmp>
#include <stdexcept>
#include <vector>

namespace {

void AppendBytes(png_structp png, png_bytep data, png_size_t count) {
  static_cast<std::string*>(png_get_io_ptr(png))
      ->append(reinterpret_cast<const char*>(data), count);
}

void Flush(png_structp) {}

// The libpng calls, with every C++ object owned by the caller (see pngread.cpp).
bool Encode(png_structp png, png_infop info, const TCanvas& canvas, std::string& out,
            std::vector<png_byte>& rgb, std::vector<png_bytep>& rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  const int width = canvas.Width();
  const int height = canvas.Height();
  png_set_write_fn(png, &out, AppendBytes, Flush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 9);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
  rgb.resize(static_cast<std::size_t>(width) * height * 3);
  rows.resize(static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    png_bytep row = rgb.data() + static_cast<std::size_t>(y) * width * 3;
    rows[y] = row;
    for (int x = 0; x < width; ++x) {
      const TColor color = canvas.GetPixel(x, y);
      row[3 * x] = static_cast<png_byte>(color & 0xFF);
      row[3 * x + 1] = static_cast<png_byte>(color >> 8 & 0xFF);
      row[3 * x + 2] = static_cast<png_byte>(color >> 16 & 0xFF);
    }
  }
  png_set_rows(png, info, rows.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  return true;
}

}  // namespace

std::string EncodePng(const TCanvas& canvas) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  std::string out;
  std::vector<png_byte> rgb;
  std::vector<png_bytep> rows;
  const bool ok = info != nullptr && Encode(png, info, canvas, out, rgb, rows);
  png_destroy_write_struct(&png, &info);
  // Encoding a picture in memory fails only when memory runs out.
  if (!ok) throw std::bad_alloc();
  return out;
}
