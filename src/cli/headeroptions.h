// The command line of a firmware header output (OUTPUT.h, or --to h): its options
// read into THeaderOptions.
#pragma once

#include <string_view>

#include "cli/options.h"
#include "core/formats/header.h"
#include "core/result.h"

// The header options --target, --name, --mono, --msb-first, --serpentine,
// --rotate, --flip-x, --flip-y, --progmem, --gamma and the wiring options give
// (wiringoptions.h, rgb888 only, the map file read). Without --name the array is
// named after the output's file name ("pattern" for standard output, "-"). A
// value that is not allowed or an option the target does not take is
// InvalidArgument with the usage error's message.
TResult<THeaderOptions> HeaderOptionsOf(const TArguments& arguments, std::string_view outputName);
