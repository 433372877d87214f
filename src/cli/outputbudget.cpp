#include "cli/outputbudget.h"

#include <cstdio>

std::string ByteSizeText(std::uint64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
  static constexpr const char* kUnits[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  double size = static_cast<double>(bytes) / 1024;
  std::size_t unit = 0;
  // Three digits round 999.5 up to a fourth, which "%.3g" writes as 1e+03: from
  // there on the next unit reads better ("0.977 MiB").
  while (size >= 999.5 && unit + 1 < std::size(kUnits)) {
    size /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.3g %s", size, kUnits[unit]);
  return text;
}

TStatus OutputBytesProblem(std::string_view what, std::uint64_t bytes) {
  if (bytes <= MaxOutputBytes) return std::nullopt;
  return TError(TErrorKind::NotWritable, std::string(what) + " would be " + ByteSizeText(bytes) +
                                             " (" + std::to_string(bytes) +
                                             " bytes); one command writes at most " +
                                             ByteSizeText(MaxOutputBytes));
}

TStatus OutputPixelsProblem(std::string_view what, std::string_view pictures,
                            const TOutputCost& cost) {
  if (cost.Pixels() <= MaxOutputPixels) return std::nullopt;
  return TError(TErrorKind::NotWritable,
                std::string(what) + " would draw " + std::to_string(cost.Pixels()) + " pixels (" +
                    std::to_string(cost.Pictures) + " " + std::string(pictures) + " of " +
                    std::to_string(cost.Width) + " x " + std::to_string(cost.Height) +
                    "); one command draws at most " + std::to_string(MaxOutputPixels) + " pixels");
}
