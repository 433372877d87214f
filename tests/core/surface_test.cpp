// The drawing surface: exclusive bounds, clipping, exact colours, lines, ellipses,
// change reports and transparency.
#include "core/field/surface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// TColor keeps red in the low byte, then green, then blue, so 0x000000FF is pure red and
// 0x00FF0000 pure blue. BitsAreBlueGreenRedAlphaInMemory checks how that maps to the stored bytes.
constexpr TColor kRed = 0x000000FF;
constexpr TColor kGreen = 0x0000EE00;
constexpr TColor kBlue = 0x00FF0000;

// Copies the canvas row by row, so pixel (x, y) lands at index y * Width + x;
// ExpectChangesReported and the search for the last red pixel rely on that order. It reads through
// GetPixel, which gives black both for a pixel drawn black and for an undrawn one of a transparent
// canvas, so snapshots cannot tell those two apart.
std::vector<TColor> Snapshot(const TCanvas& canvas) {
  std::vector<TColor> pixels;
  pixels.reserve(static_cast<std::size_t>(canvas.Width() * canvas.Height()));
  for (int y = 0; y < canvas.Height(); ++y) {
    for (int x = 0; x < canvas.Width(); ++x) pixels.push_back(canvas.GetPixel(x, y));
  }
  return pixels;
}

// Right and Bottom are exclusive. An empty or inverted rectangle contains no point, so a case that
// expects an empty rectangle expects the whole raster to keep its background.
bool Contains(const TRect& r, int x, int y) {
  return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
}

// The rectangles may overlap or touch; an empty list contains no point, which is how a line case
// says that nothing is drawn.
bool ContainsAny(const std::vector<TRect>& rects, int x, int y) {
  for (const TRect& r : rects) {
    if (Contains(r, x, y)) return true;
  }
  return false;
}

std::string Describe(const TRect& r) {
  // A stream rather than "(" + std::string: GCC 12 at -O2 warns falsely
  // (-Wrestrict) about the inlined copy of a literal put before a string.
  std::ostringstream text;
  text << '(' << r.Left << ", " << r.Top << ", " << r.Right << ", " << r.Bottom << ')';
  return text.str();
}

// Records every change the canvas reports.
struct ChangeLog {
  // In the order the changes were reported, which tests comparing the whole vector depend on.
  std::vector<TRect> rects;
  explicit ChangeLog(TCanvas& canvas) {
    // Replaces whatever handler the canvas had and captures this, so the log must stay where it
    // was built. Once it is gone, nothing may be drawn on the canvas until another handler is set.
    canvas.OnChange = [this](const TRect& r) { rects.push_back(r); };
  }
};

