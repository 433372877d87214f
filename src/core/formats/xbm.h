// The X bitmap of a pattern.
#pragma once

#include <string>
#include <string_view>

#include "core/field/field.h"

// A standard X bitmap, 32 x 32, with a bit set for every dot that is not black;
// its names start with `identifier` (a valid C identifier, see CIdentifierOf).
// Bit 0 of each byte is the leftmost of its eight dots, as in the text file.
std::string XbmBytes(const TCellIndices& cells, std::string_view identifier);
