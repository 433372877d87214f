// Lit-dot counts of the field, as pure functions of the 1024 cell samples, and of
// a frame of any size, from its palette indices; the percentage text shown for a
// count.
#pragma once

#include <array>
#include <span>
#include <string>

#include "core/field/cellgrid.h"
#include "core/field/field.h"

// Cells that make one percent of the field (1024 / 100).
inline constexpr double DefaultCellsPerPercent = 10.24;

// Dots lighting each element, and lit dots (neither black nor grey). A colour
// outside the palette lights no element but counts as lit.
struct TPhysicalCount {
  int Red = 0;
  int Green = 0;
  int Blue = 0;
  int Lit = 0;
};
TPhysicalCount CountPhysical(const TCellSamples& samples);

// The elements a frame lights, red, green and blue together. Grey lights none
// here, though its LEDs draw current: what a frame draws is worked out from the
// bytes it is sent (live/ledframe.h).
constexpr int LitElementsOf(const TPhysicalCount& count) {
  return count.Red + count.Green + count.Blue;
}

// The largest count of each element over `frames`, each on its own (the four
// maxima may come from different frames).
TPhysicalCount PeakOfEachElement(std::span<const TPhysicalCount> frames);

// Dots of each colour, palette entries 0..6, and their sum. Grey, black and
// colours outside the palette are not counted.
struct TVisualCount {
  std::array<int, 7> Colors{};
  int Total = 0;
};
TVisualCount CountVisual(const TCellSamples& samples);

// The counts of a frame of any size, as CountPhysical and CountVisual count the
// samples of its cells' palette colours (an index past the palette as black).
TPhysicalCount CountPhysicalOf(const TCellGrid& cells);
TVisualCount CountVisualOf(const TCellGrid& cells);

// Cells that make one percent of `dots` (10.24 for the field's 1024).
constexpr double CellsPerPercentOf(std::size_t dots) { return static_cast<double>(dots) / 100; }

// count / cellsPerPercent as "%.3g" gives it: "0", "0.0977", "3.12", "100".
std::string PercentText(int count, double cellsPerPercent = DefaultCellsPerPercent);

// The occupancy bar's position: count as a whole percent of `dots` (the field's
// 1024), truncated.
constexpr int OccupancyPosition(int count, int dots = CellCount) { return count * 100 / dots; }
