// The part of the field a display smaller than the field leaves: no cells, no
// grid, only the window's face colour.
#pragma once

#include "core/field/field.h"
#include "core/field/surface.h"

// Fills every pixel of the 257 x 257 field right of or below the grid of a
// display of columns x rows cells (each 1 to 32) in clBtnFace; the grid's own
// lines at its right and bottom edge stay, and the pixel where they meet is
// drawn in the grid's colour.
void FillOutsideDisplay(TCanvas& canvas, int columns, int rows);
