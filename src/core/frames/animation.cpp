// What an animation may hold, and an animation read from a GIF: each composed
// screen turned into the palette indices of its dots.
#include "core/frames/animation.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "core/frames/animationparts.h"

std::string FrameText(int frame) { return "frame " + std::to_string(frame) + ": "; }

namespace {

// How many images the GIF's blocks announce, at most MaxAnimationFrames: the
// blocks are stepped over by their lengths, nothing is decoded. Counting stops
// at the trailer or at anything unexpected, so a damaged file gives the images
// before the damage. Only the room made for the frames depends on it; what the
// file holds is the decoder's to say.
std::size_t CountGifImages(std::string_view bytes) {
  const auto byteAt = [&](std::size_t at) { return static_cast<std::uint8_t>(bytes[at]); };
  constexpr std::size_t kScreenEnd = 13;  // signature, version, screen descriptor
  if (bytes.size() < kScreenEnd) return 0;
  std::size_t at = kScreenEnd;
  if (byteAt(10) & 0x80) at += std::size_t{3} << ((byteAt(10) & 7) + 1);
  // Steps over data sub-blocks up to and including the empty one ending them.
  const auto skipSubBlocks = [&] {
    while (at < bytes.size()) {
      const std::size_t length = byteAt(at);
      at += 1 + length;
      if (length == 0) return true;
    }
    return false;
  };
  constexpr std::uint8_t kExtension = 0x21, kImage = 0x2C;
  std::size_t images = 0;
  while (at < bytes.size() && images < MaxAnimationFrames) {
    const std::uint8_t introducer = byteAt(at++);
    if (introducer == kExtension) {
      ++at;  // the label
      if (!skipSubBlocks()) break;
    } else if (introducer == kImage) {
      constexpr std::size_t kDescriptorSize = 9;  // left, top, width, height, flags
      if (bytes.size() - at < kDescriptorSize + 1) break;
      const std::uint8_t flags = byteAt(at + kDescriptorSize - 1);
      at += kDescriptorSize;
      if (flags & 0x80) at += std::size_t{3} << ((flags & 7) + 1);
      ++at;  // the LZW minimum code size
      if (!skipSubBlocks()) break;
      ++images;
    } else {
      break;
    }
  }
  return images;
}

// An animation that cannot be written.
TError Refused(std::string reason) { return TError(TErrorKind::NotWritable, std::move(reason)); }

}  // namespace

TGridSize AnimationSize(const TAnimation& animation) {
  return animation.Frames.empty() ? FieldGridSize : animation.Frames.front().Cells.Size();
}

std::string OtherSizeReason(int frame, TGridSize added, TGridSize size) {
  return "frame " + std::to_string(frame) + " is " + SizeText(added) +
         " dots, the frames before it " + SizeText(size) +
         "; every frame of an animation has one size";
}

TStatus AnimationProblem(const TAnimation& animation) {
  const std::size_t count = animation.Frames.size();
  if (count == 0) return Refused("the animation has no frame");
  if (count > MaxAnimationFrames) {
    return Refused("the animation has " + std::to_string(count) + " frames; at most " +
                   std::to_string(MaxAnimationFrames) + " are allowed");
  }
  if (animation.LoopCount < 0 || animation.LoopCount > MaxLoopCount) {
    return Refused("loop count " + std::to_string(animation.LoopCount) + " is not 0 to " +
                   std::to_string(MaxLoopCount));
  }
  const TGridSize size = AnimationSize(animation);
  for (std::size_t n = 0; n < count; ++n) {
    const TAnimationFrame& frame = animation.Frames[n];
    if (frame.Cells.Size() != size) {
      return Refused(OtherSizeReason(static_cast<int>(n + 1), frame.Cells.Size(), size));
    }
    if (!IsFrameDelay(frame.DelayMs)) {
      return Refused(FrameText(static_cast<int>(n + 1)) + "delay " + std::to_string(frame.DelayMs) +
                     " ms is not " + FrameDelayRule);
    }
    for (const std::uint8_t index : frame.Cells) {
      if (index > BlackIndex) {
        return Refused(FrameText(static_cast<int>(n + 1)) + "palette index " +
                       std::to_string(index) + " is not 0 to 8");
      }
    }
  }
  return std::nullopt;
}

