// The options part of the picture and GIF fuzz targets' inputs: nine bytes in
// front of the picture that choose, as speckwork-cli's options name them, how
// it is read (--nearest, --fit, --dither, --lit-only, --mono, --display WxH)
// and the part --crop WxH+X+Y takes of its frames, and the checks both targets
// make of what the reading and the crop give.
//
//   byte 0  bit 0 --nearest, 1 --fit, 2 --dither, 3 --lit-only, 4 --mono,
//           5 --display given, 6 --crop given
//   byte 1  how each number is made from its code byte, two bits each: the
//           display's width (bits 0-1) and height (2-3), the crop's width (4-5)
//           and height (6-7)
//   byte 2  the same for the crop's X (bits 0-1) and Y (2-3); bits 4-5 the
//           crop's form: 0 "WxH+X+Y", 1 "WxH", 2 "WxH+X" (never taken),
//           3 "WXH+X+Y"
//   bytes 3-4  the display's width and height codes
//   bytes 5-8  the crop's width, height, X and Y codes
//
// A side is its code + 1 (kinds 0 and 1: 1 to 256, each side a frame may
// have), minus its code (kind 2: 0 and below) or 257 + 39215 x code (kind 3:
// just past the limit and up to eight digits). A crop's side of kind 1 is the
// frame's side plus the code as a signed byte, and an offset is the code
// (kind 0), the frame's side less the crop's plus the code as a signed byte
// (kind 1: at the far edge for 0, one past it for 1), minus its code (kind 2)
// or 1,000,000 plus the code less 128 (kind 3: both sides of the six digits an
// offset may have). So the edges of every frame, zero and negative sizes and
// numbers too long to read all come often.
//
// Each target defines Fail, which reports a broken check and aborts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cli/animationinput.h"
#include "cli/wiringoptions.h"
#include "core/field/cellgrid.h"
#include "core/frames/animation.h"
#include "core/pictures/framepictures.h"
#include "core/pictures/imagecells.h"
#include "core/pictures/pictureinput.h"
#include "core/pictures/pngwrite.h"

[[noreturn]] void Fail(const char* what, std::size_t size, const std::string& detail = {});

inline constexpr std::size_t SizeOptionsBytes = 9;

struct TSizeOptions {
  std::uint8_t Flags = 0, SideKinds = 0, OffsetKinds = 0;
  std::uint8_t Codes[6] = {};

  bool Nearest() const { return Flags & 1; }
  bool Fit() const { return Flags & 2; }
  bool Dither() const { return Flags & 4; }
  bool LitOnly() const { return Flags & 8; }
  bool Mono() const { return Flags & 16; }
  bool HasDisplay() const { return Flags & 32; }
  bool HasCrop() const { return Flags & 64; }
  int CropForm() const { return OffsetKinds >> 4 & 3; }
};

// The options at the start of `data` (missing bytes read as 0); `used` is set
// to the bytes they took.
inline TSizeOptions SizeOptionsOf(const std::uint8_t* data, std::size_t size, std::size_t& used) {
  std::uint8_t bytes[SizeOptionsBytes] = {};
  used = size < SizeOptionsBytes ? size : SizeOptionsBytes;
  for (std::size_t n = 0; n < used; ++n) bytes[n] = data[n];
  TSizeOptions options;
  options.Flags = bytes[0];
  options.SideKinds = bytes[1];
  options.OffsetKinds = bytes[2];
  for (int n = 0; n < 6; ++n) options.Codes[n] = bytes[3 + n];
  return options;
}

// A side from its kind and code; `frameSide` is what kind 1 of a crop's side
// is counted from (0 for the display, whose kind 1 is kind 0's).
inline long long SideOf(int kind, std::uint8_t code, std::optional<int> frameSide) {
  switch (kind & 3) {
    case 1:
      if (frameSide) return *frameSide + static_cast<std::int8_t>(code);
      [[fallthrough]];
    case 0:
      return code + 1;
    case 2:
      return -static_cast<long long>(code);
    default:
      return 257 + 39215LL * code;
  }
}

// An offset from its kind and code along a frame's side for a crop's side.
inline long long OffsetOf(int kind, std::uint8_t code, int frameSide, long long cropSide) {
  switch (kind & 3) {
    case 0:
      return code;
    case 1:
      return frameSide - cropSide + static_cast<std::int8_t>(code);
    case 2:
      return -static_cast<long long>(code);
    default:
      return 1000000LL + code - 128;
  }
}

// The display's width and height the options name.
inline long long DisplayWidth(const TSizeOptions& o) {
  return SideOf(o.SideKinds, o.Codes[0], std::nullopt);
}
inline long long DisplayHeight(const TSizeOptions& o) {
  return SideOf(o.SideKinds >> 2, o.Codes[1], std::nullopt);
}

inline bool IsFrameSide(long long side) { return side >= 1 && side <= MaxFrameSide; }

