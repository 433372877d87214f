// Images into dots: which palette colours each reading may choose (--nearest the
// whole palette, --lit-only and --dither black and the seven lit colours, --dither
// with --mono grey and black), the nearest colour and its tie rule, and what
// error diffusion makes of colours between them.
#include "core/pictures/imagecells.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <set>
#include <string>

namespace {

constexpr int kRed = 0, kGreen = 1, kBlue = 2, kYellow = 3, kViolet = 4, kAqua = 5, kWhite = 6,
              kGrey = 7, kBlack = 8;

struct TRgb {
  int Red, Green, Blue;
};

// A 32 x 32 opaque image of pixel(x, y).
TRgbaImage ImageOf(const std::function<TRgb(int x, int y)>& pixel) {
  TRgbaImage image;
  image.Width = FieldCells;
  image.Height = FieldCells;
  for (int y = 0; y < FieldCells; ++y) {
    for (int x = 0; x < FieldCells; ++x) {
      const TRgb c = pixel(x, y);
      image.Pixels.insert(image.Pixels.end(),
                          {static_cast<std::uint8_t>(c.Red), static_cast<std::uint8_t>(c.Green),
                           static_cast<std::uint8_t>(c.Blue), 0xFF});
    }
  }
  return image;
}

TImageReading Reading(const std::string& options) {
  TImageReading reading;
  reading.Nearest = options.find("nearest") != std::string::npos;
  reading.Dither = options.find("dither") != std::string::npos;
  reading.LitOnly = options.find("lit-only") != std::string::npos;
  reading.Mono = options.find("mono") != std::string::npos;
  return reading;
}

TCellIndices CellsOf(const TRgbaImage& image, const TImageReading& reading) {
  TCellGrid cells;
  const TStatus error = CellsOfImage(image, reading, cells);
  EXPECT_FALSE(error) << (error ? error->Reason : "");
  TCellIndices field{};
  EXPECT_FALSE(FieldCellsOf(cells, field));
  return field;
}

std::set<int> ColoursIn(const TCellIndices& cells) { return {cells.begin(), cells.end()}; }

TEST(ImageCells, EachReadingChoosesAmongItsColours) {
  EXPECT_EQ(PaletteChoiceOf(Reading("")), WholePalette);
  EXPECT_EQ(PaletteChoiceOf(Reading("nearest")), WholePalette);
  EXPECT_EQ(PaletteChoiceOf(Reading("nearest mono")), WholePalette);
  EXPECT_EQ(PaletteChoiceOf(Reading("lit-only")), ColorDisplayPalette);
  EXPECT_EQ(PaletteChoiceOf(Reading("dither")), ColorDisplayPalette);
  EXPECT_EQ(PaletteChoiceOf(Reading("dither lit-only")), ColorDisplayPalette);
  EXPECT_EQ(PaletteChoiceOf(Reading("dither mono")), MonoDisplayPalette);
  for (int i = 0; i <= kBlack; ++i) {
    EXPECT_EQ((ColorDisplayPalette >> i & 1) != 0, i != kGrey) << i;
    EXPECT_EQ((MonoDisplayPalette >> i & 1) != 0, i == kGrey || i == kBlack) << i;
  }
}

// A field of one colour, read each way: the colour every dot takes.
TEST(ImageCells, OneColourFieldsTable) {
  struct TCase {
    TRgb Color;
    const char* Options;
    int Index;
  };
  const TCase cases[] = {
      // A dark pixel is the display's LEDs off, never a lit colour.
      {{30, 30, 30}, "lit-only", kBlack},
      {{30, 30, 30}, "nearest", kBlack},
      {{100, 0, 0}, "lit-only", kBlack},
      {{140, 0, 0}, "lit-only", kRed},
      {{0, 0, 90}, "lit-only", kBlack},
      {{0, 0, 0}, "lit-only", kBlack},
      // Grey is never chosen for a colour display, not even for grey itself.
      {{150, 150, 150}, "lit-only", kWhite},
      {{153, 153, 153}, "lit-only", kWhite},
      {{60, 60, 60}, "lit-only", kBlack},
      // --nearest keeps the whole palette, grey included.
      {{150, 150, 150}, "nearest", kGrey},
      {{153, 153, 153}, "", kGrey},
      {{100, 100, 100}, "nearest", kGrey},
      {{240, 10, 250}, "nearest", kViolet},
      {{240, 10, 250}, "lit-only", kViolet},
      // Palette colours that light stay themselves every way.
      {{255, 0, 0}, "dither", kRed},
      {{0, 238, 0}, "dither lit-only", kGreen},
      {{0, 0, 255}, "lit-only", kBlue},
      {{255, 255, 0}, "dither", kYellow},
      {{0, 255, 255}, "dither", kAqua},
      {{255, 255, 255}, "dither", kWhite},
      {{0, 0, 0}, "dither", kBlack},
      // A monochrome pattern dithers over grey and black.
      {{153, 153, 153}, "dither mono", kGrey},
      {{255, 0, 0}, "nearest mono", kRed},
  };
  for (const TCase& c : cases) {
    const TCellIndices cells =
        CellsOf(ImageOf([&](int, int) { return c.Color; }), Reading(c.Options));
    EXPECT_EQ(ColoursIn(cells), std::set<int>{c.Index})
        << c.Options << " rgb(" << c.Color.Red << ", " << c.Color.Green << ", " << c.Color.Blue
        << ")";
  }
}

// The share of dots lighting each element, over a field: what the eye averages
// a dithered field to.
std::array<double, 3> MeanLight(const TCellIndices& cells) {
  std::array<double, 3> sum{};
  for (const std::uint8_t index : cells) {
    const TColor c = Palette[index];
    sum[0] += c & 0xFF;
    sum[1] += c >> 8 & 0xFF;
    sum[2] += c >> 16 & 0xFF;
  }
  for (double& s : sum) s /= CellCount;
  return sum;
}

TEST(ImageCells, DitherSpreadsAGradientOverLitColours) {
  // Red on the left to blue on the right; the middle columns are purple.
  const TRgbaImage gradient = ImageOf([](int x, int) { return TRgb{255 - 8 * x, 0, 8 * x}; });
  for (const char* options : {"dither", "dither lit-only"}) {
    SCOPED_TRACE(options);
    const TCellIndices cells = CellsOf(gradient, Reading(options));
    EXPECT_EQ(ColoursIn(cells).count(kGrey), 0u);
    // The middle eight columns light the display.
    int lit = 0;
    std::set<int> middle;
    for (int y = 0; y < FieldCells; ++y) {
      for (int x = 12; x < 20; ++x) {
        const int index = cells[y * FieldCells + x];
        middle.insert(index);
        lit += index != kBlack;
      }
    }
    EXPECT_NE(middle, std::set<int>{kBlack});
    EXPECT_GT(lit, 8 * FieldCells * 3 / 4);
    EXPECT_TRUE(middle.count(kRed) || middle.count(kViolet));
    EXPECT_TRUE(middle.count(kBlue) || middle.count(kViolet));
    // The field lights red and blue as the gradient does, on average.
    const std::array<double, 3> mean = MeanLight(cells);
    EXPECT_NEAR(mean[0], 255 - 8 * 15.5, 8);
    EXPECT_NEAR(mean[1], 0, 1);
    EXPECT_NEAR(mean[2], 8 * 15.5, 8);
  }
}

TEST(ImageCells, DitherOfGreysLightsColoursOrIsGreyAndBlackForMono) {
  for (const int level : {40, 100, 153, 200}) {
    SCOPED_TRACE(level);
    const TRgbaImage grey = ImageOf([&](int, int) { return TRgb{level, level, level}; });
    const TCellIndices colour = CellsOf(grey, Reading("dither"));
    // No grey; lit colours and black that average to the grey (green, at 238,
    // comes out with violet).
    EXPECT_EQ(ColoursIn(colour).count(kGrey), 0u);
    for (const double channel : MeanLight(colour)) EXPECT_NEAR(channel, level, 6);
    const TCellIndices mono = CellsOf(grey, Reading("dither mono"));
    EXPECT_TRUE(std::ranges::includes(std::set<int>{kGrey, kBlack}, ColoursIn(mono)));
    EXPECT_NEAR(MeanLight(mono)[0], std::min(level, 153), 6);
  }
}

TEST(ImageCells, NearestStillRefusesNothingAndKeepsGrey) {
  // A dark red --nearest makes black, a mid grey grey: the window's palette.
  const TRgbaImage image = ImageOf([](int x, int) {
    return x < 16 ? TRgb{100, 0, 0} : TRgb{150, 150, 150};
  });
  const TCellIndices cells = CellsOf(image, Reading("nearest"));
  EXPECT_EQ(cells[0], kBlack);
  EXPECT_EQ(cells[31], kGrey);
  // Without a reading that allows the nearest, a colour outside the palette is refused.
  TCellGrid unread;
  const TStatus error = CellsOfImage(image, TImageReading{}, unread);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Reason,
            "pixel (0, 0) is #640000, no palette colour (--nearest takes the nearest)");
}

