// Animations and their GIF: what the encoder writes, read back by giflib's own
// slurping reader; round trips; the composition of GIFs that other encoders
// write (each disposal, transparency, local tables, interlacing, frames off the
// edge), built here with giflib's writer; the part of each screen that changed;
// the budget of decoded pixels, on GIFs that ask for much work in few bytes,
// written here byte by byte; and every refusal.
#include "core/frames/animation.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/pictures/pictureinput.h"

namespace {

TCellIndices Uniform(int index) {
  TCellIndices cells;
  cells.fill(static_cast<std::uint8_t>(index));
  return cells;
}

TCellIndices With(TCellIndices cells, int x, int y, int index) {
  cells[static_cast<std::size_t>(y * FieldCells + x)] = static_cast<std::uint8_t>(index);
  return cells;
}

TAnimation Blinker() {
  TAnimation animation;
  animation.LoopCount = 3;
  const TCellIndices black = Uniform(BlackIndex);
  animation.Frames.push_back({black, 100});
  animation.Frames.push_back({With(With(black, 3, 4, 0), 20, 9, 6), 250});
  animation.Frames.push_back({With(With(black, 3, 4, 0), 20, 9, 6), 70});  // equal, own delay
  animation.Frames.push_back({black, 655350});
  return animation;
}

std::string Encoded(const TAnimation& animation) {
  std::string bytes;
  const TStatus error = EncodeGif(animation, bytes);
  EXPECT_FALSE(error) << error->Reason;
  return bytes;
}

// ---- giflib's own reader, independent of ours --------------------------

struct TSlurped {
  int Error = 0;
  GifFileType* Gif = nullptr;
  ~TSlurped() {
    int ignored = 0;
    if (Gif) DGifCloseFile(Gif, &ignored);
  }
};

int ReadString(GifFileType* gif, GifByteType* buffer, int length) {
  auto* rest = static_cast<std::string_view*>(gif->UserData);
  const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(length), rest->size());
  std::memcpy(buffer, rest->data(), count);
  rest->remove_prefix(count);
  return static_cast<int>(count);
}

void Slurp(std::string_view bytes, TSlurped& slurped) {
  std::string_view rest = bytes;
  slurped.Gif = DGifOpen(&rest, ReadString, &slurped.Error);
  ASSERT_NE(slurped.Gif, nullptr);
  ASSERT_EQ(DGifSlurp(slurped.Gif), GIF_OK);
}

// The repeats of the NETSCAPE2.0 block, or -1 without one.
int RepeatsOf(const GifFileType* gif) {
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    for (int e = 0; e + 1 < image.ExtensionBlockCount; ++e) {
      const ExtensionBlock& block = image.ExtensionBlocks[e];
      if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
          std::memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0) {
        const ExtensionBlock& data = image.ExtensionBlocks[e + 1];
        return data.Bytes[1] | data.Bytes[2] << 8;
      }
    }
  }
  return -1;
}

// The colour of an entry of the GIF's global table.
TColor TableColor(const GifFileType* gif, int index) {
  const GifColorType c = gif->SColorMap->Colors[index];
  return static_cast<TColor>(c.Blue << 16 | c.Green << 8 | c.Red);
}

// The LZW minimum code size of every image of the GIF, in order, found by
// stepping over its blocks (which giflib's reader does not report).
std::vector<int> CodeSizesOf(std::string_view bytes) {
  std::vector<int> sizes;
  const auto at = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes.at(i)); };
  std::size_t p = 13;
  if (at(10) & 0x80) p += std::size_t{3} << ((at(10) & 7) + 1);
  const auto skipSubBlocks = [&] {
    while (at(p) != 0) p += at(p) + 1u;
    ++p;
  };
  for (;;) {
    const std::uint8_t introducer = at(p++);
    if (introducer == 0x3B) return sizes;
    if (introducer == 0x21) {
      ++p;
      skipSubBlocks();
      continue;
    }
    EXPECT_EQ(introducer, 0x2C) << "at byte " << p - 1;
    if (introducer != 0x2C) return sizes;
    const std::uint8_t flags = at(p + 8);
    p += 9;
    if (flags & 0x80) p += std::size_t{3} << ((flags & 7) + 1);
    sizes.push_back(at(p++));
    skipSubBlocks();
  }
}

