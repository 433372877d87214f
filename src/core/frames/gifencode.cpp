// Encoding an animation as a GIF (the layout written is in animation.h): the
// colour table with the palette ordered by how many frames show each colour,
// and per frame the rectangle that changed, its unchanged pixels transparent
// where that encodes smaller. giflib writes the screen, the colour table, the
// extensions and the trailer, and its failures (it writes into memory, so only
// running out of it) are returned as errors; each image's descriptor and LZW
// code are written here (giflzw.h).
#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "core/frames/animation.h"
#include "core/frames/animationparts.h"
#include "core/frames/giflzw.h"

namespace {

int WriteToString(GifFileType* gif, const GifByteType* data, int length) {
  static_cast<std::string*>(gif->UserData)
      ->append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
  return length;
}

// The colour table: the palette's colours first, in the order PaletteOrder
// gives them, then the other colours the pictures use.
struct TColorTable {
  std::vector<TColor> Colors;

  int IndexOf(TColor color) const {
    for (std::size_t i = 0; i < Colors.size(); ++i) {
      if (Colors[i] == color) return static_cast<int>(i);
    }
    return -1;
  }
  void Add(TColor color) {
    if (IndexOf(color) < 0) Colors.push_back(color);
  }
};

// The smallest rectangle around the pixels of `now` that differ from `before`
// (both width x height indices, row-major); for equal pictures, the top-left
// pixel, so that a frame equal to the one before still is a frame.
TRect ChangedRectangle(const std::uint8_t* now, const std::uint8_t* before, int width, int height) {
  TRect box{width, height, 0, 0};
  for (int y = 0; y < height; ++y) {
    const std::size_t row = static_cast<std::size_t>(y) * width;
    const std::uint8_t* a = now + row;
    const std::uint8_t* b = before + row;
    if (std::memcmp(a, b, static_cast<std::size_t>(width)) == 0) continue;
    int first = 0;
    while (a[first] == b[first]) ++first;
    int last = width - 1;
    while (a[last] == b[last]) --last;
    box.Left = std::min(box.Left, first);
    box.Right = std::max(box.Right, last + 1);
    box.Top = std::min(box.Top, y);
    box.Bottom = y + 1;
  }
  if (box.Right == 0) box = TRect{0, 0, 1, 1};
  return box;
}

// The LZW code size of an image whose largest index is `largest`: the bits
// that index needs, and at least 2, the least a GIF allows. The format lets
// an image code with fewer bits than its colour table has, so a frame of few
// colours at low indices takes narrower codes.
int CodeSizeFor(int largest) {
  int bits = 2;
  while ((1 << bits) <= largest) ++bits;
  return bits;
}

// The palette indices in the order their colours take in the table: first the
// colour that the most frames' written rectangles (as ChangedRectangle finds
// them on the cells, the first frame whole) hold, ties in palette order. A
// frame's codes are as wide as its largest index needs, so the colours that
// most frames show get the low indices.
std::array<int, Palette.size()> PaletteOrder(const TAnimation& animation) {
  std::array<int, Palette.size()> frames{};
  const TGridSize size = AnimationSize(animation);
  const TCellGrid* previous = nullptr;
  for (const TAnimationFrame& frame : animation.Frames) {
    const TRect box = previous == nullptr ? TRect{0, 0, size.Width, size.Height}
                                          : ChangedRectangle(frame.Cells.data(), previous->data(),
                                                             size.Width, size.Height);
    std::array<bool, Palette.size()> shown{};
    const std::uint8_t* cells = frame.Cells.data();
    for (int y = box.Top; y < box.Bottom; ++y) {
      for (int x = box.Left; x < box.Right; ++x) {
        shown[cells[static_cast<std::size_t>(y) * size.Width + x]] = true;
      }
    }
    for (std::size_t i = 0; i < shown.size(); ++i) frames[i] += shown[i] ? 1 : 0;
    previous = &frame.Cells;
  }
  std::array<int, Palette.size()> order;
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return frames[a] > frames[b]; });
  return order;
}

TColorTable PaletteTable(const std::array<int, Palette.size()>& order) {
  TColorTable table;
  for (const int index : order) table.Colors.push_back(Palette[index]);
  return table;
}

