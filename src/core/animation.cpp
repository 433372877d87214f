#include "animation.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

TFileError Refusal(TFileErrorKind kind, std::string reason) {
  return TFileError{{}, kind, std::move(reason)};
}

// ---- Writing ------------------------------------------------------------

int WriteToString(GifFileType* gif, const GifByteType* data, int length) {
  static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(data),
                                                   static_cast<std::size_t>(length));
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
TRect ChangedRectangle(const std::uint8_t* now, const std::uint8_t* before, int width,
                       int height) {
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
  const TCellIndices* previous = nullptr;
  for (const TAnimationFrame& frame : animation.Frames) {
    const TRect box = previous == nullptr ? TRect{0, 0, FieldCells, FieldCells}
                                          : ChangedRectangle(frame.Cells.data(), previous->data(),
                                                             FieldCells, FieldCells);
    std::array<bool, Palette.size()> shown{};
    for (int y = box.Top; y < box.Bottom; ++y) {
      for (int x = box.Left; x < box.Right; ++x) {
        shown[frame.Cells[static_cast<std::size_t>(y) * FieldCells + x]] = true;
      }
    }
    for (std::size_t i = 0; i < shown.size(); ++i) frames[i] += shown[i] ? 1 : 0;
    previous = &frame.Cells;
  }
  std::array<int, Palette.size()> order;
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return frames[a] > frames[b]; });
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

GifFileType* OpenWriter(std::string& out, int width, int height, int background,
                        const ColorMapObject* map) {
  int error = 0;
  GifFileType* gif = EGifOpen(&out, WriteToString, &error);
  if (gif == nullptr) throw std::bad_alloc();
  EGifSetGifVersion(gif, true);
  if (EGifPutScreenDesc(gif, width, height, 8, background, map) != GIF_OK) {
    EGifCloseFile(gif, &error);
    throw std::bad_alloc();
  }
  return gif;
}

class TGifEncoder {
 public:
  TGifEncoder(int width, int height, const TColorTable& table, std::string& out)
      : width_(width), height_(height), previous_(static_cast<std::size_t>(width) * height) {
    // A power of two entries, with at least one to spare after the colours
    // while there is room: a frame whose changed pixels show every colour can
    // still mark its unchanged ones transparent.
    const int used = static_cast<int>(table.Colors.size());
    tableSize_ = 2;
    while (tableSize_ < used + 1 && tableSize_ < 256) tableSize_ *= 2;
    std::vector<GifColorType> colors(static_cast<std::size_t>(tableSize_), GifColorType{0, 0, 0});
    for (std::size_t i = 0; i < table.Colors.size(); ++i) {
      const TColor c = table.Colors[i];
      colors[i] = GifColorType{static_cast<GifByteType>(c & 0xFF),
                               static_cast<GifByteType>(c >> 8 & 0xFF),
                               static_cast<GifByteType>(c >> 16 & 0xFF)};
    }
    const int background = std::max(table.IndexOf(Palette[BlackIndex]), 0);
    ColorMapObject* map = GifMakeMapObject(tableSize_, colors.data());
    if (map == nullptr) throw std::bad_alloc();
    try {
      gif_.reset(OpenWriter(out, width, height, background, map));
      trial_.reset(OpenWriter(trialBytes_, width, height, background, map));
    } catch (...) {
      GifFreeMapObject(map);
      throw;
    }
    GifFreeMapObject(map);
  }

