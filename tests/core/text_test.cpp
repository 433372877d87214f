// Text on the dot field: glyphs read by FreeType from a BDF font the test
// writes, compared dot for dot; lines laid out and aligned; standing text in
// the field; scrolling text frame by frame in every direction, entering and
// leaving or looping; the refusals; the installed fonts and the Japanese default.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/text/font.h"
#include "core/text/textlayout.h"
#include "test_files.h"
#include "text_test_font.h"

namespace {

// Keeps one folder and one font file for the whole suite, while each test opens its own TFont from
// that file. A test that counts rendered glyphs therefore starts from zero, whatever ran before
// it. The tests feed text through layout, standing or scrolling, and read the resulting cells back
// with the helpers below as rows of characters or as a box of lit cells.
class TextTest : public testing::Test {
 protected:
  // Runs once, before the first test of the suite. The folder has to exist first, since the font
  // is written into it; both are pointers so that their lifetime ends in TearDownTestSuite and not
  // at some point during the program's exit.
  static void SetUpTestSuite() {
    folder_ = new TemporaryFolder("speckwork-text");
    path_ = new std::filesystem::path(WriteTestFont(folder_->Path()));
  }
  static void TearDownTestSuite() {
    delete path_;
    delete folder_;
  }
  static TFont Font() {
    TResult<TFont> font = OpenFontFile(*path_, 8);
    // ADD_FAILURE records the failure without returning. The ASSERT macros cannot be used here,
    // since they return nothing and this function returns a font.
    if (!font.Ok()) ADD_FAILURE() << font.Error()->Reason;
    return std::move(font).Value();
  }
  static inline TemporaryFolder* folder_ = nullptr;
  static inline std::filesystem::path* path_ = nullptr;
};

// Draws a block as text, top row first, so that a failed comparison prints both pictures. Empty
// rows and columns of the box are kept, so comparing the rows checks the block's width and height
// as well as its ink.
std::vector<std::string> RowsOf(const TTextBlock& block) {
  std::vector<std::string> rows;
  for (int y = 0; y < block.Height; ++y) {
    std::string row;
    for (int x = 0; x < block.Width; ++x) row += block.Lit(x, y) ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

// The frame's rows, '#' for `lit`, '.' for anything else.
std::vector<std::string> RowsOf(const TCellGrid& cells, int lit = 6) {
  // The default of 6 is the colour text gets when a test sets no colours; a test that sets its own
  // must pass that index, or every row comes out as dots.
  std::vector<std::string> rows;
  for (int y = 0; y < cells.Height(); ++y) {
    std::string row;
    for (int x = 0; x < cells.Width(); ++x) row += cells.At(x, y) == lit ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

// The lit cells' bounding box as {left, top, right, bottom} (exclusive); all -1
// when nothing is lit.
std::array<int, 4> LitBox(const TCellGrid& cells, int lit = 6) {
  std::array<int, 4> box = {-1, -1, -1, -1};
  for (int y = 0; y < cells.Height(); ++y) {
    for (int x = 0; x < cells.Width(); ++x) {
      if (cells.At(x, y) != lit) continue;
      // The first lit cell sets the whole box. Without this the minimum below would keep the -1 of
      // the empty box for ever. Cells (3, 5) and then (1, 6) give {3, 5, 4, 6} and then {1, 5, 4,
      // 7}.
      if (box[0] < 0) box = {x, y, x + 1, y + 1};
      // The new box is built completely from the old one before it is assigned, so no side is
      // computed from a side already changed. Right and bottom take x + 1 and y + 1 because they
      // are exclusive.
      box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x + 1),
             std::max(box[3], y + 1)};
    }
  }
  return box;
}

// Checks what the font reports against the table the font file was written from: first the metrics
// of the font, then each glyph's metrics and dots. The other tests build on these numbers, such as
// the line height of 8 that makes four lines fill 32 dots.
TEST_F(TextTest, FreeTypeReadsEveryGlyphOfTheBdfFontDotForDot) {
  const TFont font = Font();
  EXPECT_EQ(font.Family(), "SpeckTest");
  EXPECT_FALSE(font.Scalable());
  EXPECT_EQ(font.PixelSize(), 8);
  // The baseline lies 6 dots below the top of a line, which leaves 2 of the 8 for descenders.
  // Letters five dots high that stand on it therefore fill rows 1 to 5, as the layouts below
  // expect.
  EXPECT_EQ(font.Ascent(), 6);
  EXPECT_EQ(font.LineHeight(), 8);
  for (const TTestGlyph& expected : TestGlyphs()) {
    SCOPED_TRACE(CodePointText(expected.Code));
    const TGlyph* glyph = font.Glyph(expected.Code);
    ASSERT_NE(glyph, nullptr);
    EXPECT_EQ(glyph->Advance, expected.Advance);
    EXPECT_EQ(glyph->Left, expected.Left);
    // The table gives the bottom of a glyph's box relative to the baseline, while Top is its upper
    // edge counted upwards from there. A box of 5 rows with its bottom at -2 has its top at 3.
    EXPECT_EQ(glyph->Top, expected.Bottom + static_cast<int>(expected.Rows.size()));
    ASSERT_EQ(glyph->Width, static_cast<int>(expected.Rows[0].size()));
    // A fatal check, because the loop below uses the glyph's height to index the expected rows and
    // would run past them if the glyph were higher.
    ASSERT_EQ(glyph->Height, static_cast<int>(expected.Rows.size()));
    for (int y = 0; y < glyph->Height; ++y) {
      std::string row;
      // Ink holds one entry per dot, row after row with no padding, so dot (x, y) is at y * Width
      // + x.
      for (int x = 0; x < glyph->Width; ++x) row += glyph->Ink[y * glyph->Width + x] ? '#' : '.';
      EXPECT_EQ(row, expected.Rows[y]) << "row " << y;
    }
  }
  // A character the font lacks gives a null pointer and not a substitute glyph, so callers have to
  // test for it.
  EXPECT_EQ(font.Glyph(U'z'), nullptr);
}

// The block is as wide as its widest line and 8 dots high for each line. "A" and "B" move the pen
// 4 dots, "i" 2 and a space 3, so "Ai" is 6 wide and "AB" 8. "i" above "AB" has 6 dots of room and
// starts at 0, 3 or 6 by its alignment. A line feed at the end opens another line, which is why a
// space and a line feed make 16 rows.
TEST_F(TextTest, LinesAreLaidOutPenAfterPenAndAlignedInTheWidest) {
  const TFont font = Font();
  struct TCase {
    const char* Text;
    THorizontalAlign Align;
    std::vector<std::string> Rows;
  };
  const TCase cases[] = {
      {"Ai",
       THorizontalAlign::Left,
       {"......", ".#..#.", "#.#...", "###.#.", "#.#.#.", "#.#.#.", "......", "......"}},
      // The descender reaches the line's bottom; a second line starts 8 below.
      {"g\nAB",
       THorizontalAlign::Left,
       {"........", "........", "........", ".##.....", "#.#.....", ".##.....", "..#.....",
        "##......", "........", ".#..##..", "#.#.#.#.", "###.##..", "#.#.#.#.", "#.#.##..",
        "........", "........"}},
      {"i\nAB",
       THorizontalAlign::Centre,
       {"........", "...#....", "........", "...#....", "...#....", "...#....", "........",
        "........", "........", ".#..##..", "#.#.#.#.", "###.##..", "#.#.#.#.", "#.#.##..",
        "........", "........"}},
      {"i\nAB",
       THorizontalAlign::Right,
       {"........", "......#.", "........", "......#.", "......#.", "......#.", "........",
        "........", "........", ".#..##..", "#.#.#.#.", "###.##..", "#.#.#.#.", "#.#.##..",
        "........", "........"}},
      // Ink left of the pen widens the box instead of being cut; the box
      // reaches the pen's end.
      {"j",
       THorizontalAlign::Left,
       {"....", "....", "..#.", "....", "..#.", "..#.", "#.#.", ".#.."}},
      // A space is its advance of background; an empty line its height.
      {" \n", THorizontalAlign::Left, std::vector<std::string>(16, "...")},
      // Centring rounds down: "i" has 9 dots of room beside "AB ", 4 go left.
      {"i\nAB ",
       THorizontalAlign::Centre,
       {"...........", "....#......", "...........", "....#......", "....#......", "....#......",
        "...........", "...........", "...........", ".#..##.....", "#.#.#.#....", "###.##.....",
        "#.#.#.#....", "#.#.##.....", "...........", "..........."}},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Text);
    TResult<TTextBlock> block = LayOutText(font, test.Text, test.Align);
    ASSERT_TRUE(block.Ok()) << block.Error()->Reason;
    // Compares the whole picture, so ink in the wrong place, a missing dot and a box of the wrong
    // size all fail here.
    EXPECT_EQ(RowsOf(block.Value()), test.Rows);
  }
}

// A box is placed by sharing out the room beside it: none of it goes before the box for left and
// top, half of it, rounded down, for centre and middle, all of it for right and bottom. "AB"
// leaves 32 - 8 = 24 dots, so it starts at 0, 12 or 24.
TEST_F(TextTest, StandingTextIsAlignedInTheFieldInColourOnBackground) {
  const TFont font = Font();
  // "AB" is 8 x 8 with its ink at (0..6, 1..5) of the box. "A " is 7 x 8 and "Å"
  // 4 x 9 (its ring a dot above the line), so centring them shares an odd
  // number of dots: the extra one goes right and down.
  struct TCase {
    THorizontalAlign Horizontal;
    TVerticalAlign Vertical;
    int Left, Top;  // the box's place in the field
    // The members from here on have defaults for "AB", so its cases give only the alignments and
    // the place, and the other texts add their own ink and count.
    const char* Text = "AB";
    std::array<int, 4> Ink = {0, 1, 7, 6};  // the lit dots' box in the text's
    int Lit = 20;                           // "AB" lights 10 + 10 dots
  };
  // The ring pushes the letter down by one row: its ink starts at row 0 of the box with the ring
  // and ends before row 7, where plain "A" has rows 1 to 5. The ring is one dot, hence 11 lit dots
  // and not 10.
  const std::array<int, 4> ringInk = {0, 0, 3, 7};
  const TCase cases[] = {
      {THorizontalAlign::Left, TVerticalAlign::Top, 0, 0},
      {THorizontalAlign::Centre, TVerticalAlign::Top, 12, 0},
      {THorizontalAlign::Right, TVerticalAlign::Top, 24, 0},
      {THorizontalAlign::Left, TVerticalAlign::Middle, 0, 12},
      {THorizontalAlign::Centre, TVerticalAlign::Middle, 12, 12},
      {THorizontalAlign::Right, TVerticalAlign::Bottom, 24, 24},
      {THorizontalAlign::Centre, TVerticalAlign::Bottom, 12, 24},
      // 25 dots of room across, 24 down.
      {THorizontalAlign::Centre, TVerticalAlign::Top, 12, 0, "A ", {0, 1, 3, 6}, 10},
      {THorizontalAlign::Centre, TVerticalAlign::Middle, 12, 12, "A ", {0, 1, 3, 6}, 10},
      {THorizontalAlign::Right, TVerticalAlign::Middle, 25, 12, "A ", {0, 1, 3, 6}, 10},
      // 28 across, 23 down.
      {THorizontalAlign::Left, TVerticalAlign::Middle, 0, 11, "\u00C5", ringInk, 11},
      {THorizontalAlign::Centre, TVerticalAlign::Middle, 14, 11, "\u00C5", ringInk, 11},
      {THorizontalAlign::Centre, TVerticalAlign::Bottom, 14, 23, "\u00C5", ringInk, 11},
      // 25 across, 23 down.
      {THorizontalAlign::Centre, TVerticalAlign::Middle, 12, 11, "\u00C5 ", ringInk, 11},
      {THorizontalAlign::Right, TVerticalAlign::Bottom, 25, 23, "\u00C5 ", ringInk, 11},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(std::string(test.Text) + " at " + std::to_string(test.Left) + "," +
                 std::to_string(test.Top));
    TStandingText options;
    options.Horizontal = test.Horizontal;
    options.Vertical = test.Vertical;
    // Both colours differ from the default 6 and from each other, so a colour that is ignored or
    // swapped with the other shows up.
    options.Colours = {2, 7};
    TResult<TCellGrid> cells = StandingText(font, test.Text, options);
    ASSERT_TRUE(cells.Ok()) << cells.Error()->Reason;
    // The expected box is the ink's box within the text moved by the text's place in the field. "A
    // " at the right starts at column 25, so its ink spans columns 25 to 27 and the exclusive
    // right side is 28.
    EXPECT_EQ(LitBox(cells.Value(), 2),
              (std::array<int, 4>{test.Left + test.Ink[0], test.Top + test.Ink[1],
                                  test.Left + test.Ink[2], test.Top + test.Ink[3]}));
    int background = 0;
    for (const std::uint8_t cell : cells.Value()) background += cell == 7;
    // Counting the background completes the check of the box: a dot missing inside it, or a cell
    // in a third colour, changes the count. With "AB" 1,024 - 20 = 1,004 cells must be background.
    EXPECT_EQ(background, CellCount - test.Lit);
  }
}

// "#" fills its 4 x 8 dots completely, so eight of them across and four lines down are exactly 32
// x 32. One more of either is refused.
TEST_F(TextTest, FourLinesOfAnEightPixelFontFillTheFieldAndAFifthIsRefused) {
  const TFont font = Font();
  TResult<TCellGrid> four = StandingText(font, "####\n####\n####\n####\n", TStandingText{});
  ASSERT_FALSE(four.Ok());  // the trailing line feed is a fifth, empty line
  TResult<TCellGrid> full =
      StandingText(font, "########\n########\n########\n########", TStandingText{});
  ASSERT_TRUE(full.Ok()) << full.Error()->Reason;
  // Every cell has to be lit, which shows that neither the glyphs nor the lines leave a seam and
  // that an exact fit is accepted.
  for (const std::uint8_t cell : full.Value()) EXPECT_EQ(cell, 6);
  // Nine blocks are 36 dots wide, so here the width alone is too large. The message still tells
  // how many lines fit: 32 / 8 = 4.
  const TResult<TCellGrid> wide = StandingText(font, "#########", TStandingText{});
  ASSERT_FALSE(wide.Ok());
  EXPECT_EQ(wide.Error()->Reason,
            "the text needs 36 x 8 dots and the field has 32 x 32 (SpeckTest at 8 pixels fits "
            "4 lines): it does not fit");
}

// "#" is a block of 4 x 8 dots: each frame shows where the scroll has it.
TEST_F(TextTest, ScrollEntersAtOneEdgeAndLeavesAtTheOtherFrameByFrame) {
  const TFont font = Font();
  struct TCase {
    TScrollDirection Direction;
    int Step;
    // The text travels the field's 32 dots and its own length, and the frames are that distance
    // over the step, rounded up. Going left by 5 it is 36 / 5, so 8 frames; going up by 7 it is 40
    // / 7, so 6.
    int Frames;
  };
  const TCase cases[] = {
      {TScrollDirection::Left, 1, 36},  {TScrollDirection::Left, 5, 8},
      {TScrollDirection::Right, 3, 12}, {TScrollDirection::Up, 1, 40},
      {TScrollDirection::Down, 32, 2},  {TScrollDirection::Up, 7, 6},
  };
  for (const TCase& test : cases) {
    // Packs direction and step into one number for the trace: a direction of value 2 with a step
    // of 7 shows as 207. Steps stay below 100 here, so the two parts cannot run together.
    SCOPED_TRACE(static_cast<int>(test.Direction) * 100 + test.Step);
    TScrollingText options;
    options.Direction = test.Direction;
    options.Step = test.Step;
    options.DelayMs = 70;
    options.LoopCount = 3;
    TResult<TAnimation> scrolled = ScrollingText(font, "#", options);
    ASSERT_TRUE(scrolled.Ok()) << scrolled.Error()->Reason;
    const TAnimation& animation = scrolled.Value();
    EXPECT_EQ(animation.LoopCount, 3);
    ASSERT_EQ(static_cast<int>(animation.Frames.size()), test.Frames);
    // Counted from 1 because the first frame has already moved one step; no frame is spent on an
    // empty field before the text enters.
    for (int n = 1; n <= test.Frames; ++n) {
      const int moved = n * test.Step;
      // Start values for the axis the text does not move on: (32 - 4) / 2 = 14 and (32 - 8) / 2 =
      // 12. The switch replaces only the two sides along the scroll.
      int left = 14, top = 12, right = 18, bottom = 20;  // centred across the scroll
      switch (test.Direction) {
        case TScrollDirection::Left:
          left = 32 - moved, right = left + 4;
          break;
        case TScrollDirection::Right:
          left = -4 + moved, right = left + 4;
          break;
        case TScrollDirection::Up:
          top = 32 - moved, bottom = top + 8;
          break;
        case TScrollDirection::Down:
          top = -8 + moved, bottom = top + 8;
          break;
      }
      // Cuts the expected box to the field, since only the part inside can be lit. Going left by
      // 5, frame 7 has the block at -3 to 1, of which column 0 remains.
      std::array<int, 4> expected = {std::max(left, 0), std::max(top, 0), std::min(right, 32),
                                     std::min(bottom, 32)};
      // Once the block has left the field the cut box has no width or height, and it has to become
      // the -1 box that LitBox gives for nothing lit. Going left by 5, frame 8 has the block at -8
      // to -4, which cuts to 0 and -4.
      if (expected[0] >= expected[2] || expected[1] >= expected[3]) expected = {-1, -1, -1, -1};
      EXPECT_EQ(LitBox(animation.Frames[n - 1].Cells), expected) << "frame " << n;
      EXPECT_EQ(animation.Frames[n - 1].DelayMs, 70);
    }
    // The last frame shows the text gone.
    EXPECT_EQ(LitBox(animation.Frames.back().Cells), (std::array<int, 4>{-1, -1, -1, -1}));
  }
}

// Where the scroll has the text wholly in the field, the frame is the standing text.
TEST_F(TextTest, ScrollPassesThroughTheStandingTextInItsDirection) {
  const TFont font = Font();
  struct TCase {
    TScrollDirection Direction;
    THorizontalAlign Horizontal;
    TVerticalAlign Vertical;
    // With the default step of 1, frame 32 has moved the text by the whole field, so its leading
    // edge just touches the far side. A scroll left then stands at left, right at right, up at top
    // and down at bottom, which is the alignment each case gives along its scroll.
    int Frame;  // from 1
    const char* Text = "AB\ni";
  };
  // "AB\ni" is 8 x 16; "Å " is 7 x 9, an odd number of dots of room across
  // either way.
  const TCase cases[] = {
      {TScrollDirection::Left, THorizontalAlign::Left, TVerticalAlign::Bottom, 32},
      {TScrollDirection::Right, THorizontalAlign::Right, TVerticalAlign::Top, 32},
      {TScrollDirection::Up, THorizontalAlign::Right, TVerticalAlign::Top, 32},
      {TScrollDirection::Down, THorizontalAlign::Centre, TVerticalAlign::Bottom, 32},
      {TScrollDirection::Left, THorizontalAlign::Left, TVerticalAlign::Middle, 32, "\u00C5 "},
      {TScrollDirection::Right, THorizontalAlign::Right, TVerticalAlign::Middle, 32, "\u00C5 "},
      {TScrollDirection::Up, THorizontalAlign::Centre, TVerticalAlign::Top, 32, "\u00C5 "},
      {TScrollDirection::Down, THorizontalAlign::Centre, TVerticalAlign::Bottom, 32, "\u00C5 "},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(test.Direction)) + " " + test.Text);
    TScrollingText scroll;
    scroll.Direction = test.Direction;
    scroll.Horizontal = test.Horizontal;
    scroll.Vertical = test.Vertical;
    TStandingText standing;
    standing.Horizontal = test.Horizontal;
    standing.Vertical = test.Vertical;
    TResult<TAnimation> scrolled = ScrollingText(font, test.Text, scroll);
    TResult<TCellGrid> stands = StandingText(font, test.Text, standing);
    ASSERT_TRUE(scrolled.Ok() && stands.Ok());
    // Compares only where the text colour is. The odd sizes matter: a scroll and standing text
    // that rounded half a dot differently when centring would differ by one row or column here.
    EXPECT_EQ(RowsOf(scrolled.Value().Frames[test.Frame - 1].Cells), RowsOf(stands.Value()));
  }
}

