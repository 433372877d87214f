// The dot field: palette, cell geometry, painting and reading cells, the grid and
// the legend.
#include "core/field/field.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Colours hold red in the low byte and blue in the third. Green is EE and not FF, and several
// tests below depend on that difference.
constexpr TColor kRed = 0x000000FF;
constexpr TColor kGreen = 0x0000EE00;
constexpr TColor kGrey = 0x00999999;

// The pixels are listed row by row, so two snapshots are equal only if the canvases agree at each
// pixel.
std::vector<TColor> Snapshot(const TCanvas& canvas) {
  std::vector<TColor> pixels;
  for (int y = 0; y < canvas.Height(); ++y) {
    for (int x = 0; x < canvas.Width(); ++x) pixels.push_back(canvas.GetPixel(x, y));
  }
  return pixels;
}

// Right and Bottom are exclusive: {1, 1, 8, 8} holds pixels 1 to 7.
bool Contains(const TRect& r, int x, int y) {
  return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
}

// A pixel the grid covers on the 257 x 257 field: every eighth column and row, with
// the lines at 128 and 256 widened by the pixel before them. The corner (256, 256),
// where the two closing lines end, is left out: each line stops before its end.
bool OnGrid(int x, int y) {
  // The columns 127 and 255 belong to the two wide lines. (127, 4) is on the grid and (126, 4) is
  // not; on column 256 the rows stop at 255.
  const bool vertical = y < 256 && (x % CellSize == 0 || x == 127 || x == 255);
  const bool horizontal = x < 256 && (y % CellSize == 0 || y == 127 || y == 255);
  return vertical || horizontal;
}

class FieldTest : public testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so each one starts from an all-black field.
  TCanvas field{FieldPictureSize, FieldPictureSize, clBlack};
};

// ---------------------------------------------------------------------------
// Palette

TEST(Palette, HoldsTheNineColoursAndWhatEachLights) {
  // The flags follow the colour bytes of the first seven entries. Grey has all three bytes set and
  // still lights nothing, which a simple test for non-zero bytes would get wrong.
  const struct {
    TColor colour;
    bool red, green, blue;
  } table[9] = {
      {0x000000FF, true, false, false},  {0x0000EE00, false, true, false},
      {0x00FF0000, false, false, true},  {0x0000FFFF, true, true, false},
      {0x00FF00FF, true, false, true},   {0x00FFFF00, false, true, true},
      {0x00FFFFFF, true, true, true},    {0x00999999, false, false, false},
      {0x00000000, false, false, false},
  };
  // The count is asserted before the loop indexes the palette up to 8.
  ASSERT_EQ(Palette.size(), 9u);
  for (int i = 0; i < 9; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Palette[i], table[i].colour);
    EXPECT_EQ(LightsRed(Palette[i]), table[i].red);
    EXPECT_EQ(LightsGreen(Palette[i]), table[i].green);
    EXPECT_EQ(LightsBlue(Palette[i]), table[i].blue);
    // Duplicate entries would make IndexOfColor return the earlier index, and a cell would then
    // not read back as the one painted.
    for (int j = i + 1; j < 9; ++j) EXPECT_NE(Palette[i], Palette[j]) << j;
  }
  EXPECT_EQ(MonoIndex, 7);
  EXPECT_EQ(BlackIndex, 8);
  EXPECT_EQ(Palette[MonoIndex], kGrey);
  EXPECT_EQ(Palette[BlackIndex], clBlack);

  // Near colours light nothing: only exact palette values count.
  for (const TColor near :
       {0x0000FF00u, 0x000000FEu, 0x00FEFFFFu, 0x00989999u, ColorToRGB(clAppWorkSpace), clSilver}) {
    EXPECT_FALSE(LightsRed(near) || LightsGreen(near) || LightsBlue(near)) << std::hex << near;
  }
}

