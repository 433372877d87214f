#include "counts.h"

#include <cstdio>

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
  char text[32];
  const int length = std::snprintf(text, sizeof text, "%.3g", count / cellsPerPercent);
  if (length < 0) return std::string();
  return std::string(text, static_cast<std::size_t>(length) < sizeof text ? length : sizeof text - 1);
}
