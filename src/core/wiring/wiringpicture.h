// A wiring shown the way people check it against their build: a picture of the
// display with each LED's number in its place and the chain's path drawn from
// LED to LED, and the same numbers as a text table.
#pragma once

#include <string>

#include "core/field/surface.h"
#include "core/wiring/wiring.h"

// The picture of a wiring usable for frames of `pattern` (WiringProblem): a
// square a place, the places of the pattern lighter than those around it, no
// square where the map has no LED; each LED's number in its square; the chain
// from LED to LED through the squares' centres (orange inside a panel, violet
// from one panel to the next), its first LED's square green and its last red;
// white lines between panels and around the pattern, when it does not fill the
// display. A display of more than WiringNumberedPlaces places leaves the
// numbers out and keeps the rest, in squares of 8 pixels: 256 x 256 places are
// a picture of 2064 x 2064 pixels.
TCanvas WiringPicture(const TWiring& wiring, TGridSize pattern = FieldGridSize);

// The most places whose LEDs' numbers the picture shows: 64 x 64.
inline constexpr int WiringNumberedPlaces = 64 * 64;

// The picture's size in pixels, worked out before it is drawn.
struct TWiringPictureSize {
  int Width = 0;
  int Height = 0;
};
TWiringPictureSize WiringPictureSize(const TWiring& wiring);

// Its first and last LED's colours and the path's, for those who read the picture.
inline constexpr TColor WiringFirstColor = 0x00009000;    // green
inline constexpr TColor WiringLastColor = 0x000000B0;     // red
inline constexpr TColor WiringPathColor = 0x0000A0FF;     // orange
inline constexpr TColor WiringJumpColor = 0x00FF40C0;     // violet
inline constexpr TColor WiringPatternColor = 0x00505050;  // a place of the pattern
inline constexpr TColor WiringAroundColor = 0x00282828;   // a place off the pattern

// The side of a place's square in the picture of a display of `places` places
// and `ledCount` LEDs: room for the largest LED number, or 8 pixels where the
// numbers are left out.
int WiringSquareSize(int ledCount, int places);

// The table: two comment lines ("# ..."), then one line a row of the display
// from the top, each place's LED number right-aligned in columns of one width,
// "." for a place with no LED.
std::string WiringTable(const TWiring& wiring);