// The picture repeats every period, which is the text's length plus the gap, and a loop needs the
// fewest frames after which the total move is a whole number of periods: the period divided by its
// greatest common divisor with the step. Length 8 with gap 10 is 18, which a step of 3 closes in 6
// frames; a period of 8 takes 8 frames at step 3 and 4 at step 2.
TEST_F(TextTest, LoopingScrollRepeatsWithItsGapAndEndsWhereTheFirstFrameFollows) {
  const TFont font = Font();
  struct TCase {
    TScrollDirection Direction;
    int Step, Gap, Frames;
  };
  const TCase cases[] = {
      {TScrollDirection::Left, 1, 4, 8},  {TScrollDirection::Left, 3, 4, 8},
      {TScrollDirection::Left, 2, 4, 4},  {TScrollDirection::Right, 8, 4, 1},
      {TScrollDirection::Right, 5, 0, 4}, {TScrollDirection::Up, 3, 10, 6},
      {TScrollDirection::Down, 2, 0, 4},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(static_cast<int>(test.Direction) * 100 + test.Step);
    TScrollingText options;
    options.Direction = test.Direction;
    options.Step = test.Step;
    // Setting a gap is what makes the scroll loop, and 0 counts as set: the copies then follow
    // each other directly.
    options.Gap = test.Gap;
    TResult<TAnimation> scrolled = ScrollingText(font, "#", options);
    ASSERT_TRUE(scrolled.Ok()) << scrolled.Error()->Reason;
    const auto& frames = scrolled.Value().Frames;
    ASSERT_EQ(static_cast<int>(frames.size()), test.Frames);
    const bool horizontal =
        test.Direction == TScrollDirection::Left || test.Direction == TScrollDirection::Right;
    const int length = horizontal ? 4 : 8;
    const int period = length + test.Gap;
    // Frame n (from 0): the text stands at the edge it leaves by, moved n steps on,
    // and again every period; the frame after the last would be the first.
    for (int n = 0; n <= test.Frames; ++n) {
      // The loop over n goes one past the last frame, and the remainder brings that one back to
      // frame 0. It is still compared with the place after one more step, which shows that the
      // animation closes without a jump.
      const TCellGrid& cells = frames[static_cast<std::size_t>(n % test.Frames)].Cells;
      const int moved = n * test.Step;
      for (int along = 0; along < 32; ++along) {
        int offset = 0;
        if (test.Direction == TScrollDirection::Left || test.Direction == TScrollDirection::Up) {
          offset = along + moved;
        } else {
          // For right and down the first frame has the text against the far edge, starting at 32 -
          // length, and each step moves it further that way. The offset is the dot of the
          // repeating picture seen at this place.
          offset = along - (32 - length) - moved;
        }
        // The remainder of a negative number is negative in C++, so the period is added and the
        // remainder taken again. Going right by 8 with a period of 8, place 0 of frame 1 has 0 -
        // 28 - 8 = -36, which gives -4 and then 4: past the 4 dots of ink, so dark.
        offset = ((offset % period) + period) % period;
        const bool lit = offset < length;
        // One line of dots along the scroll is enough to follow the movement. Row 16 and column 16
        // both cut the centred block, which covers rows 12 to 19 when moving sideways and columns
        // 14 to 17 when moving up or down.
        const int cell = horizontal ? 16 * 32 + along : along * 32 + 16;
        EXPECT_EQ(cells[cell] == 6, lit) << "frame " << n << " dot " << along;
      }
    }
  }
}

