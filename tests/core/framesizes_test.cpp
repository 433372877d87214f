// Frames of any size: the sized grid at the edges of its limits and the sizes it
// refuses, its conversion to and from the field's 32 x 32, the part a field shows,
// one size within an animation (the checks, the frames document), and GIFs
// written at each size, read back by giflib's decoder through DecodeGif.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/field/cellgrid.h"
#include "core/frames/animation.h"
#include "core/frames/framesdocument.h"

namespace {

// A grid whose every cell tells its place: index (x * 7 + y * 3) % 9.
TCellGrid Numbered(TGridSize size) {
  TCellGrid grid(size, BlackIndex);
  for (int y = 0; y < size.Height; ++y) {
    for (int x = 0; x < size.Width; ++x) grid.At(x, y) = static_cast<std::uint8_t>((x * 7 + y * 3) % 9);
  }
  return grid;
}

TCellIndices Uniform(int index) {
  TCellIndices cells;
  cells.fill(static_cast<std::uint8_t>(index));
  return cells;
}

// ---- The sizes a frame takes and those it refuses --------------------------------

// The corners of the limits, both sides of the 1,024 dots kept inside a grid, and
// the field's own size.
const TGridSize kTakenSizes[] = {{1, 1},  {1, 256}, {256, 1}, {256, 256}, {32, 32}, {16, 16},
                                 {8, 32}, {64, 32}, {4, 256}, {33, 31},   {32, 33}};

TEST(FrameSize, EachSizeWithinTheLimitsHoldsItsOwnCells) {
  for (const TGridSize size : kTakenSizes) {
    SCOPED_TRACE(SizeText(size));
    EXPECT_FALSE(GridSizeProblem(size.Width, size.Height));
    const TCellGrid grid = Numbered(size);
    ASSERT_EQ(grid.Width(), size.Width);
    ASSERT_EQ(grid.Height(), size.Height);
    ASSERT_EQ(grid.size(), size.Dots());
    ASSERT_EQ(static_cast<std::size_t>(grid.end() - grid.begin()), size.Dots());
    // Row-major: cell (x, y) at y * Width + x, every one where Numbered put it.
    for (int y = 0; y < size.Height; ++y) {
      for (int x = 0; x < size.Width; ++x) {
        ASSERT_EQ(grid[static_cast<std::size_t>(y) * size.Width + x], (x * 7 + y * 3) % 9)
            << x << ", " << y;
      }
    }
    // A copy is equal, and stops being so when its last cell changes; the copy
    // holds cells of its own.
    TCellGrid copy = grid;
    EXPECT_EQ(copy, grid);
    std::uint8_t& last = copy.At(size.Width - 1, size.Height - 1);
    last = static_cast<std::uint8_t>((last + 1) % 9);
    EXPECT_FALSE(copy == grid);
    EXPECT_EQ(grid, Numbered(size));
    // The same number of dots the other way round is another grid.
    if (size.Width != size.Height) {
      const TCellGrid turned(TGridSize{size.Height, size.Width}, BlackIndex);
      EXPECT_FALSE(turned == TCellGrid(size, BlackIndex));
    }
  }
}

TEST(FrameSize, SizesOutsideTheLimitsAreRefusedWithTheirReason) {
  const struct {
    int Width, Height;
    const char* Reason;
  } cases[] = {
      {257, 1, "a frame of 257 x 1 dots: a frame is 1 to 256 dots a side"},
      {1, 257, "a frame of 1 x 257 dots: a frame is 1 to 256 dots a side"},
      {257, 255, "a frame of 257 x 255 dots: a frame is 1 to 256 dots a side"},
      {65537, 1, "a frame of 65537 x 1 dots holds 65537 dots: a frame holds at most 65536"},
      {1, 65537, "a frame of 1 x 65537 dots holds 65537 dots: a frame holds at most 65536"},
      {256, 257, "a frame of 256 x 257 dots holds 65792 dots: a frame holds at most 65536"},
      {65536, 65536,
       "a frame of 65536 x 65536 dots holds 4294967296 dots: a frame holds at most 65536"},
      {0, 32, "a frame of 0 x 32 dots: a frame is at least 1 x 1"},
      {32, 0, "a frame of 32 x 0 dots: a frame is at least 1 x 1"},
      {-1, 4, "a frame of -1 x 4 dots: a frame is at least 1 x 1"},
  };
  for (const auto& c : cases) {
    const TStatus refused = GridSizeProblem(c.Width, c.Height);
    ASSERT_TRUE(refused) << c.Width << " x " << c.Height;
    EXPECT_EQ(refused->Kind, TErrorKind::InvalidArgument);
    EXPECT_EQ(refused->Reason, c.Reason);
  }
}

// ---- The field's 32 x 32 and the grid ------------------------------------------

TEST(FrameSize, TheFieldsCellsAreAThirtyTwoSquareGridAndBack) {
  TCellIndices field = Uniform(BlackIndex);
  for (int n = 0; n < CellCount; n += 37) field[static_cast<std::size_t>(n)] = n % 9;
  const TCellGrid grid = field;
  EXPECT_EQ(grid.Size(), FieldGridSize);
  for (int n = 0; n < CellCount; ++n) EXPECT_EQ(grid[static_cast<std::size_t>(n)], field[n]);
  const TResult<TCellIndices> back = FieldCellsOf(grid);
  ASSERT_TRUE(back.Ok());
  EXPECT_EQ(back.Value(), field);
  // A default grid is a default field: 32 x 32, every cell 0.
  EXPECT_EQ(TCellGrid(), TCellGrid(TCellIndices{}));
}

TEST(FrameSize, OnlyAThirtyTwoSquareGridBecomesTheFieldsCells) {
  const TGridSize others[] = {{64, 32}, {32, 64}, {31, 32}, {32, 31}, {1, 1}, {256, 256}, {4, 256}};
  for (const TGridSize size : others) {
    TCellIndices cells = Uniform(3);
    const TStatus refused = FieldCellsOf(TCellGrid(size, 1), cells);
    ASSERT_TRUE(refused) << SizeText(size);
    EXPECT_EQ(refused->Kind, TErrorKind::InvalidArgument);
    EXPECT_EQ(refused->Reason,
              "a frame of " + SizeText(size) + " dots is not the field's 32 x 32");
    EXPECT_EQ(cells, Uniform(3)) << "the cells are left as they were";
    EXPECT_FALSE(FieldCellsOf(TCellGrid(size, 1)).Ok());
  }
}

// The field shows a 32 x 32 part of a frame: black where the frame has no cell.
TEST(FrameSize, TheFieldsViewIsThePartFromItsCornerBlackBeyondTheFrame) {
  const struct {
    TGridSize Size;
    int Left, Top;
  } cases[] = {
      {{32, 32}, 0, 0}, {{16, 8}, 0, 0}, {{64, 64}, 0, 0}, {{64, 64}, 40, 8},
      {{1, 1}, 0, 0},   {{256, 1}, 230, 0}, {{8, 40}, -3, 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(SizeText(c.Size) + " from " + std::to_string(c.Left) + ", " +
                 std::to_string(c.Top));
    const TCellGrid grid = Numbered(c.Size);
    const TCellIndices view = FieldViewOf(grid, c.Left, c.Top);
    for (int y = 0; y < FieldCells; ++y) {
      for (int x = 0; x < FieldCells; ++x) {
        const int gx = c.Left + x, gy = c.Top + y;
        const bool inside = gx >= 0 && gy >= 0 && gx < c.Size.Width && gy < c.Size.Height;
        ASSERT_EQ(view[static_cast<std::size_t>(y * FieldCells + x)],
                  inside ? grid.At(gx, gy) : BlackIndex)
            << x << ", " << y;
      }
    }
  }
}

// ---- One size within an animation ----------------------------------------------

TEST(FrameSize, AnAnimationOfMixedSizesIsRefusedNamingBoth) {
  const struct {
    std::vector<TGridSize> Sizes;
    const char* Reason;  // nullptr: taken
  } cases[] = {
      {{{16, 16}, {16, 16}, {16, 16}}, nullptr},
      {{{256, 256}, {256, 256}}, nullptr},
      {{{32, 32}, {16, 16}},
       "frame 2 is 16 x 16 dots, the frames before it 32 x 32; every frame of an animation has "
       "one size"},
      {{{64, 32}, {64, 32}, {32, 64}},
       "frame 3 is 32 x 64 dots, the frames before it 64 x 32; every frame of an animation has "
       "one size"},
      {{{1, 1}, {1, 2}},
       "frame 2 is 1 x 2 dots, the frames before it 1 x 1; every frame of an animation has one "
       "size"},
  };
  for (const auto& c : cases) {
    TAnimation animation;
    for (const TGridSize size : c.Sizes) animation.Frames.push_back({TCellGrid(size, 0), 100});
    const TStatus problem = AnimationProblem(animation);
    std::string bytes = "before";
    const TStatus encoded = EncodeGif(animation, bytes);
    if (c.Reason == nullptr) {
      EXPECT_FALSE(problem) << problem->Reason;
      EXPECT_FALSE(encoded);
      continue;
    }
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->Kind, TErrorKind::NotWritable);
    EXPECT_EQ(problem->Reason, c.Reason);
    ASSERT_TRUE(encoded);
    EXPECT_EQ(encoded->Reason, c.Reason);
    EXPECT_EQ(bytes, "before");
  }
}

// The document holds frames of one size: its commands refuse frames of another
// and change nothing then; a black frame added is of the frames' size.
TEST(FrameSize, TheFramesDocumentKeepsOneSize) {
  const TGridSize wide{64, 32};
  TAnimation opened;
  opened.Frames.push_back({Numbered(wide), 100});
  TFramesDocument document;
  EXPECT_EQ(document.Size(), FieldGridSize);
  ASSERT_TRUE(document.Open(opened));
  EXPECT_EQ(document.Size(), wide);
  const TSharedAnimation before = document.Animation();
  const auto unchanged = [&] {
    return document.Animation() == before && document.UndoSteps() == 0;
  };

  EXPECT_FALSE(document.SetCurrentCells(TCellIndices{}));
  EXPECT_FALSE(document.SetClearSnapshot(TCellIndices{}));
  EXPECT_FALSE(document.PutCells(TCellGrid(TGridSize{32, 64}, 1)));
  EXPECT_FALSE(document.InsertFrames({{TCellGrid(FieldGridSize, 1), 100}}));
  EXPECT_FALSE(document.InsertFrames({{TCellGrid(wide, 1), 100}, {TCellGrid(FieldGridSize, 1), 100}}));
  TAnimation mixed;
  mixed.Frames = {{TCellGrid(wide, 1), 100}, {TCellGrid(FieldGridSize, 1), 100}};
  EXPECT_FALSE(document.ReplaceFrames(mixed));
  EXPECT_FALSE(document.Open(mixed));
  EXPECT_TRUE(unchanged());

  document.AddFrame();
  EXPECT_EQ(document.CurrentFrame().Cells, TCellGrid(wide, BlackIndex));
  ASSERT_TRUE(document.SelectFrame(0));
  document.ClearFrame();
  EXPECT_EQ(document.CurrentFrame().Cells, TCellGrid(wide, BlackIndex));
  EXPECT_EQ(document.ClearSnapshot(), Numbered(wide));
  document.UndoClearFrame();
  EXPECT_EQ(document.CurrentFrame().Cells, Numbered(wide));
  EXPECT_TRUE(document.InsertFrames({{TCellGrid(wide, 2), 100}}));
  EXPECT_TRUE(document.PutCells(TCellGrid(wide, 4)));
  EXPECT_EQ(document.CurrentFrame().Cells, TCellGrid(wide, 4));
  // Replaced wholly, the frames may take another size.
  TAnimation small;
  small.Frames = {{TCellGrid(TGridSize{8, 8}, 5), 100}};
  EXPECT_TRUE(document.ReplaceFrames(small));
  EXPECT_EQ(document.Size(), (TGridSize{8, 8}));
  EXPECT_EQ(document.ClearSnapshot(), TCellGrid(TGridSize{8, 8}, 0));
}

// ---- GIFs at each size ----------------------------------------------------------

TEST(FrameSize, AGifIsWrittenAtItsFramesSizeOnePixelADot) {
  for (const TGridSize size : kTakenSizes) {
    SCOPED_TRACE(SizeText(size));
    TAnimation animation;
    animation.LoopCount = 2;
    animation.Frames.push_back({Numbered(size), 100});
    TCellGrid second = Numbered(size);
    second.At(size.Width - 1, 0) = BlackIndex;
    second.At(0, size.Height - 1) = 6;
    animation.Frames.push_back({second, 250});
    std::string bytes;
    ASSERT_FALSE(EncodeGif(animation, bytes));

    std::vector<TCellGrid> read;
    std::vector<int> delays;
    int loopCount = 0;
    const auto check = [&](int width, int height) -> TStatus {
      EXPECT_EQ(width, size.Width);
      EXPECT_EQ(height, size.Height);
      return std::nullopt;
    };
    const auto onFrame = [&](const TRgbaImage& screen, const TRect&, int delayMs) -> TStatus {
      TCellGrid cells(size, BlackIndex);
      for (int y = 0; y < size.Height; ++y) {
        for (int x = 0; x < size.Width; ++x) {
          const std::uint8_t* p = screen.At(x, y);
          const TColor color = RgbColor(p[0], p[1], p[2]);
          cells.At(x, y) = static_cast<std::uint8_t>(IndexOfColor(color));
        }
      }
      read.push_back(cells);
      delays.push_back(delayMs);
      return std::nullopt;
    };
    ASSERT_FALSE(DecodeGif(bytes, check, onFrame, loopCount));
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0], animation.Frames[0].Cells);
    EXPECT_EQ(read[1], animation.Frames[1].Cells);
    EXPECT_EQ(delays, (std::vector<int>{100, 250}));
    EXPECT_EQ(loopCount, 2);
  }
}

}  // namespace