TEST(Palette, IndexOfColorFindsTheFirstMatchingEntryOrBlack) {
  for (int k = 0; k <= 8; ++k) EXPECT_EQ(IndexOfColor(Palette[k]), k) << k;
  // No match gives 8, the same answer as real black, so a caller can't tell an unknown colour from
  // a dark cell. The rows differ from palette entries by as little as one in one byte.
  const std::pair<TColor, int> table[] = {
      {0x00999999, 7},  // grey
      {0x0000FF00, 8},  // full green is not the palette's green
      {0x00000000, 8},
      {0x000000FE, 8},
      {0x00FFFFFE, 8},
      {0x0099999A, 8},
      {0x00C0C0C0, 8},
      {0xFF00000C, 8},
      {ColorToRGB(clAppWorkSpace), 8},
  };
  for (const auto& [colour, index] : table) {
    EXPECT_EQ(IndexOfColor(colour), index) << std::hex << colour;
  }
}

// ---------------------------------------------------------------------------
// Geometry

TEST(Geometry, CellRectangleRoundBoxAndSamplePoint) {
  // A cell starts at eight times its index plus 1. For (12, 6) that is 97 and 49, ending before
  // 104 and 56; the round box starts one pixel later at 98 and 50, and the sample point is at 99
  // and 51. The row with x = -1 shows that the formulas go on outside the field without clamping.
  const struct {
    int x, y;
    TRect cell, round;
    TPoint sample;
  } table[] = {
      {0, 0, {1, 1, 8, 8}, {2, 2, 8, 8}, {3, 3}},
      {31, 31, {249, 249, 256, 256}, {250, 250, 256, 256}, {251, 251}},
      {12, 6, {97, 49, 104, 56}, {98, 50, 104, 56}, {99, 51}},
      {0, 31, {1, 249, 8, 256}, {2, 250, 8, 256}, {3, 251}},
      {-1, 2, {-7, 17, 0, 24}, {-6, 18, 0, 24}, {-5, 19}},
  };
  for (const auto& c : table) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    EXPECT_EQ(CellRectOf(c.x, c.y), c.cell);
    EXPECT_EQ(RoundDotBoxOf(c.x, c.y), c.round);
    EXPECT_EQ(SamplePointOf(c.x, c.y), c.sample);
    // The sample point has to lie in the round box too, or a cell painted with a round dot
    // couldn't be read back.
    EXPECT_TRUE(Contains(c.round, c.sample.X, c.sample.Y));
  }
  EXPECT_EQ(CellSize, 8);
  // 32 cells of 8 pixels plus the closing line make 257.
  EXPECT_EQ(FieldPictureSize, 257);
  EXPECT_EQ(CellCount, 1024);
}

// ---------------------------------------------------------------------------
// Painting and reading cells

TEST_F(FieldTest, StartsWithEveryCellDark) {
  for (const TColor s : SampleCells(field)) {
    EXPECT_EQ(s, clBlack);
    EXPECT_EQ(IndexOfColor(s), BlackIndex);
  }
}

TEST_F(FieldTest, SquareDotFillsExactlyTheCellRectangle) {
  // The four corner cells and one next to the middle. Column 15 spans pixels 121 to 127, so its
  // square also covers the pixel that the wide middle line takes.
  const struct { int x, y; } cells[] = {{31, 31}, {0, 0}, {15, 16}, {0, 31}, {31, 0}};
  for (const auto& c : cells) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    // A canvas for each cell ties a stray pixel to the cell that caused it.
    TCanvas canvas(FieldPictureSize, FieldPictureSize, clBlack);
    const TRect rect = PaintCell(canvas, 0, c.x, c.y, kRed);
    EXPECT_EQ(rect, CellRectOf(c.x, c.y));
    for (int y = 0; y < FieldPictureSize; ++y) {
      for (int x = 0; x < FieldPictureSize; ++x) {
        ASSERT_EQ(canvas.GetPixel(x, y), Contains(rect, x, y) ? kRed : clBlack) << x << "," << y;
      }
    }
    EXPECT_EQ(SampleCell(canvas, c.x, c.y), kRed);
  }
}

