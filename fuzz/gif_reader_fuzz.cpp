// Fuzz target for the GIF reader. For every input it checks that DecodeGif
//  - never reads past the input (handed over in a heap block of exactly its
//    size, so AddressSanitizer sees any overrun) and never crashes, leaks or
//    allocates beyond its limits,
//  - hands over screens of the declared size whose pixels are either
//    transparent or opaque, with delays a frame may have and at most
//    MaxAnimationFrames of them, and a loop count of 0 to MaxLoopCount,
//  - names with each screen a changed part within it, the whole first screen,
//    outside which every pixel is the previous screen's,
//  - refuses with NotAPattern and a reason,
// and that a GIF read as an animation is written and read back to the same
// animation. Screens above 512 x 512 are refused through the size check, which
// keeps each execution short; the 4096 limit has its own tests.
// Any broken check aborts, which libFuzzer and the corpus replay both report.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/frames/animation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

[[noreturn]] void Fail(const char* what, std::size_t size, const std::string& detail = {}) {
  std::fprintf(stderr, "GIF reader: %s (input of %zu bytes)%s%s\n", what, size,
               detail.empty() ? "" : ": ", detail.c_str());
  std::abort();
}

constexpr int kLargestScreen = 512;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::unique_ptr<char[]> block(new char[size]);
  if (size > 0) std::memcpy(block.get(), data, size);
  const std::string_view input(block.get(), size);

  int screenWidth = 0, screenHeight = 0, frames = 0;
  std::vector<std::uint8_t> previous;
  const auto checkSize = [&](int width, int height) -> TStatus {
    if (width < 1 || height < 1 || width > MaxGifSide || height > MaxGifSide) {
      Fail("asked about a screen outside the limits", size);
    }
    screenWidth = width;
    screenHeight = height;
    if (width > kLargestScreen || height > kLargestScreen) {
      return TError(TErrorKind::NotAPattern, "larger than fuzzed");
    }
    return std::nullopt;
  };
  const auto onFrame = [&](const TRgbaImage& screen, const TRect& changed, int delayMs) -> TStatus {
    if (++frames > MaxAnimationFrames) Fail("handed over too many frames", size);
    if (screen.Width != screenWidth || screen.Height != screenHeight ||
        screen.Pixels.size() != static_cast<std::size_t>(screenWidth) * screenHeight * 4) {
      Fail("handed over a screen of another size", size);
    }
    if (frames == 1 ? changed != TRect{0, 0, screenWidth, screenHeight}
                    : !changed.IsEmpty() &&
                          (changed.Left < 0 || changed.Top < 0 || changed.Right > screenWidth ||
                           changed.Bottom > screenHeight)) {
      Fail("named a changed part outside the screen, or not all of the first", size);
    }
    for (int y = 0; y < screenHeight && frames > 1; ++y) {
      for (int x = 0; x < screenWidth; ++x) {
        const bool inside = !changed.IsEmpty() && x >= changed.Left && x < changed.Right &&
                            y >= changed.Top && y < changed.Bottom;
        const std::size_t at = (static_cast<std::size_t>(y) * screenWidth + x) * 4;
        if (!inside && std::memcmp(&screen.Pixels[at], &previous[at], 4) != 0) {
          Fail("changed a pixel outside the changed part", size);
        }
      }
    }
    previous = screen.Pixels;
    for (std::size_t n = 3; n < screen.Pixels.size(); n += 4) {
      const std::uint8_t alpha = screen.Pixels[n];
      if (alpha != 0 && alpha != 0xFF) Fail("composed a partly transparent pixel", size);
      if (alpha == 0 && (screen.Pixels[n - 1] | screen.Pixels[n - 2] | screen.Pixels[n - 3])) {
        Fail("left colour in a transparent pixel", size);
      }
    }
    if (!IsFrameDelay(delayMs) || delayMs == 10) Fail("handed over an impossible delay", size);
    return std::nullopt;
  };
  int loopCount = -1;
  const TStatus error = DecodeGif(input, checkSize, onFrame, loopCount);
  if (error) {
    if (error->Reason.empty()) Fail("refused without a reason", size);
    if (error->Kind != TErrorKind::NotAPattern) Fail("refused as something else", size);
  } else {
    if (frames == 0) Fail("accepted a GIF without frames", size);
    if (loopCount < 0 || loopCount > MaxLoopCount) Fail("read an impossible loop count", size);
  }

  TAnimation animation;
  if (DecodeGifAnimation(input, animation)) return 0;
  if (error) Fail("read as an animation what it refused", size);
  std::string written;
  if (TStatus refused = EncodeGif(animation, written)) {
    Fail("could not write what it read", size, refused->Reason);
  }
  TAnimation again;
  if (TStatus refused = DecodeGifAnimation(written, again)) {
    Fail("could not read what it wrote", size, refused->Reason);
  }
  if (again != animation) Fail("read back another animation than it wrote", size);
  return 0;
}