TEST(GifWriting, ScreenTableAndFramesAreWhatTheContractSays) {
  const std::string bytes = Encoded(Blinker());
  EXPECT_EQ(bytes.substr(0, 6), "GIF89a");
  TSlurped slurped;
  Slurp(bytes, slurped);
  const GifFileType* gif = slurped.Gif;
  EXPECT_EQ(gif->SWidth, 32);
  EXPECT_EQ(gif->SHeight, 32);
  ASSERT_NE(gif->SColorMap, nullptr);
  ASSERT_EQ(gif->SColorMap->ColorCount, 16);
  // The palette's colours, those that the most frames' rectangles show first:
  // black in all four, red and white in the second, the others in none (in
  // palette order).
  const int order[] = {BlackIndex, 0, 6, 1, 2, 3, 4, 5, MonoIndex};
  for (int i = 0; i <= BlackIndex; ++i) {
    EXPECT_EQ(TableColor(gif, i), Palette[static_cast<std::size_t>(order[i])]) << i;
  }
  EXPECT_EQ(gif->SBackGroundColor, 0);  // black
  EXPECT_EQ(RepeatsOf(gif), 2);         // 3 plays
  ASSERT_EQ(gif->ImageCount, 4);

  struct TExpected {
    int Left, Top, Width, Height, Hundredths;
  };
  const TExpected expected[] = {
      {0, 0, 32, 32, 10},  // whole first frame
      {3, 4, 18, 6, 25},   // around (3, 4) and (20, 9)
      {0, 0, 1, 1, 7},     // equal to the previous: one pixel, its own delay
      {3, 4, 18, 6, 65535},
  };
  for (int i = 0; i < 4; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    EXPECT_EQ(image.ImageDesc.Left, expected[i].Left) << i;
    EXPECT_EQ(image.ImageDesc.Top, expected[i].Top) << i;
    EXPECT_EQ(image.ImageDesc.Width, expected[i].Width) << i;
    EXPECT_EQ(image.ImageDesc.Height, expected[i].Height) << i;
    EXPECT_EQ(image.ImageDesc.ColorMap, nullptr) << i;
    GraphicsControlBlock control{};
    ASSERT_EQ(DGifSavedExtensionToGCB(slurped.Gif, i, &control), GIF_OK) << i;
    EXPECT_EQ(control.DisposalMode, DISPOSE_DO_NOT) << i;
    EXPECT_EQ(control.DelayTime, expected[i].Hundredths) << i;
    // Black, red and white are indices 0 to 2: writing unchanged pixels as a
    // transparent index would not make any frame smaller.
    EXPECT_EQ(control.TransparentColor, NO_TRANSPARENT_COLOR) << i;
  }
  // The second frame's pixels: its corners are the two changed dots.
  const SavedImage& second = gif->SavedImages[1];
  EXPECT_EQ(TableColor(gif, second.RasterBits[0]), Palette[0]);
  EXPECT_EQ(TableColor(gif, second.RasterBits[18 * 6 - 1]), Palette[6]);
  EXPECT_EQ(TableColor(gif, second.RasterBits[1]), Palette[BlackIndex]);
  // Every frame's indices are below 4: 2-bit codes, the narrowest a GIF has.
  EXPECT_EQ(CodeSizesOf(bytes), (std::vector<int>{2, 2, 2, 2}));
}

// A frame of every colour in no regular order, which compresses badly.
TCellIndices Noise(unsigned seed) {
  TCellIndices cells;
  for (std::uint8_t& cell : cells) {
    seed = seed * 1103515245u + 12345u;
    cell = static_cast<std::uint8_t>((seed >> 16) % 9);
  }
  return cells;
}

