// A pattern from a decoded image: 32 x 32 with one pixel per dot, or a 257 x 257
// field picture read at the cells' sample points, as the window reads its field.
#pragma once

#include <optional>
#include <string>

#include "field.h"
#include "patterns.h"
#include "pngread.h"

struct TImageReading {
  bool Nearest = false;  // a colour outside the palette takes the nearest palette colour
  bool Fit = false;      // another size is scaled to fit 32 x 32 (and read with Nearest)
  // Floyd-Steinberg error diffusion over the palette, dot by dot in rows from the
  // top-left (implies Nearest).
  bool Dither = false;
  // A pixel that is not black never becomes grey or black, so a photo stays lit
  // on a colour display (implies Nearest).
  bool LitOnly = false;
};

// Why an image of this size cannot be read this way; nothing when it can.
std::optional<std::string> RefusedImageSize(int width, int height, const TImageReading& reading);

// The palette index 0..last nearest to an RGB colour (squared distance; ties go
// to the lower index).
int NearestPaletteIndex(int red, int green, int blue, int last = BlackIndex);

// The cells of `image`. Every pixel read must be a palette colour unless
// `reading` allows the nearest; a fully transparent pixel is black, and a partly transparent
// one is its colour laid over black. Refusals name the pixel and its colour.
TFileResult CellsOfImage(const TRgbaImage& image, const TImageReading& reading,
                         TCellIndices& cells);