// Every pixel that differs from `before` lies in a reported rectangle, and every
// reported rectangle is non-empty and inside the raster: a view repainting only
// the reported parts shows the picture as it is.
void ExpectChangesReported(const TCanvas& canvas, const std::vector<TColor>& before,
                           const std::vector<TRect>& reported) {
  for (const TRect& r : reported) {
    EXPECT_FALSE(r.IsEmpty()) << Describe(r);
    EXPECT_GE(r.Left, 0) << Describe(r);
    EXPECT_GE(r.Top, 0) << Describe(r);
    EXPECT_LE(r.Right, canvas.Width()) << Describe(r);
    EXPECT_LE(r.Bottom, canvas.Height()) << Describe(r);
  }
  // The canvas must have the size it had when `before` was taken, since both snapshots are
  // compared by the same index.
  const std::vector<TColor> after = Snapshot(canvas);
  for (int y = 0; y < canvas.Height(); ++y) {
    for (int x = 0; x < canvas.Width(); ++x) {
      const std::size_t i = static_cast<std::size_t>(y * canvas.Width() + x);
      if (after[i] != before[i]) {
        // Checked in one direction only: a report may also cover pixels that did not change, as
        // the box around an ellipse or a slanted line does.
        EXPECT_TRUE(ContainsAny(reported, x, y)) << "unreported change at " << x << "," << y;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// FillRect

struct FillCase {
  // Also becomes the suffix of the test's name, so it must be unique within the list and made of
  // characters GoogleTest accepts there, with no spaces.
  const char* name;
  TRect rect;
  TRect filled;  // empty: nothing is drawn and nothing is reported
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name in a failure
// instead of the raw bytes of the struct.
void PrintTo(const FillCase& c, std::ostream* os) { *os << c.name; }

class FillRectTest : public testing::TestWithParam<FillCase> {};

// Compares the whole raster with the expected rectangle, so a pixel painted outside it fails just
// as a missing one does. BeyondRightBottom, for example, asks for {8, 6, 20, 20} on a 10 x 8
// raster and must paint just the four pixels of {8, 6, 10, 8}.
TEST_P(FillRectTest, FillsExactlyTheClippedRectangleWithTheBrush) {
  const FillCase& c = GetParam();
  TCanvas canvas(10, 8, clBlack);
  ChangeLog log(canvas);
  canvas.Brush.Color = kRed;
  canvas.Pen.Color = kGreen;  // the pen plays no part
  // Wider than one pixel and of another colour than the brush, so an outline drawn by mistake
  // would show in the pixel check.
  canvas.Pen.Width = 2;
  canvas.FillRect(c.rect);

  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 10; ++x) {
      EXPECT_EQ(canvas.GetPixel(x, y), Contains(c.filled, x, y) ? kRed : clBlack)
          << "pixel " << x << "," << y;
    }
  }
  if (c.filled.IsEmpty()) {
    // A fill that is clipped away must make no report at all, not a report with an empty
    // rectangle.
    EXPECT_TRUE(log.rects.empty());
  } else {
    // ASSERT rather than EXPECT: the next line reads element 0, which must exist.
    ASSERT_EQ(log.rects.size(), 1u);
    EXPECT_EQ(log.rects[0], c.filled) << Describe(log.rects[0]);
  }
}

// Each case gives the rectangle asked for, then the part that must be filled. Coordinates equal to
// the width or height are already outside, so RightOfRaster starting at x = 10 draws nothing, and
// a rectangle ending at 0 draws nothing either. Inverted corners are not swapped: {5, 5, 3, 3}
// counts as empty.
INSTANTIATE_TEST_SUITE_P(
    Surface, FillRectTest,
    testing::Values(
        FillCase{"Inside", {2, 3, 5, 6}, {2, 3, 5, 6}},
        FillCase{"OnePixel", {4, 4, 5, 5}, {4, 4, 5, 5}},
        FillCase{"WholeRaster", {0, 0, 10, 8}, {0, 0, 10, 8}},
        FillCase{"NegativeCorner", {-3, -3, 2, 2}, {0, 0, 2, 2}},
        FillCase{"BeyondRightBottom", {8, 6, 20, 20}, {8, 6, 10, 8}},
        FillCase{"LargerThanRaster", {-5, -5, 50, 50}, {0, 0, 10, 8}},
        FillCase{"ZeroWidth", {3, 3, 3, 6}, {}}, FillCase{"ZeroHeight", {3, 3, 6, 3}, {}},
        FillCase{"Inverted", {5, 5, 3, 3}, {}}, FillCase{"EndsAtLeftTopEdge", {-10, -10, 0, 0}, {}},
        FillCase{"LeftOfRaster", {-4, 2, 0, 5}, {}}, FillCase{"RightOfRaster", {10, 0, 12, 8}, {}},
        FillCase{"BelowRaster", {0, 8, 10, 12}, {}},
        // Four to eight pixels wide, a cell's width, on and partly off the raster.
        FillCase{"NarrowFourAtRightEdge", {6, 0, 10, 3}, {6, 0, 10, 3}},
        FillCase{"NarrowSeven", {1, 1, 8, 8}, {1, 1, 8, 8}},
        FillCase{"NarrowEight", {1, 2, 9, 4}, {1, 2, 9, 4}},
        FillCase{"NarrowPastTheRight", {5, 2, 12, 5}, {5, 2, 10, 5}},
        FillCase{"NarrowAboveTheTop", {1, -2, 8, 3}, {1, 0, 8, 3}},
        FillCase{"NarrowPastTheBottom", {0, 6, 7, 13}, {0, 6, 7, 8}},
        FillCase{"NarrowLeftOfTheRaster", {-3, 1, 4, 2}, {0, 1, 4, 2}}),
    [](const testing::TestParamInfo<FillCase>& info) { return std::string(info.param.name); });

TEST(Surface, ClearFillBeyondTheFieldLeavesTheLastRowUntouched) {
  // The clear's fill reaches far past the right edge but stops above row 256.
  TCanvas canvas(257, 257, clWhite);
  ChangeLog log(canvas);
  canvas.Brush.Color = clBlack;
  // Clipped to {0, 0, 257, 256}: column 256 is painted, since the fill runs past it, while row 256
  // equals the exclusive bottom and stays white.
  canvas.FillRect(TRect{0, 0, 1023, 256});
  for (int y = 0; y < 257; ++y) {
    for (int x = 0; x < 257; ++x) {
      // ASSERT stops at the first wrong pixel; otherwise a broken fill could print up to 66049
      // failures.
      ASSERT_EQ(canvas.GetPixel(x, y), y < 256 ? clBlack : clWhite) << x << "," << y;
    }
  }
  ASSERT_EQ(log.rects.size(), 1u);
  EXPECT_EQ(log.rects[0], (TRect{0, 0, 257, 256}));
}

// ---------------------------------------------------------------------------
// Colours read back exactly

TEST(Surface, ReadsBackExactlyTheColourPainted) {
  // Several entries have a different value in each channel, such as 0x00123456, so swapped
  // channels are noticed. 0x00999999 and 0x00989999 differ by one step of blue, so rounding a
  // channel would be noticed too.
  const TColor colours[] = {0x000000FF, 0x0000EE00, 0x00FF0000, 0x0000FFFF, 0x00FF00FF, 0x00FFFF00,
                            0x00FFFFFF, 0x00999999, 0x00000000, 0x00123456, 0x00010203, 0x00FEFDFC,
                            0x00000001, 0x00800000, 0x00ABABAB, 0x00C0C0C0, 0x0000FE00, 0x00989999};
  for (const TColor colour : colours) {
    SCOPED_TRACE(testing::Message() << std::hex << colour);
    // The background has to differ from the colour, or a pixel that was never painted would pass.
    // The second value serves if 0x00777777 itself is ever added to the list.
    const TColor background = colour == 0x00777777 ? 0x00111111 : 0x00777777;

    TCanvas filled(3, 3, background);
    filled.Brush.Color = colour;
    filled.FillRect(TRect{1, 1, 2, 2});
    EXPECT_EQ(filled.GetPixel(1, 1), colour);
    EXPECT_EQ(filled.GetPixel(0, 0), background);

    TCanvas set(3, 3, background);
    set.SetPixel(2, 1, colour);
    EXPECT_EQ(set.GetPixel(2, 1), colour);

    TCanvas lined(3, 3, background);
    lined.Pen.Color = colour;
    lined.MoveTo(0, 1);
    // The end is exclusive, so x = 3 lets the line cover columns 0 to 2, the full width.
    lined.LineTo(3, 1);
    EXPECT_EQ(lined.GetPixel(1, 1), colour);

    TCanvas ellipse(8, 8, background);
    ellipse.Brush.Color = colour;
    // Pen and brush share the colour, so the check does not depend on whether (4, 4) belongs to
    // the fill or to the outline.
    ellipse.Pen.Color = colour;
    ellipse.Ellipse(0, 0, 8, 8);
    EXPECT_EQ(ellipse.GetPixel(4, 4), colour);

    // The background given to the constructor must read back exactly as well, without any drawing.
    EXPECT_EQ(TCanvas(2, 2, colour).GetPixel(1, 1), colour);
  }
}

TEST(Surface, KeepsEightBitsPerChannel) {
  // 65536 distinct colours, every value of every channel among them.
  TCanvas canvas(256, 256, clBlack);
  // Red is x, green is y and blue is x ^ y: (3, 5) gives 0x00060503. The low 16 bits alone make
  // each colour distinct.
  auto colourAt = [](int x, int y) { return static_cast<TColor>(x | (y << 8) | ((x ^ y) << 16)); };
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) canvas.SetPixel(x, y, colourAt(x, y));
  }
  // Read only after all pixels are written, so a write that spilled into a neighbour set earlier
  // is caught.
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) ASSERT_EQ(canvas.GetPixel(x, y), colourAt(x, y)) << x << "," << y;
  }
}