TEST(GifWriting, CodesAreAsNarrowAsEachFramesIndicesAndUnchangedPixelsMayBeTransparent) {
  // After a noisy frame, frames that change a few dots far apart: their
  // rectangle holds the noise, which as one transparent index takes far fewer
  // bytes. The transparent index is the lowest that no changed dot shows; when
  // the changed dots show all nine colours, it is the entry after them.
  // The noise, with dots that the cases below change set apart: column 0's
  // rows 0 to 8 show colour row + 1, the bottom-right dot red.
  TCellIndices noise = Noise(7);
  for (int y = 0; y <= BlackIndex; ++y) noise = With(noise, 0, y, (y + 1) % 9);
  noise = With(noise, 31, 31, 0);
  TCellIndices allNine = With(noise, 31, 31, 4);
  for (int y = 0; y <= BlackIndex; ++y) allNine = With(allNine, 0, y, y);
  const struct {
    const char* Name;
    TCellIndices Next;
    std::vector<int> Shown;  // palette indices of the changed dots
  } cases[] = {
      {"two corners", With(With(noise, 0, 0, 3), 31, 31, 2), {3, 2}},
      {"two corners of one colour: the transparent index is a colour the noise shows",
       With(With(noise, 0, 0, 5), 31, 31, 5),
       {5}},
      {"all nine colours: the entry after them", allNine, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
  };
  for (const auto& c : cases) {
    TAnimation animation;
    animation.Frames = {{noise, 100}, {c.Next, 200}};
    const std::string bytes = Encoded(animation);
    TSlurped slurped;
    Slurp(bytes, slurped);
    const GifFileType* gif = slurped.Gif;
    ASSERT_EQ(gif->ImageCount, 2) << c.Name;
    const auto tableIndex = [&](int paletteIndex) {
      for (int i = 0; i < gif->SColorMap->ColorCount; ++i) {
        if (TableColor(gif, i) == Palette[static_cast<std::size_t>(paletteIndex)]) return i;
      }
      return -1;
    };
    std::vector<bool> shown(16, false);
    int largest = 0;
    for (const int p : c.Shown) {
      shown[static_cast<std::size_t>(tableIndex(p))] = true;
      largest = std::max(largest, tableIndex(p));
    }
    int transparent = 0;
    while (shown[static_cast<std::size_t>(transparent)]) ++transparent;
    GraphicsControlBlock control{};
    ASSERT_EQ(DGifSavedExtensionToGCB(slurped.Gif, 1, &control), GIF_OK);
    EXPECT_EQ(control.TransparentColor, transparent) << c.Name;
    const SavedImage& second = gif->SavedImages[1];
    const int left = second.ImageDesc.Left, top = second.ImageDesc.Top;
    const int width = second.ImageDesc.Width;
    for (int n = 0; n < width * second.ImageDesc.Height; ++n) {
      const std::size_t cell = static_cast<std::size_t>((top + n / width) * 32 + left + n % width);
      const int expected = c.Next[cell] == noise[cell] ? transparent : tableIndex(c.Next[cell]);
      ASSERT_EQ(second.RasterBits[n], expected) << c.Name << " pixel " << n;
    }
    // The noise's nine colours need 4-bit codes; the second frame's codes are
    // as wide as its largest index, the transparent one included.
    const int bits = std::max(largest, transparent) < 4   ? 2
                     : std::max(largest, transparent) < 8 ? 3
                                                          : 4;
    EXPECT_EQ(CodeSizesOf(bytes), (std::vector<int>{4, bits})) << c.Name;
    TAnimation read;
    ASSERT_FALSE(DecodeGifAnimation(bytes, read));
    EXPECT_EQ(read, animation) << c.Name;
  }
}

TEST(GifWriting, LoopExtensionCountsRepeats) {
  const struct {
    int LoopCount;
    int Repeats;  // -1: no extension
  } cases[] = {{0, 0}, {1, -1}, {2, 1}, {3, 2}, {65536, 65535}};
  for (const auto& c : cases) {
    TAnimation animation = Blinker();
    animation.LoopCount = c.LoopCount;
    TSlurped slurped;
    Slurp(Encoded(animation), slurped);
    EXPECT_EQ(RepeatsOf(slurped.Gif), c.Repeats) << c.LoopCount;
  }
}

TEST(GifWriting, SameAnimationSameBytes) { EXPECT_EQ(Encoded(Blinker()), Encoded(Blinker())); }

TEST(GifWriting, AnimationsThatCannotBeWrittenAreRefused) {
  const auto change = [](const std::function<void(TAnimation&)>& edit) {
    TAnimation animation = Blinker();
    edit(animation);
    return animation;
  };
  const struct {
    TAnimation Animation;
    const char* Reason;
  } cases[] = {
      {TAnimation{}, "no frame"},
      {change([](TAnimation& a) { a.Frames[1].DelayMs = 0; }), "frame 2: delay 0 ms"},
      {change([](TAnimation& a) { a.Frames[0].DelayMs = 15; }), "frame 1: delay 15 ms"},
      // One hundredth plays as 100 ms, so 10 ms would not come back.
      {change([](TAnimation& a) { a.Frames[1].DelayMs = 10; }),
       "frame 2: delay 10 ms is not 20 to 655350 ms in steps of 10 (a GIF's 10 ms plays as 100 "
       "ms)"},
      {change([](TAnimation& a) { a.Frames[3].DelayMs = 655360; }), "frame 4: delay"},
      {change([](TAnimation& a) { a.LoopCount = -1; }), "loop count -1"},
      {change([](TAnimation& a) { a.LoopCount = 65537; }), "loop count 65537"},
      {change([](TAnimation& a) { a.Frames[2].Cells[5] = 9; }), "frame 3: palette index 9"},
      {change([](TAnimation& a) { a.Frames.resize(MaxAnimationFrames + 1, a.Frames[0]); }),
       "10001 frames"},
  };
  for (const auto& c : cases) {
    std::string bytes = "untouched";
    const TStatus error = EncodeGif(c.Animation, bytes);
    ASSERT_TRUE(error) << c.Reason;
    EXPECT_EQ(error->Kind, TErrorKind::NotWritable);
    EXPECT_NE(error->Reason.find(c.Reason), std::string::npos) << error->Reason;
    EXPECT_EQ(bytes, "untouched");
  }
  TAnimation most = Blinker();
  most.Frames.resize(MaxAnimationFrames, most.Frames[0]);
  EXPECT_FALSE(AnimationProblem(most));
}

TEST(GifWriting, DrawnPicturesUseTheirSizeAndAddTheirFixedColours) {
  // Each dot 3 x 3 with a silver line on the right: the table gains silver.
  const TFramePicture picture = [](const TCellGrid& cells) {
    TCanvas canvas(97, 96);
    for (int n = 0; n < CellCount; ++n) {
      canvas.Brush.Color = Palette[cells[static_cast<std::size_t>(n)]];
      canvas.FillRect(TRect{n % 32 * 3, n / 32 * 3, n % 32 * 3 + 3, n / 32 * 3 + 3});
    }
    canvas.Brush.Color = clSilver;
    canvas.FillRect(TRect{96, 0, 97, 96});
    return canvas;
  };
  std::string bytes;
  ASSERT_FALSE(EncodeGif(Blinker(), picture, bytes));
  TSlurped slurped;
  Slurp(bytes, slurped);
  EXPECT_EQ(slurped.Gif->SWidth, 97);
  EXPECT_EQ(slurped.Gif->SHeight, 96);
  const GifColorType silver = slurped.Gif->SColorMap->Colors[9];
  EXPECT_EQ(silver.Red, 0xC0);
  EXPECT_EQ(silver.Blue, 0xC0);
  const SavedImage& second = slurped.Gif->SavedImages[1];
  EXPECT_EQ(second.ImageDesc.Left, 9);
  EXPECT_EQ(second.ImageDesc.Top, 12);
  EXPECT_EQ(second.ImageDesc.Width, 20 * 3 + 3 - 9);
  EXPECT_EQ(TableColor(slurped.Gif, second.RasterBits[0]), Palette[0]);

  const TFramePicture growing = [](const TCellGrid& cells) {
    return TCanvas(cells[0] == BlackIndex ? 32 : 33, 32);
  };
  const TStatus error = EncodeGif(Blinker(), growing, bytes);
  ASSERT_TRUE(error);
  EXPECT_NE(error->Reason.find("differ in size"), std::string::npos) << error->Reason;
}

TEST(GifRoundTrip, FramesDelaysAndLoopCountComeBack) {
  for (const int loopCount : {0, 1, 7}) {
    TAnimation animation = Blinker();
    animation.LoopCount = loopCount;
    for (int i = 0; i < 9; ++i) {
      animation.Frames.push_back({With(Uniform(i), i, 31 - i, (i + 1) % 9), 20 * (i + 1)});
    }
    TAnimation read;
    ASSERT_FALSE(DecodeGifAnimation(Encoded(animation), read));
    EXPECT_EQ(read, animation) << loopCount;
  }
  // 20 ms, two hundredths, is the shortest delay that comes back as written.
  TAnimation fastest = Blinker();
  fastest.Frames[0].DelayMs = MinFrameDelayMs;
  TAnimation read;
  ASSERT_FALSE(DecodeGifAnimation(Encoded(fastest), read));
  EXPECT_EQ(read.Frames[0].DelayMs, 20);
}

// ---- GIFs as other encoders write them ----------------------------------

struct TFrameSpec {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  std::vector<int> Pixels;  // row-major table indices
  int Disposal = DISPOSE_DO_NOT;
  int Transparent = NO_TRANSPARENT_COLOR;
  int Hundredths = 10;
  std::vector<GifColorType> LocalTable;  // empty: none
  bool Interlace = false;
  bool Control = true;  // write a graphic control extension
};

TFrameSpec Frame(int left, int top, int width, int height, std::vector<int> pixels) {
  TFrameSpec frame;
  frame.Left = left;
  frame.Top = top;
  frame.Width = width;
  frame.Height = height;
  frame.Pixels = std::move(pixels);
  return frame;
}

int WriteString(GifFileType* gif, const GifByteType* data, int length) {
  static_cast<std::string*>(gif->UserData)
      ->append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
  return length;
}

// A GIF written by giflib from the specs, as any encoder may write it.
std::string BuildGif(int width, int height, const std::vector<GifColorType>& global,
                     const std::vector<TFrameSpec>& frames, int repeats = -1) {
  std::string out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, WriteString, &error);
  EGifSetGifVersion(gif, true);
  ColorMapObject* map =
      global.empty() ? nullptr : GifMakeMapObject(static_cast<int>(global.size()), global.data());
  EXPECT_EQ(EGifPutScreenDesc(gif, width, height, 8, 0, map), GIF_OK);
  if (map) GifFreeMapObject(map);
  if (repeats >= 0) {
    const GifByteType name[] = "NETSCAPE2.0";
    const GifByteType count[3] = {1, static_cast<GifByteType>(repeats & 0xFF),
                                  static_cast<GifByteType>(repeats >> 8)};
    EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE);
    EGifPutExtensionBlock(gif, 11, name);
    EGifPutExtensionBlock(gif, 3, count);
    EGifPutExtensionTrailer(gif);
  }
  for (const TFrameSpec& frame : frames) {
    if (frame.Control) {
      GraphicsControlBlock control{frame.Disposal, false, frame.Hundredths, frame.Transparent};
      GifByteType extension[4];
      EGifGCBToExtension(&control, extension);
      EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension);
    }
    ColorMapObject* local =
        frame.LocalTable.empty()
            ? nullptr
            : GifMakeMapObject(static_cast<int>(frame.LocalTable.size()), frame.LocalTable.data());
    EXPECT_EQ(EGifPutImageDesc(gif, frame.Left, frame.Top, frame.Width, frame.Height,
                               frame.Interlace, local),
              GIF_OK);
    if (local) GifFreeMapObject(local);
    std::vector<int> order;
    if (frame.Interlace) {
      for (const auto& [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}}) {
        for (int y = start; y < frame.Height; y += step) order.push_back(y);
      }
    } else {
      for (int y = 0; y < frame.Height; ++y) order.push_back(y);
    }
    for (const int y : order) {
      std::vector<GifPixelType> row(static_cast<std::size_t>(frame.Width));
      for (int x = 0; x < frame.Width; ++x) {
        row[static_cast<std::size_t>(x)] =
            static_cast<GifPixelType>(frame.Pixels[static_cast<std::size_t>(y * frame.Width + x)]);
      }
      EXPECT_EQ(EGifPutLine(gif, row.data(), frame.Width), GIF_OK);
    }
    // giflib's writer keeps the frame's own table and never frees it.
    if (gif->Image.ColorMap) {
      GifFreeMapObject(gif->Image.ColorMap);
      gif->Image.ColorMap = nullptr;
    }
  }
  EGifCloseFile(gif, &error);
  return out;
}

