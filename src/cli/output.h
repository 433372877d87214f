// Writing a result to standard output.
#pragma once

#include <string>
#include <string_view>

#include "cli/status.h"
#include "core/formats/patterns.h"

// Writes every byte to standard output; the error names "standard output".
TStatus WriteStandardOutput(std::string_view bytes);

// Writes `text` to standard output and returns `status`; a failed write (a full
// disk, a closed descriptor) is reported and returns ExitOutput instead.
int PrintStandardOutput(std::string_view text, TExitStatus status = ExitSuccess);