  void PutLoop(int loopCount) {
    // One play is the GIF's default; any other count needs the extension.
    if (loopCount == 1) return;
    const int repeats = loopCount == 0 ? 0 : loopCount - 1;
    static constexpr GifByteType kName[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    const GifByteType count[3] = {1, static_cast<GifByteType>(repeats & 0xFF),
                                  static_cast<GifByteType>(repeats >> 8 & 0xFF)};
    Check(EGifPutExtensionLeader(gif_.get(), APPLICATION_EXT_FUNC_CODE));
    Check(EGifPutExtensionBlock(gif_.get(), sizeof kName, kName));
    Check(EGifPutExtensionBlock(gif_.get(), sizeof count, count));
    Check(EGifPutExtensionTrailer(gif_.get()));
  }

  // Writes the frame of table indices `pixels` (width x height, row-major) as
  // the rectangle that changed since the previous one, its codes as narrow as
  // its largest index allows. Inside the rectangle, the unchanged pixels may
  // instead be written as a transparent index, the lowest one that no changed
  // pixel shows: that is done when it makes the frame smaller (long runs of
  // one index compress better), which giflib's own encoder tells by encoding
  // both on the side.
  void PutFrame(const std::vector<GifPixelType>& pixels, int delayMs) {
    const TRect box = written_ ? ChangedRectangle(pixels.data(), previous_.data(), width_, height_)
                               : TRect{0, 0, width_, height_};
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
        const bool same = written_ && now == previous_[from + x];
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
      hide = TrialSize(hidden_, width, height, hiddenCodeSize) <
             TrialSize(plain_, width, height, codeSize);
      if (hide) codeSize = hiddenCodeSize;
    }

    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = delayMs / 10;
    control.TransparentColor = hide ? transparent : NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    const std::size_t length = EGifGCBToExtension(&control, extension);
    Check(EGifPutExtension(gif_.get(), GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length),
                           extension));
    PutImage(gif_.get(), hide ? hidden_ : plain_, box.Left, box.Top, width, height, codeSize);
    std::memcpy(previous_.data(), pixels.data(), previous_.size());
    written_ = true;
  }

  void Close() {
    int error = 0;
    EGifCloseFile(trial_.release(), &error);
    if (EGifCloseFile(gif_.release(), &error) != GIF_OK) throw std::bad_alloc();
  }

 private:
  // Writing into memory fails only when memory runs out.
  static void Check(int result) {
    if (result != GIF_OK) throw std::bad_alloc();
  }

  // giflib codes an image with as many bits as the bits per pixel of the
  // colour table it uses (the global one here) when the image's descriptor is
  // put. The table itself went out with the screen descriptor, so the writer's
  // copy of it is set to the frame's code size first.
  static void PutImage(GifFileType* gif, std::vector<GifPixelType>& image, int left, int top,
                       int width, int height, int codeSize) {
    gif->SColorMap->BitsPerPixel = codeSize;
    Check(EGifPutImageDesc(gif, left, top, width, height, false, nullptr));
    Check(EGifPutLine(gif, image.data(), width * height));
  }

  // The bytes the image takes once encoded.
  std::size_t TrialSize(std::vector<GifPixelType>& image, int width, int height, int codeSize) {
    trialBytes_.clear();
    PutImage(trial_.get(), image, 0, 0, width, height, codeSize);
    return trialBytes_.size();
  }

  int width_;
  int height_;
  int tableSize_ = 2;
  TGifWriter gif_;
  std::string trialBytes_;
  TGifWriter trial_;
  std::vector<GifPixelType> previous_;
  std::vector<GifPixelType> plain_;
  std::vector<GifPixelType> hidden_;
  bool written_ = false;
};

// ---- Reading ------------------------------------------------------------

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