const std::vector<GifColorType> kRgbk = {{255, 0, 0}, {0, 238, 0}, {0, 0, 255}, {0, 0, 0}};

std::vector<int> Fill(int width, int height, int index) {
  return std::vector<int>(static_cast<std::size_t>(width * height), index);
}

// Every composed screen as one letter a pixel: r g b k for the four colours, w
// for white, . for transparent.
std::vector<std::string> Composed(const std::string& bytes, int* loopCount = nullptr,
                                  std::vector<int>* delays = nullptr) {
  std::vector<std::string> screens;
  int loops = -1;
  const TStatus error = DecodeGif(
      bytes, nullptr,
      [&](const TRgbaImage& screen, const TRect&, int delayMs) -> TStatus {
        std::string text;
        for (int n = 0; n < screen.Width * screen.Height; ++n) {
          const std::uint8_t* p = screen.Pixels.data() + static_cast<std::size_t>(n) * 4;
          if (p[3] == 0) {
            text += '.';
          } else if (p[0] == 255 && p[1] == 255 && p[2] == 255) {
            text += 'w';
          } else {
            text += p[0] ? 'r' : p[1] ? 'g' : p[2] ? 'b' : 'k';
          }
        }
        screens.push_back(text);
        if (delays) delays->push_back(delayMs);
        return std::nullopt;
      },
      loops);
  EXPECT_FALSE(error) << error->Reason;
  if (loopCount) *loopCount = loops;
  return screens;
}