TEST(Surface, SystemColourIsDrawnAsAConcreteColour) {
  const TColor drawn = ColorToRGB(clAppWorkSpace);
  // A concrete colour has a zero top byte; ColorToRGB must turn system colours into that form and,
  // as checked below, return plain RGB values unchanged.
  EXPECT_EQ(drawn & 0xFF000000u, 0u);
  EXPECT_NE(drawn, clBlack) << "the grid colour must show on the dark field";
  EXPECT_EQ(ColorToRGB(clBtnFace) & 0xFF000000u, 0u);
  for (const TColor rgb : {kRed, kGreen, 0x00999999u, 0x00123456u}) EXPECT_EQ(ColorToRGB(rgb), rgb);

  // Sends the system colour through each way of drawing used here: brush, pen and SetPixel. Each
  // must store the converted colour, because GetPixel is compared with the result of ColorToRGB
  // and not with the constant.
  TCanvas canvas(6, 6, clBlack);
  canvas.Brush.Color = clAppWorkSpace;
  canvas.FillRect(TRect{0, 0, 2, 2});
  canvas.Pen.Color = clAppWorkSpace;
  canvas.MoveTo(0, 4);
  canvas.LineTo(6, 4);
  canvas.SetPixel(5, 0, clAppWorkSpace);
  canvas.Brush.Color = clBtnFace;
  canvas.FillRect(TRect{3, 0, 4, 1});

  // In order: two pixels of the fill, one of the line and the one set by SetPixel.
  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{1, 1}, std::pair{3, 4}, std::pair{5, 0}}) {
    EXPECT_EQ(canvas.GetPixel(x, y), drawn) << x << "," << y;
  }
  EXPECT_EQ(canvas.GetPixel(3, 0), ColorToRGB(clBtnFace));
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 6; ++x) EXPECT_EQ(canvas.GetPixel(x, y) & 0xFF000000u, 0u);
  }
}

TEST(Surface, NothingOutsideTheRasterIsReadOrWritten) {
  // White, so that the black expected from a read outside the raster cannot have come from a real
  // pixel.
  TCanvas canvas(4, 3, clWhite);
  ChangeLog log(canvas);
  const std::vector<TColor> before = Snapshot(canvas);
  // Includes the first column and row past the edge. With pixels stored row by row, an unchecked
  // (4, 0) on a raster 4 wide would be index 4, which is pixel (0, 1); the snapshot comparison
  // below would show such a write.
  for (const auto& [x, y] : {std::pair{-1, 0}, std::pair{0, -1}, std::pair{4, 0}, std::pair{0, 3},
                             std::pair{-100, -100}, std::pair{1000, 2}}) {
    canvas.SetPixel(x, y, kRed);
    EXPECT_EQ(canvas.GetPixel(x, y), clBlack) << x << "," << y;
  }
  EXPECT_EQ(Snapshot(canvas), before);
  EXPECT_TRUE(log.rects.empty());
}

// ---------------------------------------------------------------------------
// Lines

struct LineCase {
  const char* name;
  // The pen's width in pixels. A 2-pixel pen grows to the left of a vertical line and above a
  // horizontal one, whichever way the line runs.
  int width;
  // The line starts at (x0, y0), which is drawn, and ends at (x1, y1), which is not.
  int x0, y0, x1, y1;
  std::vector<TRect> covered;  // the pixels drawn, as a union of rectangles
};
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class LineToTest : public testing::TestWithParam<LineCase> {};

// Checks every pixel against the union of the covered rectangles, then checks that the reports
// take in all that changed. How many reports a line makes is left open here.
TEST_P(LineToTest, DrawsFromThePenPositionUpToButNotIncludingTheEnd) {
  const LineCase& c = GetParam();
  TCanvas canvas(10, 10, clBlack);
  ChangeLog log(canvas);
  canvas.Pen.Color = clWhite;
  canvas.Pen.Width = c.width;
  canvas.Brush.Color = kRed;  // the brush plays no part
  const std::vector<TColor> before = Snapshot(canvas);
  canvas.MoveTo(c.x0, c.y0);
  canvas.LineTo(c.x1, c.y1);

  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 10; ++x) {
      EXPECT_EQ(canvas.GetPixel(x, y), ContainsAny(c.covered, x, y) ? clWhite : clBlack)
          << "pixel " << x << "," << y;
    }
  }
  ExpectChangesReported(canvas, before, log.rects);
}

