// How a display is wired: the pattern turned and mirrored to the way the display
// hangs, and the order in which its LEDs are chained. The firmware headers and the
// live output share these rules, so a header and a live frame light the same LEDs.
#pragma once

#include "field.h"

// True for the angles a turn takes: 0, 90, 180 and 270.
bool IsRightAngle(int degrees);

// The pattern turned clockwise by `rotate` degrees (0, 90, 180 or 270; any other
// value turns nothing), then mirrored left to right, then top to bottom.
TCellIndices TransformCells(const TCellIndices& cells, int rotate, bool flipX, bool flipY);

struct TWiring {
  bool Serpentine = false;  // rows 1, 3, 5, ... chained right to left
  int Rotate = 0;           // clockwise, in degrees: 0, 90, 180 or 270
  bool FlipX = false;
  bool FlipY = false;
};

// The cells in the order of the LED chain: TransformCells, then row by row from
// the top-left, every row left to right, or with Serpentine the odd rows right to
// left. LED i is element i of the result.
TCellIndices WiredCells(const TCellIndices& cells, const TWiring& wiring);