TEST(GifReading, EachDisposalComposesAsBrowsersDo) {
  // A 4 x 1 screen: frame 1 paints it red, frame 2 paints x 1..2 green with
  // the disposal under test, frame 3 paints x 3 blue.
  const struct {
    int Disposal;
    const char* Third;
  } cases[] = {
      {DISPOSAL_UNSPECIFIED, "rggb"},
      {DISPOSE_DO_NOT, "rggb"},
      {DISPOSE_BACKGROUND, "r..b"},
      {DISPOSE_PREVIOUS, "rrrb"},
  };
  for (const auto& c : cases) {
    TFrameSpec first = Frame(0, 0, 4, 1, Fill(4, 1, 0));
    TFrameSpec second = Frame(1, 0, 2, 1, Fill(2, 1, 1));
    second.Disposal = c.Disposal;
    TFrameSpec third = Frame(3, 0, 1, 1, Fill(1, 1, 2));
    const std::vector<std::string> screens =
        Composed(BuildGif(4, 1, kRgbk, {first, second, third}));
    ASSERT_EQ(screens.size(), 3u);
    EXPECT_EQ(screens[1], "rggr") << c.Disposal;
    EXPECT_EQ(screens[2], c.Third) << c.Disposal;
  }
}

TEST(GifReading, PreviousRestoresWhatWasThereEvenTransparency) {
  TFrameSpec first = Frame(0, 0, 2, 1, Fill(2, 1, 0));
  TFrameSpec second = Frame(1, 0, 3, 1, Fill(3, 1, 1));  // reaches past the 3-wide screen
  second.Disposal = DISPOSE_PREVIOUS;
  TFrameSpec third = Frame(0, 0, 1, 1, Fill(1, 1, 2));
  EXPECT_EQ(Composed(BuildGif(3, 1, kRgbk, {first, second, third})),
            (std::vector<std::string>{"rr.", "rgg", "br."}));
  // A frame wholly past the right edge restores its empty area.
  TFrameSpec away = Frame(7, 0, 2, 1, Fill(2, 1, 1));
  away.Disposal = DISPOSE_PREVIOUS;
  EXPECT_EQ(Composed(BuildGif(3, 1, kRgbk, {first, away, third})),
            (std::vector<std::string>{"rr.", "rr.", "br."}));
}

TEST(GifReading, TransparencyLocalTablesInterlaceAndEdges) {
  // Frame 2: transparent index 3 shows frame 1 through it.
  TFrameSpec first = Frame(0, 0, 3, 2, Fill(3, 2, 0));
  TFrameSpec holes = Frame(0, 0, 3, 2, {1, 3, 1, 3, 1, 3});
  holes.Transparent = 3;
  // Frame 3: its own table, where index 0 is white.
  TFrameSpec local = Frame(2, 1, 1, 1, {0});
  local.LocalTable = {{255, 255, 255}, {0, 0, 0}};
  // Frame 4: past the bottom-right edge; only its top-left pixel lands.
  TFrameSpec off = Frame(2, 1, 2, 2, {2, 0, 0, 0});
  // Frame 5: far off the screen, drawing nothing.
  TFrameSpec away = Frame(200, 300, 2, 2, Fill(2, 2, 2));
  const std::vector<std::string> screens =
      Composed(BuildGif(3, 2, kRgbk, {first, holes, local, off, away}));
  EXPECT_EQ(screens, (std::vector<std::string>{"rrrrrr", "grgrgr", "grgrgw", "grgrgb", "grgrgb"}));

  // Interlaced 1 x 10: rows arrive in the order 0 8 4 2 6 1 3 5 7 9.
  TFrameSpec tall = Frame(0, 0, 1, 10, {0, 1, 2, 3, 0, 1, 2, 3, 0, 1});
  tall.Interlace = true;
  EXPECT_EQ(Composed(BuildGif(1, 10, kRgbk, {tall})), std::vector<std::string>{"rgbkrgbkrg"});
}

TEST(GifReading, DelaysLoopsAndFramesWithoutControl) {
  std::vector<TFrameSpec> frames;
  for (const int hundredths : {0, 1, 2, 50, 65535}) {
    TFrameSpec frame = Frame(0, 0, 1, 1, {0});
    frame.Hundredths = hundredths;
    frames.push_back(frame);
  }
  TFrameSpec bare = Frame(0, 0, 1, 1, {1});
  bare.Control = false;
  frames.push_back(bare);
  const struct {
    int Repeats;
    int LoopCount;
  } loops[] = {{-1, 1}, {0, 0}, {1, 2}, {65535, 65536}};
  for (const auto& l : loops) {
    int loopCount = -1;
    std::vector<int> delays;
    Composed(BuildGif(1, 1, kRgbk, frames, l.Repeats), &loopCount, &delays);
    EXPECT_EQ(loopCount, l.LoopCount) << l.Repeats;
    EXPECT_EQ(delays, (std::vector<int>{100, 100, 20, 500, 655350, 100}));
  }
}

// ---- Refusals -----------------------------------------------------------

TStatus Decode(std::string_view bytes, const TImageSizeCheck& check = nullptr) {
  int loops = 0;
  return DecodeGif(
      bytes, check, [](const TRgbaImage&, const TRect&, int) -> TStatus { return std::nullopt; },
      loops);
}

std::string WithWord(std::string bytes, std::size_t at, int value) {
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>(value >> 8);
  return bytes;
}