// The excluded end makes direction matter: from (6, 5) to (2, 5) the columns drawn are 6, 5, 4 and
// 3, hence {3, 5, 7, 6}, while the reverse draws 2 to 5. Clipping comes after widening: with width
// 2 at x = 10 the pen covers columns 9 and 10, so column 9 is still drawn on a 10-pixel raster. At
// y = -1 it covers rows -2 and -1, so nothing shows.
INSTANTIATE_TEST_SUITE_P(
    Surface, LineToTest,
    testing::Values(
        LineCase{"RightWidth1", 1, 2, 5, 6, 5, {{2, 5, 6, 6}}},
        LineCase{"LeftWidth1", 1, 6, 5, 2, 5, {{3, 5, 7, 6}}},
        LineCase{"DownWidth1", 1, 4, 1, 4, 7, {{4, 1, 5, 7}}},
        LineCase{"UpWidth1", 1, 4, 7, 4, 1, {{4, 2, 5, 8}}},
        LineCase{"OneStepWidth1", 1, 3, 3, 4, 3, {{3, 3, 4, 4}}},
        LineCase{"ZeroLength", 1, 3, 3, 3, 3, {}}, LineCase{"ZeroLengthWidth2", 2, 3, 3, 3, 3, {}},
        // A 2-pixel pen covers the line and the pixels left of it or above it.
        LineCase{"DownWidth2", 2, 4, 1, 4, 7, {{3, 1, 5, 7}}},
        LineCase{"UpWidth2", 2, 4, 7, 4, 1, {{3, 2, 5, 8}}},
        LineCase{"RightWidth2", 2, 2, 5, 6, 5, {{2, 4, 6, 6}}},
        LineCase{"LeftWidth2", 2, 6, 5, 2, 5, {{3, 4, 7, 6}}},
        LineCase{"Width2AtLeftEdge", 2, 0, 0, 0, 5, {{0, 0, 1, 5}}},
        LineCase{"Width2AtTopEdge", 2, 0, 0, 5, 0, {{0, 0, 5, 1}}},
        LineCase{"Width2OnLastColumn", 2, 9, 2, 9, 4, {{8, 2, 10, 4}}},
        LineCase{"Width2JustPastRightEdge", 2, 10, 0, 10, 10, {{9, 0, 10, 10}}},
        LineCase{"AcrossWholeRow", 1, -5, 3, 20, 3, {{0, 3, 10, 4}}},
        LineCase{"FromOutsideInward", 1, 20, 3, 5, 3, {{6, 3, 10, 4}}},
        LineCase{"EntirelyOutside", 1, 11, 0, 11, 9, {}},
        LineCase{"AboveRaster", 2, 0, -1, 9, -1, {}},
        LineCase{"DiagonalDownRight", 1, 1, 1, 4, 4, {{1, 1, 2, 2}, {2, 2, 3, 3}, {3, 3, 4, 4}}},
        LineCase{"DiagonalUpLeft", 1, 4, 4, 1, 1, {{4, 4, 5, 5}, {3, 3, 4, 4}, {2, 2, 3, 3}}},
        LineCase{"DiagonalUpRight", 1, 1, 8, 4, 5, {{1, 8, 2, 9}, {2, 7, 3, 8}, {3, 6, 4, 7}}}),
    [](const testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

// Does not fix which pixels a slanted line takes, only what must hold for any choice: the start is
// drawn, the end is not, the line stays in its box, and its length is right. Two pairs run the
// same line in both directions.
TEST(Surface, SlantedLinesDrawOnePixelPerStepAndStopBeforeTheEnd) {
  const struct {
    int x0, y0, x1, y1;
  } lines[] = {{0, 0, 9, 4}, {9, 4, 0, 0}, {2, 9, 5, 0}, {5, 0, 2, 9}, {0, 7, 8, 3}, {1, 1, 3, 8}};
  for (const auto& l : lines) {
    SCOPED_TRACE(testing::Message() << l.x0 << "," << l.y0 << " -> " << l.x1 << "," << l.y1);
    TCanvas canvas(10, 10, clBlack);
    ChangeLog log(canvas);
    const std::vector<TColor> before = Snapshot(canvas);
    // No width is set, so the count below also requires a new canvas to start with a one-pixel
    // pen.
    canvas.Pen.Color = clWhite;
    canvas.MoveTo(l.x0, l.y0);
    canvas.LineTo(l.x1, l.y1);

    EXPECT_EQ(canvas.GetPixel(l.x0, l.y0), clWhite);
    EXPECT_EQ(canvas.GetPixel(l.x1, l.y1), clBlack);
    int drawn = 0;
    for (int y = 0; y < 10; ++y) {
      for (int x = 0; x < 10; ++x) {
        if (canvas.GetPixel(x, y) != clWhite) continue;
        ++drawn;
        EXPECT_TRUE(x >= std::min(l.x0, l.x1) && x <= std::max(l.x0, l.x1) &&
                    y >= std::min(l.y0, l.y1) && y <= std::max(l.y0, l.y1))
            << "outside the line's box: " << x << "," << y;
      }
    }
    // One pixel per step along the longer axis, the end left out: (0, 0) to (9, 4) gives 9 pixels
    // and (1, 1) to (3, 8) gives 7.
    EXPECT_EQ(drawn, std::max(std::abs(l.x1 - l.x0), std::abs(l.y1 - l.y0)));
    ExpectChangesReported(canvas, before, log.rects);
  }
}

// The exact shape of a wide slanted line is left open apart from its first pixel; the rule tested
// is that no changed pixel goes unreported. The first line runs from corner to corner, the second
// starts and ends off the raster, so its reports must also be clipped.
TEST(Surface, WideSlantedLineReportsAllItChanges) {
  TCanvas canvas(12, 12, clBlack);
  ChangeLog log(canvas);
  const std::vector<TColor> before = Snapshot(canvas);
  canvas.Pen.Color = clWhite;
  canvas.Pen.Width = 2;
  canvas.MoveTo(0, 11);
  canvas.LineTo(11, 0);
  canvas.MoveTo(-3, 2);
  canvas.LineTo(14, 9);
  ExpectChangesReported(canvas, before, log.rects);
  EXPECT_EQ(canvas.GetPixel(0, 11), clWhite);
}

TEST(Surface, LineToMovesThePenPosition) {
  TCanvas canvas(10, 10, clBlack);
  canvas.Pen.Color = clWhite;
  canvas.MoveTo(2, 2);
  canvas.LineTo(6, 2);  // (2..5, 2)
  canvas.LineTo(6, 6);  // continues from (6, 2): (6, 2..5)
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 10; ++x) {
      // (6, 2) is the excluded end of the first line but the included start of the second, so the
      // corner is drawn exactly once and leaves no gap.
      const bool on = (y == 2 && x >= 2 && x <= 6) || (x == 6 && y >= 2 && y <= 5);
      EXPECT_EQ(canvas.GetPixel(x, y), on ? clWhite : clBlack) << x << "," << y;
    }
  }

  // The pen position may lie outside the raster; drawing from there is clipped.
  canvas.MoveTo(0, 8);
  canvas.LineTo(20, 8);
  canvas.Pen.Color = kBlue;
  // Draws columns 20 down to 6, of which 6 to 9 are on the raster and turn blue. Columns 0 to 5
  // keep the white of the line before, which also shows that the pen position was kept at x = 20
  // and not clipped to the edge.
  canvas.LineTo(5, 8);  // from (20, 8) back to, not including, (5, 8)
  for (int x = 0; x < 10; ++x) {
    EXPECT_EQ(canvas.GetPixel(x, 8), x <= 5 ? clWhite : kBlue) << x;
  }

  // MoveTo alone draws nothing.
  const std::vector<TColor> before = Snapshot(canvas);
  canvas.MoveTo(1, 1);
  canvas.MoveTo(9, 9);
  EXPECT_EQ(Snapshot(canvas), before);
}

// ---------------------------------------------------------------------------
// Ellipses

