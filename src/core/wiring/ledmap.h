// An LED map: for each place of a display, row by row from the top-left, the
// number of the LED there in the chain, or -1 for a place with no LED. Read from
// and written to the ledmap.json of popular receivers:
//
//   {"width": 6, "height": 4, "map": [0, 1, 2, ..., -1, ...]}
//
// "map" is required; "width" and "height" give the display's size (without
// them the map must be the 1,024 places of 32 x 32); a name "n" is taken and
// kept. Anything else is refused with its line and column. LEDs no place names
// are part of the chain and stay dark.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

// The most places a map may have, and the largest file read as one.
inline constexpr int MaxLedMapPlaces = 65536;
inline constexpr std::size_t MaxLedMapFileSize = 4 * 1024 * 1024;

struct TLedMap {
  int Width = 0;
  int Height = 0;
  std::vector<int> Leds;  // Width * Height places, row by row; -1 for no LED
  std::string Name;       // "n", when the file gives one
  friend bool operator==(const TLedMap&, const TLedMap&) = default;
};

// The map in `text`, or NotAPattern with the reason ("line 3, column 7: ...").
// Every LED number is below `ledLimit`, and no two places have one LED.
TResult<TLedMap> ParseLedMap(std::string_view text, int ledLimit);

// The map as ledmap.json: "n" when named, "width", "height" and "map" with one
// row of the display a line. ParseLedMap reads it back as it was.
std::string LedMapText(const TLedMap& map);

// The map in the file at `path`; errors carry the path.
TResult<TLedMap> ReadLedMapFile(const std::filesystem::path& path, int ledLimit);