// An open giflib writer that is closed on every path.
struct TGifWriterCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    if (gif != nullptr) EGifCloseFile(gif, &error);
  }
};
using TGifWriter = std::unique_ptr<GifFileType, TGifWriterCloser>;

// A giflib writer's failure; writing into memory fails only when memory runs out.
TError WriterError(int code) {
  const char* text = GifErrorString(code);
  return TError(TErrorKind::NotWritable,
                std::string("the GIF could not be written: ") + (text ? text : "unknown error"));
}

TStatus OpenWriter(std::string& out, int width, int height, int background,
                   const ColorMapObject* map, TGifWriter& writer) {
  int error = 0;
  writer.reset(EGifOpen(&out, WriteToString, &error));
  if (!writer) return WriterError(error);
  EGifSetGifVersion(writer.get(), true);
  if (EGifPutScreenDesc(writer.get(), width, height, 8, background, map) != GIF_OK) {
    return WriterError(writer->Error);
  }
  return std::nullopt;
}

// Encodes frames into `out`; every step returns giflib's failure as an error,
// after which the encoder is not used again.
class TGifEncoder {
 public:
  TGifEncoder(int width, int height, std::string& out)
      : width_(width), height_(height), out_(out) {}

  // Writes the header and the colour table.
  TStatus Open(const TColorTable& table) {
    // A power of two entries, with at least one to spare after the colours
    // while there is room: a frame whose changed pixels show every colour can
    // still mark its unchanged ones transparent.
    const int used = static_cast<int>(table.Colors.size());
    tableSize_ = 2;
    while (tableSize_ < used + 1 && tableSize_ < 256) tableSize_ *= 2;
    std::vector<GifColorType> colors(static_cast<std::size_t>(tableSize_), GifColorType{0, 0, 0});
    for (std::size_t i = 0; i < table.Colors.size(); ++i) {
      const TColor c = table.Colors[i];
      colors[i] =
          GifColorType{static_cast<GifByteType>(c & 0xFF), static_cast<GifByteType>(c >> 8 & 0xFF),
                       static_cast<GifByteType>(c >> 16 & 0xFF)};
    }
    const int background = std::max(table.IndexOf(Palette[BlackIndex]), 0);
    std::unique_ptr<ColorMapObject, void (*)(ColorMapObject*)> map(
        GifMakeMapObject(tableSize_, colors.data()), GifFreeMapObject);
    if (!map) return WriterError(E_GIF_ERR_NOT_ENOUGH_MEM);
    return OpenWriter(out_, width_, height_, background, map.get(), gif_);
  }

