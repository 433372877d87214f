// A frame from a decoded image: one pixel a dot at the image's own size (1 to
// 256 a side, at most 65,536 pixels), or a 257 x 257 field picture read at the
// cells' sample points as the window reads its field (32 x 32 dots), or any
// other image scaled to fit the display's size.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/field/cellgrid.h"
#include "core/field/field.h"
#include "core/formats/patterns.h"
#include "core/pictures/rgbaimage.h"

struct TImageReading {
  bool Nearest = false;  // a colour outside the palette takes the nearest palette colour
  bool Fit = false;      // another size is scaled to fit Display (and read with Nearest)
  TGridSize Display = FieldGridSize;  // what Fit scales into
  // Floyd-Steinberg error diffusion, dot by dot in rows from the top-left, over the
  // colours a colour display shows: black and the seven lit colours, never grey,
  // which lights no element (implies Nearest).
  bool Dither = false;
  // Only black and the seven lit colours, never grey: a colour display's black is
  // its LEDs off, the right dot for a dark pixel (implies Nearest).
  bool LitOnly = false;
  // The pattern is for a monochrome display: Dither diffuses over grey and black,
  // the two dots it shows.
  bool Mono = false;
};

// A set of palette indices, bit i for index i: the colours a reading may choose.
using TPaletteChoice = std::uint16_t;
inline constexpr TPaletteChoice WholePalette = (1u << (BlackIndex + 1)) - 1;
// Black and the seven lit colours.
inline constexpr TPaletteChoice ColorDisplayPalette = WholePalette & ~(1u << MonoIndex);
// Grey and black.
inline constexpr TPaletteChoice MonoDisplayPalette = 1u << MonoIndex | 1u << BlackIndex;

// The colours `reading` chooses among: the whole palette, or those of the display
// that LitOnly or Dither aim at.
TPaletteChoice PaletteChoiceOf(const TImageReading& reading);

// Why an image of this size cannot be read this way, as NotAPattern; nothing
// when it can: with Fit, or when it is a frame's size or a field picture's.
TStatus RefusedImageSize(int width, int height, const TImageReading& reading);

// True for the size of a field picture, 257 x 257.
bool IsFieldPicture(int width, int height);

// The size of the frame an image of this size that RefusedImageSize takes gives:
// 32 x 32 for a field picture, Display when Fit scales it, else its own.
TGridSize FrameSizeOfImage(int width, int height, const TImageReading& reading);

// The palette index in `choice` nearest to an RGB colour (squared distance; ties
// go to the lower index). `choice` holds at least one index.
int NearestPaletteIndex(int red, int green, int blue, TPaletteChoice choice = WholePalette);

// The cells of `image`, of FrameSizeOfImage's size. Every pixel read must be a
// palette colour unless `reading` allows the nearest; a palette colour outside
// PaletteChoiceOf(reading) takes the nearest inside it; a fully transparent
// pixel is black, and a partly transparent one is its colour laid over black.
// Refusals name the pixel and its colour; on one `cells` is left as it was.
TStatus CellsOfImage(const TRgbaImage& image, const TImageReading& reading, TCellGrid& cells);
