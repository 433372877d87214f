// The whole field drawn at once, as the window draws it: the black field a
// window starts with, clear all's black field, and every cell painted from
// palette indices. The window draws its field with these, and speckwork-cli
// replays the same steps to picture the field the window would show.
#pragma once

#include "core/field/field.h"
#include "core/field/surface.h"

// The field a new window shows: pen width 1, the 256 x 256 pixels of the cells
// filled black, then the grid of columns x rows cells (which leaves the pen 2
// wide, the width round dots are then outlined with).
void DrawNewField(TCanvas& canvas, int columns = FieldCells, int rows = FieldCells);

// Clear all's drawing: the field filled black, then the grid. Leaves the pen as
// the grid does; the pen colour before it is not used.
void ClearField(TCanvas& canvas, int columns = FieldCells, int rows = FieldCells);

// Every cell painted with PaintCell in its palette colour and `dotShape`, then
// the grid over the whole field: undo clear's and open's drawing.
void PaintField(TCanvas& canvas, int dotShape, const TCellIndices& cells);

// The window's 257 x 257 field after opening the pattern in a fresh window with
// dot shape `dotShape` (0 square, 1 round): the same drawing steps the window
// takes, so the picture is the window's pixel for pixel.
TCanvas FieldPicture(const TCellIndices& cells, int dotShape);