TEST_F(TextTest, RefusalsNameTheirReasonAndMakeNothing) {
  const TFont font = Font();
  struct TCase {
    // A string object and not a character pointer, because some of these texts are built at a
    // given length.
    std::string Text;
    TScrollingText Options;
    std::string Reason;  // the start of the reason
  };
  // Builds default options with one thing changed, so that each case shows just the setting it is
  // refused for.
  const auto with = [](auto change) {
    TScrollingText options;
    change(options);
    return options;
  };
  // The cases cover the encoding, control characters, the text's size, glyphs the font lacks, the
  // room across the scroll, the number of frames and the options. A broken sequence is reported at
  // its first byte, so one cut short after "A" is at byte 1. The first text is written in two
  // pieces because a following B would be read as another digit of the hexadecimal escape. 2,600
  // letters of 4 dots need 10,400 + 32 = 10,432 frames.
  const TCase cases[] = {
      {"A\xFF"
       "B",
       {},
       "invalid UTF-8 at byte 1: a byte that never occurs in UTF-8"},
      {"AB\x80", {}, "invalid UTF-8 at byte 2: a continuation byte with no lead"},
      {"A\xE4\xB8", {}, "invalid UTF-8 at byte 1: the sequence is cut short"},
      {"\xC0\x80", {}, "invalid UTF-8 at byte 0: a byte that never occurs"},
      {"\xE0\x80\x80", {}, "invalid UTF-8 at byte 0: an overlong form"},
      {"i\xED\xA0\x80", {}, "invalid UTF-8 at byte 1: a surrogate"},
      {"\xF4\x90\x80\x80", {}, "invalid UTF-8 at byte 0: beyond U+10FFFF"},
      {"A\tB", {}, "control character U+0009 at byte 1"},
      {"AB\r\n", {}, "control character U+000D at byte 2"},
      {"A\xC2\x85", {}, "control character U+0085 at byte 1"},
      {"", {}, "the text is empty"},
      {std::string(MaxTextBytes + 1, 'A'), {}, "the text has 262145 bytes, more than the 262144"},
      {"Az", {}, "U+007A 'z' is not in SpeckTest; "},
      {"A\xE5\x96\xB6", {}, "U+55B6 '\xE5\x96\xB6' is not in SpeckTest; "},
      {"A\nB\nA\nB\nA", {}, "the text is 40 dots high and a scroll left shows 32"},
      {"#########", with([](auto& o) { o.Direction = TScrollDirection::Up; }),
       "the text is 36 dots wide and a scroll up shows 32"},
      {std::string(2600, 'A'), {}, "the scroll needs 10432 frames, more than the 10000"},
      {"AB", with([](auto& o) { o.Gap = 9993; }), "invalid gap 9993: 0 to 1024"},
      {"A", with([](auto& o) { o.Step = 0; }), "invalid step 0: 1 to 32"},
      {"A", with([](auto& o) { o.Step = 33; }), "invalid step 33: 1 to 32"},
      {"A", with([](auto& o) { o.DelayMs = 15; }), "invalid delay 15: 20 to 655350"},
      {"A", with([](auto& o) { o.LoopCount = -1; }), "invalid loop count -1"},
      {"A", with([](auto& o) { o.Gap = -1; }), "invalid gap -1"},
      {"A", with([](auto& o) { o.Colours.Colour = 9; }), "a text colour is a palette index"},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Reason);
    TResult<TAnimation> scrolled = ScrollingText(font, test.Text, test.Options);
    ASSERT_FALSE(scrolled.Ok());
    EXPECT_EQ(scrolled.Error()->Kind, TErrorKind::NotAPattern);
    // Only the start is compared, since the rest of some messages depends on the fonts installed
    // on the machine.
    EXPECT_EQ(scrolled.Error()->Reason.substr(0, test.Reason.size()), test.Reason)
        << scrolled.Error()->Reason;
  }
  // A character another font has is named with those that have it.
  TResult<TAnimation> lacking = ScrollingText(font, "Az", TScrollingText{});
  ASSERT_FALSE(lacking.Ok());
  EXPECT_NE(lacking.Error()->Reason.find("installed fonts that have it: "), std::string::npos)
      << lacking.Error()->Reason;
  // A gap that makes the loop too long names its numbers too.
  TScrollingText prime;
  // The loop is 2,500 * 4 + 1 = 10,001 dots long. That is odd, so a step of 2 closes it only after
  // 10,001 frames, one too many; an even length would have closed in half as many frames as it has
  // dots.
  prime.Gap = 1;
  prime.Step = 2;
  TResult<TAnimation> longLoop = ScrollingText(font, std::string(2500, 'A'), prime);
  ASSERT_FALSE(longLoop.Ok());
  EXPECT_EQ(longLoop.Error()->Reason,
            "the scroll needs 10001 frames, more than the 10000 an animation holds (the text is "
            "10000 dots long, moved 2 a frame, looping with a gap of 1)");
}

