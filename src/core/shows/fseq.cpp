/*
 * Turns an animation into a show file of LED channel bytes, repeating each frame for as many fixed
 * time steps as its delay spans. FseqLayoutOf comes first: it checks the delays and settles the
 * counts, block sizes and offsets, which FseqSizeBound, FseqIdentifier and WriteFseq then take as
 * given. The layout must therefore come from the same animation and options that are later
 * written. Channel bytes are generated afresh on every pass rather than stored, so a compressed
 * write trades repeated work for holding little in memory.
 */
#include "core/shows/fseq.h"

#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <limits>
#include <numeric>
#include <string>
#include <utility>

namespace {

struct TCompressionRow {
  TFseqCompression Compression;
  std::string_view Name;
};
// Names are looked up here in both directions. A new compression also needs its own branch in
// Compressed and CompressedBound, which treat everything but Zstd as zlib.
constexpr TCompressionRow kCompressions[] = {
    {TFseqCompression::None, "none"},
    {TFseqCompression::Zstd, "zstd"},
    {TFseqCompression::Zlib, "zlib"},
};

// Lowest byte first: 0x0102 in two bytes becomes 02 01. Bits above `size` bytes are dropped
// without a word, so the value's range has to be checked beforehand, as FseqLayoutOf does for the
// two-byte offsets.
void PutLittleEndian(std::string& bytes, std::uint64_t value, int size) {
  for (int i = 0; i < size; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The 'sp' variable header: its length (with these four bytes), its code and
// the producer's name with a closing NUL.
std::string ProducerHeader(const std::string& producer) {
  if (producer.empty()) return {};
  std::string bytes;
  // For the producer "abc" the length is 4 + 3 + 1 = 8. An empty producer gets no header at all,
  // and the data then starts right at the header length.
  PutLittleEndian(bytes, 4 + producer.size() + 1, 2);
  bytes += "sp";
  bytes += producer;
  bytes += '\0';
  return bytes;
}

// The channels of each frame of the animation, made one frame at a time.
class TFrameChannels {
 public:
  TFrameChannels(const TAnimation& animation, const TFseqOptions& options)
      : animation_(animation), led_(options.Led) {
    // The budget is cleared in this object's own copy of the options, so the caller's stay as they
    // were, and the identifier and the written data are made from the same channels.
    led_.BudgetMa = 0;
  }
  std::string Of(std::size_t frame) const {
    const TLedFrame made = LedFrameOf(animation_.Frames[frame].Cells, led_);
    return std::string(made.Channels.begin(), made.Channels.end());
  }

 private:
  // Only a reference is kept: the animation must outlive this object.
  const TAnimation& animation_;
  TLedOptions led_;
};

// Calls `block(bytes, firstFrame)` for every block of the file's frames:
// FramesPerBlock steps a block, the last one shorter.
template <class Block>
void ForEachBlock(const TAnimation& animation, const TFseqOptions& options,
                  const TFseqLayout& layout, Block block) {
  // Blocks are cut by steps, not by animation frames, so one frame may straddle two blocks. With
  // Steps of 3 and 2 and two steps a block, the blocks start at steps 0, 2 and 4, and the last
  // holds a single step.
  const TFrameChannels channels(animation, options);
  std::string held;
  std::uint32_t heldFrames = 0;
  std::uint32_t first = 0;
  for (std::size_t frame = 0; frame < animation.Frames.size(); ++frame) {
    const std::string bytes = channels.Of(frame);
    for (std::uint32_t step = 0; step < layout.Steps[frame]; ++step) {
      held += bytes;
      if (++heldFrames < layout.FramesPerBlock) continue;
      // A false answer ends the whole walk, the shorter last block included.
      if (!block(held, first)) return;
      first += heldFrames;
      held.clear();
      heldFrames = 0;
    }
  }
  if (heldFrames > 0) block(held, first);
}

// One block compressed as a stream of its own; false when the compressor failed.
bool Compressed(TFseqCompression compression, const std::string& block, std::string& out) {
  if (compression == TFseqCompression::Zstd) {
    // The buffer is first grown to the worst case, so that the compressor cannot run out of room,
    // and then cut to the length really used.
    out.resize(ZSTD_compressBound(block.size()));
    const std::size_t size =
        ZSTD_compress(out.data(), out.size(), block.data(), block.size(), ZSTD_CLEVEL_DEFAULT);
    if (ZSTD_isError(size)) return false;
    out.resize(size);
    return true;
  }
  // `size` goes in as the room available and comes back as the length written.
  uLongf size = compressBound(static_cast<uLong>(block.size()));
  out.resize(size);
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                reinterpret_cast<const Bytef*>(block.data()), static_cast<uLong>(block.size()),
                Z_DEFAULT_COMPRESSION) != Z_OK) {
    return false;
  }
  out.resize(size);
  return true;
}

// Uses the same worst cases as the buffers in Compressed, so no block can come out longer than
// this.
std::uint64_t CompressedBound(TFseqCompression compression, std::uint64_t bytes) {
  if (compression == TFseqCompression::Zstd) return ZSTD_compressBound(bytes);
  return compressBound(static_cast<uLong>(bytes));
}

}  // namespace

