// --gamma G, as every output of LED colour bytes takes it: send, the firmware
// headers of colours (rgb565, rgb888), show files and raw frames.
#pragma once

#include "cli/options.h"
#include "core/field/gamma.h"
#include "core/result.h"

inline constexpr TOptionSpec GammaOption{"--gamma", true};

// The gamma --gamma gives, DefaultGamma without it; InvalidArgument with the
// usage error's message for a value GammaOf does not take.
TResult<double> GammaOptionOf(const TArguments& arguments);
