// Fuzz target for the GIF reader. The first nine bytes are the options that
// choose how the frames are read and what --crop takes of them
// (size_options.h); the rest is the GIF. For every input it checks that
// DecodeGif
//  - never reads past the input (handed over in a heap block of exactly its
//    size, so AddressSanitizer sees any overrun) and never crashes, leaks or
//    allocates beyond its limits,
//  - hands over screens of the declared size whose pixels are either
//    transparent or opaque, with delays a frame may have and at most
//    MaxAnimationFrames of them, and a loop count of 0 to MaxLoopCount,
//  - names with each screen a changed part within it, the whole first screen,
//    outside which every pixel is the previous screen's,
//  - refuses with NotAPattern and a reason,
// that a GIF read as an animation is written and read back to the same
// animation, and that its frames read as speckwork-cli reads an input, with the
// options' reading:
//  - are refused exactly when the plain reader refuses them, and then are its
//    frames, when the reading is the exact one and the screen no field picture,
//  - are otherwise refused only with a reason, and only GIFs DecodeGif refuses
//    or GIFs whose colours the reading does not take or that hold too much,
//  - are each of the screen's size, or, fitted, exactly the display's (a 257 x
//    257 field picture 32 x 32 either way), their cells inside the colours the
//    reading chooses among, as many as DecodeGif handed over,
//  - write and read back the same as a GIF, and the first as a PNG,
//  - take --crop exactly for a frame's size at offsets that can be read, and
//    then for a part within the frames, every frame's cells then the frame's at
//    the offset, the cropped animation again written and read back the same,
//  - refuse a frame of another size appended, naming both sizes.
// Screens above 512 x 512 are refused through the size check, which keeps each
// execution short, and the options' reading is skipped for frames of more than
// 4,194,304 dots in all; the 4096 limit and the budget of dots have their own
// tests.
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
#include "size_options.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

void Fail(const char* what, std::size_t size, const std::string& detail) {
  std::fprintf(stderr, "GIF reader: %s (input of %zu bytes)%s%s\n", what, size,
               detail.empty() ? "" : ": ", detail.c_str());
  std::abort();
}

namespace {

constexpr int kLargestScreen = 512;
constexpr std::size_t kMostDotsRead = std::size_t{1} << 22;

// The GIF's frames read with the options' reading, as an input of
// speckwork-cli, checked against what DecodeGif and DecodeGifAnimation made of
// it: `decodedFrames` screens, `decoded` the former's verdict, `plain` the
// latter's and `animation` its frames.
void CheckReading(const TSizeOptions& options, std::string_view input, int screenWidth,
                  int screenHeight, int decodedFrames, int decodedLoopCount, const TStatus& decoded,
                  const TStatus& plain, const TAnimation& animation, std::size_t size) {
  const TImageReading reading = ReadingOf(options, size);
  const bool field = IsFieldPicture(screenWidth, screenHeight);
  const TGridSize expected = field         ? FieldGridSize
                             : reading.Fit ? reading.Display
                                           : TGridSize{screenWidth, screenHeight};
  if (static_cast<std::size_t>(decodedFrames) * expected.Dots() > kMostDotsRead) return;
  const bool exact = !reading.Nearest && !reading.Fit && !reading.Dither && !reading.LitOnly;

  TAnimation read;
  std::optional<int> loopCount;
  const TStatus error = AppendInputFrames(input, reading, 100, read, loopCount);
  if (exact && !field && static_cast<bool>(error) != static_cast<bool>(plain)) {
    Fail(error ? "an input's reading refused what the plain reader took"
               : "an input's reading took what the plain reader refused",
         size, error ? error->Reason : plain->Reason);
  }
  if (error) {
    if (error->Reason.empty()) Fail("an input's reading refused without a reason", size);
    if (error->Kind != TErrorKind::NotAPattern) Fail("an input's reading refused as other", size);
    return;
  }
  if (decoded) Fail("an input's reading took what DecodeGif refused", size, decoded->Reason);
  if (read.Frames.size() != static_cast<std::size_t>(decodedFrames) ||
      loopCount != decodedLoopCount) {
    Fail("an input's reading has other frames or another loop count than DecodeGif", size);
  }
  if (exact && !field && read.Frames != animation.Frames) {
    Fail("an input's reading has other frames than the plain reader", size);
  }
  const TPaletteChoice choice = PaletteChoiceOf(reading);
  for (const TAnimationFrame& frame : read.Frames) {
    if (frame.Cells.Size() != expected) {
      Fail("a frame was read at another size", size,
           SizeText(frame.Cells.Size()) + ", not " + SizeText(expected));
    }
    if (!CellsWithin(frame.Cells, choice)) {
      Fail("a frame's cell is a colour its reading does not choose", size);
    }
  }
  read.LoopCount = *loopCount;
  CheckGifRoundTrip(read, size);
  CheckPngRoundTrip(read.Frames.front().Cells, size);
  CheckOtherSizeRefused(read, size);
  if (!options.HasCrop()) return;
  CheckCrop(options, read, size);
  CheckGifRoundTrip(read, size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::size_t used = 0;
  const TSizeOptions options = SizeOptionsOf(data, size, used);
  const std::unique_ptr<char[]> block(new char[size - used == 0 ? 1 : size - used]);
  if (size > used) std::memcpy(block.get(), data + used, size - used);
  const std::string_view input(block.get(), size - used);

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
  const TStatus plain = DecodeGifAnimation(input, animation);
  if (!plain) {
    if (error) Fail("read as an animation what it refused", size);
    CheckGifRoundTrip(animation, size);
  }
  if (screenWidth > 0 && screenWidth <= kLargestScreen && screenHeight <= kLargestScreen) {
    CheckReading(options, input, screenWidth, screenHeight, frames, loopCount, error, plain,
                 animation, size);
  }
  return 0;
}