TEST_F(FieldTest, SquareDotInTheLastCellStopsBeforeTheClosingGridLine) {
  // 31 * 8 + 1 = 249, and the rectangle ends before 256. The loop checks the first and last
  // painted row and column, then the lines just outside them, 248 and 256, which must stay black.
  EXPECT_EQ(PaintCell(field, 0, 31, 31, kGreen), (TRect{249, 249, 256, 256}));
  for (int i = 249; i <= 255; ++i) {
    EXPECT_EQ(field.GetPixel(i, 249), kGreen) << i;
    EXPECT_EQ(field.GetPixel(i, 255), kGreen) << i;
    EXPECT_EQ(field.GetPixel(249, i), kGreen) << i;
    EXPECT_EQ(field.GetPixel(255, i), kGreen) << i;
    EXPECT_EQ(field.GetPixel(i, 248), clBlack) << i;
    EXPECT_EQ(field.GetPixel(i, 256), clBlack) << i;
    EXPECT_EQ(field.GetPixel(248, i), clBlack) << i;
    EXPECT_EQ(field.GetPixel(256, i), clBlack) << i;
  }
  EXPECT_EQ(field.GetPixel(251, 251), kGreen);
  EXPECT_EQ(SampleCell(field, 31, 31), kGreen);
}

TEST_F(FieldTest, RoundDotStaysInItsBoxAndCoversTheSamplePoint) {
  // Both pen widths must give the same dot. A width of 2, as DrawGridLines leaves it, would
  // otherwise thicken the outline past the box.
  for (const int penWidth : {1, 2}) {
    SCOPED_TRACE(testing::Message() << "pen width " << penWidth);
    TCanvas canvas(FieldPictureSize, FieldPictureSize, clBlack);
    canvas.Pen.Width = penWidth;
    // The returned rectangle is the whole cell even for a round dot, not the smaller box that it
    // is drawn in.
    EXPECT_EQ(PaintCell(canvas, 1, 0, 0, kGreen), (TRect{1, 1, 8, 8}));
    EXPECT_EQ(canvas.GetPixel(3, 3), kGreen);
    EXPECT_EQ(SampleCell(canvas, 0, 0), kGreen);
    for (const auto& [x, y] : {std::pair{4, 4}, std::pair{5, 5}, std::pair{2, 4}, std::pair{7, 5},
                               std::pair{4, 2}, std::pair{5, 7}}) {
      EXPECT_EQ(canvas.GetPixel(x, y), kGreen) << x << "," << y;
    }
    // The four corners of the box stay dark, which tells a round dot from a square of the same
    // size.
    for (const auto& [x, y] :
         {std::pair{2, 2}, std::pair{7, 2}, std::pair{2, 7}, std::pair{7, 7}}) {
      EXPECT_EQ(canvas.GetPixel(x, y), clBlack) << "corner " << x << "," << y;
    }
    const TRect box{2, 2, 8, 8};
    // Looking at 16 x 16 pixels takes in the neighbouring cells and the grid line at 8, where an
    // overrun would show.
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) {
        if (!Contains(box, x, y)) {
          EXPECT_EQ(canvas.GetPixel(x, y), clBlack) << x << "," << y;
        }
      }
    }
    EXPECT_EQ(canvas.Pen.Width, penWidth);
  }
}

TEST_F(FieldTest, PaintCellLeavesPenAndBrushAtTheColour) {
  // Shapes 2 and -1 draw nothing, but they are expected to set the pen and brush all the same.
  for (const int shape : {0, 1, 2, -1}) {
    for (const TColor colour : Palette) {
      SCOPED_TRACE(testing::Message() << "shape " << shape << " colour " << std::hex << colour);
      // Neither starting colour is in the palette, so a pen or brush left untouched can't pass by
      // chance.
      field.Pen.Color = clAppWorkSpace;
      field.Brush.Color = clSilver;
      field.Pen.Width = 2;
      PaintCell(field, shape, 4, 9, colour);
      EXPECT_EQ(field.Pen.Color, colour);
      EXPECT_EQ(field.Brush.Color, colour);
      EXPECT_EQ(field.Pen.Width, 2);
    }
  }
}

