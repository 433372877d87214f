// Decoding a GIF with giflib and composing its frames on the logical screen as
// a browser does (disposal, transparency, local tables, interlace, clipping),
// within the budget of decoded pixels that animation.h states.
#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

#include "core/frames/animation.h"
#include "core/frames/animationparts.h"

namespace {

struct TMemoryInput {
  const GifByteType* Data = nullptr;
  std::size_t Size = 0;
  std::size_t Position = 0;
};

int ReadFromMemory(GifFileType* gif, GifByteType* buffer, int length) {
  auto* input = static_cast<TMemoryInput*>(gif->UserData);
  const std::size_t count =
      std::min(static_cast<std::size_t>(std::max(length, 0)), input->Size - input->Position);
  std::memcpy(buffer, input->Data + input->Position, count);
  input->Position += count;
  return static_cast<int>(count);
}

struct TGifReaderCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    if (gif != nullptr) DGifCloseFile(gif, &error);
  }
};
using TGifReader = std::unique_ptr<GifFileType, TGifReaderCloser>;

std::string ReasonOf(int error) {
  switch (error) {
    case D_GIF_ERR_NOT_GIF_FILE:
      return "not a GIF image";
    case D_GIF_ERR_READ_FAILED:
    case D_GIF_ERR_NO_SCRN_DSCR:  // the screen descriptor or its table cut short
      return "the GIF image is truncated";
    case D_GIF_ERR_NOT_ENOUGH_MEM:
      return "out of memory";
  }
  const char* text = GifErrorString(error);
  return std::string("the GIF image is damaged: ") + (text ? text : "unknown error");
}

// Interlaced rows arrive in four passes: every 8th from 0, every 8th from 4,
// every 4th from 2, every 2nd from 1.
constexpr int kInterlaceStart[4] = {0, 4, 2, 1};
constexpr int kInterlaceStep[4] = {8, 8, 4, 2};

class TGifComposer {
 public:
  TGifComposer(GifFileType* gif, const TGifFrameSink& onFrame) : gif_(gif), onFrame_(onFrame) {
    screen_.Width = gif->SWidth;
    screen_.Height = gif->SHeight;
    screen_.Pixels.assign(static_cast<std::size_t>(screen_.Width) * screen_.Height * 4, 0);
    changed_ = TRect{0, 0, screen_.Width, screen_.Height};
  }

  TStatus Run(int& loopCount) {
    loopCount = 1;
    for (;;) {
      GifRecordType record = UNDEFINED_RECORD_TYPE;
      if (DGifGetRecordType(gif_, &record) == GIF_ERROR) return Failure();
      switch (record) {
        case EXTENSION_RECORD_TYPE:
          if (TStatus error = ReadExtension(loopCount)) return error;
          break;
        case IMAGE_DESC_RECORD_TYPE:
          if (TStatus error = ReadFrame()) return error;
          break;
        case TERMINATE_RECORD_TYPE:
          if (frames_ == 0) return TError(TErrorKind::NotAPattern, "the GIF holds no frame");
          return std::nullopt;
        default:
          return TError(TErrorKind::NotAPattern, "the GIF image is damaged: unknown block");
      }
    }
  }

 private:
  TError Failure() const { return TError(TErrorKind::NotAPattern, ReasonOf(gif_->Error)); }