  TStatus PutLoop(int loopCount) {
    // One play is the GIF's default; any other count needs the extension.
    if (loopCount == 1) return std::nullopt;
    const int repeats = loopCount == 0 ? 0 : loopCount - 1;
    static constexpr GifByteType kName[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    const GifByteType count[3] = {1, static_cast<GifByteType>(repeats & 0xFF),
                                  static_cast<GifByteType>(repeats >> 8 & 0xFF)};
    GifFileType* gif = gif_.get();
    if (EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
        EGifPutExtensionBlock(gif, sizeof kName, kName) != GIF_OK ||
        EGifPutExtensionBlock(gif, sizeof count, count) != GIF_OK ||
        EGifPutExtensionTrailer(gif) != GIF_OK) {
      return WriterError(gif->Error);
    }
    return std::nullopt;
  }

  // Writes the frame of table indices `pixels` (width x height, row-major) as
  // the rectangle that changed since the previous one, its codes as narrow as
  // its largest index allows. Inside the rectangle, the unchanged pixels may
  // instead be written as a transparent index, the lowest one that no changed
  // pixel shows: that is done when it makes the frame smaller (long runs of
  // one index compress better), which the LZW coder tells by coding
  // both on the side.
  TStatus PutFrame(const std::vector<GifPixelType>& pixels, int delayMs) {
    if (!written_) {
      // The first frame is written whole, as it is: nothing is unchanged yet.
      const int largest = *std::max_element(pixels.begin(), pixels.end());
      if (TStatus error = PutControl(delayMs, NO_TRANSPARENT_COLOR)) return error;
      PutImage(pixels, TRect{0, 0, width_, height_}, CodeSizeFor(largest));
      previous_ = pixels;
      written_ = true;
      return std::nullopt;
    }
    const TRect box = ChangedRectangle(pixels.data(), previous_.data(), width_, height_);
    const int width = box.Width();
    const int height = box.Height();
    const std::size_t count = static_cast<std::size_t>(width) * height;
    plain_.resize(count);
    hidden_.resize(count);
    std::array<bool, 256> changedShows{};
    int largest = 0;
    int largestChanged = 0;
    bool anyUnchanged = false;
    for (int y = 0; y < height; ++y) {
      const std::size_t from = static_cast<std::size_t>(box.Top + y) * width_ + box.Left;
      GifPixelType* plain = plain_.data() + static_cast<std::size_t>(y) * width;
      GifPixelType* unchanged = hidden_.data() + static_cast<std::size_t>(y) * width;
      for (int x = 0; x < width; ++x) {
        const GifPixelType now = pixels[from + x];
        const bool same = now == previous_[from + x];
        plain[x] = now;
        unchanged[x] = same ? 1 : 0;  // a mark for now, the hidden image below
        largest = std::max<int>(largest, now);
        if (same) {
          anyUnchanged = true;
        } else {
          changedShows[now] = true;
          largestChanged = std::max<int>(largestChanged, now);
        }
      }
    }
    int transparent = NO_TRANSPARENT_COLOR;
    if (anyUnchanged) {
      for (int i = 0; i < tableSize_ && transparent < 0; ++i) {
        if (!changedShows[static_cast<std::size_t>(i)]) transparent = i;
      }
    }
    int codeSize = CodeSizeFor(largest);
    bool hide = false;
    if (transparent >= 0) {
      for (std::size_t i = 0; i < count; ++i) {
        hidden_[i] = hidden_[i] ? static_cast<GifPixelType>(transparent) : plain_[i];
      }
      const int hiddenCodeSize = CodeSizeFor(std::max(largestChanged, transparent));
      hide = CodedSize(hidden_, hiddenCodeSize) < CodedSize(plain_, codeSize);
      if (hide) codeSize = hiddenCodeSize;
    }

    if (TStatus error = PutControl(delayMs, hide ? transparent : NO_TRANSPARENT_COLOR))
      return error;
    PutImage(hide ? hidden_ : plain_, box, codeSize);
    std::memcpy(previous_.data(), pixels.data(), previous_.size());
    return std::nullopt;
  }

  // Writes the trailer; the bytes are complete only once this succeeds.
  TStatus Close() {
    int error = 0;
    if (EGifCloseFile(gif_.release(), &error) != GIF_OK) return WriterError(error);
    return std::nullopt;
  }

 private:
  // The graphic control extension before an image: its delay, drawn over what
  // is shown, and its transparent index if any.
  TStatus PutControl(int delayMs, int transparent) {
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = delayMs / 10;
    control.TransparentColor = transparent;
    GifByteType extension[4];
    const std::size_t length = EGifGCBToExtension(&control, extension);
    if (EGifPutExtension(gif_.get(), GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) !=
        GIF_OK) {
      return WriterError(gif_->Error);
    }
    return std::nullopt;
  }

  // The image descriptor of `box` (no colour table of its own, not interlaced)
  // and the image's LZW code, with codes of `codeSize` bits and more, written
  // straight after what giflib has written (the screen, the extensions):
  // giflib passes every byte on as it is made.
  void PutImage(const std::vector<GifPixelType>& image, const TRect& box, int codeSize) {
    const auto word = [&](int value) {
      out_.push_back(static_cast<char>(value & 0xFF));
      out_.push_back(static_cast<char>(value >> 8 & 0xFF));
    };
    out_.push_back(',');
    word(box.Left);
    word(box.Top);
    word(box.Width());
    word(box.Height());
    out_.push_back('\0');
    lzw_.Append(image, codeSize, out_);
  }

  // The bytes the image's LZW code takes.
  std::size_t CodedSize(const std::vector<GifPixelType>& image, int codeSize) {
    trialBytes_.clear();
    lzw_.Append(image, codeSize, trialBytes_);
    return trialBytes_.size();
  }

  int width_;
  int height_;
  std::string& out_;
  int tableSize_ = 2;
  TGifWriter gif_;
  std::string trialBytes_;
  TGifLzw lzw_;
  std::vector<GifPixelType> previous_;
  std::vector<GifPixelType> plain_;
  std::vector<GifPixelType> hidden_;
  bool written_ = false;
};

}  // namespace

