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

#include "core/formats/patterns.h"
#include "core/pictures/rgbaimage.h"

// The widest and highest image read at all, so a hostile header cannot ask for
// gigabytes.
inline constexpr int MaxImageSide = 4096;

// Decodes `bytes` into `image`. A damaged or truncated image, or one refused by
// `checkSize`, is NotAPattern with the reason.
TStatus DecodePng(std::string_view bytes, const TImageSizeCheck& checkSize, TRgbaImage& image);
