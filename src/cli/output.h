// Writing a result to standard output.
#pragma once

#include <string>
#include <string_view>

#include "cli/status.h"
#include "core/formats/patterns.h"

// Writes every byte to standard output; the error names "standard output".
TStatus WriteStandardOutput(std::string_view bytes);
// The same, returning 0 or the errno value, for a TOutputStream's blocks.
int WriteStandardOutputBlock(std::string_view bytes);
// The error of a failed write to standard output, with the system's reason.
TError StandardOutputError(int error);

// Writes `text` to standard output and returns `status`; a failed write (a full
// disk, a closed descriptor) is reported and returns ExitOutput instead.
int PrintStandardOutput(std::string_view text, TExitStatus status = ExitSuccess);