// Displays of other sizes: the text stands aligned on the display's own size,
// and scrolls across its whole length, every frame of that size.
TEST_F(TextTest, TextStandsOnDisplaysOfAnySize) {
  const TFont font = Font();
  struct TCase {
    TGridSize Display;
    THorizontalAlign Horizontal;
    TVerticalAlign Vertical;
    int Left, Top;  // the box of "AB" (8 x 8, ink at 0..6, 1..5) on the display
  };
  // The same sharing of room as in the 32 x 32 field, on each axis by itself. On 128 x 16 "AB" has
  // 120 and 8 dots of room, so its centre is at 60, 4. On 8 x 8 it has none, so any alignment
  // gives 0, 0, and on 9 x 256 the one spare column goes to the right.
  const TCase cases[] = {
      {{128, 16}, THorizontalAlign::Centre, TVerticalAlign::Middle, 60, 4},
      {{128, 16}, THorizontalAlign::Left, TVerticalAlign::Bottom, 0, 8},
      {{8, 8}, THorizontalAlign::Right, TVerticalAlign::Bottom, 0, 0},
      {{256, 16}, THorizontalAlign::Right, TVerticalAlign::Top, 248, 0},
      {{256, 16}, THorizontalAlign::Centre, TVerticalAlign::Bottom, 124, 8},
      {{9, 256}, THorizontalAlign::Centre, TVerticalAlign::Middle, 0, 124},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(SizeText(test.Display) + " at " + std::to_string(test.Left) + "," +
                 std::to_string(test.Top));
    TStandingText options;
    options.Horizontal = test.Horizontal;
    options.Vertical = test.Vertical;
    options.Colours = {2, 7};
    options.Display = test.Display;
    TResult<TCellGrid> cells = StandingText(font, "AB", options);
    ASSERT_TRUE(cells.Ok()) << cells.Error()->Reason;
    EXPECT_EQ(cells.Value().Size(), test.Display);
    EXPECT_EQ(LitBox(cells.Value(), 2),
              (std::array<int, 4>{test.Left, test.Top + 1, test.Left + 7, test.Top + 6}));
    int lit = 0;
    for (const std::uint8_t cell : cells.Value()) lit += cell == 2;
    EXPECT_EQ(lit, 20);
    // Together with the 20 lit dots this accounts for every cell of the display, for example 2,048
    // - 20 on 128 x 16.
    EXPECT_EQ(static_cast<std::size_t>(std::count(cells.Value().begin(), cells.Value().end(), 7)),
              test.Display.Dots() - 20);
  }

  // The one dot of a 1 x 1 display, in a font one dot high.
  TemporaryFolder folder("speckwork-text-dot");
  TResult<TFont> dot = OpenFontFile(WriteDotFont(folder.Path()), 1);
  ASSERT_TRUE(dot.Ok()) << dot.Error()->Reason;
  TStandingText one;
  one.Display = {1, 1};
  // On a single cell the point must give the text colour and the space the background, which shows
  // that the smallest display still tells ink from an empty advance.
  for (const auto& [text, colour] : {std::pair{".", 6}, std::pair{" ", BlackIndex}}) {
    TResult<TCellGrid> cells = StandingText(dot.Value(), text, one);
    ASSERT_TRUE(cells.Ok()) << cells.Error()->Reason;
    EXPECT_EQ(cells.Value().Size(), (TGridSize{1, 1}));
    EXPECT_EQ(cells.Value()[0], colour) << text;
  }

  // Text that does not fit names both sizes; the field's words are kept for 32 x 32.
  const std::pair<TGridSize, const char*> refusals[] = {
      {{8, 8},
       "the text needs 12 x 8 dots and the display has 8 x 8 (SpeckTest at 8 pixels "
       "fits 1 line): it does not fit"},
      {{1, 1},
       "the text needs 12 x 8 dots and the display has 1 x 1 (SpeckTest at 8 pixels "
       "fits 0 lines): it does not fit"},
      {{128, 7},
       "the text needs 12 x 8 dots and the display has 128 x 7 (SpeckTest at 8 "
       "pixels fits 0 lines): it does not fit"},
      {{11, 256},
       "the text needs 12 x 8 dots and the display has 11 x 256 (SpeckTest at 8 "
       "pixels fits 32 lines): it does not fit"},
      {{0, 16}, "invalid display 0 x 16: "},
      {{257, 1}, "invalid display 257 x 1: "},
  };
  // "ABA" needs 12 x 8 dots. A display of 128 x 7 is one row short and one of 11 x 256 one column
  // short, so each side is tested by itself. The lines that fit are the height divided by 8,
  // rounded down, and say nothing of the width. A side of 0 or 257 is refused as a display before
  // any text is measured against it.
  for (const auto& [display, reason] : refusals) {
    SCOPED_TRACE(reason);
    TStandingText options;
    options.Display = display;
    const TResult<TCellGrid> refused = StandingText(font, "ABA", options);
    ASSERT_FALSE(refused.Ok());
    EXPECT_EQ(refused.Error()->Kind, TErrorKind::NotAPattern);
    EXPECT_EQ(refused.Error()->Reason.substr(0, std::string(reason).size()), reason);
  }
  // Each point moves the pen one dot, so two of them are one dot too wide for the single cell.
  EXPECT_FALSE(StandingText(dot.Value(), "..", one).Ok());
}