TStatus EncodeGif(const TAnimation& animation, std::string& bytes) {
  if (TStatus problem = AnimationProblem(animation)) return problem;
  const std::array<int, Palette.size()> order = PaletteOrder(animation);
  std::array<GifPixelType, Palette.size()> tableIndex{};
  for (std::size_t i = 0; i < order.size(); ++i) {
    tableIndex[static_cast<std::size_t>(order[i])] = static_cast<GifPixelType>(i);
  }
  std::string out;
  const TGridSize size = AnimationSize(animation);
  TGifEncoder encoder(size.Width, size.Height, out);
  if (TStatus error = encoder.Open(PaletteTable(order))) return error;
  if (TStatus error = encoder.PutLoop(animation.LoopCount)) return error;
  std::vector<GifPixelType> pixels(size.Dots());
  for (const TAnimationFrame& frame : animation.Frames) {
    const std::uint8_t* cells = frame.Cells.data();
    for (std::size_t n = 0; n < pixels.size(); ++n) pixels[n] = tableIndex[cells[n]];
    if (TStatus error = encoder.PutFrame(pixels, frame.DelayMs)) return error;
  }
  if (TStatus error = encoder.Close()) return error;
  bytes = std::move(out);
  return std::nullopt;
}

TStatus EncodeGif(const TAnimation& animation, const TFramePicture& picture, std::string& bytes) {
  if (TStatus problem = AnimationProblem(animation)) return problem;
  // The table: the palette, then the fixed colours the pictures show, found in
  // the pictures of the nine one-colour frames.
  TColorTable table = PaletteTable(PaletteOrder(animation));
  int width = 0, height = 0;
  for (int index = 0; index <= BlackIndex; ++index) {
    const TCellGrid uniform(AnimationSize(animation), static_cast<std::uint8_t>(index));
    const TCanvas canvas = picture(uniform);
    if (index > 0 && (canvas.Width() != width || canvas.Height() != height)) {
      return TError(TErrorKind::NotWritable, "the frames' pictures differ in size");
    }
    width = canvas.Width();
    height = canvas.Height();
    if (width < 1 || height < 1 || width > MaxGifSide || height > MaxGifSide) {
      return TError(TErrorKind::NotWritable, "a frame's picture is " + std::to_string(width) +
                                                 " x " + std::to_string(height) +
                                                 " pixels; a GIF frame is 1 to " +
                                                 std::to_string(MaxGifSide) + " a side");
    }
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) table.Add(canvas.GetPixel(x, y));
    }
  }
  if (table.Colors.size() > 256) {
    return TError(TErrorKind::NotWritable, "the pictures use more than 256 colours");
  }

  std::string out;
  TGifEncoder encoder(width, height, out);
  if (TStatus error = encoder.Open(table)) return error;
  if (TStatus error = encoder.PutLoop(animation.LoopCount)) return error;
  std::vector<GifPixelType> pixels(static_cast<std::size_t>(width) * height);
  for (std::size_t n = 0; n < animation.Frames.size(); ++n) {
    const TAnimationFrame& frame = animation.Frames[n];
    const TCanvas canvas = picture(frame.Cells);
    if (canvas.Width() != width || canvas.Height() != height) {
      return TError(TErrorKind::NotWritable, FrameText(static_cast<int>(n + 1)) +
                                                 "its picture differs in size from the others");
    }
    // Most neighbouring pixels share a colour; remember the last one looked up.
    TColor lastColor = table.Colors[0];
    int lastIndex = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const TColor color = canvas.GetPixel(x, y);
        if (color != lastColor) {
          const int index = table.IndexOf(color);
          if (index < 0) {
            return TError(TErrorKind::NotWritable,
                          FrameText(static_cast<int>(n + 1)) +
                              "its picture shows a colour the one-colour frames do not");
          }
          lastColor = color;
          lastIndex = index;
        }
        pixels[static_cast<std::size_t>(y) * width + x] = static_cast<GifPixelType>(lastIndex);
      }
    }
    if (TStatus error = encoder.PutFrame(pixels, frame.DelayMs)) return error;
  }
  if (TStatus error = encoder.Close()) return error;
  bytes = std::move(out);
  return std::nullopt;
}