TEST(Surface, EllipseInASixPixelBoxIsFilledOutlinedAndLeavesTheCorners) {
  // With a 2-pixel pen the outline may take columns 2-3 and 6-7 of the box, which leaves columns 4
  // and 5 for the fill. The same centre, edge and corner pixels can therefore be checked for both
  // widths.
  for (const int penWidth : {1, 2}) {
    SCOPED_TRACE(testing::Message() << "pen width " << penWidth);
    TCanvas canvas(10, 10, clBlack);
    ChangeLog log(canvas);
    canvas.Pen.Color = kRed;
    canvas.Pen.Width = penWidth;
    canvas.Brush.Color = kGreen;
    canvas.Ellipse(2, 2, 8, 8);

    for (const auto& [x, y] :
         {std::pair{4, 4}, std::pair{5, 4}, std::pair{4, 5}, std::pair{5, 5}}) {
      EXPECT_EQ(canvas.GetPixel(x, y), kGreen) << "centre " << x << "," << y;
    }
    for (const auto& [x, y] :
         {std::pair{2, 4}, std::pair{2, 5}, std::pair{7, 4}, std::pair{7, 5}, std::pair{4, 2},
          std::pair{5, 2}, std::pair{4, 7}, std::pair{5, 7}}) {
      EXPECT_EQ(canvas.GetPixel(x, y), kRed) << "edge " << x << "," << y;
    }
    for (const auto& [x, y] :
         {std::pair{2, 2}, std::pair{7, 2}, std::pair{2, 7}, std::pair{7, 7}}) {
      EXPECT_EQ(canvas.GetPixel(x, y), clBlack) << "corner " << x << "," << y;
    }
    for (int y = 0; y < 10; ++y) {
      for (int x = 0; x < 10; ++x) {
        const TColor c = canvas.GetPixel(x, y);
        // The outline must grow inwards: even with the wider pen, anything outside the box has to
        // stay black.
        if (Contains(TRect{2, 2, 8, 8}, x, y)) {
          EXPECT_TRUE(c == kGreen || c == kRed || c == clBlack) << x << "," << y;
          // The figure is symmetric about the box's centre lines.
          EXPECT_EQ(c, canvas.GetPixel(9 - x, y)) << x << "," << y;
          EXPECT_EQ(c, canvas.GetPixel(x, 9 - y)) << x << "," << y;
        } else {
          EXPECT_EQ(c, clBlack) << "outside the box " << x << "," << y;
        }
      }
    }
    // Fill and outline together make a single report, the whole box, although its corner pixels
    // did not change.
    ASSERT_EQ(log.rects.size(), 1u);
    EXPECT_EQ(log.rects[0], (TRect{2, 2, 8, 8}));
  }
}

TEST(Surface, LargeEllipseIsFilledInsideAThinOutline) {
  TCanvas canvas(50, 40, clBlack);
  canvas.Pen.Color = kRed;
  canvas.Pen.Width = 1;
  canvas.Brush.Color = kGreen;
  canvas.Ellipse(10, 10, 40, 30);
  EXPECT_EQ(canvas.GetPixel(25, 20), kGreen);
  // The outline touches each side of the box: column 10, column 39, row 10 and row 29. The last
  // two of the column and row pairs are Right - 1 and Bottom - 1, since the box's bounds are
  // exclusive.
  EXPECT_EQ(canvas.GetPixel(10, 20), kRed);
  EXPECT_EQ(canvas.GetPixel(39, 19), kRed);
  EXPECT_EQ(canvas.GetPixel(24, 10), kRed);
  EXPECT_EQ(canvas.GetPixel(25, 29), kRed);
  // One pixel inside the left edge is already fill, so the outline is just one pixel thick there.
  EXPECT_EQ(canvas.GetPixel(11, 20), kGreen);
  EXPECT_EQ(canvas.GetPixel(10, 10), clBlack);
  EXPECT_EQ(canvas.GetPixel(39, 29), clBlack);
  EXPECT_EQ(canvas.GetPixel(9, 20), clBlack);
  EXPECT_EQ(canvas.GetPixel(40, 20), clBlack);
  // Along the middle row: outline, then fill, then outline, nothing else.
  int red = 0;
  for (int x = 10; x < 40; ++x) {
    const TColor c = canvas.GetPixel(x, 20);
    if (c == kRed) ++red;
    EXPECT_TRUE(c == kRed || c == kGreen) << x;
  }
  // One outline pixel on each side of the middle row.
  EXPECT_EQ(red, 2);
}

TEST(Surface, EllipseIsClippedToTheRaster) {
  TCanvas canvas(10, 10, clBlack);
  ChangeLog log(canvas);
  const std::vector<TColor> before = Snapshot(canvas);
  canvas.Pen.Color = kRed;
  canvas.Pen.Width = 2;
  canvas.Brush.Color = kGreen;
  // The ellipse is centred on the raster's corner, so only its lower right quarter is visible. The
  // shape must be worked out from the full box and clipped afterwards: an ellipse fitted into the
  // clipped {0, 0, 4, 4} would leave (0, 0) black instead of green.
  canvas.Ellipse(-4, -4, 4, 4);
  canvas.Ellipse(6, 6, 14, 14);
  EXPECT_EQ(canvas.GetPixel(0, 0), kGreen);
  EXPECT_EQ(canvas.GetPixel(9, 9), kGreen);
  EXPECT_EQ(canvas.GetPixel(5, 5), clBlack);
  ExpectChangesReported(canvas, before, log.rects);
  // Each ellipse reports its box cut to the raster, so {6, 6, 14, 14} becomes {6, 6, 10, 10}.
  ASSERT_EQ(log.rects.size(), 2u);
  EXPECT_EQ(log.rects[0], (TRect{0, 0, 4, 4}));
  EXPECT_EQ(log.rects[1], (TRect{6, 6, 10, 10}));

  // Cleared so that the check below sees only the three ellipses that must draw nothing: one
  // ending at the excluded column 0, one starting at column 10, and one without width.
  log.rects.clear();
  canvas.Ellipse(-8, 2, 0, 8);
  canvas.Ellipse(10, 0, 16, 6);
  canvas.Ellipse(3, 3, 3, 8);  // no width
  EXPECT_TRUE(log.rects.empty());
}

// ---------------------------------------------------------------------------
// Change reports and transparency

TEST(Surface, OnChangeReportsTheClippedRectangleOfEachOperation) {
  TCanvas canvas(8, 8, clBlack);
  ChangeLog log(canvas);
  canvas.Pen.Width = 2;
  canvas.Pen.Color = clWhite;
  canvas.Brush.Color = kRed;

  canvas.FillRect(TRect{-2, 5, 3, 12});
  canvas.MoveTo(0, 1);
  // The 2-pixel pen at x = 0 covers columns -1 and 0, rows 1 to 5; after clipping the report is
  // {0, 1, 1, 6}.
  canvas.LineTo(0, 6);
  canvas.MoveTo(2, 9);
  canvas.LineTo(2, 20);  // below the raster: nothing to report
  canvas.SetPixel(7, 7, kBlue);
  canvas.SetPixel(8, 7, kBlue);

  // Three reports for five drawing calls, in call order: the line below the raster and the pixel
  // at x = 8 leave no entry.
  const std::vector<TRect> expected = {{0, 5, 3, 8}, {0, 1, 1, 6}, {7, 7, 8, 8}};
  EXPECT_EQ(log.rects, expected);
}

// Drawing what is already there changes no pixel, so no view needs repainting.
struct RedrawCase {
  const char* name;
  // A plain function pointer, so the lambdas in the list cannot capture; whatever a case needs it
  // sets on the canvas it is given.
  void (*draw)(TCanvas&);
};
void PrintTo(const RedrawCase& c, std::ostream* os) { *os << c.name; }

