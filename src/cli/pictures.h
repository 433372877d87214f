// The pictures a pattern is drawn as, on the core's TCanvas.
#pragma once

#include "field.h"
#include "surface.h"

// One dot as `scale` x `scale` pixels of its palette colour: 32 * scale square.
TCanvas DotPicture(const TCellIndices& cells, int scale);

// The window's 257 x 257 field after opening the pattern in a fresh window with
// dot shape `dotShape` (0 square, 1 round): the same drawing steps the window
// takes, so the picture is the window's pixel for pixel.
TCanvas FieldPicture(const TCellIndices& cells, int dotShape);
