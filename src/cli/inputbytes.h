// The bytes of an input named on the command line: a file, or standard input
// for "-".
#pragma once

#include <cstddef>
#include <string>

#include "core/formats/patterns.h"
#include "core/pictures/pictureinput.h"  // MaxInputSize

// The name an input is reported under: "standard input" for "-".
std::string InputNameOf(const std::string& name);

// Reads the input into `bytes`, at most MaxInputSize + 1 bytes of it: a longer
// input is left for the decoder to refuse (a data file's bytes after the 1024th
// are never looked at). A missing file is Missing and one that cannot be read (a
// folder, no right to read) NotReadable, with the system's reason. Errors carry
// InputNameOf.
TStatus ReadInputBytes(const std::string& name, std::string& bytes);