class RedrawTest : public testing::TestWithParam<RedrawCase> {};

// Runs the same drawing twice and expects reports from the first run alone.
TEST_P(RedrawTest, DrawingWhatIsAlreadyThereReportsNothing) {
  TCanvas canvas(12, 10, clBlack);
  canvas.Pen.Width = 2;
  canvas.Pen.Color = kRed;
  canvas.Brush.Color = kGreen;
  ChangeLog log(canvas);
  GetParam().draw(canvas);
  // Without this, a drawing that never reports would pass the second half for the wrong reason.
  ASSERT_FALSE(log.rects.empty()) << "the first drawing changed nothing";
  const std::vector<TColor> drawn = Snapshot(canvas);

  log.rects.clear();
  GetParam().draw(canvas);
  // front() is evaluated only when the expectation fails, and then the list is not empty, so the
  // message is never built from an empty vector.
  EXPECT_TRUE(log.rects.empty()) << Describe(log.rects.front());
  EXPECT_EQ(Snapshot(canvas), drawn);
}

// The outlined ellipses use two colours, so the comparison has to be made with the finished
// picture. Filling the figure first and outlining it afterwards would change the outline pixels
// back and forth on each redraw and report them.
INSTANTIATE_TEST_SUITE_P(
    Surface, RedrawTest,
    testing::Values(RedrawCase{"NarrowFill",
                               [](TCanvas& c) {
                                 c.FillRect(TRect{1, 1, 8, 8});
                               }},
                    RedrawCase{"WideFill",
                               [](TCanvas& c) {
                                 c.FillRect(TRect{-2, 3, 30, 6});
                               }},
                    RedrawCase{"OnePixelFill",
                               [](TCanvas& c) {
                                 c.FillRect(TRect{4, 4, 5, 5});
                               }},
                    RedrawCase{"Pixel", [](TCanvas& c) { c.SetPixel(3, 2, kBlue); }},
                    RedrawCase{"NarrowFillAtTheEdge",
                               [](TCanvas& c) {
                                 c.FillRect(TRect{7, 0, 12, 10});
                               }},
                    RedrawCase{"NarrowFillPartlyOff",
                               [](TCanvas& c) {
                                 c.FillRect(TRect{9, 4, 15, 7});
                               }},
                    RedrawCase{"OneColourEllipse",
                               [](TCanvas& c) {
                                 c.Pen.Color = kGreen;
                                 c.Ellipse(2, 2, 8, 8);
                               }},
                    RedrawCase{"OutlinedEllipse", [](TCanvas& c) { c.Ellipse(1, 1, 11, 9); }},
                    RedrawCase{"ClippedEllipse", [](TCanvas& c) { c.Ellipse(-3, 5, 6, 14); }}),
    [](const testing::TestParamInfo<RedrawCase>& info) { return std::string(info.param.name); });

TEST(Surface, OnePixelDifferentIsEnoughToRedrawAndReportTheWholeShape) {
  TCanvas canvas(12, 10, clBlack);
  canvas.Pen.Width = 2;
  canvas.Pen.Color = kRed;
  canvas.Brush.Color = kGreen;
  canvas.FillRect(TRect{1, 1, 8, 8});
  canvas.Ellipse(1, 1, 11, 9);
  canvas.FillRect(TRect{0, 9, 12, 10});
  ChangeLog log(canvas);

  // The last pixel of each is changed behind the shape's back, then it is drawn again.
  canvas.OnChange = nullptr;
  canvas.SetPixel(7, 7, kBlue);
  canvas.SetPixel(11, 9, kBlue);
  // Set by hand instead of through a second ChangeLog, so the reports go on into the same list.
  // The two SetPixel calls above ran without a handler and are not in it.
  canvas.OnChange = [&log](const TRect& r) { log.rects.push_back(r); };
  canvas.FillRect(TRect{1, 1, 8, 8});
  // The ellipse ends above row 9, so (11, 9) is the one pixel of this row that differs. The report
  // must still be the whole row, not that pixel.
  canvas.FillRect(TRect{0, 9, 12, 10});
  const std::vector<TRect> expected = {{1, 1, 8, 8}, {0, 9, 12, 10}};
  EXPECT_EQ(log.rects, expected);
  EXPECT_EQ(canvas.GetPixel(7, 7), kGreen);
  EXPECT_EQ(canvas.GetPixel(11, 9), kGreen);

  // An ellipse whose outline lost its bottom-right-most pixel.
  TCanvas round(12, 10, clBlack);
  round.Pen.Width = 2;
  round.Pen.Color = kRed;
  round.Brush.Color = kGreen;
  round.Ellipse(1, 1, 11, 9);
  const std::vector<TColor> drawn = Snapshot(round);
  // The snapshot is in row order, so the highest index that is red lies in the lowest row with
  // outline, at its right end. -1 means that no red was found, which the ASSERT below rejects
  // before the index is used.
  int last = -1;
  for (int i = 0; i < static_cast<int>(drawn.size()); ++i) {
    if (drawn[static_cast<std::size_t>(i)] == kRed) last = i;
  }
  ASSERT_GE(last, 0);
  // Turns the index back into coordinates for a raster 12 wide: index 102 would be column 6 of row
  // 8.
  round.SetPixel(last % 12, last / 12, clBlack);
  // Attached after the pixel is damaged, so that change is not logged and the ellipse's box is the
  // only report expected.
  ChangeLog roundLog(round);
  round.Ellipse(1, 1, 11, 9);
  const std::vector<TRect> box = {{1, 1, 11, 9}};
  EXPECT_EQ(roundLog.rects, box);
  EXPECT_EQ(Snapshot(round), drawn);
}

TEST(Surface, OpaqueCanvasStartsInItsBackgroundColour) {
  TCanvas canvas(3, 2, clSilver);
  EXPECT_EQ(canvas.Width(), 3);
  EXPECT_EQ(canvas.Height(), 2);
  // Each pixel is one 32-bit word with alpha in the top byte, 0xFF on an opaque canvas. The six
  // words are read in one run, so the rows must follow each other without padding.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(canvas.Bits()[i], 0xFFC0C0C0u) << i;
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) EXPECT_EQ(canvas.GetPixel(x, y), clSilver);
  }
}

TEST(Surface, BitsAreBlueGreenRedAlphaInMemory) {
  TCanvas canvas(2, 1, clBlack);
  // Blue 0x33, green 0x22 and red 0x11. The stored word is 0xFF112233, whose bytes on a
  // little-endian machine are 33 22 11 FF, the order expected below.
  canvas.SetPixel(0, 0, 0x00332211);
  canvas.SetPixel(1, 0, kBlue);
  unsigned char bytes[8];
  std::memcpy(bytes, canvas.Bits(), sizeof bytes);
  const unsigned char expected[8] = {0x33, 0x22, 0x11, 0xFF, 0xFF, 0x00, 0x00, 0xFF};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(bytes[i], expected[i]) << i;
}

