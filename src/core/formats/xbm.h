// The X bitmap of a pattern.
#pragma once

#include <string>
#include <string_view>

#include "core/field/cellgrid.h"

// A standard X bitmap of the frame's size, with a bit set for every dot that is
// not black; its names start with `identifier` (a valid C identifier, see
// CIdentifierOf). Bit 0 of each byte is the leftmost of its eight dots, as in
// the text file; a row is whole bytes, the last padded with zero bits.
std::string XbmBytes(const TCellGrid& cells, std::string_view identifier);
