// Writing a result to standard output.
#pragma once

#include <string>

#include "patterns.h"

// Writes every byte to standard output; the error names "standard output".
TFileResult WriteStandardOutput(const std::string& bytes);