// The arguments of the reading options, --display as `display` when given.
inline TArguments ReadingArguments(const TSizeOptions& o, bool withDisplay) {
  TArguments arguments;
  if (o.Nearest()) arguments.Options["--nearest"] = "";
  if (o.Fit()) arguments.Options["--fit"] = "";
  if (o.Dither()) arguments.Options["--dither"] = "";
  if (o.LitOnly()) arguments.Options["--lit-only"] = "";
  if (o.Mono()) arguments.Options["--mono"] = "";
  if (withDisplay && o.HasDisplay()) {
    arguments.Options["--display"] =
        std::to_string(DisplayWidth(o)) + "x" + std::to_string(DisplayHeight(o));
  }
  return arguments;
}

// The reading the options ask for, read as speckwork-cli reads it, which must
// take exactly a display of a frame's size given with --fit and refuse every
// other with a reason. A refused display is left out, so that the picture is
// still read.
inline TImageReading ReadingOf(const TSizeOptions& o, std::size_t size) {
  const TResult<TImageReading> reading = ImageReadingOf(ReadingArguments(o, true));
  const bool taken =
      !o.HasDisplay() || (o.Fit() && IsFrameSide(DisplayWidth(o)) && IsFrameSide(DisplayHeight(o)));
  if (reading.Ok() != taken) {
    Fail(taken ? "a display of a frame's size was refused" : "a display was taken that is none",
         size, ReadingArguments(o, true).Value("--display"));
  }
  if (!reading.Ok()) {
    if (reading.Error()->Kind != TErrorKind::InvalidArgument || reading.Error()->Reason.empty()) {
      Fail("a display was refused without a reason", size);
    }
    const TResult<TImageReading> without = ImageReadingOf(ReadingArguments(o, false));
    if (!without.Ok()) Fail("the reading without --display was refused", size);
    return without.Value();
  }
  const TImageReading& read = reading.Value();
  const TGridSize display = o.HasDisplay() ? TGridSize{static_cast<int>(DisplayWidth(o)),
                                                       static_cast<int>(DisplayHeight(o))}
                                           : FieldGridSize;
  if (read.Nearest != o.Nearest() || read.Fit != o.Fit() || read.Dither != o.Dither() ||
      read.LitOnly != o.LitOnly() || read.Mono != o.Mono() || read.Display != display) {
    Fail("the reading is not the one the options name", size);
  }
  return read;
}

// The crop the options name for frames of `frame`, as text.
inline std::string CropTextOf(const TSizeOptions& o, TGridSize frame, long long& width,
                              long long& height, long long& left, long long& top) {
  width = SideOf(o.SideKinds >> 4, o.Codes[2], frame.Width);
  height = SideOf(o.SideKinds >> 6, o.Codes[3], frame.Height);
  left = OffsetOf(o.OffsetKinds, o.Codes[4], frame.Width, width);
  top = OffsetOf(o.OffsetKinds >> 2, o.Codes[5], frame.Height, height);
  const std::string size =
      std::to_string(width) + (o.CropForm() == 3 ? "X" : "x") + std::to_string(height);
  switch (o.CropForm()) {
    case 1:
      left = top = 0;
      return size;
    case 2:
      return size + "+" + std::to_string(left);
    default:
      return size + "+" + std::to_string(left) + "+" + std::to_string(top);
  }
}

// True when every cell is one of the colours `choice` holds.
inline bool CellsWithin(const TCellGrid& cells, TPaletteChoice choice) {
  for (const std::uint8_t cell : cells) {
    if (cell > BlackIndex || (choice >> cell & 1u) == 0) return false;
  }
  return true;
}

// The animation written as a GIF reads back the same.
inline void CheckGifRoundTrip(const TAnimation& animation, std::size_t size) {
  std::string written;
  if (TStatus refused = EncodeGif(animation, written)) {
    Fail("could not write what it read as a GIF", size, refused->Reason);
  }
  TAnimation again;
  if (TStatus refused = DecodeGifAnimation(written, again)) {
    Fail("could not read the GIF it wrote", size, refused->Reason);
  }
  if (again != animation) Fail("the GIF written reads back another animation", size);
}

// The cells written as a PNG, one pixel a dot, read back the same.
inline std::string CheckPngRoundTrip(const TCellGrid& cells, std::size_t size) {
  std::string png;
  if (TStatus error = EncodePng(FrameThumbnail(cells, 1), png)) {
    Fail("the cells could not be written as a PNG", size, error->Reason);
  }
  TCellGrid back;
  if (TStatus error = DecodePatternInput(png, TImageReading{}, back)) {
    Fail("the PNG written from the cells was refused", size, error->Reason);
  }
  if (back != cells) Fail("the PNG written from the cells reads back otherwise", size);
  return png;
}

