#include "core/shows/rawframes.h"

#include <string>

#include "core/field/field.h"
#include "core/field/gamma.h"

std::uint64_t RawFramesSize(const TAnimation& animation) {
  return std::uint64_t{3} * AnimationSize(animation).Dots() * animation.Frames.size();
}

void WriteRawFrames(const TAnimation& animation, double gamma, TOutputStream& out) {
  const TGammaTable bend = GammaTable(gamma);
  std::string bytes;
  for (const TAnimationFrame& frame : animation.Frames) {
    if (out.Failed()) return;  // the output is lost anyway
    bytes.clear();
    bytes.reserve(3 * frame.Cells.size());
    for (const std::uint8_t index : frame.Cells) {
      const TColor c = Palette[index <= BlackIndex ? index : BlackIndex];
      bytes += static_cast<char>(bend[RedOf(c)]);
      bytes += static_cast<char>(bend[GreenOf(c)]);
      bytes += static_cast<char>(bend[BlueOf(c)]);
    }
    out.Put(bytes);
  }
}
