// Scaling an image of any size to fit the 32 x 32 dots.
#pragma once

#include "pngread.h"

// The image scaled with area averaging (each new pixel the mean of the source
// area it covers, colours laid over black first) to fit within 32 x 32 with its
// aspect kept, centred on black. The result is 32 x 32 and opaque.
TRgbaImage FitImage(const TRgbaImage& image);
