#include "counts.h"

#include <charconv>
#include <system_error>

TPhysicalCount CountPhysical(const TCellSamples& samples) {
  TPhysicalCount count;
  for (const TColor s : samples) {
    if (LightsRed(s)) ++count.Red;
    if (LightsGreen(s)) ++count.Green;
    if (LightsBlue(s)) ++count.Blue;
    if (s != Palette[BlackIndex] && s != Palette[MonoIndex]) ++count.Lit;
  }
  return count;
}

TVisualCount CountVisual(const TCellSamples& samples) {
  TVisualCount count;
  for (const TColor s : samples) {
    for (int i = 0; i < 7; ++i) {
      if (s == Palette[i]) ++count.Colors[i];
    }
  }
  for (const int c : count.Colors) count.Total += c;
  return count;
}

std::string PercentText(int count, double cellsPerPercent) {
  // to_chars writes what "%.3g" writes in the C locale, so the decimal point stays a
  // full stop even after the toolkit has switched the C library to the user's locale.
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, count / cellsPerPercent,
                                    std::chars_format::general, 3);
  if (result.ec != std::errc()) return std::string();
  return std::string(text, result.ptr);
}
