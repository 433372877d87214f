// A decoded image as 8-bit RGBA, the form every image reader delivers its
// pictures in, and the check a reader asks before it allocates a picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/result.h"

struct TRgbaImage {
  int Width = 0;
  int Height = 0;
  std::vector<std::uint8_t> Pixels;  // row-major, 4 bytes a pixel: R, G, B, A

  const std::uint8_t* At(int x, int y) const {
    return Pixels.data() + (static_cast<std::size_t>(y) * Width + x) * 4;
  }
};

// Told the size before any pixel is decoded; an error (NotAPattern, with the
// reason) refuses the image.
using TImageSizeCheck = std::function<TStatus(int width, int height)>;
