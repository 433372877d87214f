// A document at another display size: every frame's cells resized from a kept
// corner, as one step of the history; a stroke's cells; whether the document is
// still as a new one or a new size left it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/field/gridresize.h"
#include "core/frames/framesdocument.h"

namespace {

// A grid whose every cell tells its place: (x + 3 * y) % 8, never black.
TCellGrid Numbered(TGridSize size) {
  // The indices run from 0 to 7, while black is 8. A cell that was kept can therefore not be
  // mistaken for a new one: (1, 2) holds 7 and (31, 31) holds 124 % 8 = 4.
  TCellGrid cells(size, 0);
  for (int y = 0; y < size.Height; ++y) {
    for (int x = 0; x < size.Width; ++x)
      cells.At(x, y) = static_cast<std::uint8_t>((x + 3 * y) % 8);
  }
  return cells;
}

struct ResizeCase {
  const char* Name;
  TGridSize From;
  TGridSize To;
  TKeptCorner Corner;
  // Where the old cell (0, 0) lands in the new grid.
  int ShiftX;
  // With a right corner kept, ShiftX is the new width less the old; with a bottom corner kept,
  // ShiftY is the new height less the old; otherwise the shift is 0. From 32 x 32 to 16 x 8 at the
  // bottom right gives -16 and -24.
  int ShiftY;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of its
// raw bytes.
void PrintTo(const ResizeCase& c, std::ostream* out) { *out << c.Name; }

class Resized : public testing::TestWithParam<ResizeCase> {};

// The loop walks the new grid and looks back into the old one. In SmallerBottomRight the new (0,
// 0) comes from the old (16, 24); in LargerBottomRight it would come from (-56, -24), which lies
// outside, so black is expected.
TEST_P(Resized, KeepsTheDotsAtTheCornerAndBlackensNewCells) {
  const ResizeCase& c = GetParam();
  const TCellGrid from = Numbered(c.From);
  const TCellGrid to = ResizedCells(from, c.To, c.Corner);
  // The size is settled first because the loops below index the result by the requested size.
  ASSERT_EQ(to.Size(), c.To);
  for (int y = 0; y < c.To.Height; ++y) {
    for (int x = 0; x < c.To.Width; ++x) {
      const int oldX = x - c.ShiftX;
      const int oldY = y - c.ShiftY;
      const bool kept = oldX >= 0 && oldY >= 0 && oldX < c.From.Width && oldY < c.From.Height;
      ASSERT_EQ(to.At(x, y), kept ? from.At(oldX, oldY) : BlackIndex) << x << "," << y;
    }
  }
}

// The cases shrink at all four corners, grow, and change width and height in opposite directions.
// The one-dot cases take the extremes: OneDot keeps just the old (255, 255), and FromOneDot puts
// its single dot at (0, 255).
INSTANTIATE_TEST_SUITE_P(
    Corners, Resized,
    testing::Values(
        ResizeCase{"SmallerTopLeft", {32, 32}, {16, 8}, TKeptCorner::TopLeft, 0, 0},
        ResizeCase{"SmallerTopRight", {32, 32}, {16, 8}, TKeptCorner::TopRight, -16, 0},
        ResizeCase{"SmallerBottomLeft", {32, 32}, {16, 8}, TKeptCorner::BottomLeft, 0, -24},
        ResizeCase{"SmallerBottomRight", {32, 32}, {16, 8}, TKeptCorner::BottomRight, -16, -24},
        ResizeCase{"LargerTopLeft", {8, 8}, {64, 32}, TKeptCorner::TopLeft, 0, 0},
        ResizeCase{"LargerBottomRight", {8, 8}, {64, 32}, TKeptCorner::BottomRight, 56, 24},
        ResizeCase{"WiderAndLowerTopRight", {16, 32}, {32, 16}, TKeptCorner::TopRight, 16, 0},
        ResizeCase{"OneDot", {256, 256}, {1, 1}, TKeptCorner::BottomRight, -255, -255},
        ResizeCase{"FromOneDot", {1, 1}, {256, 256}, TKeptCorner::BottomLeft, 0, 255}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(DisplaySize, EveryFrameAndSnapshotResizedAsOneStep) {
  TFramesDocument document;
  // The order matters here. The cells must be in the frame when it is cleared so that the snapshot
  // takes them, and undoing the clear puts them back, leaving frame 0 and its snapshot alike.
  document.PutCells(Numbered({32, 32}));
  document.ClearFrame();  // the snapshot holds the numbered cells
  document.UndoClearFrame();
  document.AddFrame();
  // The added frame is now the current one, so this dot goes into frame 1 and frame 0 keeps its
  // numbered cells.
  ASSERT_TRUE(document.SetCell(31, 31, 2));
  const std::size_t steps = document.UndoSteps();
  const TSharedAnimation before = document.Animation();

  // A status that tests true is a refusal, so ASSERT_FALSE means that the resize went through.
  ASSERT_FALSE(document.Resize({64, 16}, TKeptCorner::BottomRight));
  EXPECT_EQ(document.Size(), (TGridSize{64, 16}));
  EXPECT_EQ(document.UndoSteps(), steps + 1);
  EXPECT_EQ(document.Current(), 1);
  // The dot from (31, 31) moves by 64 - 32 = 32 to the right and by 16 - 32 = -16 in height, which
  // is (63, 15).
  EXPECT_EQ(document.Animation().Frames[1].Cells.At(63, 15), 2);
  EXPECT_EQ(document.Animation().Frames[0].Cells,
            ResizedCells(Numbered({32, 32}), {64, 16}, TKeptCorner::BottomRight));
  // ClearSnapshot answers for the selected frame, and frame 0 is the one that was cleared.
  document.SelectFrame(0);
  EXPECT_EQ(document.ClearSnapshot(),
            ResizedCells(Numbered({32, 32}), {64, 16}, TKeptCorner::BottomRight));

  // A single undo has to bring back the size and both frames together, as the resize added just
  // one step.
  ASSERT_TRUE(document.Undo());
  EXPECT_EQ(document.Size(), FieldGridSize);
  EXPECT_EQ(document.Animation(), before);
  // The snapshot of the other size is none at this size.
  EXPECT_EQ(document.ClearSnapshot(), TCellGrid(FieldGridSize, 0));
  ASSERT_TRUE(document.Redo());
  EXPECT_EQ(document.Size(), (TGridSize{64, 16}));
}

TEST(DisplaySize, RefusedSizesChangeNothing) {
  TFramesDocument document;
  document.PutCells(Numbered({32, 32}));
  const TSharedAnimation before = document.Animation();
  const std::size_t steps = document.UndoSteps();
  // The sizes break the limits in turn: no width, a width of 257, then a height of 257. The last
  // one, 512 x 128, has as many dots as the allowed 256 x 256, so it must be refused for its side
  // and not for its dot count.
  for (const TGridSize size :
       {TGridSize{0, 8}, TGridSize{257, 1}, TGridSize{256, 257}, TGridSize{512, 128}}) {
    const TStatus refused = document.Resize(size, TKeptCorner::TopLeft);
    ASSERT_TRUE(refused) << SizeText(size);
    EXPECT_EQ(refused->Kind, TErrorKind::InvalidArgument);
  }
  // The same size is no change and no step.
  EXPECT_FALSE(document.Resize(FieldGridSize, TKeptCorner::BottomRight));
  // These two checks cover the refused sizes as well as the call with the same size, since nothing
  // was read back in between.
  EXPECT_EQ(document.Animation(), before);
  EXPECT_EQ(document.UndoSteps(), steps);
}

TEST(DisplaySize, RefusesMoreDotsThanAnAnimationHolds) {
  TFramesDocument document;
  // The document already has one frame, so one less than the maximum fills it to exactly 10,000.
  std::vector<TAnimationFrame> frames(MaxAnimationFrames - 1);
  ASSERT_TRUE(document.InsertFrames(frames));
  // 10,000 frames of 80 x 84 dots pass the animation's 67,108,864.
  const TStatus refused = document.Resize({80, 84}, TKeptCorner::TopLeft);
  ASSERT_TRUE(refused);
  EXPECT_NE(refused->Reason.find("10000 frames of 80 x 84"), std::string::npos) << refused->Reason;
  EXPECT_EQ(document.Size(), FieldGridSize);
  // One row fewer fits: 80 x 83 is 6,640 dots and 66,400,000 over all frames, whereas 80 x 84
  // comes to 67,200,000.
  EXPECT_FALSE(document.Resize({80, 83}, TKeptCorner::TopLeft));
}

TEST(DisplaySize, SetCellChangesOneCellInsideTheFrameOnly) {
  TFramesDocument document;
  ASSERT_FALSE(document.Resize({16, 8}, TKeptCorner::TopLeft));
  // Four points lie one step past each edge. (31, 31) would be valid at the default size, so it
  // shows that the bounds follow the resize. The first entry names std::pair, and the bare braces
  // after it take that type.
  for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {16, 0}, {0, 8}, {31, 31}}) {
    EXPECT_FALSE(document.SetCell(x, y, 1)) << x << "," << y;
  }
  EXPECT_EQ(document.CurrentFrame().Cells, TCellGrid({16, 8}, BlackIndex));
  ASSERT_TRUE(document.SetCell(15, 7, 1));
  // Comparing with a whole expected grid also catches a write to a second cell, which reading back
  // (15, 7) alone would miss.
  TCellGrid wanted({16, 8}, BlackIndex);
  wanted.At(15, 7) = 1;
  EXPECT_EQ(document.CurrentFrame().Cells, wanted);
}

// A stroke of SetCell calls is one step, as a stroke of handed-over cells is.
TEST(DisplaySize, CellsOfAStrokeAreOneStep) {
  TFramesDocument document;
  const std::size_t steps = document.UndoSteps();
  // The 32 changes between BeginStroke and EndStroke count as one step, so the single undo below
  // has to empty the whole row.
  document.BeginStroke();
  for (int x = 0; x < 32; ++x) document.SetCell(x, 5, 3);
  document.EndStroke();
  EXPECT_EQ(document.UndoSteps(), steps + 1);
  ASSERT_TRUE(document.Undo());
  EXPECT_EQ(document.CurrentFrame().Cells, TCellGrid(FieldGridSize, BlackIndex));
}

struct FreshCase {
  const char* Name;
  // A plain function pointer is enough because the lambdas below capture nothing.
  void (*Change)(TFramesDocument&);
  bool Fresh;
};

void PrintTo(const FreshCase& c, std::ostream* out) { *out << c.Name; }

class Freshness : public testing::TestWithParam<FreshCase> {};

// A new document is changed by the case's function and then asked once, so the rows don't
// influence one another.
TEST_P(Freshness, HoldsOnlyForOneBlackFrameNeverPainted) {
  TFramesDocument document;
  GetParam().Change(document);
  EXPECT_EQ(document.Fresh(), GetParam().Fresh);
}

// The rows separate what the cells look like from how they came about: an all-black frame may
// still not be fresh, and a painted document can become fresh again through an undo or a resize.
INSTANTIATE_TEST_SUITE_P(
    Changes, Freshness,
    testing::Values(FreshCase{"New", [](TFramesDocument&) {}, true},
                    FreshCase{"Painted", [](TFramesDocument& d) { d.SetCell(0, 0, 1); }, false},
                    FreshCase{"PaintedBlackAgain",
                              [](TFramesDocument& d) {
                                // The frame ends up as black as a new one, yet having been painted
                                // still counts.
                                d.SetCell(0, 0, 1);
                                d.SetCell(0, 0, BlackIndex);
                              },
                              false},
                    FreshCase{"PaintUndone",
                              [](TFramesDocument& d) {
                                // The stroke makes the painting one step, so one undo returns to
                                // the state before any paint.
                                d.BeginStroke();
                                d.SetCell(0, 0, 1);
                                d.EndStroke();
                                d.Undo();
                              },
                              true},
                    FreshCase{"BlankFrameCleared", [](TFramesDocument& d) { d.ClearFrame(); },
                              true},
                    FreshCase{"TwoFrames", [](TFramesDocument& d) { d.AddFrame(); }, false},
                    FreshCase{"NewSize",
                              [](TFramesDocument& d) {
                                // After these two calls the document isn't fresh, as
                                // PaintedBlackAgain shows. The resize makes it so again because no
                                // dot is left.
                                d.SetCell(0, 0, 1);
                                d.SetCell(0, 0, BlackIndex);
                                (void)d.Resize({16, 16}, TKeptCorner::TopLeft);
                              },
                              true},
                    FreshCase{"NewSizeKeepingDots",
                              [](TFramesDocument& d) {
                                // The dot sits in the corner that the resize keeps. Were the
                                // bottom right kept instead, it would be cut off and the frame
                                // would be black.
                                d.SetCell(0, 0, 1);
                                (void)d.Resize({16, 16}, TKeptCorner::TopLeft);
                              },
                              false},
                    FreshCase{"Opened",
                              [](TFramesDocument& d) {
                                // The opened animation equals a new document's content, one black
                                // frame of the default size, so the difference comes from Open
                                // itself.
                                TAnimation animation;
                                animation.Frames.resize(1);
                                animation.Frames[0].Cells = TCellGrid(FieldGridSize, BlackIndex);
                                d.Open(animation);
                              },
                              false}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
