// The GIF image coder against giflib's own: for every code size and images
// short and long, random and in runs, past the 4,096 codes that make it clear
// its table and across sub-blocks, the same bytes as EGifPutLine writes.
#include "core/frames/giflzw.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

int AppendTo(GifFileType* gif, const GifByteType* data, int length) {
  static_cast<std::string*>(gif->UserData)
      ->append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
  return length;
}

// The image data giflib writes for `pixels` as one image of width x height
// with codes of `codeSize` bits and more: what follows its descriptor, up to
// the trailer.
std::string GiflibImageData(std::vector<GifPixelType> pixels, int width, int height, int codeSize) {
  std::string out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, AppendTo, &error);
  EXPECT_NE(gif, nullptr);
  std::vector<GifColorType> colors(std::size_t{1} << codeSize, GifColorType{0, 0, 0});
  ColorMapObject* map = GifMakeMapObject(1 << codeSize, colors.data());
  EXPECT_EQ(EGifPutScreenDesc(gif, width, height, 8, 0, map), GIF_OK);
  const std::size_t before = out.size() + 10;  // the image descriptor's bytes
  EXPECT_EQ(EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr), GIF_OK);
  EXPECT_EQ(EGifPutLine(gif, pixels.data(), width * height), GIF_OK);
  const std::size_t end = out.size();
  EXPECT_EQ(EGifCloseFile(gif, &error), GIF_OK);
  GifFreeMapObject(map);
  return out.substr(before, end - before);
}

std::vector<GifPixelType> Pixels(std::size_t count, int codeSize, int kind) {
  std::vector<GifPixelType> pixels(count);
  std::uint32_t state = 77 + static_cast<std::uint32_t>(kind);
  const unsigned colours = 1u << codeSize;
  for (std::size_t i = 0; i < count; ++i) {
    state = state * 1103515245u + 12345u;
    const unsigned random = state >> 16;
    switch (kind) {
      case 0:  // every index at random
        pixels[i] = static_cast<GifPixelType>(random % colours);
        break;
      case 1:  // nine colours at most, as a frame of dots has them
        pixels[i] = static_cast<GifPixelType>(random % std::min(colours, 9u));
        break;
      case 2:  // runs of random lengths
        pixels[i] =
            i > 0 && random % 16 != 0 ? pixels[i - 1] : static_cast<GifPixelType>(random % colours);
        break;
      default:  // one index throughout
        pixels[i] = static_cast<GifPixelType>(colours - 1);
        break;
    }
  }
  return pixels;
}

TEST(GifLzw, TheSameBytesAsGiflib) {
  const struct {
    int Width, Height;
  } sizes[] = {{1, 1}, {2, 1}, {7, 3}, {32, 32}, {100, 7}, {128, 128}, {256, 256}, {300, 250}};
  TGifLzw lzw;  // one coder for all, as one animation's frames share it
  for (int codeSize = 2; codeSize <= 8; ++codeSize) {
    for (const auto& size : sizes) {
      for (int kind = 0; kind < 4; ++kind) {
        SCOPED_TRACE("code size " + std::to_string(codeSize) + ", " + std::to_string(size.Width) +
                     " x " + std::to_string(size.Height) + ", kind " + std::to_string(kind));
        const std::vector<GifPixelType> pixels =
            Pixels(static_cast<std::size_t>(size.Width) * size.Height, codeSize, kind);
        std::string ours = "before";
        lzw.Append(pixels, codeSize, ours);
        ASSERT_EQ(ours.substr(0, 6), "before");
        ASSERT_EQ(ours.substr(6), GiflibImageData(pixels, size.Width, size.Height, codeSize));
      }
    }
  }
}

}  // namespace
