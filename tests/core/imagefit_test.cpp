// --fit: an image of any size scaled by area averaging to fit 32 x 32 with its
// aspect kept, centred on black; and the fitter that redoes only what changed,
// whose fit must be the whole fit's bit for bit.
#include "core/pictures/imagefit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>

#include "core/field/field.h"
#include "core/pictures/imagecells.h"

namespace {

struct TRgba {
  int Red, Green, Blue, Alpha;
};

TRgbaImage ImageOf(int width, int height, const std::function<TRgba(int x, int y)>& pixel) {
  TRgbaImage image;
  image.Width = width;
  image.Height = height;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const TRgba c = pixel(x, y);
      image.Pixels.insert(image.Pixels.end(),
                          {static_cast<std::uint8_t>(c.Red), static_cast<std::uint8_t>(c.Green),
                           static_cast<std::uint8_t>(c.Blue), static_cast<std::uint8_t>(c.Alpha)});
    }
  }
  return image;
}

// Where a white image of each size lands: the rectangle of the fit it fills, the
// rest black. Sizes are rounded to whole dots, at least one, and centred with
// the odd dot left over below or to the right.
TEST(ImageFit, SizesAndPlacesTable) {
  struct TCase {
    int Width, Height;
    TRect Placed;
  };
  const TCase cases[] = {
      {32, 32, {0, 0, 32, 32}},    // already the size: unchanged
      {1, 1, {0, 0, 32, 32}},      // enlarged
      {64, 64, {0, 0, 32, 32}},    // square
      {257, 257, {0, 0, 32, 32}},  // a field picture's size, if fitted
      {64, 32, {0, 8, 32, 24}},    // wide: 32 x 16 in rows 8 to 23
      {32, 64, {8, 0, 24, 32}},    // tall
      {1, 2, {8, 0, 24, 32}},      // tall and enlarged
      {100, 10, {0, 14, 32, 17}},  // 32 x 3.2 rounds to 3 rows
      {3, 1, {0, 10, 32, 21}},     // 32 x 10.7 rounds to 11 rows
      {5, 3, {0, 6, 32, 25}},      // 32 x 19.2 rounds to 19 rows
      {33, 32, {0, 0, 32, 31}},    // one row short: it is the last
      {4096, 1, {0, 15, 32, 16}},  // 32 x 0.008: still one row
      {1, 4096, {15, 0, 16, 32}},  // one column
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Width << " x " << c.Height);
    const TRgbaImage fit = FitImage(ImageOf(c.Width, c.Height, [](int, int) {
      return TRgba{255, 255, 255, 255};
    }));
    ASSERT_EQ(fit.Width, FieldCells);
    ASSERT_EQ(fit.Height, FieldCells);
    for (int y = 0; y < FieldCells; ++y) {
      for (int x = 0; x < FieldCells; ++x) {
        const bool inside =
            x >= c.Placed.Left && x < c.Placed.Right && y >= c.Placed.Top && y < c.Placed.Bottom;
        const std::uint8_t* p = fit.At(x, y);
        const int want = inside ? 255 : 0;
        ASSERT_EQ(p[0], want) << "(" << x << ", " << y << ")";
        ASSERT_EQ(p[1], want) << "(" << x << ", " << y << ")";
        ASSERT_EQ(p[2], want) << "(" << x << ", " << y << ")";
        ASSERT_EQ(p[3], 255) << "(" << x << ", " << y << ")";
      }
    }
  }
}

