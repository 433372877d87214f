// A frame's cells at another size: the dots that still fit keep their place as
// seen from one corner of the frame, the rest is cut off, and new cells are
// black. The display size of the window changes every frame this way.
#pragma once

#include <array>
#include <string_view>

#include "core/field/cellgrid.h"

// The corner whose dots stay where they are when the size changes.
enum class TKeptCorner { TopLeft, TopRight, BottomLeft, BottomRight };

// The corners in the order a choice of them lists them, top-left first.
inline constexpr std::array<TKeptCorner, 4> KeptCorners = {
    TKeptCorner::TopLeft, TKeptCorner::TopRight, TKeptCorner::BottomLeft, TKeptCorner::BottomRight};

// `cells` at `size` (which GridSizeProblem takes): cell (x, y) of the result is
// the cell of `cells` at the same distance from `corner`, black where there is
// none.
TCellGrid ResizedCells(const TCellGrid& cells, TGridSize size, TKeptCorner corner);