// "#" is a block of 4 x 8 dots. Entering and leaving, frame n has it n steps
// in from the edge it enters at; looping, n steps on from the edge it leaves by
// and again every period; the frame after the last would be the first.
TEST_F(TextTest, ScrollCrossesTheWholeDisplayOfAnySize) {
  const TFont font = Font();
  struct TCase {
    TGridSize Display;
    TScrollDirection Direction;
    int Step;
    std::optional<int> Gap;
    // Without a gap the frames are the display's length plus the text's, over the step, rounded
    // up: 260 / 7 gives 38 on 256 x 16. With a gap the display's size plays no part: length 4 and
    // gap 4 at step 3 take 8 frames on 128 x 16 as they do on 32 x 32.
    int Frames;
  };
  const TCase cases[] = {
      {{128, 16}, TScrollDirection::Left, 1, std::nullopt, 132},
      {{128, 16}, TScrollDirection::Right, 32, std::nullopt, 5},
      {{8, 8}, TScrollDirection::Up, 3, std::nullopt, 6},
      {{8, 8}, TScrollDirection::Left, 8, std::nullopt, 2},
      {{256, 16}, TScrollDirection::Left, 7, std::nullopt, 38},
      {{16, 256}, TScrollDirection::Down, 5, std::nullopt, 53},
      {{256, 256}, TScrollDirection::Up, 32, std::nullopt, 9},
      {{128, 16}, TScrollDirection::Left, 3, 4, 8},
      {{8, 8}, TScrollDirection::Right, 5, 0, 4},
      {{16, 256}, TScrollDirection::Up, 3, 10, 6},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(SizeText(test.Display) + " " + std::string(ScrollDirectionName(test.Direction)) +
                 " step " + std::to_string(test.Step));
    TScrollingText options;
    options.Direction = test.Direction;
    options.Step = test.Step;
    options.Gap = test.Gap;
    options.Display = test.Display;
    TResult<TAnimation> scrolled = ScrollingText(font, "#", options);
    ASSERT_TRUE(scrolled.Ok()) << scrolled.Error()->Reason;
    const std::vector<TAnimationFrame>& frames = scrolled.Value().Frames;
    ASSERT_EQ(static_cast<int>(frames.size()), test.Frames);
    const bool horizontal =
        test.Direction == TScrollDirection::Left || test.Direction == TScrollDirection::Right;
    const bool forward =
        test.Direction == TScrollDirection::Left || test.Direction == TScrollDirection::Up;
    const int along = horizontal ? test.Display.Width : test.Display.Height;
    const int room = horizontal ? test.Display.Height : test.Display.Width;
    const int length = horizontal ? 4 : 8;
    const int breadth = horizontal ? 8 : 4;
    // The rest of the room is shared evenly across the scroll: on 128 x 16 the block of 8 rows
    // starts at row 4.
    const int across = (room - breadth) / 2;  // centred
    const int period = length + test.Gap.value_or(0);
    for (int n = 0; n <= test.Frames; ++n) {
      // Only a loop is checked one frame past its end. Text that enters and leaves ends dark, and
      // nothing says that its first frame continues the last.
      if (!test.Gap && n == test.Frames) break;
      const TCellGrid& cells = frames[static_cast<std::size_t>(n % test.Frames)].Cells;
      ASSERT_EQ(cells.Size(), test.Display);
      // Where the block's first dot along stands this frame.
      const int start =
          test.Gap ? (forward ? -n * test.Step : along - length + n * test.Step)
                   : (forward ? along - (n + 1) * test.Step : -length + (n + 1) * test.Step);
      for (int place = 0; place < along; ++place) {
        // How far this place lies behind the block's first dot; 0 to length - 1 is ink. Going left
        // by 7 over 256 dots, the first frame has the block at 249, so places 249 to 252 are lit,
        // and the last frame has it at -10, so none are.
        int offset = place - start;
        if (test.Gap) offset = ((offset % period) + period) % period;
        const bool lit = offset >= 0 && offset < length;
        for (int dot = 0; dot < room; ++dot) {
          const bool inside = dot >= across && dot < across + breadth;
          // The place along the scroll is the column for a sideways scroll and the row for the
          // others, so the two arguments change places.
          const std::uint8_t cell = horizontal ? cells.At(place, dot) : cells.At(dot, place);
          // Checks the whole display, the dots beside the block as well. It is fatal, so a
          // misplaced block stops at its first wrong dot and does not report each one of up to
          // 65,536 in a frame.
          ASSERT_EQ(cell == 6, lit && inside)
              << "frame " << n << " place " << place << " across " << dot;
        }
      }
    }
    if (!test.Gap) {
      EXPECT_EQ(LitBox(frames.back().Cells), (std::array<int, 4>{-1, -1, -1, -1}));
    }
  }

  // A 1 x 1 display shows a one-dot text in one frame, and the dark one after it.
  TemporaryFolder folder("speckwork-text-dot");
  TResult<TFont> dot = OpenFontFile(WriteDotFont(folder.Path()), 1);
  ASSERT_TRUE(dot.Ok()) << dot.Error()->Reason;
  TScrollingText one;
  one.Display = {1, 1};
  TResult<TAnimation> scrolled = ScrollingText(dot.Value(), ". .", one);
  ASSERT_TRUE(scrolled.Ok()) << scrolled.Error()->Reason;
  std::string shown;
  for (const TAnimationFrame& frame : scrolled.Value().Frames) {
    ASSERT_EQ(frame.Cells.Size(), (TGridSize{1, 1}));
    shown += frame.Cells[0] == 6 ? '#' : '.';
  }
  // The text is three dots long, a point, a space and a point, and each frame shows the next one.
  // The fourth frame, 1 + 3 in all, is the dark one after the text has left.
  EXPECT_EQ(shown, "#.#.");
}