// Each new pixel is the mean of the source area it covers, weighted by how much
// of each source pixel it covers, after laying colours over black: one lit
// source column (or a see-through image) shows at the fit's left edge as the
// share of light that falls in each new column.
TEST(ImageFit, AreaAveragesAtTheEdgesTable) {
  struct TCase {
    const char* What;
    int Side;           // a square image
    int LitColumn;      // the one white column, or -1 for all of it
    int Alpha;          // of the white
    int FirstThree[3];  // red of fitted columns 0, 1 and 2 on any row
  };
  const TCase cases[] = {
      {"2 to 1: half of column 0", 64, 0, 255, {128, 0, 0}},
      {"2 to 1: half of column 0, from source 1", 64, 1, 255, {128, 0, 0}},
      {"2 to 1: column 1 from source 2", 64, 2, 255, {0, 128, 0}},
      {"3 to 1: a third", 96, 0, 255, {85, 0, 0}},
      {"1.5 to 1: source 0 is two thirds of column 0", 48, 0, 255, {170, 0, 0}},
      {"1.5 to 1: source 1 is a third of columns 0 and 1", 48, 1, 255, {85, 85, 0}},
      {"1.5 to 1: source 2 is two thirds of column 1", 48, 2, 255, {0, 170, 0}},
      {"see-through white lies over black", 64, -1, 128, {128, 128, 128}},
      {"invisible white is black", 64, -1, 0, {0, 0, 0}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    const TRgbaImage fit = FitImage(ImageOf(c.Side, c.Side, [&](int x, int) {
      return c.LitColumn < 0 || x == c.LitColumn ? TRgba{255, 255, 255, c.Alpha}
                                                 : TRgba{0, 0, 0, 255};
    }));
    for (int y : {0, 15, 31}) {
      for (int x = 0; x < 3; ++x) {
        EXPECT_EQ(fit.At(x, y)[0], c.FirstThree[x]) << "(" << x << ", " << y << ")";
        EXPECT_EQ(fit.At(x, y)[3], 255) << "(" << x << ", " << y << ")";
      }
    }
  }
}

// The fitter given only the changed part of each new screen gives FitImage's
// fit of the whole screen, and sums a small part of what whole fits would.
TEST(ImageFit, FitterRedoingOnlyTheChangeIsTheWholeFit) {
  // 200 x 120 fits to 32 x 19 (each new pixel over 6.25 source pixels, spans
  // that straddle), in rows 6 to 24.
  const auto colour = [](int x, int y, int seed) {
    return TRgba{(x * 7 + seed) % 256, (y * 13 + seed) % 256, (x * y + seed) % 256, 255};
  };
  TRgbaImage screen = ImageOf(200, 120, [&](int x, int y) { return colour(x, y, 0); });
  TImageFitter fitter;
  EXPECT_EQ(fitter.Fit(screen, TRect{0, 0, 200, 120}).Pixels, FitImage(screen).Pixels);
  const std::size_t wholeWork = fitter.Work();
  const TRect changes[] = {{0, 0, 1, 1},     {199, 119, 200, 120}, {50, 30, 61, 47}, {3, 0, 4, 120},
                           {0, 60, 200, 61}, {190, 5, 300, 9},     {10, 10, 10, 50}};
  int seed = 1;
  for (const TRect& changed : changes) {
    SCOPED_TRACE(testing::Message() << "changed " << changed.Left << ", " << changed.Top << " to "
                                    << changed.Right << ", " << changed.Bottom);
    for (int y = std::max(changed.Top, 0); y < std::min(changed.Bottom, 120); ++y) {
      for (int x = std::max(changed.Left, 0); x < std::min(changed.Right, 200); ++x) {
        const TRgba c = colour(x, y, seed * 37);
        std::uint8_t* p = screen.Pixels.data() + (static_cast<std::size_t>(y) * 200 + x) * 4;
        p[0] = static_cast<std::uint8_t>(c.Red);
        p[1] = static_cast<std::uint8_t>(c.Green);
        p[2] = static_cast<std::uint8_t>(c.Blue);
      }
    }
    ++seed;
    EXPECT_EQ(fitter.Fit(screen, changed).Pixels, FitImage(screen).Pixels);
  }
  // Seven changed parts cost less than an eighth of one whole fit.
  EXPECT_LT(fitter.Work() - wholeWork, wholeWork / 8);
}

// An image of a frame's size is read at that size, one pixel a dot; a larger
// one is refused with the way out named, unless the reading fits it into the
// display (32 x 32 unless another is named), and a fitted image is then read
// with the nearest colours.
TEST(ImageFit, ImagesAreReadAtTheirSizeOrFittedIntoTheDisplay) {
  const auto halves = [](int x, int) {
    return x < 32 ? TRgba{255, 0, 0, 255} : TRgba{240, 240, 240, 255};
  };
  const TRgbaImage wide = ImageOf(64, 32, halves);
  TCellGrid cells;
  TImageReading nearest;
  nearest.Nearest = true;
  ASSERT_FALSE(CellsOfImage(wide, nearest, cells));
  ASSERT_EQ(cells.Size(), (TGridSize{64, 32}));
  EXPECT_EQ(cells.At(31, 0), 0);
  EXPECT_EQ(cells.At(32, 0), 6);
  EXPECT_EQ(cells.At(63, 31), 6);

  const TCellGrid before = cells;
  const TStatus refused = CellsOfImage(ImageOf(300, 32, halves), nearest, cells);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->Kind, TErrorKind::NotAPattern);
  EXPECT_EQ(refused->Reason,
            "the image is 300 x 32 pixels; a frame is 1 to 256 dots a side and at most 65536 "
            "dots, or 257 x 257 for a field picture (--fit scales other sizes)");
  EXPECT_EQ(cells, before);

  TImageReading fit;
  fit.Fit = true;
  ASSERT_FALSE(CellsOfImage(wide, fit, cells));
  ASSERT_EQ(cells.Size(), FieldGridSize);
  // Rows 8 to 23: red on the left half, (240, 240, 240) nearest white on the right.
  EXPECT_EQ(cells[0], BlackIndex);
  EXPECT_EQ(cells[8 * FieldCells], 0);
  EXPECT_EQ(cells[8 * FieldCells + 15], 0);
  EXPECT_EQ(cells[8 * FieldCells + 16], 6);
  EXPECT_EQ(cells[23 * FieldCells + 31], 6);
  EXPECT_EQ(cells[24 * FieldCells + 31], BlackIndex);

  // Into a display of 16 x 16: 16 x 8 in rows 4 to 11; into 128 x 64, twice as large.
  fit.Display = TGridSize{16, 16};
  ASSERT_FALSE(CellsOfImage(wide, fit, cells));
  ASSERT_EQ(cells.Size(), (TGridSize{16, 16}));
  EXPECT_EQ(cells.At(0, 3), BlackIndex);
  EXPECT_EQ(cells.At(0, 4), 0);
  EXPECT_EQ(cells.At(7, 4), 0);
  EXPECT_EQ(cells.At(8, 4), 6);
  EXPECT_EQ(cells.At(15, 11), 6);
  EXPECT_EQ(cells.At(15, 12), BlackIndex);
  fit.Display = TGridSize{128, 64};
  ASSERT_FALSE(CellsOfImage(wide, fit, cells));
  ASSERT_EQ(cells.Size(), (TGridSize{128, 64}));
  EXPECT_EQ(cells.At(63, 0), 0);
  EXPECT_EQ(cells.At(64, 0), 6);
  EXPECT_EQ(cells.At(127, 63), 6);
  // A 300 x 32 image into 32 x 32: 32 x 3 rows in the middle.
  fit.Display = FieldGridSize;
  ASSERT_FALSE(CellsOfImage(ImageOf(300, 32, halves), fit, cells));
  ASSERT_EQ(cells.Size(), FieldGridSize);
  EXPECT_EQ(cells.At(0, 14), 0);
  EXPECT_EQ(cells.At(31, 14), 6);
  EXPECT_EQ(cells.At(0, 13), BlackIndex);
}

}  // namespace
