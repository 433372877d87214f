// Test lights: frames that light chosen LEDs of a display's chain, whatever the
// frames hold, so that a build's wiring (the first LED's corner, rows or
// columns, serpentine, the panels' order) can be checked on the LEDs
// themselves. Each is a palette colour per LED of the chain, sent with the
// colour order, brightness and current budget of any frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/live/ledframe.h"
#include "core/result.h"
#include "core/wiring/wiring.h"

enum class TTestLight {
  Led,          // LED `number` alone, white
  Chase,        // step `number` of a chase: LED number % the LED count alone, white
  PanelFirsts,  // each panel's first LED in the colour of its place in the chain
  Corners,      // the LED at each corner of the display, a colour a corner
  White,        // every LED white
};

// The colours of the panels' first LEDs, in the panels' chain order and round
// again: red, green, blue, yellow, violet, aqua, white (palette indices).
inline constexpr std::uint8_t TestPanelColours[] = {0, 1, 2, 3, 4, 5, 6};
// The corners' colours, in the order of TCorner: top-left red, top-right green,
// bottom-left blue, bottom-right yellow.
inline constexpr std::uint8_t TestCornerColours[] = {0, 1, 2, 3};

// Why `light` cannot be shown on a usable wiring, as InvalidArgument: an LED
// number outside the chain; nothing when it can.
TStatus TestLightProblem(TTestLight light, int number, const TWiring& wiring);

// The palette index of every LED of a usable wiring's chain (LedCountOf LEDs,
// LED 0 first) for `light`; every LED not named above is black. A map's
// display is one panel; a corner of a map with no LED there lights nothing.
std::vector<std::uint8_t> TestLightLeds(TTestLight light, int number, const TWiring& wiring);

// The frame that shows TestLightLeds in `options`' colour order, dimmed by its
// brightness and within its budget as any frame is (LedFrameOfLeds).
TLedFrame TestLightFrame(TTestLight light, int number, const TLedOptions& options);
