// A stroke's cells in the frames document: the frame is copied once, at the
// stroke's first new cell, and the later cells go into that copy; a frame shared
// with anything else (the history, the frames saved, a copy of the frames, a
// command run during the stroke) never changes under it.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/frames/framesdocument.h"

namespace {

// The current frame's cells with cells (0..count-1, row) in `index`.
TCellGrid RowPainted(TGridSize size, int row, int count, std::uint8_t index) {
  TCellGrid cells(size, BlackIndex);
  for (int x = 0; x < count; ++x) cells.At(x, row) = index;
  return cells;
}

TEST(Strokes, AStrokeCopiesTheFrameOnceAndPaintsTheRestIntoTheCopy) {
  for (const TGridSize size : {FieldGridSize, TGridSize{64, 32}, TGridSize{8, 8}}) {
    SCOPED_TRACE(SizeText(size));
    TFramesDocument document;
    ASSERT_FALSE(document.Resize(size, TKeptCorner::TopLeft));
    const TFramePtr before = document.Animation().Frames.Shared(0);
    document.BeginStroke();
    ASSERT_TRUE(document.SetCell(0, 1, 2));
    // Looked at, not held: holding it would share it.
    const TAnimationFrame* copy = document.Animation().Frames.Shared(0).get();
    EXPECT_NE(copy, before.get());
    for (int x = 1; x < size.Width; ++x) {
      ASSERT_TRUE(document.SetCell(x, 1, 2));
      EXPECT_EQ(document.Animation().Frames.Shared(0).get(), copy) << x;
    }
    document.EndStroke();
    EXPECT_EQ(document.CurrentFrame().Cells, RowPainted(size, 1, size.Width, 2));
    EXPECT_EQ(before->Cells, TCellGrid(size, BlackIndex));

    // The next stroke copies again: the frame the last one made is the history's.
    const TFramePtr painted = document.Animation().Frames.Shared(0);
    document.BeginStroke();
    ASSERT_TRUE(document.SetCell(0, 2, 4));
    EXPECT_NE(document.Animation().Frames.Shared(0), painted);
    document.EndStroke();
    EXPECT_EQ(painted->Cells, RowPainted(size, 1, size.Width, 2));
    ASSERT_TRUE(document.Undo());
    EXPECT_EQ(document.CurrentFrame().Cells, RowPainted(size, 1, size.Width, 2));
    ASSERT_TRUE(document.Undo());
    EXPECT_EQ(document.CurrentFrame().Cells, TCellGrid(size, BlackIndex));
  }
}

struct SharedCase {
  const char* Name;
  // Run after the stroke's first two cells; what it keeps must not change.
  std::function<TSharedAnimation(TFramesDocument&)> Share;
};

void PrintTo(const SharedCase& c, std::ostream* out) { *out << c.Name; }

class StrokesShared : public testing::TestWithParam<SharedCase> {};

// Whatever shares the frame a stroke paints into keeps the frame as it was
// when it took it; the stroke's later cells still reach the document.
TEST_P(StrokesShared, AFrameSharedDuringAStrokeNeverChanges) {
  TFramesDocument document;
  document.BeginStroke();
  ASSERT_TRUE(document.SetCell(0, 0, 1));
  ASSERT_TRUE(document.SetCell(1, 0, 1));
  const TSharedAnimation kept = GetParam().Share(document);
  const TAnimation keptCopy = CopyAnimation(kept);
  for (int x = 2; x < 32; ++x) ASSERT_TRUE(document.SetCell(x, 0, 1));
  document.EndStroke();
  EXPECT_EQ(CopyAnimation(kept), keptCopy);
  EXPECT_EQ(document.CurrentFrame().Cells, RowPainted(FieldGridSize, 0, 32, 1));
}

INSTANTIATE_TEST_SUITE_P(Strokes, StrokesShared,
                         testing::Values(SharedCase{"ACopyOfTheFrames",
                                                    [](TFramesDocument& d) {
                                                      return d.Animation();
                                                    }},
                                         SharedCase{"TheFramesSaved",
                                                    [](TFramesDocument& d) {
                                                      d.MarkSaved();
                                                      return d.Saved();
                                                    }},
                                         SharedCase{"AStepDuringTheStroke",
                                                    [](TFramesDocument& d) {
                                                      const TSharedAnimation before = d.Animation();
                                                      d.AddFrame();
                                                      d.SelectFrame(0);
                                                      return before;
                                                    }},
                                         SharedCase{"AStepUndone",
                                                    [](TFramesDocument& d) {
                                                      d.SetLoopCount(3);
                                                      d.Undo();
                                                      return d.Animation();
                                                    }}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