// Frames of another size than the animation's are refused naming both sizes,
// and leave the animation as it was.
inline void CheckOtherSizeRefused(TAnimation& animation, std::size_t size) {
  const TGridSize own = AnimationSize(animation);
  const TGridSize other = own == TGridSize{1, 1} ? TGridSize{2, 1} : TGridSize{1, 1};
  TAnimation small;
  small.Frames.push_back({TCellGrid(other, 3), 100});
  std::string gif;
  if (EncodeGif(small, gif)) Fail("could not write a GIF of one dot", size);
  const std::string png = CheckPngRoundTrip(small.Frames[0].Cells, size);
  const std::size_t frames = animation.Frames.size();
  if (frames >= MaxAnimationFrames) return;  // refused for their number first
  const std::string reason = "the input is " + SizeText(other) + " dots, the frames before it " +
                             SizeText(own) + "; every frame of an animation has one size";
  const std::string* const inputs[] = {&gif, &png};
  for (const std::string* bytes : inputs) {
    std::optional<int> loopCount;
    const TStatus refused = AppendInputFrames(*bytes, TImageReading{}, 100, animation, loopCount);
    if (!refused) Fail("appended a frame of another size", size, SizeText(other));
    if (refused->Kind != TErrorKind::NotAPattern || refused->Reason != reason) {
      Fail("a frame of another size was refused without naming both sizes", size, refused->Reason);
    }
    if (animation.Frames.size() != frames) Fail("a refused frame was kept", size);
  }
}

// The crop the options name taken of the animation's frames, checked against
// what it must be: --crop must take exactly a frame's size at offsets 0 to
// 999,999, and CropAnimation exactly the crops within the frames, each frame
// then the source's cells at the offset; every refusal is a reason. The
// animation is cropped when the crop is taken.
inline void CheckCrop(const TSizeOptions& o, TAnimation& animation, std::size_t size) {
  if (!o.HasCrop() || animation.Frames.empty()) return;
  const TGridSize frame = AnimationSize(animation);
  long long width = 0, height = 0, left = 0, top = 0;
  const std::string text = CropTextOf(o, frame, width, height, left, top);
  TArguments arguments = ReadingArguments(o, false);
  arguments.Options["--crop"] = text;
  const TResult<TAnimationOptions> options = AnimationOptionsOf(arguments);
  const bool litOnlyMono = o.LitOnly() && o.Mono();
  const bool taken = o.CropForm() != 2 && IsFrameSide(width) && IsFrameSide(height) &&
                     width * height <= MaxFrameDots && left >= 0 && top >= 0 && left <= 999999 &&
                     top <= 999999;
  if (options.Ok() != (taken && !litOnlyMono)) {
    Fail(taken ? "a crop of a frame's size was refused" : "a crop was taken that is none", size,
         text + (options.Ok() ? "" : ": " + options.Error()->Reason));
  }
  if (!options.Ok()) {
    if (options.Error()->Kind != TErrorKind::InvalidArgument || options.Error()->Reason.empty()) {
      Fail("the options were refused without a reason", size);
    }
    if (!taken) return;
  }
  const TResult<std::optional<TCrop>> read = CropOptionOf(arguments);
  if (!read.Ok() || !read.Value()) Fail("the crop was refused alone", size, text);
  const TCrop crop = *read.Value();
  if (crop != TCrop{{static_cast<int>(width), static_cast<int>(height)},
                    static_cast<int>(left),
                    static_cast<int>(top)}) {
    Fail("the crop read is not the one written", size, text);
  }
  const bool within = left + width <= frame.Width && top + height <= frame.Height;
  const TAnimation source = animation;
  const TStatus cropped = CropAnimation(animation, crop);
  if (!within) {
    if (!cropped) Fail("took a crop past the frames' edge", size, text);
    if (cropped->Kind != TErrorKind::InvalidArgument ||
        cropped->Reason.find("the frames of " + SizeText(frame) + " dots") == std::string::npos) {
      Fail("a crop past the edge was refused without naming the frames' size", size,
           cropped->Reason);
    }
    if (animation != source) Fail("a refused crop changed the frames", size);
    return;
  }
  if (cropped) Fail("refused a crop within the frames", size, text + ": " + cropped->Reason);
  if (animation.Frames.size() != source.Frames.size()) Fail("a crop lost frames", size);
  for (std::size_t n = 0; n < source.Frames.size(); ++n) {
    const TCellGrid& part = animation.Frames[n].Cells;
    const TCellGrid& whole = source.Frames[n].Cells;
    if (part.Size() != crop.Size || animation.Frames[n].DelayMs != source.Frames[n].DelayMs) {
      Fail("a cropped frame is not of the crop's size", size, text);
    }
    for (int y = 0; y < crop.Size.Height; ++y) {
      for (int x = 0; x < crop.Size.Width; ++x) {
        if (part.At(x, y) != whole.At(crop.Left + x, crop.Top + y)) {
          Fail("a cropped dot is not the frame's dot at the offset", size, text);
        }
      }
    }
  }
}
