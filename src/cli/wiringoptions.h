// The options that describe how a display is wired, the same in `send`, in
// convert's firmware headers and in `wiring`:
//
//   --panel WxH          a panel's LEDs across and down (default 32x32)
//   --first-led CORNER   the corner of a panel its chain starts in
//   --columns            a panel's LEDs chained in columns
//   --panels AxD         panels across and down (default 1x1)
//   --first-panel CORNER the corner panel the chain starts in
//   --panel-columns      the panels chained in columns
//   --panel-serpentine   every second row (column) of panels chained back
//   --offset X,Y         the place of the pattern's top-left dot (default 0,0)
//   --map FILE.json      an LED map (ledmap.json) in place of the panels
//
// --serpentine, --rotate and the flips are read where they were before.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cli/options.h"
#include "core/live/ledframe.h"
#include "core/result.h"
#include "core/wiring/wiring.h"

inline constexpr TOptionSpec WiringOptionSpecs[] = {
    {"--panel", true},      {"--first-led", true},   {"--columns"},
    {"--panels", true},     {"--first-panel", true}, {"--panel-columns"},
    {"--panel-serpentine"}, {"--offset", true},      {"--map", true},
};

// --rotate's turn: 0 when it is left out, else the right angle it names, or
// refused as InvalidArgument.
TResult<int> RotateOf(const TArguments& arguments);
// The colour order --order names, `otherwise` without it; InvalidArgument naming
// the orders taken for any other name.
TResult<TColorOrder> ColorOrderOptionOf(const TArguments& arguments, TColorOrder otherwise);

// True when any of the options above is given.
bool HasWiringOptions(const TArguments& arguments);

// Reads the options above into `wiring`, the map file included, and checks the
// display as a whole (DisplayProblem, with the Serpentine, Rotate and flips it
// holds, and --serpentine when given, which it leaves to its command to read);
// the pattern's place on it each command checks for its frames' size
// (WiringProblem). Refused as InvalidArgument for a usage error, or with the map
// file's path and its reader's kind when the map cannot be read or is refused.
// A display of more LEDs than `limit` takes is refused in its words (send gives
// its protocol's, LedLimitOf).
TStatus WiringOptionsOf(const TArguments& arguments, TWiring& wiring,
                        const TLedLimit& limit = DisplayLedLimit());

// WiringProblem for frames of `pattern`, a pattern that runs off the display
// told with the way out: --crop takes a part of every frame.
TStatus FramesPlaceProblem(const TWiring& wiring, TGridSize pattern);

// --crop WxH+X+Y, as send, convert and wiring take it: nothing without it, or
// refused as InvalidArgument with the usage error's message.
inline constexpr TOptionSpec CropOption{"--crop", true};
TResult<std::optional<TCrop>> CropOptionOf(const TArguments& arguments);

// Reports a refusal as its command's usage error (InvalidArgument, status 2) or
// as the map file's "speckwork-cli: FILE: reason" (status 3); returns the status.
int ReportWiringRefusal(std::string_view command, const TError& refusal);
