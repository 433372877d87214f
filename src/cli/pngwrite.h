// Writing a picture as a PNG image in memory with libpng.
#pragma once

#include <string>

#include "surface.h"

// The canvas as an 8-bit RGB PNG. The settings are fixed and no time or text
// chunk is written, so the same picture always gives the same bytes.
std::string EncodePng(const TCanvas& canvas);