TEST_F(TextTest, ScrollsThatDoNotFitTheDisplayAreRefusedNamingBothSizes) {
  const TFont font = Font();
  struct TCase {
    TGridSize Display;
    TScrollDirection Direction;
    int Step;
    std::string Text;
    std::string Reason;  // the start of the reason
  };
  // Three limits are tested here. Across the scroll the text must fit the display; a step may be
  // at most the display's length along the scroll, which is its height of 1 for a scroll down on
  // 256 x 1; and the frames are bounded by number and by dots. 300 blocks need 1,200 + 256 = 1,456
  // frames, above the 1,024 for that size, while on 128 x 16 the limit of 10,000 frames is reached
  // first.
  const TCase cases[] = {
      {{128, 8},
       TScrollDirection::Left,
       1,
       "A\nB",
       "the text is 16 dots high and a scroll left on the display of 128 x 8 shows 8: it does "
       "not fit across the display"},
      {{3, 256},
       TScrollDirection::Up,
       1,
       "A",
       "the text is 4 dots wide and a scroll up on the display of 3 x 256 shows 3: it does not "
       "fit across the display"},
      {{1, 1},
       TScrollDirection::Right,
       1,
       "A",
       "the text is 8 dots high and a scroll right on the display of 1 x 1 shows 1: it does not "
       "fit across the display"},
      {{8, 8},
       TScrollDirection::Left,
       9,
       "A",
       "invalid step 9: a scroll left on the display of 8 x 8 moves 1 to 8 dots a frame"},
      {{256, 1},
       TScrollDirection::Down,
       2,
       "A",
       "invalid step 2: a scroll down on the display of 256 x 1 moves 1 to 1 dots a frame"},
      // 65,536 dots a frame: 1,024 frames hold the animation's 64 Mi dots.
      {{256, 256},
       TScrollDirection::Left,
       1,
       std::string(300, '#'),
       "the scroll needs 1456 frames, more than the 1024 of 256 x 256 dots an animation holds "
       "(the text is 1200 dots long, moved 1 a frame)"},
      {{128, 16},
       TScrollDirection::Left,
       1,
       std::string(2600, 'A'),
       "the scroll needs 10528 frames, more than the 10000 an animation holds (the text is "
       "10400 dots long, moved 1 a frame)"},
      {{32, 0}, TScrollDirection::Left, 1, "A", "invalid display 32 x 0: "},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Reason);
    TScrollingText options;
    options.Display = test.Display;
    options.Direction = test.Direction;
    options.Step = test.Step;
    TResult<TAnimation> scrolled = ScrollingText(font, test.Text, options);
    ASSERT_FALSE(scrolled.Ok());
    EXPECT_EQ(scrolled.Error()->Kind, TErrorKind::NotAPattern);
    EXPECT_EQ(scrolled.Error()->Reason.substr(0, test.Reason.size()), test.Reason)
        << scrolled.Error()->Reason;
  }
  // 1,024 frames of 256 x 256 are taken: the bound is the animation's, not less.
  TScrollingText largest;
  largest.Display = {256, 256};
  largest.Step = 1;
  // 192 blocks are 768 dots long, and with the display's 256 that makes exactly 1,024 frames at
  // step 1.
  TResult<TAnimation> fits = ScrollingText(font, std::string(192, '#'), largest);
  ASSERT_TRUE(fits.Ok()) << fits.Error()->Reason;
  EXPECT_EQ(fits.Value().Frames.size(), 1024u);
  EXPECT_FALSE(AnimationProblem(fits.Value()));
}

