// What an animation may hold, and an animation read from a GIF: each composed
// screen turned into the palette indices of its dots.
#include "core/frames/animation.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/frames/animationparts.h"

std::string FrameText(int frame) { return "frame " + std::to_string(frame) + ": "; }

std::string TooManyDotsReason() {
  return "the frames hold more than " + std::to_string(MaxAnimationDots) + " dots in all";
}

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

TStatus CropAnimation(TAnimation& animation, const TCrop& crop) {
  if (TStatus problem = CropProblem(crop, AnimationSize(animation))) return problem;
  for (TAnimationFrame& frame : animation.Frames) frame.Cells = CroppedCells(frame.Cells, crop);
  return std::nullopt;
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
  if (count * size.Dots() > MaxAnimationDots) return Refused(TooManyDotsReason());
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
  TGridSize size;
  const auto refuseOtherSizes = [&](int width, int height) -> TStatus {
    size = TGridSize{width, height};
    if (!GridSizeProblem(width, height)) return std::nullopt;
    return TError(TErrorKind::NotAPattern, "the GIF is " + std::to_string(width) + " x " +
                                               std::to_string(height) + " pixels; a frame is " +
                                               FrameLimitsText());
  };
  std::vector<std::uint8_t> previousScreen;
  const auto addFrame = [&](const TRgbaImage& screen, const TRect&, int delayMs) -> TStatus {
    // Room for every frame at once: growing the array by doubling would touch
    // about twice its size in fresh memory, which the allocator then hands back
    // to the system at the end, so that every read paid the page faults again.
    if (read.Frames.empty()) read.Frames.reserve(CountGifImages(bytes));
    if ((read.Frames.size() + 1) * size.Dots() > MaxAnimationDots) {
      return TError(TErrorKind::NotAPattern,
                    FrameText(static_cast<int>(read.Frames.size() + 1)) + TooManyDotsReason());
    }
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
    // the rows it changed are looked up. The frame is made in its place in the
    // array (a 32 x 32 frame's cells inside it), and taken out again on an error.
    const std::uint8_t* pixels = screen.Pixels.data();
    const int width = size.Width;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    TAnimationFrame& frame = read.Frames.emplace_back();
    // Taken once the frame is in: making room for it may have moved the others.
    const std::uint8_t* previousCells =
        read.Frames.size() < 2 ? nullptr : read.Frames[read.Frames.size() - 2].Cells.data();
    if (size != FieldGridSize) frame.Cells = TCellGrid(size, BlackIndex);
    frame.DelayMs = delayMs;
    std::uint8_t* cells = frame.Cells.data();
    for (int y = 0; y < size.Height; ++y) {
      const std::size_t row = static_cast<std::size_t>(y) * width;
      if (previousCells != nullptr &&
          std::memcmp(pixels + row * 4, previousScreen.data() + row * 4, rowBytes) == 0) {
        std::memcpy(cells + row, previousCells + row, static_cast<std::size_t>(width));
        continue;
      }
      for (int x = 0; x < width; ++x) {
        std::uint32_t pixel;
        std::memcpy(&pixel, pixels + (row + x) * 4, 4);
        const std::uint32_t slot = slotOf(pixel);
        if (keys[slot] != pixel) {
          const std::uint8_t* p = pixels + (row + x) * 4;
          const TColor color =
              p[3] == 0 ? clBlack : static_cast<TColor>(p[2] << 16 | p[1] << 8 | p[0]);
          const auto found = std::find(Palette.begin(), Palette.end(), color);
          if (found == Palette.end()) {
            char reason[120];
            std::snprintf(reason, sizeof reason,
                          "pixel (%d, %d) is #%02x%02x%02x, no palette colour", x, y, p[0], p[1],
                          p[2]);
            read.Frames.pop_back();
            return TError(TErrorKind::NotAPattern,
                          FrameText(static_cast<int>(read.Frames.size() + 1)) + reason);
          }
          keys[slot] = pixel;
          indices[slot] = static_cast<std::uint8_t>(found - Palette.begin());
        }
        cells[row + x] = indices[slot];
      }
    }
    previousScreen.assign(pixels, pixels + size.Dots() * 4);
    return std::nullopt;
  };
  if (TStatus error = DecodeGif(bytes, refuseOtherSizes, addFrame, read.LoopCount)) {
    return error;
  }
  animation = std::move(read);
  return std::nullopt;
}