// The nearest palette colour within a choice, by squared distance; a tie goes to
// the lower index, so a colour halfway to a lit colour lights it.
TEST(ImageCells, NearestPaletteIndexTable) {
  struct TCase {
    TRgb Color;
    TPaletteChoice Choice;
    int Index;
  };
  constexpr TPaletteChoice kGreenOrYellow = 1u << kGreen | 1u << kYellow;
  const TCase cases[] = {
      {{150, 150, 150}, WholePalette, kGrey},
      {{150, 150, 150}, ColorDisplayPalette, kWhite},
      {{30, 30, 30}, ColorDisplayPalette, kBlack},
      {{120, 0, 0}, MonoDisplayPalette, kBlack},
      {{255, 0, 0}, MonoDisplayPalette, kGrey},
      {{255, 255, 255}, MonoDisplayPalette, kGrey},
      {{255, 255, 255}, 1u << kBlack, kBlack},
      // Ties go to the lower index: green 119 is as far from green (238) as from black.
      {{0, 119, 0}, WholePalette, kGreen},
      {{0, 119, 0}, ColorDisplayPalette, kGreen},
      {{0, 118, 0}, WholePalette, kBlack},
      {{0, 120, 0}, WholePalette, kGreen},
      {{0, 119, 0}, MonoDisplayPalette, kBlack},
      // 204 is 51 from grey (153) and from white on every channel: white, index 6.
      {{204, 204, 204}, WholePalette, kWhite},
      {{203, 203, 203}, WholePalette, kGrey},
      {{255, 204, 153}, WholePalette, kWhite},
      {{255, 204, 152}, WholePalette, kGrey},
      // 112^2 + 241^2 = 143^2 + 224^2: yellow and green tie, green is lower.
      {{143, 14, 0}, kGreenOrYellow, kGreen},
      {{144, 14, 0}, kGreenOrYellow, kYellow},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(NearestPaletteIndex(c.Color.Red, c.Color.Green, c.Color.Blue, c.Choice), c.Index)
        << "rgb(" << c.Color.Red << ", " << c.Color.Green << ", " << c.Color.Blue << ") within "
        << c.Choice;
  }
}

