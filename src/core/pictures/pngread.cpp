#include "core/pictures/pngread.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

namespace {

// What the libpng callbacks share with the decoder.
struct TReadState {
  std::string_view Bytes;
  std::size_t At = 0;
  std::string Reason;
};

void ReadBytes(png_structp png, png_bytep out, png_size_t count) {
  auto* state = static_cast<TReadState*>(png_get_io_ptr(png));
  if (state->Bytes.size() - state->At < count) png_error(png, "the image ends early");
  std::memcpy(out, state->Bytes.data() + state->At, count);
  state->At += count;
}

void OnError(png_structp png, png_const_charp message) {
  auto* state = static_cast<TReadState*>(png_get_error_ptr(png));
  state->Reason = message;
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

// The libpng calls, with every C++ object owned by the caller so that a longjmp
// out of libpng skips no destructor. Returns false with state.Reason set.
bool Decode(png_structp png, png_infop info, TReadState& state, const TImageSizeCheck& checkSize,
            TRgbaImage& image, std::vector<png_bytep>& rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, &state, ReadBytes);
  png_set_user_limits(png, MaxImageSide, MaxImageSide);
  png_read_info(png, info);

  const int width = static_cast<int>(png_get_image_width(png, info));
  const int height = static_cast<int>(png_get_image_height(png, info));
  if (TStatus refusal = checkSize(width, height)) {
    state.Reason = refusal->Reason;
    return false;
  }
  const int colorType = png_get_color_type(png, info);
  const int bitDepth = png_get_bit_depth(png, info);
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (bitDepth == 16) png_set_scale_16(png);
  if (!(colorType & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
  if (!(colorType & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS)) {
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  }
  // Samples as a viewer shows them on an sRGB screen: an image with a gAMA chunk
  // (or an iCCP profile libpng knows) of another gamma, linear light for one, is
  // corrected; one with no colour chunk is taken as sRGB, as viewers take it,
  // and like one with an sRGB chunk reads unchanged. Alpha stays unassociated.
  png_set_alpha_mode(png, PNG_ALPHA_PNG, PNG_DEFAULT_sRGB);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != static_cast<std::size_t>(width) * 4) {
    png_error(png, "unexpected row layout");
  }

  image.Width = width;
  image.Height = height;
  image.Pixels.assign(static_cast<std::size_t>(width) * height * 4, 0);
  rows.resize(static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    rows[y] = image.Pixels.data() + static_cast<std::size_t>(y) * width * 4;
  }
  png_read_image(png, rows.data());
  return true;
}

}  // namespace

TStatus DecodePng(std::string_view bytes, const TImageSizeCheck& checkSize, TRgbaImage& image) {
  TReadState state{bytes, 0, {}};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, OnError, OnWarning);
  if (png == nullptr) return TError{{}, TErrorKind::NotReadable, "out of memory"};
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return TError{{}, TErrorKind::NotReadable, "out of memory"};
  }
  TRgbaImage decoded;
  std::vector<png_bytep> rows;
  const bool ok = Decode(png, info, state, checkSize, decoded, rows);
  png_destroy_read_struct(&png, &info, nullptr);
  if (!ok) return TError{{}, TErrorKind::NotAPattern, "PNG image: " + state.Reason};
  image = std::move(decoded);
  return std::nullopt;
}
