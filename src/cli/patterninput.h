// INPUT of every command: a data file, a text file of either form or a PNG image,
// told apart by content (the core's DecodePatternInput), from a file or from
// standard input ("-").
#pragma once

#include <string>

#include "core/pictures/pictureinput.h"

// Reads and decodes the input named `name`; errors carry InputNameOf(name).
TStatus ReadPatternInput(const std::string& name, const TImageReading& reading, TCellGrid& cells);
