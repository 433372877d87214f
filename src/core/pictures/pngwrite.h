// Writing a picture as a PNG image in memory with libpng.
#pragma once

#include <string>

#include "core/field/surface.h"
#include "core/formats/patterns.h"

// The canvas as an 8-bit RGB PNG into `png`. The settings are fixed and no time
// or text chunk is written, so the same picture always gives the same bytes.
// What libpng refuses (in memory, only a lack of memory) is NotWritable with
// libpng's reason, and `png` is then left as it was.
TStatus EncodePng(const TCanvas& canvas, std::string& png);