std::string_view CompressionName(TFseqCompression compression) {
  for (const TCompressionRow& row : kCompressions) {
    if (row.Compression == compression) return row.Name;
  }
  return kCompressions[0].Name;
}

std::optional<TFseqCompression> CompressionOf(std::string_view name) {
  for (const TCompressionRow& row : kCompressions) {
    if (row.Name == name) return row.Compression;
  }
  return std::nullopt;
}

std::vector<std::string> CompressionNames() {
  std::vector<std::string> names;
  for (const TCompressionRow& row : kCompressions) names.emplace_back(row.Name);
  return names;
}

int FseqStepOf(const TAnimation& animation) {
  // Zero is the neutral start, as gcd(0, x) is x. Delays of 40, 60 and 100 ms share 20. With no
  // frames, or only zero delays, it stays 0 and the step becomes 1.
  int common = 0;
  for (const TAnimationFrame& frame : animation.Frames) common = std::gcd(common, frame.DelayMs);
  if (common <= 0) return 1;
  // A common divisor above the limit is no valid step, so the largest of its divisors within the
  // limit is taken; that still divides every delay.
  for (int step = std::min(common, MaxFseqStepMs); step > 1; --step) {
    if (common % step == 0) return step;
  }
  return 1;
}

TResult<TFseqLayout> FseqLayoutOf(const TAnimation& animation, const TFseqOptions& options) {
  TFseqLayout layout;
  if (options.StepMs && (*options.StepMs < 1 || *options.StepMs > MaxFseqStepMs)) {
    return InvalidArgument("the step time is 1 to " + std::to_string(MaxFseqStepMs) + " ms");
  }
  layout.StepMs = options.StepMs.value_or(FseqStepOf(animation));
  std::uint64_t frames = 0;
  for (std::size_t n = 0; n < animation.Frames.size(); ++n) {
    const int delay = animation.Frames[n].DelayMs;
    // A delay of zero would hold its frame for no step and so drop it from the show. A delay of
    // 120 ms in steps of 50 leaves 20 over and is refused too.
    if (delay <= 0 || delay % layout.StepMs != 0) {
      return TError(TErrorKind::NotWritable,
                    "frame " + std::to_string(n + 1) + " is shown for " + std::to_string(delay) +
                        " ms, which is no whole number of steps of " +
                        std::to_string(layout.StepMs) +
                        " ms: a show file holds every frame for whole steps (a step time that "
                        "divides every delay, or delays that are multiples of it, will do)");
    }
    layout.Steps.push_back(static_cast<std::uint32_t>(delay / layout.StepMs));
    // Summed in 64 bits, so that a total too large for the file's 32-bit count is seen below
    // instead of wrapping.
    frames += layout.Steps.back();
  }
  if (frames > std::numeric_limits<std::uint32_t>::max()) {
    return TError(TErrorKind::NotWritable,
                  "the frames are held for " + std::to_string(frames) + " steps of " +
                      std::to_string(layout.StepMs) + " ms; a show file holds at most " +
                      std::to_string(std::numeric_limits<std::uint32_t>::max()));
  }
  layout.FrameCount = static_cast<std::uint32_t>(frames);
  const std::uint64_t leds = animation.Frames.empty() ? 0 : LedCountOf(options.Led.Wiring);
  layout.Channels = static_cast<std::uint32_t>(3 * leds);
  layout.DataBytes = std::uint64_t{layout.Channels} * layout.FrameCount;
  if (options.Compression != TFseqCompression::None && layout.FrameCount > 0) {
    // A frame larger than the block size still gets a block of its own.
    const std::uint32_t perBlock =
        std::max<std::uint32_t>(1, FseqBlockBytes / std::max<std::uint32_t>(layout.Channels, 1));
    // Rounded up, so that a long show gets larger blocks rather than too many: were the limit 10
    // blocks, 95 steps would need at least 10 a block.
    const std::uint32_t fewest = (layout.FrameCount + MaxFseqBlocks - 1) / MaxFseqBlocks;
    layout.FramesPerBlock = std::max(perBlock, fewest);
    layout.Blocks = (layout.FrameCount + layout.FramesPerBlock - 1) / layout.FramesPerBlock;
  }
  // Each index entry takes eight bytes: the block's first step and its length, four bytes each.
  const std::uint32_t headerLength = FseqFixedHeaderBytes + 8 * layout.Blocks;
  const std::uint64_t dataOffset = headerLength + ProducerHeader(options.Producer).size();
  // The header length is never more than the data offset, so this one check covers both two-byte
  // fields.
  if (dataOffset > std::numeric_limits<std::uint16_t>::max()) {
    return TError(TErrorKind::NotWritable, "the producer's name is too long for the header");
  }
  layout.HeaderLength = static_cast<std::uint16_t>(headerLength);
  layout.DataOffset = static_cast<std::uint16_t>(dataOffset);
  return layout;
}

