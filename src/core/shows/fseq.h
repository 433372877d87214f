// The .fseq sequence (version 2.0) that show players and their controllers play
// by themselves: a header, a block index, a variable header naming the producer,
// then every frame's channels, one frame a step. The channels of a frame are
// the wiring's LEDs, three bytes each in its colour order, bent by its gamma
// (ledframe.h). A frame of the animation is held for its delay by repeating it,
// so every delay must be a whole number of steps. docs/show-files.md gives the
// layout byte by byte.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/formats/outputstream.h"
#include "core/frames/animation.h"
#include "core/live/ledframe.h"
#include "core/result.h"

// The header's compression type: none (what the smallest controllers read), or
// blocks of frames each compressed as a stream of its own.
enum class TFseqCompression : std::uint8_t { None = 0, Zstd = 1, Zlib = 2 };

// "none", "zstd", "zlib" and back; every name in that order.
std::string_view CompressionName(TFseqCompression compression);
std::optional<TFseqCompression> CompressionOf(std::string_view name);
std::vector<std::string> CompressionNames();

// The step time is one byte of milliseconds.
inline constexpr int MaxFseqStepMs = 255;
// A compressed block holds as many whole frames as fit in this, one at least.
inline constexpr std::uint32_t FseqBlockBytes = 64 * 1024;
// Version 2.0 counts the blocks in one byte; with more frames the blocks grow.
inline constexpr std::uint32_t MaxFseqBlocks = 255;
// The fixed part of the header, before the block index.
inline constexpr std::uint32_t FseqFixedHeaderBytes = 32;

struct TFseqOptions {
  TLedOptions Led;  // the wiring, its colour order and the gamma (no budget)
  TFseqCompression Compression = TFseqCompression::None;
  // The step time in ms; nothing takes the longest step every delay is a whole
  // number of.
  std::optional<int> StepMs;
  // The producer the 'sp' variable header names ("speckwork-cli 0.1"); empty
  // writes none.
  std::string Producer;
};

// Where everything of the file lies, worked out before anything is made.
struct TFseqLayout {
  int StepMs = 0;
  std::vector<std::uint32_t> Steps;  // how many steps each frame of the animation is held
  std::uint32_t FrameCount = 0;      // the file's frames: every step
  std::uint32_t Channels = 0;        // per frame: 3 a wired LED
  std::uint32_t FramesPerBlock = 0;  // 0 without compression
  std::uint32_t Blocks = 0;          // 0 without compression
  std::uint16_t HeaderLength = 0;    // the fixed header and the block index
  std::uint16_t DataOffset = 0;      // where the channels of frame 0 start
  std::uint64_t DataBytes = 0;       // every frame's channels, uncompressed
};

// The longest step, at most MaxFseqStepMs, that every delay is a whole number
// of: the largest divisor of the delays' greatest common divisor that fits.
int FseqStepOf(const TAnimation& animation);

// The layout of the animation's file. A step outside 1 to MaxFseqStepMs is
// InvalidArgument; a delay that is no whole number of the step, more frames
// than the header counts or a producer too long for the header NotWritable,
// each with its reason. The wiring must be usable for the frames (WiringProblem).
TResult<TFseqLayout> FseqLayoutOf(const TAnimation& animation, const TFseqOptions& options);

// The most bytes the file can take: its size exactly without compression, and
// with it the header and every block at the largest its compressor can make it.
std::uint64_t FseqSizeBound(const TFseqLayout& layout, TFseqCompression compression);

// The file for a layout FseqLayoutOf gave, written to `out` as it is made, one
// block or frame at a time, never whole. A compressor's failure is NotWritable.
TStatus WriteFseq(const TAnimation& animation, const TFseqOptions& options,
                  const TFseqLayout& layout, TOutputStream& out);

// The 64-bit identifier the header carries: FNV-1a of every frame's channels
// in order, uncompressed, so the same show always has the same identifier.
std::uint64_t FseqIdentifier(const TAnimation& animation, const TFseqOptions& options,
                             const TFseqLayout& layout);