TEST(GifReading, BadInputIsRefusedWithAReason) {
  const std::string good = Encoded(Blinker());
  const std::size_t firstDescriptor = good.find('\x2C', 13 + 48);  // after screen and table
  std::vector<TFrameSpec> many(MaxAnimationFrames + 1, Frame(0, 0, 1, 1, {0}));
  // A 1 x 1 GIF with neither a global nor a local table (giflib will not write
  // one): screen, image descriptor, LZW data of clear, 0, end, trailer.
  const std::string noTable(
      "GIF89a\x01\x00\x01\x00\x00\x00\x00"
      "\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00"
      "\x02\x02\x44\x01\x00\x3B",
      30);
  const struct {
    std::string Bytes;
    const char* Reason;
  } cases[] = {
      {"", "not a GIF"},
      {"\x89PNG\r\n\x1a\n", "not a GIF"},
      {"GIF89a", "truncated"},
      {good.substr(0, good.size() / 2), "truncated"},
      {good.substr(0, good.size() - 1), "truncated"},  // the trailer missing
      {WithWord(good, 6, 4097), "screen is 4097 x 32"},
      {WithWord(good, 8, 0), "screen is 32 x 0"},
      {WithWord(good, firstDescriptor + 5, 5000), "frame 1: the frame is 5000 x 32"},
      {WithWord(good, firstDescriptor + 7, 4097), "frame 1: the frame is 32 x 4097"},
      {BuildGif(1, 1, kRgbk, many), "more than 10000 frames"},
      {noTable, "frame 1: the frame has no colour table"},
      {BuildGif(1, 1, kRgbk, {}), "no frame"},
  };
  for (const auto& c : cases) {
    const TStatus error = Decode(c.Bytes);
    ASSERT_TRUE(error) << c.Reason;
    EXPECT_EQ(error->Kind, TErrorKind::NotAPattern);
    EXPECT_NE(error->Reason.find(c.Reason), std::string::npos)
        << error->Reason << " / " << c.Reason;
  }
  // The frame limit is not one too low.
  many.pop_back();
  EXPECT_FALSE(Decode(BuildGif(1, 1, kRgbk, many)));
}

TEST(GifReading, SizeCheckIsAskedBeforeAnyFrameAndErrorsOfTheSinkStop) {
  const std::string good = Encoded(Blinker());
  int asked = 0;
  const TStatus refused = Decode(good, [&](int width, int height) -> TStatus {
    ++asked;
    EXPECT_EQ(width, 32);
    EXPECT_EQ(height, 32);
    return TError(TErrorKind::NotAPattern, "too small");
  });
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->Reason, "too small");
  EXPECT_EQ(asked, 1);

  int frames = 0;
  int loops = 0;
  const TStatus stopped = DecodeGif(
      good, nullptr,
      [&](const TRgbaImage&, const TRect&, int) -> TStatus {
        return ++frames == 2 ? TStatus(TError{{}, TErrorKind::NotAPattern, "enough"})
                             : std::nullopt;
      },
      loops);
  ASSERT_TRUE(stopped);
  EXPECT_EQ(stopped->Reason, "enough");
  EXPECT_EQ(frames, 2);
}

TEST(GifReading, EachScreenNamesThePartThatChanged) {
  // A 4 x 1 screen: frame 1 whole, frame 2 at x 1..2 cleared after it, frame 3
  // at x 3 (with frame 2's clearing), frame 4 wholly off the screen.
  TFrameSpec first = Frame(0, 0, 4, 1, Fill(4, 1, 0));
  TFrameSpec second = Frame(1, 0, 2, 1, Fill(2, 1, 1));
  second.Disposal = DISPOSE_BACKGROUND;
  TFrameSpec third = Frame(3, 0, 1, 1, Fill(1, 1, 2));
  TFrameSpec away = Frame(9, 0, 1, 1, Fill(1, 1, 2));
  std::vector<TRect> changed;
  int loops = 0;
  const TStatus error = DecodeGif(
      BuildGif(4, 1, kRgbk, {first, second, third, away}), nullptr,
      [&](const TRgbaImage&, const TRect& part, int) -> TStatus {
        changed.push_back(part);
        return std::nullopt;
      },
      loops);
  ASSERT_FALSE(error) << error->Reason;
  EXPECT_EQ(changed, (std::vector<TRect>{{0, 0, 4, 1}, {1, 0, 3, 1}, {1, 0, 4, 1}, {}}));
}

TEST(GifReading, FramesLargerThanTheScreenShowTheirVisiblePart) {
  // A 6 x 10 frame on a 3 x 2 screen, sent row by row and interlaced: only its
  // top-left 3 x 2 lands, and the data after the rows shown is stepped over
  // without upsetting the frame after it.
  std::vector<int> pixels(60);
  for (std::size_t n = 0; n < pixels.size(); ++n) pixels[n] = static_cast<int>(n % 7 % 4);
  for (const bool interlaced : {false, true}) {
    TFrameSpec big = Frame(0, 0, 6, 10, pixels);
    big.Interlace = interlaced;
    TFrameSpec after = Frame(1, 1, 1, 1, {3});
    EXPECT_EQ(Composed(BuildGif(3, 2, kRgbk, {big, after})),
              (std::vector<std::string>{"rgbbrg", "rgbbkg"}))
        << interlaced;
  }
}

// ---- GIFs that ask for much work in few bytes ----------------------------

// LZW data (minimum code size 2, in sub-blocks) of `count` pixels of colour
// `index` 0..3: after each clear the codes index, 6, 7, ... stand for runs of 1,
// 2, 3, ... pixels, so 4096 x 4096 pixels take about 12 KB; the rest of a
// count is the code of its run.
std::string OneColourLzw(std::size_t count, int index) {
  constexpr int kClear = 4, kEnd = 5, kLongest = 4095;
  std::vector<int> codes;
  std::size_t left = count;
  while (left > 0) {
    codes.push_back(kClear);
    codes.push_back(index);
    --left;
    for (int code = kEnd + 1; left > 0 && code <= kLongest; ++code) {
      const std::size_t run = static_cast<std::size_t>(code - 4);
      if (run > left) {
        codes.push_back(left == 1 ? index : static_cast<int>(left) + 4);
        left = 0;
      } else {
        codes.push_back(code);
        left -= run;
      }
    }
  }
  codes.push_back(kEnd);
  // The widths a decoder reads them at: 3 bits after a clear, one more each
  // time the next table entry passes the widest code.
  std::string data;
  std::uint32_t bits = 0;
  int filled = 0, width = 3, running = kEnd + 1;
  for (const int code : codes) {
    bits |= static_cast<std::uint32_t>(code) << filled;
    filled += width;
    for (; filled >= 8; filled -= 8, bits >>= 8) data += static_cast<char>(bits & 0xFF);
    if (code == kClear) {
      width = 3;
      running = kEnd + 1;
    } else if (running < 4097 && ++running > (1 << width) && width < 12) {
      ++width;
    }
  }
  if (filled > 0) data += static_cast<char>(bits & 0xFF);
  std::string out(1, '\x02');
  for (std::size_t at = 0; at < data.size(); at += 255) {
    const std::string block = data.substr(at, 255);
    out += static_cast<char>(block.size());
    out += block;
  }
  return out + '\0';
}