TEST_F(FieldTest, AnyOtherDotShapeDrawsNothingButStillGivesTheRectangle) {
  bool changed = false;
  // The flag catches a drawing call that reports a change even when the pixels come out the same.
  field.OnChange = [&](const TRect&) { changed = true; };
  const std::vector<TColor> before = Snapshot(field);
  for (const int shape : {2, 3, -1, 100}) {
    EXPECT_EQ(PaintCell(field, shape, 5, 7, kRed), CellRectOf(5, 7)) << shape;
    EXPECT_EQ(PaintCell(field, shape, 31, 31, clWhite), (TRect{249, 249, 256, 256})) << shape;
  }
  EXPECT_EQ(Snapshot(field), before);
  EXPECT_FALSE(changed);
}

TEST_F(FieldTest, CellsOutsideTheFieldDrawNothing) {
  bool changed = false;
  field.OnChange = [&](const TRect&) { changed = true; };
  const std::vector<TColor> before = Snapshot(field);
  // A cell at 32 would start at pixel 257, past the last one. Pixels alone can't tell a skipped
  // paint from one that fell off the canvas, so the OnChange flag is checked as well.
  const struct {
    int x, y;
  } cells[] = {{-1, 0}, {0, -1}, {-1, -1}, {-1, 31}, {-2, 5},
               {32, 0}, {0, 32}, {32, 32}, {-100, 7}};
  for (const auto& c : cells) {
    for (const int shape : {0, 1}) {
      SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " shape " << shape);
      EXPECT_EQ(PaintCell(field, shape, c.x, c.y, kRed), CellRectOf(c.x, c.y));
    }
  }
  EXPECT_EQ(Snapshot(field), before);
  EXPECT_FALSE(changed);
}

// Painting one cell never disturbs another cell's sample point, whatever the shape
// and the pen width, and every cell reads back the colour it was painted.
TEST_F(FieldTest, PaintingACellLeavesEveryOtherSampleAlone) {
  for (const int shape : {0, 1}) {
    for (const int penWidth : {1, 2}) {
      SCOPED_TRACE(testing::Message() << "shape " << shape << " pen width " << penWidth);
      TCanvas canvas(FieldPictureSize, FieldPictureSize, clBlack);
      // The grid goes down first because cells are painted over it in use, and square dots may
      // cover the extra pixels of its wide lines.
      DrawGridLines(canvas);
      canvas.Pen.Width = penWidth;

      // A checkerboard of lit and dark cells, the lit ones cycling through the palette.
      TCellSamples expected{};
      for (int y = 0; y < FieldCells; ++y) {
        for (int x = 0; x < FieldCells; ++x) {
          // The modulus of 8 keeps black, index 8, out of the lit cells, so lit and dark stay
          // distinct and the second pass can swap them.
          const TColor colour = (x + y) % 2 == 0 ? Palette[(x + 3 * y) % 8] : clBlack;
          PaintCell(canvas, shape, x, y, colour);
          // Samples are indexed row by row: cell (0, 1) is at 32.
          expected[y * FieldCells + x] = colour;
        }
      }
      ASSERT_EQ(SampleCells(canvas), expected);

      // Repaint every cell in another colour, one at a time.
      for (int y = 0; y < FieldCells; ++y) {
        for (int x = 0; x < FieldCells; ++x) {
          const int i = y * FieldCells + x;
          // Dark cells become lit and lit ones dark, so each repaint really changes its cell and a
          // paint that did nothing would be noticed.
          const TColor colour = expected[i] == clBlack ? Palette[(x * 5 + y) % 8] : clBlack;
          PaintCell(canvas, shape, x, y, colour);
          expected[i] = colour;
          // All 1,024 samples are read after each single paint. A disturbance is thus reported at
          // the cell that caused it, before a later paint could cover it up.
          ASSERT_EQ(SampleCells(canvas), expected) << "after painting " << x << "," << y;
        }
      }
    }
  }
}