// On a transparent canvas the background colour given is not painted: all words start as 0.
// GetPixel returns black for them, so only the alpha byte in Bits tells an undrawn pixel from one
// drawn black.
TEST(Surface, TransparentCanvasShowsOnlyWhatWasDrawn) {
  TCanvas canvas(5, 4, clWhite, /*transparent=*/true);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(canvas.Bits()[i], 0u) << i;
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 5; ++x) EXPECT_EQ(canvas.GetPixel(x, y), clBlack);
  }

  canvas.SetPixel(1, 1, kRed);
  canvas.Brush.Color = clBlack;  // black drawn is still drawn
  canvas.FillRect(TRect{3, 2, 5, 4});
  canvas.Pen.Color = clAppWorkSpace;
  canvas.MoveTo(0, 3);
  canvas.LineTo(2, 3);

  // The single pixel, the 2 x 2 black fill in the lower right corner, and columns 0 and 1 of the
  // last row, where the line stops before x = 2.
  auto drawn = [](int x, int y) {
    return (x == 1 && y == 1) || (x >= 3 && y >= 2) || (y == 3 && x < 2);
  };
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 5; ++x) {
      const std::uint32_t bits = canvas.Bits()[y * 5 + x];
      EXPECT_EQ(bits >> 24, drawn(x, y) ? 0xFFu : 0u) << x << "," << y;
      // An undrawn pixel must be wholly zero, not just have zero alpha with colour left in it.
      if (!drawn(x, y)) {
        EXPECT_EQ(bits, 0u) << x << "," << y;
      }
    }
  }
  // kRed is 0x000000FF as a TColor but has its red in bits 16 to 23 of the stored word, below the
  // alpha.
  EXPECT_EQ(canvas.Bits()[1 * 5 + 1], 0xFFFF0000u);
  EXPECT_EQ(canvas.GetPixel(1, 1), kRed);
  EXPECT_EQ(canvas.GetPixel(4, 3), clBlack);
  EXPECT_EQ(canvas.GetPixel(0, 3), ColorToRGB(clAppWorkSpace));
}

// The pen and brush belong to the caller: drawing, including SetPixel with a colour of its own,
// must leave them as they were set.
TEST(Surface, PenAndBrushKeepTheirSettings) {
  TCanvas canvas(4, 4, clBlack);
  canvas.Pen.Color = kRed;
  canvas.Pen.Width = 2;
  canvas.Brush.Color = kGreen;
  canvas.FillRect(TRect{0, 0, 2, 2});
  canvas.MoveTo(0, 3);
  canvas.LineTo(3, 3);
  canvas.Ellipse(0, 0, 4, 4);
  canvas.SetPixel(3, 0, kBlue);
  EXPECT_EQ(canvas.Pen.Color, kRed);
  EXPECT_EQ(canvas.Pen.Width, 2);
  EXPECT_EQ(canvas.Brush.Color, kGreen);
}

// A block of pixels set at once: each pixel as SetPixel sets it (system colours
// too), the part off the raster left out, one report for the block, and none when
// nothing changed.
TEST(Surface, SetPixelsSetsEachAsSetPixelWouldAndReportsOnce) {
  const TRect block{7, 5, 11, 9};  // 4 x 4, its right column and last row off the raster
  std::vector<TColor> colors;
  for (int n = 0; n < block.Width() * block.Height(); ++n) {
    const TColor some[] = {kRed, kGreen, kBlue, clWhite, clBlack};
    // Entry 5 is row 1, column 1 of the block, which is pixel (8, 6) and on the raster, so the
    // system colour's conversion is really checked.
    colors.push_back(n == 5 ? clBtnFace : some[n % 5]);
  }
  TCanvas together(10, 8, clBlack);
  TCanvas oneByOne(10, 8, clBlack);
  ChangeLog log(together);
  together.SetPixels(block, colors.data());
  for (int y = block.Top; y < block.Bottom; ++y) {
    for (int x = block.Left; x < block.Right; ++x) {
      oneByOne.SetPixel(x, y,
                        colors[static_cast<std::size_t>((y - block.Top) * 4 + x - block.Left)]);
    }
  }
  EXPECT_EQ(Snapshot(together), Snapshot(oneByOne));
  // The clipped block as a whole, although some of its pixels were set to the black they already
  // had.
  EXPECT_EQ(log.rects, (std::vector<TRect>{{7, 5, 10, 8}}));

  log.rects.clear();
  together.SetPixels(block, colors.data());
  EXPECT_TRUE(log.rects.empty()) << Describe(log.rects.front());
  // Also 4 x 4, so the colour array has an entry for each pixel of the block even though none is
  // visible.
  together.SetPixels(TRect{-4, 8, 0, 12}, colors.data());  // wholly off the raster
  EXPECT_TRUE(log.rects.empty()) << Describe(log.rects.front());
  EXPECT_EQ(Snapshot(together), Snapshot(oneByOne));
}

// A hold gathers changes from its construction to its destruction. Holds nest: the end of the
// inner one reports nothing, and the outer one's end reports once.
TEST(Surface, HeldUpdatesAreReportedOnceAsTheRectangleAroundThem) {
  TCanvas canvas(20, 20, clBlack);
  std::vector<TRect> reports;
  canvas.OnChange = [&](const TRect& r) { reports.push_back(r); };
  canvas.Brush.Color = kRed;
  {
    const TUpdateHold outer(canvas);
    canvas.FillRect(TRect{2, 3, 4, 5});
    {
      const TUpdateHold inner(canvas);
      canvas.SetPixel(10, 12, kBlue);
    }
    EXPECT_TRUE(reports.empty()) << "reported before the outer hold ended";
    canvas.FillRect(TRect{-5, -5, -1, -1});  // wholly clipped: no change to report
    canvas.FillRect(TRect{15, 1, 30, 2});
  }
  ASSERT_EQ(reports.size(), 1u);
  // Around {2, 3, 4, 5}, {10, 12, 11, 13} and the clipped {15, 1, 20, 2}: left 2, top 1, right 20,
  // bottom 13. Had the fully clipped fill been counted, the left and top would have been pulled
  // outwards.
  EXPECT_EQ(reports[0], (TRect{2, 1, 20, 13}));
  EXPECT_EQ(canvas.GetPixel(10, 12), kBlue);

  // After the hold, every change is reported by itself again; an empty hold reports nothing.
  { const TUpdateHold empty(canvas); }
  canvas.SetPixel(0, 0, kRed);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[1], (TRect{0, 0, 1, 1}));
}