struct TFilledFrame {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  int Index = 0;  // into the table red, green, blue, black (palette colours)
  bool Interlaced = false;
};

std::string Word(int value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

// A GIF of frames each filled with one colour, written byte by byte: giflib's
// writer would take every pixel in memory.
std::string FilledGif(int width, int height, const std::vector<TFilledFrame>& frames) {
  std::string out = "GIF89a" + Word(width) + Word(height) + "\x81\x03" + std::string(1, '\0');
  for (const int index : {0, 1, 2, BlackIndex}) {
    const TColor c = Palette[index];
    out += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8 & 0xFF),
            static_cast<char>(c >> 16 & 0xFF)};
  }
  std::map<std::pair<std::size_t, int>, std::string> made;
  for (const TFilledFrame& f : frames) {
    out += std::string("\x21\xF9\x04\x00\x0A\x00\xFF\x00", 8);
    out += "\x2C" + Word(f.Left) + Word(f.Top) + Word(f.Width) + Word(f.Height) +
           static_cast<char>(f.Interlaced ? 0x40 : 0);
    const std::pair key{static_cast<std::size_t>(f.Width) * f.Height, f.Index};
    if (!made.count(key)) made[key] = OneColourLzw(key.first, f.Index);
    out += made[key];
  }
  return out + '\x3B';
}

std::vector<TFilledFrame> Repeated(std::vector<TFilledFrame> first, const TFilledFrame& frame,
                                   int count) {
  first.insert(first.end(), static_cast<std::size_t>(count), frame);
  return first;
}

TEST(GifBudget, WorkIsBoundedByWhatCanShow) {
  constexpr int kSide = MaxGifSide;
  static_assert(MaxGifDecodedPixels == 33554432);  // the figure the reasons below name
  std::vector<TFilledFrame> tiny;  // frame n paints pixel (n mod 4096, n div 4096) red
  for (int n = 0; n < MaxAnimationFrames; ++n) tiny.push_back({n % kSide, n / kSide, 1, 1, 0});
  const TFilledFrame whole{0, 0, kSide, kSide, 1};
  TFilledFrame interlaced = whole;
  interlaced.Interlaced = true;
  const TFilledFrame red32{0, 0, 32, 32, 0};
  // What each GIF must give: a refusal naming the frame it comes at, or
  // screens as `check` wants them (every changed part and the last screen).
  const struct {
    const char* Name;
    std::string Bytes;
    const char* Refusal;  // nullptr: read
    std::size_t Frames;
    std::function<void(std::size_t frame, const TRgbaImage&, const TRect&)> Check;
  } cases[] = {
      // 4096 x 4096 frames on a 32 x 32 screen, as many as 16 MiB hold: only
      // their top 32 rows are decoded and counted, 256 frames' worth.
      {"empty frames", FilledGif(32, 32, Repeated({}, {0, 0, kSide, kSide, 3}, 1448)),
       "frame 257: the GIF's frames hold more than 33554432 pixels in all", 0, nullptr},
      // The same interlaced: the rows of the first three passes and 16 of the
      // fourth, 8,454,144 pixels a frame.
      {"large interlaced frames", FilledGif(32, 32, Repeated({}, interlaced, 100)),
       "frame 4: the GIF's frames hold more than", 0, nullptr},
      {"large frames", FilledGif(32, 32, Repeated({}, whole, 100)), nullptr, 100,
       [](std::size_t frame, const TRgbaImage& screen, const TRect& changed) {
         EXPECT_EQ(changed, (TRect{0, 0, 32, 32})) << frame;
         EXPECT_EQ(std::memcmp(screen.At(31, 31), "\x00\xEE\x00\xFF", 4), 0) << frame;
       }},
      {"tiny frames on the largest screen", FilledGif(kSide, kSide, tiny), nullptr,
       MaxAnimationFrames,
       [&](std::size_t frame, const TRgbaImage& screen, const TRect& changed) {
         const TFilledFrame& f = tiny[frame];
         const TRect painted =
             frame == 0 ? TRect{0, 0, kSide, kSide} : TRect{f.Left, f.Top, f.Left + 1, f.Top + 1};
         EXPECT_EQ(changed, painted) << frame;
         EXPECT_EQ(screen.At(f.Left, f.Top)[0], 0xFF) << frame;
         if (frame + 1 == tiny.size()) {
           EXPECT_EQ(screen.At(0, 0)[0], 0xFF);            // frame 1's pixel stays
           EXPECT_EQ(screen.At(f.Left + 1, f.Top)[3], 0);  // past the last, never painted
         }
       }},
      // Frames wholly past the right and the bottom edge, whose data would
      // hold 100 screens: stepped over, none decoded.
      {"frames off the screen",
       FilledGif(
           32, 32,
           Repeated(Repeated({red32}, {32, 0, kSide, kSide, 1}, 50), {0, 32, kSide, kSide, 1}, 50)),
       nullptr, 101,
       [](std::size_t frame, const TRgbaImage& screen, const TRect& changed) {
         const TRect painted = frame == 0 ? TRect{0, 0, 32, 32} : TRect{};
         EXPECT_EQ(changed, painted) << frame;
         EXPECT_EQ(std::memcmp(screen.At(31, 31), "\xFF\x00\x00\xFF", 4), 0) << frame;
       }},
      // Every row of a 1 x 4096 screen shows, so each 4096 x 4096 frame is
      // decoded whole: two fill the budget to the pixel, a third refused.
      {"the budget to the pixel", FilledGif(1, kSide, Repeated({}, whole, 2)), nullptr, 2, nullptr},
      {"one pixel past the budget",
       FilledGif(1, kSide, Repeated(Repeated({}, whole, 2), {0, 0, 1, 1, 0}, 1)),
       "frame 3: the GIF's frames hold more than 33554432 pixels in all", 0, nullptr},
  };
  for (const auto& c : cases) {
    std::size_t frames = 0;
    int loops = 0;
    const TStatus error = DecodeGif(
        c.Bytes, nullptr,
        [&](const TRgbaImage& screen, const TRect& changed, int) -> TStatus {
          if (c.Check) c.Check(frames, screen, changed);
          ++frames;
          return std::nullopt;
        },
        loops);
    if (c.Refusal) {
      ASSERT_TRUE(error) << c.Name;
      EXPECT_EQ(error->Kind, TErrorKind::NotAPattern) << c.Name;
      EXPECT_NE(error->Reason.find(c.Refusal), std::string::npos)
          << c.Name << ": " << error->Reason;
    } else {
      ASSERT_FALSE(error) << c.Name << ": " << error->Reason;
      EXPECT_EQ(frames, c.Frames) << c.Name;
    }
  }
}

