// Cells as the colours the window would sample from them.
#pragma once

#include "core/field/field.h"
#include "core/formats/patterns.h"

inline TCellSamples SamplesOfCells(const TCellIndices& cells) {
  TCellSamples samples{};
  for (int n = 0; n < CellCount; ++n) samples[n] = Palette[cells[n]];
  return samples;
}

// The pair the window's save writes for these cells, colour or monochrome.
inline TPatternBytes PatternBytesOf(const TCellIndices& cells, bool mono) {
  const TCellSamples samples = SamplesOfCells(cells);
  return mono ? MonoPatternBytes(samples) : ColorPatternBytes(samples);
}
