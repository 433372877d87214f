// Writing a picture as a PNG image in memory with libpng.
#pragma once

#include <string>

#include "core/field/surface.h"
#include "core/formats/patterns.h"

// How deflate packs a PNG's rows; every row is filtered as libpng's adaptive
// choice of the five filters finds best.
enum class TPngPacking {
  // zlib's level 9: the smallest file, but its search for matches goes up to
  // 4,096 places deep, and the deeper the more data there is, so that a
  // 256 x 256 picture of random dots takes a fifth of a second.
  Smallest,
  // Runs only (Z_RLE): a match is looked for at one distance, the byte before,
  // so the work per byte is the same for a picture of any size.
  Runs,
};

// The packing of a picture of width x height: the smallest for the pictures of
// a pattern pair's frame, 32 x 32 one pixel a dot, and of the field, 257 x 257,
// whose bytes stay those they have always been; runs for every other size.
TPngPacking PngPackingOf(int width, int height);

// The canvas as an 8-bit RGB PNG into `png`, packed as PngPackingOf says or as
// `packing` says. The settings are fixed and no time or text chunk is written,
// so the same picture always gives the same bytes. What libpng refuses (in
// memory, only a lack of memory) is NotWritable with libpng's reason, and `png`
// is then left as it was.
TStatus EncodePng(const TCanvas& canvas, std::string& png);
TStatus EncodePng(const TCanvas& canvas, TPngPacking packing, std::string& png);
