// The command line of a firmware header output (OUTPUT.h, or --to h): its options
// read into THeaderOptions.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "header.h"
#include "options.h"

// Reads --target, --name, --mono, --msb-first, --serpentine, --rotate, --flip-x,
// --flip-y, --progmem and the wiring options (wiringoptions.h, rgb888 only, the
// map file read) into `options`. Without --name the array is named after
// the output's file name ("pattern" for standard output, "-"). Returns the usage
// error's message for a value that is not allowed or an option the target does
// not take.
std::optional<std::string> HeaderOptionsOf(const TArguments& arguments, std::string_view outputName,
                                           THeaderOptions& options);