TEST_F(TextTest, FontFilesAndSizesAreRefusedWithTheirReason) {
  TemporaryFolder folder;
  WriteAll(folder.Path() / "notes.txt", "not a font\n");
  struct TCase {
    std::filesystem::path File;
    int Size;
    TErrorKind Kind;
    std::string Reason;
  };
  // The kind tells the cases apart: a path that does not exist is Missing, a text file or a folder
  // is NotReadable, and a size the font cannot give is NotAPattern. A size outside 1 to 256 is
  // refused for its range, not with the list of the font's sizes.
  const TCase cases[] = {
      {folder.Path() / "none.bdf", 8, TErrorKind::Missing, "no such font file"},
      {folder.Path() / "notes.txt", 8, TErrorKind::NotReadable, "not a font file FreeType reads"},
      {folder.Path(), 8, TErrorKind::NotReadable, "not a font file FreeType reads"},
      {*path_, 12, TErrorKind::NotAPattern, "SpeckTest has no bitmap of 12 pixels; its sizes: 8"},
      {*path_, 300, TErrorKind::NotAPattern, "invalid size 300: 1 to 256 pixels"},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Reason);
    TResult<TFont> font = OpenFontFile(test.File, test.Size);
    ASSERT_FALSE(font.Ok());
    EXPECT_EQ(font.Error()->Kind, test.Kind);
    EXPECT_EQ(font.Error()->Reason, test.Reason);
  }
  // OpenFont takes a path as well as a family name, and a size of 0 leaves the choice to the font,
  // here its only bitmap size of 8.
  TResult<TFont> byPath = OpenFont(path_->string(), 0);
  ASSERT_TRUE(byPath.Ok()) << byPath.Error()->Reason;
  EXPECT_EQ(byPath.Value().PixelSize(), 8);
}

// The layout's size and places come from the glyphs' metrics alone; drawing it
// renders each glyph once and gives the block LayOutText gives.
TEST_F(TextTest, TheLayoutComesFromMetricsAndIsDrawnAsLaidOut) {
  const TFont font = Font();
  TResult<TTextLayout> layout = ArrangeText(font, "AiB\ngA A", THorizontalAlign::Centre);
  ASSERT_TRUE(layout.Ok()) << layout.Error()->Reason;
  // This count has to be read before anything is drawn with this font, as drawing raises it.
  EXPECT_EQ(font.RenderedGlyphs(), 0u);
  EXPECT_EQ(layout.Value().Glyphs.size(), 7u);  // the space has a box too, of no ink
  TResult<TTextBlock> drawn = DrawText(font, layout.Value());
  ASSERT_TRUE(drawn.Ok()) << drawn.Error()->Reason;
  // Seven glyphs stand in the text, but "A" stands there three times and is rendered once, which
  // leaves five.
  EXPECT_EQ(font.RenderedGlyphs(), 5u);  // A, i, B, g and the space
  EXPECT_EQ(drawn.Value(), LayOutText(font, "AiB\ngA A", THorizontalAlign::Centre).Value());
  EXPECT_EQ(drawn.Value().Width, layout.Value().Width);
  EXPECT_EQ(drawn.Value().Height, layout.Value().Height);
  // A layout with a glyph moved out of its block is refused, not drawn there.
  TTextLayout moved = layout.Value();
  // The glyph's box now starts in the block's last column, so anything wider than one dot would be
  // written past the end of its row.
  moved.Glyphs.front().X = moved.Width - 1;
  TResult<TTextBlock> outside = DrawText(font, moved);
  ASSERT_FALSE(outside.Ok());
  EXPECT_NE(outside.Error()->Reason.find("outside its block"), std::string::npos)
      << outside.Error()->Reason;
}

// The layout reads every glyph's box before it renders any: a text refused for
// its size renders nothing, a glyph larger than any display is never rendered,
// and a text that is made renders each of its glyphs once, however often it
// stands there.
TEST(TextBudget, AHostileFontCostsOnlyWhatItsMetricsAllow) {
  struct TCase {
    const char* Name;
    // These four numbers go into a font written for the case, and each of its glyphs then stands
    // twice in the text. An advance of 0 stacks all of them in one place, so the block stays as
    // small as one glyph however much is drawn.
    int Glyphs, Width, Height, Advance;      // the font's
    std::optional<TScrollDirection> Scroll;  // standing text when none
    std::string Reason;                      // its start; empty when the text is made
    // How many glyphs may have been rendered by the end. It is 0 for each refusal, which shows
    // that the refusal came from the metrics alone.
    std::size_t Rendered;
  };
  // Each case passes the limits before the one it is meant for. 4,400 boxes of 256 x 30 are
  // 33,792,000 dots, just over the 33,554,432 allowed, where 4,000 boxes stay under it. 8,000
  // glyphs with an advance of 100 make a block of 800,000 x 30, too many dots; with an advance of
  // 50 the block of 12,000,000 dots is accepted and the 400,000 + 32 frames are refused.
  const TCase cases[] = {
      // 2,000 glyphs each twice: 4,000 boxes of 256 x 30 one over another, 30.7
      // million dots drawn.
      {"overlapping", 2000, 256, 30, 0, TScrollDirection::Left, "", 2000},
      {"overlapping_standing", 2000, 256, 30, 0, std::nullopt,
       "the text needs 256 x 30 dots and the field has 32 x 32", 0},
      {"overlapping_up", 2000, 256, 30, 0, TScrollDirection::Up,
       "the text is 256 dots wide and a scroll up shows 32", 0},
      {"overlapping_beyond_the_budget", 2200, 256, 30, 0, TScrollDirection::Left,
       "the text's glyphs would draw 33792000 dots, one over another, more than the 33554432 a "
       "text may",
       0},
      {"wider_than_a_display", 2, 300, 1, 0, TScrollDirection::Left,
       "U+4E00 '\u4E00' in HostileBdf at 30 pixels is 300 x 1 dots, more than the 256 a side a "
       "glyph may be",
       0},
      {"higher_than_a_display", 2, 1, 1000, 0, TScrollDirection::Up,
       "U+4E00 '\u4E00' in HostileBdf at 30 pixels is 1 x 1000 dots, more than the 256", 0},
      {"a_line_beyond_the_block", 4000, 1, 1, 100, TScrollDirection::Left,
       "the text would cover 800000 x 30 dots, more than the 16777216 a text may", 0},
      {"a_scroll_beyond_the_frames", 4000, 1, 1, 50, TScrollDirection::Left,
       "the scroll needs 400032 frames, more than the 10000", 0},
  };
  TemporaryFolder folder;
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    const std::filesystem::path file = folder.Path() / (std::string(test.Name) + ".bdf");
    WriteAll(file, HostileBdf(test.Glyphs, test.Width, test.Height, test.Advance));
    TResult<TFont> font = OpenFontFile(file, 30);
    ASSERT_TRUE(font.Ok()) << font.Error()->Reason;
    const std::string text = Kanji(test.Glyphs, 2);
    // Stays empty when the text is made, so both ways of making it can be judged by the same
    // checks below.
    TStatus refused;
    if (test.Scroll) {
      TScrollingText options;
      options.Direction = *test.Scroll;
      TResult<TAnimation> scrolled = ScrollingText(font.Value(), text, options);
      if (scrolled.Ok()) {
        // With all glyphs stacked the text is as wide as one of them, so the scroll takes 32 + 256
        // = 288 frames at the default step of 1.
        EXPECT_EQ(scrolled.Value().Frames.size(), 32u + test.Width);
      } else {
        refused = scrolled.Error();
      }
    } else if (TResult<TCellGrid> stands = StandingText(font.Value(), text, TStandingText{});
               !stands.Ok()) {
      refused = stands.Error();
    }
    if (test.Reason.empty()) {
      EXPECT_FALSE(refused) << refused->Reason;
    } else {
      // Fatal, because the lines after it read the kind and the reason of a problem that has to be
      // there.
      ASSERT_TRUE(refused);
      EXPECT_EQ(refused->Kind, TErrorKind::NotAPattern);
      EXPECT_EQ(refused->Reason.substr(0, test.Reason.size()), test.Reason) << refused->Reason;
    }
    // For the text that is made this is 2,000 and not the 4,000 glyphs that stand in it: the
    // second one reuses the first one's dots.
    EXPECT_EQ(font.Value().RenderedGlyphs(), test.Rendered);
  }
}