TEST_F(FieldTest, SampleCellsIsRowMajor) {
  for (int y = 0; y < FieldCells; ++y) {
    for (int x = 0; x < FieldCells; ++x) {
      const TPoint p = SamplePointOf(x, y);
      // Each sample point gets its own value, the base plus its index, so a swap of rows and
      // columns or a wrong sample point can't go unseen.
      field.SetPixel(p.X, p.Y, static_cast<TColor>(0x00010000 + y * FieldCells + x));
    }
  }
  const TCellSamples samples = SampleCells(field);
  for (int i = 0; i < CellCount; ++i) EXPECT_EQ(samples[i], static_cast<TColor>(0x00010000 + i));
  EXPECT_EQ(SampleCell(field, 1, 0), 0x00010001u);
  // One row down is 32 cells on, hex 20, where one column across is 1.
  EXPECT_EQ(SampleCell(field, 0, 1), 0x00010020u);
}

// ---------------------------------------------------------------------------
// Grid

TEST_F(FieldTest, GridLinesAreOnePixelWideExceptAtTheEdgesAndTheMiddle) {
  // The pen starts at 1 so that the width of 2 checked below must come from DrawGridLines. The red
  // brush must come through untouched.
  field.Pen.Width = 1;
  field.Brush.Color = kRed;
  DrawGridLines(field);

  // The constant names a system colour, so it has to be resolved before it can be compared with
  // pixels.
  const TColor grid = ColorToRGB(clAppWorkSpace);
  for (int y = 0; y < FieldPictureSize; ++y) {
    for (int x = 0; x < FieldPictureSize; ++x) {
      // The lines' ends at this corner are left open by the test, in line with OnGrid.
      if (x == 256 && y == 256) continue;
      ASSERT_EQ(field.GetPixel(x, y), OnGrid(x, y) ? grid : clBlack) << x << "," << y;
    }
  }
  // Across a row between lines: single pixels at multiples of 8, pairs at 127-128
  // and 255-256.
  std::vector<int> lit;
  for (int x = 0; x < FieldPictureSize; ++x) {
    if (field.GetPixel(x, 4) == grid) lit.push_back(x);
  }
  // Lines at 0, 8 and so on up to 256 make 33 pixels, and the two widened ones add 127 and 255.
  // The first 16 entries are 0 to 120, which puts 127 at index 16.
  ASSERT_EQ(lit.size(), 35u);
  EXPECT_EQ(lit[15], 120);
  EXPECT_EQ(lit[16], 127);
  EXPECT_EQ(lit[17], 128);
  EXPECT_EQ(lit[33], 255);
  EXPECT_EQ(lit[34], 256);

  // The width of 2 shows that the wide lines are drawn last.
  EXPECT_EQ(field.Pen.Width, 2);
  // The pen keeps the system constant itself, unlike the pixels, which hold the resolved colour.
  EXPECT_EQ(field.Pen.Color, clAppWorkSpace);
  EXPECT_EQ(field.Brush.Color, kRed);

  // Drawing the grid again changes nothing.
  const std::vector<TColor> once = Snapshot(field);
  DrawGridLines(field);
  EXPECT_EQ(Snapshot(field), once);
}

TEST_F(FieldTest, NoSamplePointLiesOnTheGrid) {
  DrawGridLines(field);
  // The first loop tests the lines as drawn, the second tests OnGrid's own account of them, so the
  // two can't drift apart unnoticed.
  for (const TColor s : SampleCells(field)) EXPECT_EQ(s, clBlack);
  for (int y = 0; y < FieldCells; ++y) {
    for (int x = 0; x < FieldCells; ++x) {
      const TPoint p = SamplePointOf(x, y);
      EXPECT_FALSE(OnGrid(p.X, p.Y)) << x << "," << y;
    }
  }
}