// A field of dark blue, (0, 0, 100): nearer black than blue, so --nearest and
// --lit-only read every dot black, while --dither carries each black dot's
// shortfall on until a dot lights blue, as many as the colour's share of blue.
TEST(ImageCells, DitherCarriesTheErrorThatNearestDrops) {
  const TRgbaImage dark = ImageOf([](int, int) { return TRgb{0, 0, 100}; });
  EXPECT_EQ(ColoursIn(CellsOf(dark, Reading("nearest"))), std::set<int>{kBlack});
  EXPECT_EQ(ColoursIn(CellsOf(dark, Reading("lit-only"))), std::set<int>{kBlack});
  const TCellIndices dithered = CellsOf(dark, Reading("dither"));
  // The first row by hand: 100 is black (error 100, 7/16 of it carried right);
  // 143.75 is blue (error -111.25); 51.33 black; 122.46 black (below 127.5);
  // 153.58 blue.
  const int firstRow[] = {kBlack, kBlue, kBlack, kBlack, kBlue};
  for (int x = 0; x < 5; ++x) EXPECT_EQ(dithered[x], firstRow[x]) << "dot " << x;
  EXPECT_EQ(ColoursIn(dithered), (std::set<int>{kBlue, kBlack}));
  const long blue = std::count(dithered.begin(), dithered.end(), kBlue);
  EXPECT_NEAR(static_cast<double>(blue), CellCount * 100.0 / 255, 12);
}

}  // namespace
