// What one command may write and draw. Every output's size is worked out from the
// options and the frames before anything of it is drawn or written, and an output
// over a cap is refused with its figure, as the GIF reader refuses a GIF whose
// frames need more than its budget of decoded pixels (animation.h) before it
// decodes them. The commands report a refusal with ExitTooLarge.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/frames/animation.h"
#include "core/result.h"

// The most bytes one command writes: a firmware header, send --dry-run's dump, or
// every numbered file of an OUTPUT together. 256 MiB holds a header of about 21
// million rgb888 LEDs (85 MB of arrays), far more flash than a microcontroller
// has, and is made and written in under two seconds.
inline constexpr std::uint64_t MaxOutputBytes = std::uint64_t{256} << 20;

// The most pixels one command draws in pictures: a GIF's frames, or every PNG of a
// numbered OUTPUT together. Four screens of the largest GIF read, twice the
// reader's budget (MaxGifDecodedPixels), 67,108,864: 10,000 frames at --scale 2,
// 1,024 at --scale 8, 64 at --scale 32, 1,016 field pictures (257 x 257). Drawn
// and encoded in under a second as a GIF, in about 1.6 s of CPU as PNGs (each
// file's save and sync come on top).
inline constexpr std::uint64_t MaxOutputPixels = std::uint64_t{4} * MaxGifSide * MaxGifSide;
static_assert(MaxAnimationDots <= MaxOutputPixels,
              "every animation read must be drawable as a GIF of one pixel a dot");

// A picture's bytes are not known before it is encoded, but its pixels bound
// them: a GIF's LZW codes are at most 12 bits, each at least one pixel (1.5 bytes
// a pixel and a length byte every 255); a PNG's rows are 3 bytes a pixel and a
// filter byte, which deflate's stored blocks grow by 5 bytes in 65,535 at worst;
// each file or frame adds at most a few hundred bytes. So pictures within the
// pixel budget stay within the byte budget, and need no byte count of their own.
static_assert(3 * MaxOutputPixels + MaxOutputPixels / 8 +
                      MaxAnimationFrames * std::uint64_t{1024} <=
                  MaxOutputBytes,
              "the pictures one command may draw could be written in more bytes than it may write");

// What an output costs: the bytes it writes (for pictures, none counted: see
// above) and the pictures it draws, each Width x Height pixels.
struct TOutputCost {
  std::uint64_t Bytes = 0;
  std::uint64_t Pictures = 0;
  int Width = 0;
  int Height = 0;

  std::uint64_t Pixels() const {
    return Pictures * static_cast<std::uint64_t>(Width) * static_cast<std::uint64_t>(Height);
  }
};

// A size as people read it, three significant digits: "512 bytes", "900 KiB",
// "2.54 GiB".
std::string ByteSizeText(std::uint64_t bytes);

// Why `what` ("the header") cannot be written in `bytes`, as NotWritable: "the
// header would be 2.54 GiB (2724416523 bytes); one command writes at most 256 MiB";
// nothing when it fits.
TStatus OutputBytesProblem(std::string_view what, std::uint64_t bytes);

// Why `what` ("the GIF") cannot draw `cost`'s pictures, named `pictures` ("frames"),
// as NotWritable: "the GIF would draw 10485760000 pixels (10000 frames of 1024 x
// 1024); one command draws at most 67108864 pixels"; nothing when they fit.
TStatus OutputPixelsProblem(std::string_view what, std::string_view pictures,
                            const TOutputCost& cost);