TEST_F(FieldTest, RedrawingTheGridKeepsEveryCell) {
  for (const int shape : {0, 1}) {
    SCOPED_TRACE(testing::Message() << "shape " << shape);
    TCanvas canvas(FieldPictureSize, FieldPictureSize, clBlack);
    DrawGridLines(canvas);
    TCellSamples expected{};
    for (int i = 0; i < CellCount; ++i) {
      // As 7 and 9 share no factor, nine cells in a row take all nine colours, black included.
      expected[i] = Palette[(i * 7) % 9];
      PaintCell(canvas, shape, i % FieldCells, i / FieldCells, expected[i]);
    }
    // The second drawing goes over painted cells and may take back just the pixels of the lines,
    // never a sample point.
    DrawGridLines(canvas);
    EXPECT_EQ(SampleCells(canvas), expected);
  }
}

TEST_F(FieldTest, DotsNeverPaintTheOnePixelGridLines) {
  for (const int shape : {0, 1}) {
    SCOPED_TRACE(testing::Message() << "shape " << shape);
    TCanvas canvas(FieldPictureSize, FieldPictureSize, clBlack);
    DrawGridLines(canvas);
    for (int i = 0; i < CellCount; ++i) {
      PaintCell(canvas, shape, i % FieldCells, i / FieldCells, Palette[i % 7]);
    }
    const TColor grid = ColorToRGB(clAppWorkSpace);
    for (int y = 0; y < FieldPictureSize; ++y) {
      for (int x = 0; x < FieldPictureSize; ++x) {
        if (x == 256 && y == 256) continue;
        // Just the multiples of 8 count here. The columns and rows 127 and 255 are left out
        // because dots may cover them: column 15 reaches pixel 127.
        const bool line = (x % CellSize == 0 && y < 256) || (y % CellSize == 0 && x < 256);
        if (line) {
          ASSERT_EQ(canvas.GetPixel(x, y), grid) << x << "," << y;
        }
        // A round dot also keeps off the first pixel row and column of its cell.
        const bool firstOfCell = x % CellSize == 1 || y % CellSize == 1;
        // OnGrid takes out the pixels where a first row or column crosses a line, as those keep
        // the grid's colour.
        if (shape == 1 && firstOfCell && !OnGrid(x, y)) {
          ASSERT_EQ(canvas.GetPixel(x, y), clBlack) << x << "," << y;
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Legend

TEST(Legend, SilverGroundWithASwatchPerColourChoice) {
  TCanvas legend(LegendWidth, LegendHeight, clBlack);
  // Green is a colour the legend doesn't need to leave behind, so finding it again at the end
  // shows that the pen was left as it was.
  legend.Pen.Color = kGreen;
  DrawLegend(legend);

  EXPECT_EQ(legend.GetPixel(10, 12), kRed);
  EXPECT_EQ(legend.GetPixel(10, 158), kGrey);
  EXPECT_EQ(legend.GetPixel(1, 12), clSilver);
  // Row 22 falls in the gap between two swatches: the first ends before 20 and the second starts
  // at 1 * 21 + 4 = 25.
  EXPECT_EQ(legend.GetPixel(10, 22), clSilver);

  for (int y = 0; y < LegendHeight; ++y) {
    for (int x = 0; x < LegendWidth; ++x) {
      TColor expected = clSilver;
      // Eight swatches for indices 0 to 7; black has none. The last one starts at 7 * 21 + 4 =
      // 151, which is why row 158 above is grey.
      for (int k = 0; k < 8; ++k) {
        if (Contains(TRect{2, k * 21 + 4, 20, k * 21 + 20}, x, y)) expected = Palette[k];
      }
      ASSERT_EQ(legend.GetPixel(x, y), expected) << x << "," << y;
    }
  }
  // The brush stays at the colour of the last swatch drawn, so the swatches go in palette order.
  EXPECT_EQ(legend.Brush.Color, Palette[MonoIndex]);
  EXPECT_EQ(legend.Pen.Color, kGreen);
}

}  // namespace

// The whole field painted at once gives the pixels, pen and brush of PaintCell cell
// after cell, for square dots, round dots and a shape that draws nothing, over a
// field already painted (cells of the same colour stay as they are).
TEST(Field, PaintCellsPaintsAsPaintCellCellAfterCell) {
  // The second set replaces every third cell and keeps the rest, so the second pass below mixes
  // cells to repaint with cells that already have their colour.
  TCellIndices first{};
  TCellIndices second{};
  for (int n = 0; n < CellCount; ++n) {
    first[static_cast<std::size_t>(n)] = static_cast<std::uint8_t>((n * 7 + n / 32) % 9);
    second[static_cast<std::size_t>(n)] =
        static_cast<std::uint8_t>(n % 3 == 0 ? (n / 3) % 9 : first[static_cast<std::size_t>(n)]);
  }
  for (int shape : {0, 1, 2}) {
    SCOPED_TRACE(shape);
    TCanvas together(FieldPictureSize, FieldPictureSize);
    TCanvas oneByOne(FieldPictureSize, FieldPictureSize);
    DrawGridLines(together);
    DrawGridLines(oneByOne);
    // Drawing the grid left both pens at 2. They are set to the same width so that the comparison
    // starts equal.
    oneByOne.Pen.Width = together.Pen.Width = 1;
    // The canvases aren't cleared between the passes: the second set goes over the first.
    for (const TCellIndices* cells : {&first, &second}) {
      const TCellSamples colors = ColorsOfCells(*cells);
      for (int n = 0; n < CellCount; ++n) ASSERT_EQ(colors[n], Palette[(*cells)[n]]);
      PaintCells(together, shape, colors);
      for (int n = 0; n < CellCount; ++n) PaintCell(oneByOne, shape, n % 32, n / 32, colors[n]);
      // The whole picture is compared, so grid pixels covered by square dots must match as well.
      ASSERT_EQ(Snapshot(together), Snapshot(oneByOne));
      // Painting at once must leave the brush and pen as the last cell of the sequence does, even
      // where that cell didn't need repainting.
      EXPECT_EQ(together.Brush.Color, oneByOne.Brush.Color);
      EXPECT_EQ(together.Pen.Color, oneByOne.Pen.Color);
    }
  }
}

// After cells are painted over a grid, its wide lines alone give the picture a
// whole grid drawn last gives, pen included.
TEST(Field, WideGridLinesRestoreTheGridAsAWholeGridDoes) {
  for (int shape : {0, 1}) {
    TCanvas whole(FieldPictureSize, FieldPictureSize);
    DrawGridLines(whole);
    // The grid is down before the cells, so square dots cover the extra pixels at 127 and 255.
    // Those are what must be restored.
    for (int n = 0; n < CellCount; ++n)
      PaintCell(whole, shape, n % 32, n / 32, Palette[(n * 7 + n / 32) % 9]);
    // The copy is taken after the cells and before the second grid, so both canvases start from
    // the same painted picture and differ just in how the grid is renewed.
    TCanvas wide = whole;
    DrawGridLines(whole);
    DrawWideGridLines(wide);
    for (int y = 0; y < FieldPictureSize; ++y) {
      for (int x = 0; x < FieldPictureSize; ++x)
        ASSERT_EQ(wide.GetPixel(x, y), whole.GetPixel(x, y)) << x << "," << y << " shape " << shape;
    }
    // Later drawing uses the pen as it is left here, so the short way has to end with the same
    // width and colour as the full one.
    EXPECT_EQ(wide.Pen.Width, whole.Pen.Width);
    EXPECT_EQ(wide.Pen.Color, whole.Pen.Color);
  }
}
