// INPUT of every command: a data file, a text file of either form or a PNG image,
// told apart by content, from a file or from standard input ("-").
#pragma once

#include <string>
#include <string_view>

#include "imagecells.h"
#include "patterns.h"

// Decodes bytes already read, by their kind. Errors carry no path.
TFileResult DecodePatternInput(std::string_view bytes, const TImageReading& reading,
                               TCellIndices& cells);

// Reads and decodes the input named `name`; errors carry InputNameOf(name).
TFileResult ReadPatternInput(const std::string& name, const TImageReading& reading,
                             TCellIndices& cells);