TEST(TextFonts, InstalledBitmapFontsAreListedWithTheirSizes) {
  const std::vector<TFontInfo> fonts = InstalledFonts();
  // Looks for the exact family name and also for the kind of font, so that a bitmap font is not
  // mistaken for an outline font of the same name. The pointer it returns points into the list
  // above and is valid as long as that list.
  const auto find = [&](std::string_view family, bool scalable) -> const TFontInfo* {
    for (const TFontInfo& font : fonts) {
      if (font.Family == family && font.Scalable == scalable) return &font;
    }
    return nullptr;
  };
  // A PCF font, which Debian's fontconfig hides from other programs.
  const TFontInfo* unifont = find("Unifont", false);
  ASSERT_NE(unifont, nullptr) << "xfonts-unifont (scripts/setup.sh --test) is not installed";
  EXPECT_EQ(unifont->File.extension(), ".gz");
  EXPECT_EQ(unifont->BitmapSizes, std::vector<int>{16});
  const TFontInfo* misaki = find("MisakiGothic", true);
  ASSERT_NE(misaki, nullptr) << "fonts-misaki (scripts/setup.sh) is not installed";
  // An outline font can carry bitmaps too: this one is scalable and still lists the 8 pixel size
  // it has drawn dot by dot.
  EXPECT_EQ(misaki->BitmapSizes, std::vector<int>{8});
  EXPECT_NE(std::find(misaki->Names.begin(), misaki->Names.end(), "美咲ゴシック"),
            misaki->Names.end());
  // The search by character has to find both kinds, the bitmap font and the outline font with its
  // own bitmaps.
  const std::vector<std::string> having = FamiliesWithCharacter(U'営');
  EXPECT_NE(std::find(having.begin(), having.end(), "Unifont"), having.end());
  EXPECT_NE(std::find(having.begin(), having.end(), "MisakiGothic"), having.end());
}

TEST(TextFonts, FamiliesAreFoundByAnyOfTheirNamesAndUnknownOnesNamedTheClosest) {
  // Case, spaces and underscores make no difference to a name, and the Japanese name works as well
  // as the Latin one. All of them open the same font, which reports its one family name, and a
  // size of 0 picks its bitmap size of 8.
  for (const char* name : {"Misaki Gothic", "misakigothic", "美咲ゴシック", "MISAKI_GOTHIC"}) {
    TResult<TFont> font = OpenFont(name, 0);
    ASSERT_TRUE(font.Ok()) << name << ": " << font.Error()->Reason;
    EXPECT_EQ(font.Value().Family(), "MisakiGothic");
    EXPECT_EQ(font.Value().PixelSize(), 8);
  }
  TResult<TFont> unknown = OpenFont("Misaki Gothik", 8);
  ASSERT_FALSE(unknown.Ok());
  EXPECT_EQ(unknown.Error()->Kind, TErrorKind::Missing);
  // The first 60 characters end just inside the first suggestion. What follows depends on which
  // fonts are installed, so it is not compared.
  EXPECT_EQ(unknown.Error()->Reason.substr(0, 60),
            "no installed font is named 'Misaki Gothik'; the closest: 'Mi");
  // xfonts-shinonome's Latin-1 "Gothic": bitmaps only, of four sizes.
  TResult<TFont> size = OpenFont("Gothic", 13);
  // A font with bitmaps only is not scaled to a size between them: 13 is refused with the sizes it
  // does have, and 14 below opens.
  ASSERT_FALSE(size.Ok());
  EXPECT_EQ(size.Error()->Reason,
            "Gothic has no bitmap of 13 pixels; its sizes: 12, 14, 16 and 18");
  TResult<TFont> bitmap = OpenFont("Gothic", 14);
  ASSERT_TRUE(bitmap.Ok()) << bitmap.Error()->Reason;
  EXPECT_FALSE(bitmap.Value().Scalable());
  EXPECT_EQ(bitmap.Value().File().filename(), "shnm7x14a.pcf.gz");  // the regular face
  // The default scrolling font is there, at its size.
  TResult<TFont> scrolling = OpenFont(DefaultScrollingFont, DefaultScrollingSize);
  ASSERT_TRUE(scrolling.Ok()) << scrolling.Error()->Reason;
  EXPECT_EQ(scrolling.Value().LineHeight(), 16);
  // An outline font takes any size, rendered without smoothing.
  TResult<TFont> outline = OpenFont("Misaki Gothic", 16);
  ASSERT_TRUE(outline.Ok()) << outline.Error()->Reason;
  EXPECT_TRUE(outline.Value().Scalable());
  const TGlyph* glyph = outline.Value().Glyph(U'中');
  ASSERT_NE(glyph, nullptr);
  // Each dot is either 0 or 1. A glyph rendered with smoothing would have larger values at its
  // edges, which a display of single dots could not show.
  for (const std::uint8_t dot : glyph->Ink) EXPECT_LE(dot, 1);
}

// The default standing font draws a shop's sign from its own bitmap strike.
TEST(TextFonts, JapaneseStandsInTheDefaultFontDotForDot) {
  TResult<TFont> font = OpenFont(DefaultStandingFont, DefaultStandingSize);
  ASSERT_TRUE(font.Ok()) << font.Error()->Reason;
  TStandingText options;
  options.Colours.Colour = 0;
  TResult<TCellGrid> cells = StandingText(font.Value(), "営業中", options);
  ASSERT_TRUE(cells.Ok()) << cells.Error()->Reason;
  std::vector<std::string> expected(32, std::string(32, '.'));
  const std::vector<std::string> sign = {".#.#.#..#.#.#.#....#....", "#######.#######.#######.",
                                         "#.#.#.#...#.#...#..#..#.", "..###....#####..#..#..#.",
                                         "...#....#######.#######.", ".#####....###......#....",
                                         ".#####..##.#.##....#....", "........................"};
  // Three characters of 8 dots are 24 wide and 8 high, so the centred sign starts at column (32 -
  // 24) / 2 = 4 and row (32 - 8) / 2 = 12. Each of its rows replaces 24 dots of background there.
  for (int y = 0; y < 8; ++y) expected[12 + y].replace(4, 24, sign[y]);
  // Reads the rows by colour 0, the one set above; the default of 6 would find nothing lit.
  EXPECT_EQ(RowsOf(cells.Value(), 0), expected);
  // Four lines of it fill the field's height.
  ASSERT_TRUE(StandingText(font.Value(), "営業中\n営業中\n営業中\n営業中", options).Ok());
}

}  // namespace