  TStatus ReadExtension(int& loopCount) {
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif_, &code, &block) == GIF_ERROR) return Failure();
    bool loopBlockNext = false;
    bool first = true;
    while (block != nullptr) {
      const int length = block[0];
      if (first && code == GRAPHICS_EXT_FUNC_CODE) {
        GraphicsControlBlock control{};
        // A malformed control block is ignored, as browsers ignore it.
        if (length == 4 && DGifExtensionToGCB(4, block + 1, &control) == GIF_OK) {
          control_ = control;
        }
      } else if (first && code == APPLICATION_EXT_FUNC_CODE) {
        loopBlockNext = length == 11 && (std::memcmp(block + 1, "NETSCAPE2.0", 11) == 0 ||
                                         std::memcmp(block + 1, "ANIMEXTS1.0", 11) == 0);
      } else if (loopBlockNext) {
        if (length >= 3 && (block[1] & 7) == 1) {
          const int repeats = block[2] | block[3] << 8;
          loopCount = repeats == 0 ? 0 : repeats + 1;
        }
        loopBlockNext = false;
      }
      first = false;
      if (DGifGetExtensionNext(gif_, &block) == GIF_ERROR) return Failure();
    }
    return std::nullopt;
  }

  TStatus ReadFrame() {
    if (frames_ == MaxAnimationFrames) {
      return TError(TErrorKind::NotAPattern,
                    "the GIF holds more than " + std::to_string(MaxAnimationFrames) + " frames");
    }
    const int number = ++frames_;
    if (DGifGetImageDesc(gif_) == GIF_ERROR) return Failure();
    // giflib also keeps a copy of every descriptor read, growing one array frame
    // by frame; nothing here needs them, and dropping each keeps 10,000 frames
    // from costing a quadratic amount of copying.
    GifFreeSavedImages(gif_);
    gif_->ImageCount = 0;
    const GifImageDesc& image = gif_->Image;
    if (image.Width > MaxGifSide || image.Height > MaxGifSide) {
      return TError(TErrorKind::NotAPattern, FrameText(number) + "the frame is " +
                                                 std::to_string(image.Width) + " x " +
                                                 std::to_string(image.Height) +
                                                 " pixels; at most " + std::to_string(MaxGifSide) +
                                                 " x " + std::to_string(MaxGifSide) + " are read");
    }
    const ColorMapObject* map = image.ColorMap ? image.ColorMap : gif_->SColorMap;
    if (map == nullptr) {
      return TError(TErrorKind::NotAPattern, FrameText(number) + "the frame has no colour table");
    }
    const GraphicsControlBlock control = control_;
    control_ = GraphicsControlBlock{};
    control_.TransparentColor = NO_TRANSPARENT_COLOR;

    const TRect area{std::clamp(image.Left, 0, screen_.Width),
                     std::clamp(image.Top, 0, screen_.Height),
                     std::clamp(image.Left + image.Width, 0, screen_.Width),
                     std::clamp(image.Top + image.Height, 0, screen_.Height)};
    if (control.DisposalMode == DISPOSE_PREVIOUS) SaveArea(area);

    const std::size_t decoded = PixelsToDecode(image);
    if (decoded > MaxGifDecodedPixels - decodedPixels_) {
      return TError(TErrorKind::NotAPattern,
                    FrameText(number) + "the GIF's frames hold more than " +
                        std::to_string(MaxGifDecodedPixels) + " pixels in all");
    }
    decodedPixels_ += decoded;
    if (decoded == 0) {
      if (TStatus error = SkipImageData()) return error;
    } else if (TStatus error = DrawImage(image, decoded, *map, control.TransparentColor)) {
      return error;
    }
    Touch(area);

    const int hundredths = control.DelayTime;
    const int delayMs = hundredths <= 1 ? DefaultFrameDelayMs : hundredths * 10;
    if (TStatus error = onFrame_(screen_, changed_, delayMs)) return error;
    changed_ = TRect{};

    if (control.DisposalMode == DISPOSE_BACKGROUND) {
      // Browsers clear to transparent, not to the background colour.
      for (int y = area.Top; y < area.Bottom; ++y) {
        std::memset(PixelAt(area.Left, y), 0, static_cast<std::size_t>(area.Right - area.Left) * 4);
      }
      Touch(area);
    } else if (control.DisposalMode == DISPOSE_PREVIOUS) {
      RestoreArea(area);
      Touch(area);
    }
    return std::nullopt;
  }

  // Widens the part of the screen changed since the last screen handed over.
  void Touch(const TRect& area) {
    if (area.IsEmpty()) return;
    if (changed_.IsEmpty()) {
      changed_ = area;
      return;
    }
    changed_ = TRect{std::min(changed_.Left, area.Left), std::min(changed_.Top, area.Top),
                     std::max(changed_.Right, area.Right), std::max(changed_.Bottom, area.Bottom)};
  }

  // How many of the image's pixels must be decoded to reach every row of it on
  // the screen: LZW codes a row only after every row before it in the stream,
  // so the rows up to the last one shown, in stream order (interlaced images
  // send theirs in four passes). An image wholly off the screen needs none.
  std::size_t PixelsToDecode(const GifImageDesc& image) const {
    if (image.Width == 0 || image.Height == 0 || image.Left >= screen_.Width ||
        image.Top >= screen_.Height) {
      return 0;
    }
    const int shown = std::min(image.Height, screen_.Height - image.Top);  // rows 0..shown-1
    int rows = shown;
    if (image.Interlace) {
      rows = 0;  // the rows before the last shown one in stream order, and it
      int sent = 0;
      for (int pass = 0; pass < 4; ++pass) {
        for (int row = kInterlaceStart[pass]; row < image.Height; row += kInterlaceStep[pass]) {
          ++sent;
          if (row < shown) rows = sent;
        }
      }
    }
    return static_cast<std::size_t>(rows) * image.Width;
  }

  // Steps over the image's data sub-blocks by their lengths, without expanding
  // them.
  TStatus SkipImageData() {
    int codeSize = 0;
    GifByteType* block = nullptr;
    if (DGifGetCode(gif_, &codeSize, &block) == GIF_ERROR) return Failure();
    while (block != nullptr) {
      if (DGifGetCodeNext(gif_, &block) == GIF_ERROR) return Failure();
    }
    return std::nullopt;
  }

  // The same for the sub-blocks after the one a partial decode stopped in:
  // giflib reads whole sub-blocks, so the next byte is a sub-block's length.
  TStatus SkipRestOfImage() {
    GifByteType* block = nullptr;
    do {
      if (DGifGetCodeNext(gif_, &block) == GIF_ERROR) return Failure();
    } while (block != nullptr);
    return std::nullopt;
  }

  // Decodes the first `decoded` pixels of the image (whole rows, in stream
  // order), composes those on the screen and steps over the rest of its data.
  TStatus DrawImage(const GifImageDesc& image, std::size_t decoded, const ColorMapObject& map,
                    int transparent) {
    row_.resize(decoded);
    const std::array<std::uint32_t, 256>& colors = ColorsOf(map);
    const int firstColumn = std::max(0, -image.Left);
    const int endColumn = std::min(image.Width, screen_.Width - image.Left);
    // The pixels wanted in one call: giflib's per-call work is not repeated per row.
    if (DGifGetLine(gif_, row_.data(), static_cast<int>(decoded)) == GIF_ERROR) return Failure();
    if (decoded < static_cast<std::size_t>(image.Width) * image.Height) {
      if (TStatus error = SkipRestOfImage()) return error;
    }
    const std::size_t rows = decoded / static_cast<std::size_t>(image.Width);
    const int passes = image.Interlace ? 4 : 1;
    std::size_t stored = 0;  // the row of row_ that comes next
    for (int pass = 0; pass < passes && stored < rows; ++pass) {
      const int start = image.Interlace ? kInterlaceStart[pass] : 0;
      const int step = image.Interlace ? kInterlaceStep[pass] : 1;
      for (int row = start; row < image.Height && stored < rows; row += step) {
        const GifPixelType* pixels = row_.data() + stored++ * static_cast<std::size_t>(image.Width);
        const int y = image.Top + row;
        if (y < 0 || y >= screen_.Height) continue;
        std::uint8_t* line = PixelAt(0, y) + static_cast<std::ptrdiff_t>(image.Left) * 4;
        // Most images have no transparent index: each pixel is then one load and
        // one store, with no test.
        if (transparent < 0 || transparent > 255) {
          for (int column = firstColumn; column < endColumn; ++column) {
            std::memcpy(line + static_cast<std::ptrdiff_t>(column) * 4, &colors[pixels[column]], 4);
          }
          continue;
        }
        for (int column = firstColumn; column < endColumn; ++column) {
          const int index = pixels[column];
          if (index == transparent) continue;
          std::memcpy(line + static_cast<std::ptrdiff_t>(column) * 4, &colors[index], 4);
        }
      }
    }
    return std::nullopt;
  }

  // Each index's RGBA bytes, in the screen's byte order; an index past the table
  // is black, as browsers show it. Worked out again only when the table differs
  // from the last one's: most GIFs give every frame the same global table.
  const std::array<std::uint32_t, 256>& ColorsOf(const ColorMapObject& map) {
    const int count = std::clamp(map.ColorCount, 0, 256);
    const std::size_t bytes = static_cast<std::size_t>(count) * sizeof(GifColorType);
    // (memcmp and memcpy may not be handed a table of no colours' null pointer.)
    if (colorsKnown_ && count == colorCount_ &&
        (bytes == 0 || std::memcmp(map.Colors, colorTable_.data(), bytes) == 0)) {
      return colors_;
    }
    constexpr std::uint8_t black[4] = {0, 0, 0, 0xFF};
    std::uint32_t blackPixel;
    std::memcpy(&blackPixel, black, 4);
    colors_.fill(blackPixel);
    for (int i = 0; i < count; ++i) {
      const std::uint8_t rgba[4] = {map.Colors[i].Red, map.Colors[i].Green, map.Colors[i].Blue,
                                    0xFF};
      std::memcpy(&colors_[static_cast<std::size_t>(i)], rgba, 4);
    }
    if (bytes > 0) std::memcpy(colorTable_.data(), map.Colors, bytes);
    colorCount_ = count;
    colorsKnown_ = true;
    return colors_;
  }

  std::uint8_t* PixelAt(int x, int y) {
    return screen_.Pixels.data() + (static_cast<std::size_t>(y) * screen_.Width + x) * 4;
  }

  void SaveArea(const TRect& area) {
    saved_.clear();
    // An area wholly off the screen saves and restores nothing (and memcpy may
    // not be handed the empty buffer's null pointer).
    if (area.IsEmpty()) return;
    for (int y = area.Top; y < area.Bottom; ++y) {
      const std::uint8_t* from = PixelAt(area.Left, y);
      saved_.insert(saved_.end(), from,
                    from + static_cast<std::size_t>(area.Right - area.Left) * 4);
    }
  }
  void RestoreArea(const TRect& area) {
    if (area.IsEmpty()) return;
    const std::size_t rowBytes = static_cast<std::size_t>(area.Right - area.Left) * 4;
    for (int y = area.Top; y < area.Bottom; ++y) {
      std::memcpy(PixelAt(area.Left, y), saved_.data() + (y - area.Top) * rowBytes, rowBytes);
    }
  }

  GifFileType* gif_;
  const TGifFrameSink& onFrame_;
  TRgbaImage screen_;
  std::vector<std::uint8_t> saved_;
  std::vector<GifPixelType> row_;
  std::array<std::uint32_t, 256> colors_{};  // ColorsOf's last table
  std::array<GifColorType, 256> colorTable_{};
  int colorCount_ = 0;
  bool colorsKnown_ = false;
  GraphicsControlBlock control_{0, false, 0, NO_TRANSPARENT_COLOR};
  int frames_ = 0;
  std::size_t decodedPixels_ = 0;
  // What changed since the last screen handed over; the first is new throughout.
  TRect changed_;
};

}  // namespace