// A grid of squares filled at once: the pixels and brush FillRect leaves square by
// square, on the raster and reaching off it, of cell size and of sizes the fast
// path leaves to FillRect; the change reported once, as the rectangle around the
// squares that changed, and nothing reported when none did.
TEST(Surface, FillSquaresFillsAsFillRectOneByOneAndReportsTheChangedOnesOnce) {
  struct TCase {
    const char* name;
    int width, height;
    TCanvas::TSquareGrid grid;
  };
  const TCase cases[] = {
      {"a field of cells", 257, 257, {1, 1, 7, 8, 32, 32}},
      {"squares touching, 8 wide", 40, 30, {0, 2, 8, 8, 5, 3}},
      {"reaching off the right and bottom", 30, 20, {3, 4, 6, 8, 4, 3}},
      {"starting off the left", 30, 20, {-3, 0, 5, 6, 3, 2}},
      {"3-pixel squares", 20, 20, {1, 1, 3, 4, 4, 4}},
      {"one square", 10, 10, {2, 2, 4, 4, 1, 1}},
  };
  // Paints the same grid on two canvases, with FillSquares on one and with FillRect square by
  // square on the other, and compares pixels, brush and reports after each pass. In the case
  // reaching off the right and bottom, the last column starts at 27 and is cut at 30, and the last
  // row starts at 20 and is wholly off.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t count = static_cast<std::size_t>(c.grid.Columns * c.grid.Rows);
    std::vector<TColor> colors(count);
    const TColor some[] = {kRed, kGreen, kBlue, clWhite, clBlack, clBtnFace};
    for (std::size_t n = 0; n < count; ++n) colors[n] = some[(n * 7 + n / 5) % 6];

    TCanvas together(c.width, c.height, clBlack);
    TCanvas oneByOne(c.width, c.height, clBlack);
    // The second pass paints every third square anew, so that only some change.
    for (int pass = 0; pass < 3; ++pass) {
      SCOPED_TRACE(pass);
      if (pass == 1) {
        // Red turns green and anything else turns red, so each square chosen really changes
        // colour.
        for (std::size_t n = 0; n < count; n += 3) colors[n] = colors[n] == kRed ? kGreen : kRed;
      }
      ChangeLog log(together);
      together.FillSquares(c.grid, colors.data());
      // Both logs are new in each pass, so each holds the reports of that pass alone, and each
      // takes the handler over from the log of the pass before.
      ChangeLog held(oneByOne);
      {
        // Joins the separate FillRect reports into the one rectangle that FillSquares is expected
        // to report. It must end before the logs are compared, since its report is made when it is
        // destroyed.
        const TUpdateHold hold(oneByOne);
        for (int r = 0; r < c.grid.Rows; ++r) {
          for (int col = 0; col < c.grid.Columns; ++col) {
            oneByOne.Brush.Color = colors[static_cast<std::size_t>(r * c.grid.Columns + col)];
            // Step is the distance between left edges and Size the painted width: in the field of
            // cells, column 31 starts at 1 + 31 * 8 = 249 and ends before 256, which leaves a
            // one-pixel gap between squares.
            const int x = c.grid.Left + col * c.grid.Step;
            const int y = c.grid.Top + r * c.grid.Step;
            oneByOne.FillRect(TRect{x, y, x + c.grid.Size, y + c.grid.Size});
          }
        }
      }
      ASSERT_EQ(Snapshot(together), Snapshot(oneByOne));
      // FillSquares must leave the brush in the last square's colour, as the loop does, even when
      // that square is off the raster.
      EXPECT_EQ(together.Brush.Color, oneByOne.Brush.Color);
      EXPECT_EQ(log.rects, held.rects);  // pass 2 paints nothing new: no report at all
      if (pass == 2) {
        EXPECT_TRUE(log.rects.empty());
      }
    }
  }
}

// A square of a size known where it is compiled: the pixels and the report of
// FillRect, on the raster, reaching off each side, wholly off it, painted again in
// the colour it shows (no report), and under a hold (one report for all).
TEST(Surface, FillSquareFillsAndReportsAsFillRect) {
  struct TCorner {
    int X, Y;
  };
  // On a 20 x 20 raster with squares 7 wide, (13, 13) just fits, as 13 + 7 = 20. The next four
  // corners reach over one side each, apart from (-3, 2) at the left end of the list's first row,
  // which does the same; (-9, 0) and (30, 30) miss the raster.
  const TCorner corners[] = {{1, 1},  {0, 0},  {5, 3},  {13, 13}, {-3, 2},
                             {2, -4}, {17, 5}, {6, 17}, {-9, 0},  {30, 30}};
  // Red comes twice in a row, so the second pass paints what is already there and must add no
  // report.
  const TColor colors[] = {kRed, kRed, kGreen, clBtnFace};
  for (bool held : {false, true}) {
    SCOPED_TRACE(held ? "held" : "not held");
    TCanvas square(20, 20, clBlack);
    TCanvas rect(20, 20, clBlack);
    ChangeLog squareLog(square);
    ChangeLog rectLog(rect);
    {
      // Optional, so that one block serves both runs: the holds are made only in the held run and
      // end with the block, before the reports are compared.
      std::optional<TUpdateHold> squareHold;
      std::optional<TUpdateHold> rectHold;
      if (held) {
        squareHold.emplace(square);
        rectHold.emplace(rect);
      }
      for (const TColor color : colors) {
        for (const TCorner& corner : corners) {
          square.Brush.Color = color;
          rect.Brush.Color = color;
          // The size is a template argument, the corner a normal one; clipping must still work for
          // a corner outside the raster.
          square.FillSquare<7>(corner.X, corner.Y);
          rect.FillRect(TRect{corner.X, corner.Y, corner.X + 7, corner.Y + 7});
          ASSERT_EQ(Snapshot(square), Snapshot(rect)) << corner.X << "," << corner.Y;
        }
      }
    }
    EXPECT_EQ(squareLog.rects, rectLog.rects);
    if (held) {
      // All 40 calls of the four passes fall under one hold and give one report.
      EXPECT_EQ(squareLog.rects.size(), 1u);
    } else {
      EXPECT_GE(squareLog.rects.size(), 16u);  // two changing passes of 8 squares on it
    }
  }
}

}  // namespace
