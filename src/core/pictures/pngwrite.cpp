#include "core/pictures/pngwrite.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <new>
#include <vector>

#include "core/field/field.h"

namespace {

// What the libpng callbacks share with the encoder.
struct TWriteState {
  std::string Out;
  std::string Reason;
};

// No exception may cross libpng's C frames: a failed append becomes libpng's error.
void AppendBytes(png_structp png, png_bytep data, png_size_t count) {
  bool appended = true;
  try {
    static_cast<TWriteState*>(png_get_io_ptr(png))
        ->Out.append(reinterpret_cast<const char*>(data), count);
  } catch (const std::bad_alloc&) {
    appended = false;
  }
  if (!appended) png_error(png, "out of memory");
}

void Flush(png_structp) {}

void OnError(png_structp png, png_const_charp message) {
  static_cast<TWriteState*>(png_get_error_ptr(png))->Reason = message;
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

// The libpng calls, with every C++ object owned by the caller so that a longjmp
// out of libpng skips no destructor.
bool Encode(png_structp png, png_infop info, int width, int height, TPngPacking packing,
            TWriteState& state, std::vector<png_bytep>& rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, &state, AppendBytes, Flush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 9);
  if (packing == TPngPacking::Runs) png_set_compression_strategy(png, Z_RLE);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
  png_set_rows(png, info, rows.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  return true;
}

}  // namespace

TPngPacking PngPackingOf(int width, int height) {
  const bool frame = width == FieldCells && height == FieldCells;
  const bool field = width == FieldPictureSize && height == FieldPictureSize;
  return frame || field ? TPngPacking::Smallest : TPngPacking::Runs;
}

TStatus EncodePng(const TCanvas& canvas, std::string& png) {
  return EncodePng(canvas, PngPackingOf(canvas.Width(), canvas.Height()), png);
}

TStatus EncodePng(const TCanvas& canvas, TPngPacking packing, std::string& png) {
  // The rows as libpng takes them, made before libpng is called.
  const int width = canvas.Width();
  const int height = canvas.Height();
  std::vector<png_byte> rgb(static_cast<std::size_t>(width) * height * 3);
  std::vector<png_bytep> rows(static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    png_bytep row = rgb.data() + static_cast<std::size_t>(y) * width * 3;
    rows[y] = row;
    for (int x = 0; x < width; ++x) {
      const TColor color = canvas.GetPixel(x, y);
      row[3 * x] = RedOf(color);
      row[3 * x + 1] = GreenOf(color);
      row[3 * x + 2] = BlueOf(color);
    }
  }
  TWriteState state;
  png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, OnError, OnWarning);
  png_infop info = writer ? png_create_info_struct(writer) : nullptr;
  const bool ok = info != nullptr && Encode(writer, info, width, height, packing, state, rows);
  png_destroy_write_struct(&writer, &info);
  if (!ok) {
    // libpng fails to make its structures only for want of memory.
    if (state.Reason.empty()) state.Reason = "out of memory";
    return TError{{}, TErrorKind::NotWritable, "PNG image: " + state.Reason};
  }
  png = std::move(state.Out);
  return std::nullopt;
}