std::uint64_t FseqSizeBound(const TFseqLayout& layout, TFseqCompression compression) {
  if (compression == TFseqCompression::None || layout.Blocks == 0) {
    // Exact, not just a bound: nothing is compressed.
    return layout.DataOffset + layout.DataBytes;
  }
  const std::uint64_t blockBytes = std::uint64_t{layout.Channels} * layout.FramesPerBlock;
  // Ten steps at four a block make two full blocks and a last one of two steps, each bounded
  // separately.
  const std::uint64_t full = layout.FrameCount / layout.FramesPerBlock;
  const std::uint64_t lastFrames = layout.FrameCount % layout.FramesPerBlock;
  std::uint64_t size = layout.DataOffset + full * CompressedBound(compression, blockBytes);
  if (lastFrames > 0) size += CompressedBound(compression, lastFrames * layout.Channels);
  return size;
}

std::uint64_t FseqIdentifier(const TAnimation& animation, const TFseqOptions& options,
                             const TFseqLayout& layout) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  const TFrameChannels channels(animation, options);
  for (std::size_t frame = 0; frame < animation.Frames.size(); ++frame) {
    const std::string bytes = channels.Of(frame);
    // Hashing every repeated step makes the identifier depend on how long frames are held as well
    // as on their channels, but not on the compression or the producer.
    for (std::uint32_t step = 0; step < layout.Steps[frame]; ++step) {
      for (const char byte : bytes) {
        hash ^= static_cast<unsigned char>(byte);
        hash *= 0x100000001b3ull;
      }
    }
  }
  return hash;
}

TStatus WriteFseq(const TAnimation& animation, const TFseqOptions& options,
                  const TFseqLayout& layout, TOutputStream& out) {
  // Decided by the blocks, not the option: an animation without frames has none, and its header
  // then says uncompressed whatever was asked for.
  const bool compressed = layout.Blocks > 0;
  // The block index comes first, so each block is compressed once to learn its
  // length and again as it is written: only one block is ever held.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> index;  // first frame, length
  std::string packed;
  bool failed = false;
  if (compressed) {
    ForEachBlock(animation, options, layout, [&](const std::string& block, std::uint32_t first) {
      failed = !Compressed(options.Compression, block, packed);
      if (!failed) index.emplace_back(first, static_cast<std::uint32_t>(packed.size()));
      return !failed;
    });
  }
  if (failed) {
    return TError(TErrorKind::NotWritable, std::string(CompressionName(options.Compression)) +
                                               " could not compress a block");
  }

  std::string header = "PSEQ";
  PutLittleEndian(header, layout.DataOffset, 2);
  header += '\0';  // minor version
  header += '\2';  // major version
  PutLittleEndian(header, layout.HeaderLength, 2);
  PutLittleEndian(header, layout.Channels, 4);
  PutLittleEndian(header, layout.FrameCount, 4);
  header += static_cast<char>(layout.StepMs);
  header += '\0';  // flags
  header += static_cast<char>(compressed ? static_cast<int>(options.Compression) : 0);
  header += static_cast<char>(layout.Blocks);
  header += '\0';  // sparse ranges: none, the channels start at the first
  header += '\0';  // flags
  PutLittleEndian(header, FseqIdentifier(animation, options, layout), 8);
  for (const auto& [first, length] : index) {
    PutLittleEndian(header, first, 4);
    PutLittleEndian(header, length, 4);
  }
  header += ProducerHeader(options.Producer);
  // Nothing reaches the stream before this point, so a failure in the first compression pass
  // leaves it untouched.
  out.Put(header);

  if (!compressed) {
    const TFrameChannels channels(animation, options);
    for (std::size_t frame = 0; frame < animation.Frames.size() && !out.Failed(); ++frame) {
      const std::string bytes = channels.Of(frame);
      for (std::uint32_t step = 0; step < layout.Steps[frame] && !out.Failed(); ++step) {
        out.Put(bytes);
      }
    }
    return std::nullopt;
  }
  // Follows the index in step with the second pass, which visits the blocks in the same order as
  // the first.
  std::size_t at = 0;
  ForEachBlock(animation, options, layout, [&](const std::string& block, std::uint32_t) {
    // The same bytes compress to the same stream: a length that differs would
    // leave the index wrong, and is a failure.
    failed = !Compressed(options.Compression, block, packed) || at >= index.size() ||
             packed.size() != index[at].second;
    ++at;
    if (!failed) out.Put(packed);
    // Stops early once the stream has failed. The status returned covers compression alone; a
    // failed write shows in out.Failed().
    return !failed && !out.Failed();
  });
  // By now the header and perhaps some blocks are already in the stream, so its contents are
  // incomplete.
  if (failed) {
    return TError(TErrorKind::NotWritable, std::string(CompressionName(options.Compression)) +
                                               " could not compress a block");
  }
  return std::nullopt;
}