TEST(GifBudget, TheWindowsReaderGivesTheFramesOrTheBudgetsReason) {
  TAnimation large;
  ASSERT_FALSE(DecodeGifAnimation(
      FilledGif(32, 32, Repeated({}, {0, 0, MaxGifSide, MaxGifSide, 1}, 100)), large));
  ASSERT_EQ(large.Frames.size(), 100u);
  EXPECT_EQ(large.Frames.back().Cells, Uniform(1));

  TAnimation kept = Blinker();
  const TStatus refused = DecodeGifAnimation(
      FilledGif(32, 32, Repeated({}, {0, 0, MaxGifSide, MaxGifSide, 1, true}, 100)), kept);
  ASSERT_TRUE(refused);
  EXPECT_NE(refused->Reason.find("frame 4: the GIF's frames hold more than"), std::string::npos)
      << refused->Reason;
  EXPECT_EQ(kept, Blinker());
}

// Frames wholly off the screen cost nothing to decode and copy the frame before:
// a GIF of a few kilobytes on a 256 x 256 screen would make 10,000 frames of
// 65,536 dots. Both readers stop at the frame that would pass MaxAnimationDots.
TEST(GifBudget, TheFramesHoldAtMostTheirBudgetOfDots) {
  static_assert(MaxAnimationDots == 67108864);  // the figure the reasons below name
  const std::string gif =
      FilledGif(256, 256, Repeated({{0, 0, 256, 256, 1}}, {300, 0, 1, 1, 2}, 1100));
  ASSERT_LT(gif.size(), 64u << 10);
  TAnimation kept = Blinker();
  const TStatus refused = DecodeGifAnimation(gif, kept);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->Reason, "frame 1025: the frames hold more than 67108864 dots in all");
  EXPECT_EQ(kept, Blinker());

  TAnimation appended;
  std::optional<int> loopCount;
  const TStatus input = AppendInputFrames(gif, TImageReading{}, 100, appended, loopCount);
  ASSERT_TRUE(input);
  EXPECT_EQ(input->Reason, "the inputs' frames hold more than 67108864 dots in all");
  EXPECT_EQ(appended.Frames.size(), 1024u);
  // 1,024 frames are all the budget holds, and are read.
  const std::string most =
      FilledGif(256, 256, Repeated({{0, 0, 256, 256, 1}}, {300, 0, 1, 1, 2}, 1023));
  TAnimation read;
  ASSERT_FALSE(DecodeGifAnimation(most, read));
  EXPECT_EQ(read.Frames.size(), 1024u);
  EXPECT_FALSE(AnimationProblem(read));
  read.Frames.push_back(read.Frames.back());
  ASSERT_TRUE(AnimationProblem(read));
  EXPECT_EQ(AnimationProblem(read)->Reason, "the frames hold more than 67108864 dots in all");
}

TEST(GifReading, AnimationRefusesOtherSizesAndColoursAndKeepsItsOld) {
  TAnimation kept = Blinker();
  TFrameSpec orange = Frame(0, 0, 32, 32, Fill(32, 32, 0));
  orange.Pixels[5 * 32 + 4] = 1;
  const struct {
    std::string Bytes;
    const char* Reason;
  } cases[] = {
      {BuildGif(257, 32, kRgbk, {Frame(0, 0, 1, 1, {0})}),
       "the GIF is 257 x 32 pixels; a frame is 1 to 256 dots a side and at most 65536 dots"},
      {BuildGif(32, 32, {{255, 0, 0}, {255, 128, 0}}, {orange}),
       "frame 1: pixel (4, 5) is #ff8000"},
  };
  for (const auto& c : cases) {
    TAnimation animation = kept;
    const TStatus error = DecodeGifAnimation(c.Bytes, animation);
    ASSERT_TRUE(error);
    EXPECT_NE(error->Reason.find(c.Reason), std::string::npos) << error->Reason;
    EXPECT_EQ(animation, kept);
  }
}

}  // namespace