std::string FrameText(int frame) { return "frame " + std::to_string(frame) + ": "; }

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

  TFileResult Run(int& loopCount) {
    loopCount = 1;
    for (;;) {
      GifRecordType record = UNDEFINED_RECORD_TYPE;
      if (DGifGetRecordType(gif_, &record) == GIF_ERROR) return Failure();
      switch (record) {
        case EXTENSION_RECORD_TYPE:
          if (TFileResult error = ReadExtension(loopCount)) return error;
          break;
        case IMAGE_DESC_RECORD_TYPE:
          if (TFileResult error = ReadFrame()) return error;
          break;
        case TERMINATE_RECORD_TYPE:
          if (frames_ == 0) return Refusal(TFileErrorKind::NotAPattern, "the GIF holds no frame");
          return std::nullopt;
        default:
          return Refusal(TFileErrorKind::NotAPattern, "the GIF image is damaged: unknown block");
      }
    }
  }

 private:
  TFileError Failure() const { return Refusal(TFileErrorKind::NotAPattern, ReasonOf(gif_->Error)); }

  TFileResult ReadExtension(int& loopCount) {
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

  TFileResult ReadFrame() {
    if (frames_ == MaxAnimationFrames) {
      return Refusal(TFileErrorKind::NotAPattern,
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
      return Refusal(TFileErrorKind::NotAPattern,
                     FrameText(number) + "the frame is " + std::to_string(image.Width) + " x " +
                         std::to_string(image.Height) + " pixels; at most " +
                         std::to_string(MaxGifSide) + " x " + std::to_string(MaxGifSide) +
                         " are read");
    }
    const ColorMapObject* map = image.ColorMap ? image.ColorMap : gif_->SColorMap;
    if (map == nullptr) {
      return Refusal(TFileErrorKind::NotAPattern, FrameText(number) + "the frame has no colour table");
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
      return Refusal(TFileErrorKind::NotAPattern,
                     FrameText(number) + "the GIF's frames hold more than " +
                         std::to_string(MaxGifDecodedPixels) + " pixels in all");
    }
    decodedPixels_ += decoded;
    if (decoded == 0) {
      if (TFileResult error = SkipImageData()) return error;
    } else if (TFileResult error = DrawImage(image, decoded, *map, control.TransparentColor)) {
      return error;
    }
    Touch(area);

    const int hundredths = control.DelayTime;
    const int delayMs = hundredths <= 1 ? DefaultFrameDelayMs : hundredths * 10;
    if (TFileResult error = onFrame_(screen_, changed_, delayMs)) return error;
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
  TFileResult SkipImageData() {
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
  TFileResult SkipRestOfImage() {
    GifByteType* block = nullptr;
    do {
      if (DGifGetCodeNext(gif_, &block) == GIF_ERROR) return Failure();
    } while (block != nullptr);
    return std::nullopt;
  }

  // Decodes the first `decoded` pixels of the image (whole rows, in stream
  // order), composes those on the screen and steps over the rest of its data.
  TFileResult DrawImage(const GifImageDesc& image, std::size_t decoded, const ColorMapObject& map,
                        int transparent) {
    row_.resize(decoded);
    // Each index's RGBA bytes; an index past the table is black, as browsers
    // show it.
    std::array<std::array<std::uint8_t, 4>, 256> colors;
    colors.fill({0, 0, 0, 0xFF});
    for (int i = 0; i < std::min(map.ColorCount, 256); ++i) {
      colors[static_cast<std::size_t>(i)] = {map.Colors[i].Red, map.Colors[i].Green,
                                             map.Colors[i].Blue, 0xFF};
    }
    const int firstColumn = std::max(0, -image.Left);
    const int endColumn = std::min(image.Width, screen_.Width - image.Left);
    // The pixels wanted in one call: giflib's per-call work is not repeated per row.
    if (DGifGetLine(gif_, row_.data(), static_cast<int>(decoded)) == GIF_ERROR) return Failure();
    if (decoded < static_cast<std::size_t>(image.Width) * image.Height) {
      if (TFileResult error = SkipRestOfImage()) return error;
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
        std::uint8_t* line = PixelAt(0, y);
        for (int column = firstColumn; column < endColumn; ++column) {
          const int index = pixels[column];
          if (index == transparent) continue;
          std::memcpy(line + static_cast<std::ptrdiff_t>(image.Left + column) * 4,
                      colors[static_cast<std::size_t>(index)].data(), 4);
        }
      }
    }
    return std::nullopt;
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
      saved_.insert(saved_.end(), from, from + static_cast<std::size_t>(area.Right - area.Left) * 4);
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
  GraphicsControlBlock control_{0, false, 0, NO_TRANSPARENT_COLOR};
  int frames_ = 0;
  std::size_t decodedPixels_ = 0;
  // What changed since the last screen handed over; the first is new throughout.
  TRect changed_;
};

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

}  // namespace

std::optional<std::string> AnimationProblem(const TAnimation& animation) {
  const std::size_t count = animation.Frames.size();
  if (count == 0) return "the animation has no frame";
  if (count > MaxAnimationFrames) {
    return "the animation has " + std::to_string(count) + " frames; at most " +
           std::to_string(MaxAnimationFrames) + " are allowed";
  }
  if (animation.LoopCount < 0 || animation.LoopCount > MaxLoopCount) {
    return "loop count " + std::to_string(animation.LoopCount) + " is not 0 to " +
           std::to_string(MaxLoopCount);
  }
  for (std::size_t n = 0; n < count; ++n) {
    const TAnimationFrame& frame = animation.Frames[n];
    if (!IsFrameDelay(frame.DelayMs)) {
      return FrameText(static_cast<int>(n + 1)) + "delay " + std::to_string(frame.DelayMs) +
             " ms is not " + FrameDelayRule;
    }
    for (const std::uint8_t index : frame.Cells) {
      if (index > BlackIndex) {
        return FrameText(static_cast<int>(n + 1)) + "palette index " + std::to_string(index) +
               " is not 0 to 8";
      }
    }
  }
  return std::nullopt;
}

TFileResult EncodeGif(const TAnimation& animation, std::string& bytes) {
  if (auto problem = AnimationProblem(animation)) {
    return Refusal(TFileErrorKind::NotWritable, *problem);
  }
  const std::array<int, Palette.size()> order = PaletteOrder(animation);
  std::array<GifPixelType, Palette.size()> tableIndex{};
  for (std::size_t i = 0; i < order.size(); ++i) {
    tableIndex[static_cast<std::size_t>(order[i])] = static_cast<GifPixelType>(i);
  }
  std::string out;
  TGifEncoder encoder(FieldCells, FieldCells, PaletteTable(order), out);
  encoder.PutLoop(animation.LoopCount);
  std::vector<GifPixelType> pixels(CellCount);
  for (const TAnimationFrame& frame : animation.Frames) {
    for (std::size_t n = 0; n < pixels.size(); ++n) pixels[n] = tableIndex[frame.Cells[n]];
    encoder.PutFrame(pixels, frame.DelayMs);
  }
  encoder.Close();
  bytes = std::move(out);
  return std::nullopt;
}

TFileResult EncodeGif(const TAnimation& animation, const TFramePicture& picture,
                      std::string& bytes) {
  if (auto problem = AnimationProblem(animation)) {
    return Refusal(TFileErrorKind::NotWritable, *problem);
  }
  // The table: the palette, then the fixed colours the pictures show, found in
  // the pictures of the nine one-colour frames.
  TColorTable table = PaletteTable(PaletteOrder(animation));
  int width = 0, height = 0;
  for (int index = 0; index <= BlackIndex; ++index) {
    TCellIndices uniform;
    uniform.fill(static_cast<std::uint8_t>(index));
    const TCanvas canvas = picture(uniform);
    if (index > 0 && (canvas.Width() != width || canvas.Height() != height)) {
      return Refusal(TFileErrorKind::NotWritable, "the frames' pictures differ in size");
    }
    width = canvas.Width();
    height = canvas.Height();
    if (width < 1 || height < 1 || width > MaxGifSide || height > MaxGifSide) {
      return Refusal(TFileErrorKind::NotWritable,
                     "a frame's picture is " + std::to_string(width) + " x " +
                         std::to_string(height) + " pixels; a GIF frame is 1 to " +
                         std::to_string(MaxGifSide) + " a side");
    }
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) table.Add(canvas.GetPixel(x, y));
    }
  }
  if (table.Colors.size() > 256) {
    return Refusal(TFileErrorKind::NotWritable, "the pictures use more than 256 colours");
  }

  std::string out;
  TGifEncoder encoder(width, height, table, out);
  encoder.PutLoop(animation.LoopCount);
  std::vector<GifPixelType> pixels(static_cast<std::size_t>(width) * height);
  for (std::size_t n = 0; n < animation.Frames.size(); ++n) {
    const TAnimationFrame& frame = animation.Frames[n];
    const TCanvas canvas = picture(frame.Cells);
    if (canvas.Width() != width || canvas.Height() != height) {
      return Refusal(TFileErrorKind::NotWritable,
                     FrameText(static_cast<int>(n + 1)) + "its picture differs in size from the others");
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
            return Refusal(TFileErrorKind::NotWritable,
                           FrameText(static_cast<int>(n + 1)) +
                               "its picture shows a colour the one-colour frames do not");
          }
          lastColor = color;
          lastIndex = index;
        }
        pixels[static_cast<std::size_t>(y) * width + x] = static_cast<GifPixelType>(lastIndex);
      }
    }
    encoder.PutFrame(pixels, frame.DelayMs);
  }
  encoder.Close();
  bytes = std::move(out);
  return std::nullopt;
}