TStatus DecodeGif(std::string_view bytes, const TImageSizeCheck& checkSize,
                  const TGifFrameSink& onFrame, int& loopCount) {
  if (!IsGif(bytes)) return TError(TErrorKind::NotAPattern, "not a GIF image");
  TMemoryInput input{reinterpret_cast<const GifByteType*>(bytes.data()), bytes.size(), 0};
  int error = 0;
  TGifReader gif(DGifOpen(&input, ReadFromMemory, &error));
  if (!gif) return TError(TErrorKind::NotAPattern, ReasonOf(error));
  const int width = gif->SWidth;
  const int height = gif->SHeight;
  if (width < 1 || height < 1 || width > MaxGifSide || height > MaxGifSide) {
    return TError(TErrorKind::NotAPattern, "the GIF's screen is " + std::to_string(width) + " x " +
                                               std::to_string(height) + " pixels; 1 x 1 to " +
                                               std::to_string(MaxGifSide) + " x " +
                                               std::to_string(MaxGifSide) + " are read");
  }
  if (checkSize) {
    if (TStatus refusal = checkSize(width, height)) return refusal;
  }
  int loops = 1;
  TGifComposer composer(gif.get(), onFrame);
  if (TStatus failure = composer.Run(loops)) return failure;
  loopCount = loops;
  return std::nullopt;
}