bool IsGif(std::string_view bytes) {
  return bytes.substr(0, 6) == "GIF87a" || bytes.substr(0, 6) == "GIF89a";
}

TStatus DecodeGifAnimation(std::string_view bytes, TAnimation& animation) {
  TAnimation read;
  const auto refuseOtherSizes = [](int width, int height) -> TStatus {
    if (width == FieldCells && height == FieldCells) return std::nullopt;
    return TError(TErrorKind::NotAPattern, "the GIF is " + std::to_string(width) + " x " +
                                               std::to_string(height) +
                                               " pixels; an animation is 32 x 32");
  };
  std::array<std::uint8_t, CellCount * 4> previousScreen{};
  const auto addFrame = [&](const TRgbaImage& screen, const TRect&, int delayMs) -> TStatus {
    // Room for every frame at once: growing the array by doubling would touch
    // about twice its size in fresh memory, which the allocator then hands back
    // to the system at the end, so that every read paid the page faults again.
    if (read.Frames.empty()) read.Frames.reserve(CountGifImages(bytes));
    // Pixels found before, by a hash of their bytes: a frame shows few colours,
    // so nearly every pixel is a hit. A transparent pixel (all bytes 0) is black;
    // the keys of empty slots can never be a composed pixel (alpha 0, colour set).
    constexpr std::uint32_t kNoPixel = 1;
    std::array<std::uint32_t, 64> keys;
    std::array<std::uint8_t, 64> indices{};
    keys.fill(kNoPixel);
    const auto slotOf = [](std::uint32_t pixel) { return (pixel * 2654435761u) >> 26; };
    keys[slotOf(0)] = 0;
    indices[slotOf(0)] = BlackIndex;
    // Rows the frame left as they were keep the previous frame's cells; only
    // the rows it changed are looked up.
    const std::uint8_t* pixels = screen.Pixels.data();
    constexpr std::size_t kRowBytes = FieldCells * 4;
    TCellIndices cells;
    for (int n = 0; n < CellCount; ++n) {
      if (n % FieldCells == 0 && !read.Frames.empty() &&
          std::memcmp(pixels + static_cast<std::size_t>(n) * 4,
                      previousScreen.data() + static_cast<std::size_t>(n) * 4, kRowBytes) == 0) {
        std::memcpy(cells.data() + n, read.Frames.back().Cells.data() + n, FieldCells);
        n += FieldCells - 1;
        continue;
      }
      std::uint32_t pixel;
      std::memcpy(&pixel, pixels + static_cast<std::size_t>(n) * 4, 4);
      const std::uint32_t slot = slotOf(pixel);
      if (keys[slot] != pixel) {
        const std::uint8_t* p = pixels + static_cast<std::size_t>(n) * 4;
        const TColor color =
            p[3] == 0 ? clBlack : static_cast<TColor>(p[2] << 16 | p[1] << 8 | p[0]);
        const auto found = std::find(Palette.begin(), Palette.end(), color);
        if (found == Palette.end()) {
          char reason[120];
          std::snprintf(reason, sizeof reason, "pixel (%d, %d) is #%02x%02x%02x, no palette colour",
                        n % FieldCells, n / FieldCells, p[0], p[1], p[2]);
          return TError(TErrorKind::NotAPattern,
                        FrameText(static_cast<int>(read.Frames.size() + 1)) + reason);
        }
        keys[slot] = pixel;
        indices[slot] = static_cast<std::uint8_t>(found - Palette.begin());
      }
      cells[static_cast<std::size_t>(n)] = indices[slot];
    }
    read.Frames.push_back(TAnimationFrame{cells, delayMs});
    std::memcpy(previousScreen.data(), pixels, previousScreen.size());
    return std::nullopt;
  };
  if (TStatus error = DecodeGif(bytes, refuseOtherSizes, addFrame, read.LoopCount)) {
    return error;
  }
  animation = std::move(read);
  return std::nullopt;
}