bool IsGif(std::string_view bytes) {
  return bytes.substr(0, 6) == "GIF87a" || bytes.substr(0, 6) == "GIF89a";
}

TFileResult DecodeGif(std::string_view bytes, const TImageSizeCheck& checkSize,
                      const TGifFrameSink& onFrame, int& loopCount) {
  if (!IsGif(bytes)) return Refusal(TFileErrorKind::NotAPattern, "not a GIF image");
  TMemoryInput input{reinterpret_cast<const GifByteType*>(bytes.data()), bytes.size(), 0};
  int error = 0;
  TGifReader gif(DGifOpen(&input, ReadFromMemory, &error));
  if (!gif) return Refusal(TFileErrorKind::NotAPattern, ReasonOf(error));
  const int width = gif->SWidth;
  const int height = gif->SHeight;
  if (width < 1 || height < 1 || width > MaxGifSide || height > MaxGifSide) {
    return Refusal(TFileErrorKind::NotAPattern,
                   "the GIF's screen is " + std::to_string(width) + " x " +
                       std::to_string(height) + " pixels; 1 x 1 to " +
                       std::to_string(MaxGifSide) + " x " + std::to_string(MaxGifSide) +
                       " are read");
  }
  if (checkSize) {
    if (auto refusal = checkSize(width, height)) {
      return Refusal(TFileErrorKind::NotAPattern, *refusal);
    }
  }
  int loops = 1;
  TGifComposer composer(gif.get(), onFrame);
  if (TFileResult failure = composer.Run(loops)) return failure;
  loopCount = loops;
  return std::nullopt;
}

TFileResult DecodeGifAnimation(std::string_view bytes, TAnimation& animation) {
  TAnimation read;
  const auto refuseOtherSizes = [](int width, int height) -> std::optional<std::string> {
    if (width == FieldCells && height == FieldCells) return std::nullopt;
    return "the GIF is " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels; an animation is 32 x 32";
  };
  std::array<std::uint8_t, CellCount * 4> previousScreen{};
  const auto addFrame = [&](const TRgbaImage& screen, const TRect&, int delayMs) -> TFileResult {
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
          return Refusal(TFileErrorKind::NotAPattern,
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
  if (TFileResult error = DecodeGif(bytes, refuseOtherSizes, addFrame, read.LoopCount)) {
    return error;
  }
  animation = std::move(read);
  return std::nullopt;
}
