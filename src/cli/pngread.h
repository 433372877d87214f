// Reading a PNG image from memory with libpng: any colour type and bit depth,
// delivered as 8-bit RGBA rows as a viewer shows them on an sRGB screen: a gAMA
// chunk of another gamma is honoured as libpng honours it (with sRGB and iCCP),
// and an image with no colour chunk or an sRGB one reads as stored. 16-bit
// samples are scaled to 8 bits with rounding.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "patterns.h"

struct TRgbaImage {
  int Width = 0;
  int Height = 0;
  std::vector<std::uint8_t> Pixels;  // row-major, 4 bytes a pixel: R, G, B, A

  const std::uint8_t* At(int x, int y) const {
    return Pixels.data() + (static_cast<std::size_t>(y) * Width + x) * 4;
  }
};

// The widest and highest image read at all, so a hostile header cannot ask for
// gigabytes.
inline constexpr int MaxImageSide = 4096;

// Told the size before any pixel is decoded; a reason refuses the image.
using TImageSizeCheck = std::function<std::optional<std::string>(int width, int height)>;

// Decodes `bytes` into `image`. A damaged or truncated image, or one refused by
// `checkSize`, is NotAPattern with the reason.
TFileResult DecodePng(std::string_view bytes, const TImageSizeCheck& checkSize, TRgbaImage& image);
