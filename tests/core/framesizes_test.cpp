// Frames of any size: the sized grid at the edges of its limits and the sizes it
// refuses, its conversion to and from the field's 32 x 32, the part a field shows,
// one size within an animation (the checks, the frames document, the inputs
// appended); GIFs written and read at each size; pictures read at their own size
// or fitted into a display; the X bitmap, the counts and the wiring of a frame
// of any size.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/field/cellgrid.h"
#include "core/field/counts.h"
#include "core/formats/header.h"
#include "core/formats/xbm.h"
#include "core/frames/animation.h"
#include "core/frames/framesdocument.h"
#include "core/pictures/framepictures.h"
#include "core/pictures/pictureinput.h"
#include "core/pictures/pngwrite.h"
#include "core/wiring/wiring.h"
#include "header_literals.h"

namespace {

// A grid whose every cell tells its place: index (x * 7 + y * 3) % 9.
TCellGrid Numbered(TGridSize size) {
  TCellGrid grid(size, BlackIndex);
  for (int y = 0; y < size.Height; ++y) {
    // A step right adds 7 and a step down adds 3, modulo 9, so a cell differs from its direct
    // neighbours and a grid read with its axes swapped or shifted by one shows up. (1, 0) holds 7,
    // (0, 1) holds 3 and (2, 1) holds 17 % 9 = 8. The results stay within 0..8, the indices of the
    // nine colours.
    for (int x = 0; x < size.Width; ++x)
      grid.At(x, y) = static_cast<std::uint8_t>((x * 7 + y * 3) % 9);
  }
  return grid;
}

// One index in all the cells of a field, used as a known background: a refused conversion must
// leave it as it was.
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

// Runs the whole life of a grid at each size: built, read by index, copied, moved from, assigned
// by move and compared. The trace names the size, since one failing line stands for eleven of
// them.
TEST(FrameSize, EachSizeWithinTheLimitsHoldsItsOwnCells) {
  for (const TGridSize size : kTakenSizes) {
    SCOPED_TRACE(SizeText(size));
    // A TStatus is empty when there is no problem, so the false here means the size is taken.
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
    // A reference into the copy, so the write below changes the copy's cell in place. Adding 1
    // modulo 9 always gives another index within 0..8, even in the 1 x 1 grid, where the last cell
    // is also the first and goes from 0 to 1.
    std::uint8_t& last = copy.At(size.Width - 1, size.Height - 1);
    last = static_cast<std::uint8_t>((last + 1) % 9);
    EXPECT_FALSE(copy == grid);
    // The original is compared with a freshly built grid, which would differ if the copy shared
    // its cells.
    EXPECT_EQ(grid, Numbered(size));
    // Moved, the cells go along, and the grid moved from is the empty field
    // again, its size claiming no cells it has lost.
    TCellGrid from = Numbered(size);
    const TCellGrid moved = std::move(from);
    EXPECT_EQ(moved, grid);
    EXPECT_EQ(from, TCellGrid());  // NOLINT(bugprone-use-after-move): its state is the point
    // The target starts at 1 x 1, so assigning has to replace its size together with its cells.
    TCellGrid assigned(TGridSize{1, 1}, BlackIndex);
    TCellGrid source = Numbered(size);
    assigned = std::move(source);
    EXPECT_EQ(assigned, grid);
    EXPECT_EQ(source, TCellGrid());  // NOLINT(bugprone-use-after-move)
    // The same number of dots the other way round is another grid.
    if (size.Width != size.Height) {
      // Both grids are black throughout, so only their sides can tell them apart. 64 x 32 and 32 x
      // 64 both have 2048 dots, and a comparison of the cells alone would call them equal.
      const TCellGrid turned(TGridSize{size.Height, size.Width}, BlackIndex);
      EXPECT_FALSE(turned == TCellGrid(size, BlackIndex));
    }
  }
}

// The cases fix which reason is given when several would do. A side below 1 is named as such, then
// too many dots, and a side above 256 is the reason only while the total still fits: 257 x 255 is
// 65535 dots and gets the side's reason, 256 x 257 is 65792 and gets the total's. 65536 x 65536 is
// 2 to the 32nd, a product that would wrap to 0 in 32 bits and pass for a small frame.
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
    // An assertion that ends the test, because the lines after it read through the status and an
    // empty one has no reason to read.
    ASSERT_TRUE(refused) << c.Width << " x " << c.Height;
    EXPECT_EQ(refused->Kind, TErrorKind::InvalidArgument);
    EXPECT_EQ(refused->Reason, c.Reason);
  }
}

// ---- The field's 32 x 32 and the grid ------------------------------------------

TEST(FrameSize, TheFieldsCellsAreAThirtyTwoSquareGridAndBack) {
  TCellIndices field = Uniform(BlackIndex);
  // Steps of 37 land on changing columns: cell 37 is (5, 1), cell 74 is (10, 2). As 37 % 9 is 1,
  // the values written run 0, 1, 2 and so on through all nine indices, among black cells.
  for (int n = 0; n < CellCount; n += 37) field[static_cast<std::size_t>(n)] = n % 9;
  // The field's cells convert to a grid implicitly, which lets them be passed wherever a grid is
  // wanted. The way back can fail, so it goes through FieldCellsOf and a result to be checked.
  const TCellGrid grid = field;
  EXPECT_EQ(grid.Size(), FieldGridSize);
  for (int n = 0; n < CellCount; ++n) EXPECT_EQ(grid[static_cast<std::size_t>(n)], field[n]);
  const TResult<TCellIndices> back = FieldCellsOf(grid);
  ASSERT_TRUE(back.Ok());
  EXPECT_EQ(back.Value(), field);
  // A default grid is a default field: 32 x 32, every cell 0.
  EXPECT_EQ(TCellGrid(), TCellGrid(TCellIndices{}));
}

// It is the shape that counts, not the number of dots: 4 x 256 holds 1024 cells just as the field
// does and is still refused. 31 x 32 and 32 x 31 miss by one column or one row.
TEST(FrameSize, OnlyAThirtyTwoSquareGridBecomesTheFieldsCells) {
  const TGridSize others[] = {{64, 32}, {32, 64}, {31, 32}, {32, 31}, {1, 1}, {256, 256}, {4, 256}};
  for (const TGridSize size : others) {
    // Filled with 3 while the grid holds 1, so that a refusal that had already copied some cells
    // would be seen.
    TCellIndices cells = Uniform(3);
    const TStatus refused = FieldCellsOf(TCellGrid(size, 1), cells);
    ASSERT_TRUE(refused) << SizeText(size);
    EXPECT_EQ(refused->Kind, TErrorKind::InvalidArgument);
    EXPECT_EQ(refused->Reason, "a frame of " + SizeText(size) + " dots is not the field's 32 x 32");
    EXPECT_EQ(cells, Uniform(3)) << "the cells are left as they were";
    // The form returning a result refuses the same sizes as the form above that fills the caller's
    // cells.
    EXPECT_FALSE(FieldCellsOf(TCellGrid(size, 1)).Ok());
  }
}

// The field shows a 32 x 32 part of a frame: black where the frame has no cell.
TEST(FrameSize, TheFieldsViewIsThePartFromItsCornerBlackBeyondTheFrame) {
  // The corner may lie inside the frame, near its end or before its start. From (230, 0) a 256 x 1
  // frame fills view columns 0 to 25 of the top row, as 230 + 25 = 255. From (-3, 20) an 8 x 40
  // frame fills view columns 3 to 10 and rows 0 to 19.
  const struct {
    TGridSize Size;
    int Left, Top;
  } cases[] = {
      {{32, 32}, 0, 0}, {{16, 8}, 0, 0},    {{64, 64}, 0, 0},  {{64, 64}, 40, 8},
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
        // Decided before the grid is read, so that At is called just for cells the frame has; the
        // other places must be black.
        const bool inside = gx >= 0 && gy >= 0 && gx < c.Size.Width && gy < c.Size.Height;
        ASSERT_EQ(view[static_cast<std::size_t>(y * FieldCells + x)],
                  inside ? grid.At(gx, gy) : BlackIndex)
            << x << ", " << y;
      }
    }
  }
}

// ---- Crops ----------------------------------------------------------------------------

TEST(FrameSize, ACropIsWrittenAsImageMagicksGeometry) {
  // The offset is given whole or left out whole: 1x1 starts at (0, 0), but 16x16+8 is refused. An
  // upper-case X is taken too. Text of the right form with a bad size gets the reason of the size,
  // as 257x1+0+0 does, and not the reminder of the form.
  const struct {
    const char* Text;
    TCrop Crop;           // when taken
    const char* Refusal;  // nullptr: taken
  } cases[] = {
      {"16x16+8+0", {{16, 16}, 8, 0}, nullptr},
      {"16X8+0+31", {{16, 8}, 0, 31}, nullptr},
      {"1x1", {{1, 1}, 0, 0}, nullptr},
      {"256x256+0+0", {{256, 256}, 0, 0}, nullptr},
      {"16x16+8",
       {},
       "WxH+X+Y: W x H dots from the frame's dot (X, Y), as 16x16+8+0 (X and Y 0 and up)"},
      {"16x16-8-8",
       {},
       "WxH+X+Y: W x H dots from the frame's dot (X, Y), as 16x16+8+0 (X and Y 0 and up)"},
      {"16x16+-1+0",
       {},
       "WxH+X+Y: W x H dots from the frame's dot (X, Y), as 16x16+8+0 (X and Y 0 and up)"},
      {"x16+0+0",
       {},
       "WxH+X+Y: W x H dots from the frame's dot (X, Y), as 16x16+8+0 (X and Y 0 and up)"},
      {"", {}, "WxH+X+Y: W x H dots from the frame's dot (X, Y), as 16x16+8+0 (X and Y 0 and up)"},
      {"257x1+0+0", {}, "a frame of 257 x 1 dots: a frame is 1 to 256 dots a side"},
      {"0x4", {}, "a frame of 0 x 4 dots: a frame is at least 1 x 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    const TResult<TCrop> crop = CropOf(c.Text);
    if (c.Refusal == nullptr) {
      ASSERT_TRUE(crop.Ok()) << crop.Error()->Reason;
      EXPECT_EQ(crop.Value(), c.Crop);
      // Text written from a crop must read back as the same crop. The crops are compared and not
      // the texts, since the input may be spelled another way, as with 16X8 or a left-out offset.
      EXPECT_EQ(CropOf(CropText(crop.Value())).Value(), c.Crop);
    } else {
      ASSERT_FALSE(crop.Ok());
      EXPECT_EQ(crop.Error()->Reason, c.Refusal);
    }
  }
}

// Crops at every edge of a 64 x 32 frame: those that reach the edge are taken,
// one dot past it is refused.
TEST(FrameSize, ACropTakesItsPartUpToEveryEdge) {
  // A crop fits when its corner plus its size does not exceed the frame. 16 x 16 from (48, 16)
  // ends at 64 and 32, exactly the frame's sides; from (49, 16) it would end at 65 and is refused.
  const TGridSize size{64, 32};
  const TCellGrid frame = Numbered(size);
  const struct {
    TCrop Crop;
    bool Taken;
  } cases[] = {
      {{{64, 32}, 0, 0}, true},  {{{1, 1}, 0, 0}, true},      {{{1, 1}, 63, 31}, true},
      {{{1, 32}, 63, 0}, true},  {{{64, 1}, 0, 31}, true},    {{{16, 16}, 48, 16}, true},
      {{{65, 32}, 0, 0}, false}, {{{64, 33}, 0, 0}, false},   {{{1, 1}, 64, 0}, false},
      {{{1, 1}, 0, 32}, false},  {{{16, 16}, 49, 16}, false}, {{{16, 16}, 48, 17}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(CropText(c.Crop));
    // Built anew for each case, because a crop that is taken replaces the frames of the animation
    // it is given.
    TAnimation animation;
    // The second frame has cells and a delay of its own, which shows that the crop reaches beyond
    // the first frame and leaves the delays alone.
    animation.Frames = {{frame, 100}, {TCellGrid(size, 2), 200}};
    const TStatus error = CropAnimation(animation, c.Crop);
    if (!c.Taken) {
      ASSERT_TRUE(error);
      EXPECT_EQ(error->Reason,
                "the crop " + CropText(c.Crop) + " reaches past the frames of 64 x 32 dots");
      EXPECT_EQ(animation.Frames[0].Cells, frame);
      continue;
    }
    // The streamed reason is evaluated only when the check fails, so the empty status of a success
    // is not read through.
    ASSERT_FALSE(error) << error->Reason;
    const TCellGrid& part = animation.Frames[0].Cells;
    ASSERT_EQ(part.Size(), c.Crop.Size);
    for (int y = 0; y < c.Crop.Size.Height; ++y) {
      for (int x = 0; x < c.Crop.Size.Width; ++x) {
        // The part's (0, 0) is the frame's (Left, Top), so the offset is added on the frame's
        // side.
        ASSERT_EQ(part.At(x, y), frame.At(c.Crop.Left + x, c.Crop.Top + y)) << x << ", " << y;
      }
    }
    EXPECT_EQ(animation.Frames[1].Cells, TCellGrid(c.Crop.Size, 2));
    EXPECT_EQ(animation.Frames[1].DelayMs, 200);
  }
}

// ---- One size within an animation ----------------------------------------------

TEST(FrameSize, AnAnimationOfMixedSizesIsRefusedNamingBoth) {
  // The reason counts frames from 1 and names the first that departs from those before it. In the
  // third refusal both shapes hold 2048 dots, 64 x 32 against 32 x 64, so equal totals do not make
  // one size.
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
    // Text that is no GIF stands in the output beforehand, so that a refused encoding can be seen
    // to leave the caller's bytes untouched.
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
    // The encoder refuses with the very reason AnimationProblem gives, so the two must stay in
    // step.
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
  // A document that has opened nothing yet has the field's size; opening frames gives it theirs.
  EXPECT_EQ(document.Size(), FieldGridSize);
  ASSERT_TRUE(document.Open(opened));
  EXPECT_EQ(document.Size(), wide);
  const TSharedAnimation before = document.Animation();
  // Opening leaves no step to undo, so zero steps and the same animation as before mean that none
  // of the refused commands below left a trace.
  const auto unchanged = [&] {
    return document.Animation() == before && document.UndoSteps() == 0;
  };

  // The field's cells turn into a 32 x 32 grid here, which does not fit frames of 64 x 32.
  EXPECT_FALSE(document.SetCurrentCells(TCellIndices{}));
  EXPECT_FALSE(document.SetClearSnapshot(TCellIndices{}));
  EXPECT_FALSE(document.PutCells(TCellGrid(TGridSize{32, 64}, 1)));
  EXPECT_FALSE(document.InsertFrames({{TCellGrid(FieldGridSize, 1), 100}}));
  // The first of the two frames would fit and the second does not. The command must refuse them
  // together, without inserting the good one.
  EXPECT_FALSE(
      document.InsertFrames({{TCellGrid(wide, 1), 100}, {TCellGrid(FieldGridSize, 1), 100}}));
  TAnimation mixed;
  mixed.Frames = {{TCellGrid(wide, 1), 100}, {TCellGrid(FieldGridSize, 1), 100}};
  EXPECT_FALSE(document.ReplaceFrames(mixed));
  EXPECT_FALSE(document.Open(mixed));
  EXPECT_TRUE(unchanged());

  document.AddFrame();
  // The frame added has become the current one.
  EXPECT_EQ(document.CurrentFrame().Cells, TCellGrid(wide, BlackIndex));
  // Back to the first frame, whose cells are not black, so that clearing it and undoing the
  // clearing both make a visible change.
  ASSERT_TRUE(document.SelectFrame(0));
  document.ClearFrame();
  EXPECT_EQ(document.CurrentFrame().Cells, TCellGrid(wide, BlackIndex));
  // Clearing keeps the cells it removes as the snapshot, and UndoClearFrame puts them back from
  // there. The order of calls matters: the snapshot has to be that of this frame.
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
  // The old snapshot was 64 x 32 and could not be put back into 8 x 8 frames, so replacing them
  // resets it to the new size. It is filled with index 0, which is not BlackIndex.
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
    // Opposite corners are set, so what the second frame changes can reach from side to side. In a
    // 1 x 1 frame both writes hit the same cell and the later one wins, leaving 6.
    second.At(size.Width - 1, 0) = BlackIndex;
    second.At(0, size.Height - 1) = 6;
    animation.Frames.push_back({second, 250});
    std::string bytes;
    ASSERT_FALSE(EncodeGif(animation, bytes));

    std::vector<TCellGrid> read;
    std::vector<int> delays;
    int loopCount = 0;
    // The decoder hands over the size of the GIF, which must be the grid's, one pixel a dot. The
    // empty status returned lets the decoding go on.
    const auto check = [&](int width, int height) -> TStatus {
      EXPECT_EQ(width, size.Width);
      EXPECT_EQ(height, size.Height);
      return std::nullopt;
    };
    // The whole screen is read back and the rectangle is ignored, so the comparison holds however
    // much of the screen a stored frame covers.
    const auto onFrame = [&](const TRgbaImage& screen, const TRect&, int delayMs) -> TStatus {
      TCellGrid cells(size, BlackIndex);
      for (int y = 0; y < size.Height; ++y) {
        for (int x = 0; x < size.Width; ++x) {
          const std::uint8_t* p = screen.At(x, y);
          const TColor color = RgbColor(p[0], p[1], p[2]);
          // The pixel's colour is turned back into its index, which lets the frames read be
          // compared with the grids written.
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
    // The count started at 0, so the 2 has come from the file.
    EXPECT_EQ(loopCount, 2);
    // The window's reader and the inputs' reader give it back at its size.
    TAnimation back;
    ASSERT_FALSE(DecodeGifAnimation(bytes, back));
    EXPECT_EQ(back, animation);
    TAnimation appended;
    std::optional<int> gifLoopCount;
    // The loop count goes into an optional of its own, apart from the frames; the 100 is the delay
    // handed in along with the input.
    ASSERT_FALSE(AppendInputFrames(bytes, TImageReading{}, 100, appended, gifLoopCount));
    EXPECT_EQ(appended.Frames, animation.Frames);
  }
}

// ---- Pictures read at their own size ------------------------------------------

std::string PngOf(const TCanvas& canvas) {
  std::string bytes;
  // EXPECT and not ASSERT, since a fatal assertion returns without a value and cannot stand in a
  // function that returns a string.
  EXPECT_FALSE(EncodePng(canvas, bytes));
  return bytes;
}

// At a scale of 1 the thumbnail has one pixel for each dot, so the picture is as large as the
// grid.
std::string PngOf(const TCellGrid& cells) { return PngOf(FrameThumbnail(cells, 1)); }

// Without fitting, a picture's size decides how it is read: up to 256 a side it is one pixel a
// dot, and exactly 257 x 257 is a field picture giving 32 x 32 cells. 257 x 256 is neither and is
// refused, yet fitted it is taken. With fitting, the result has the display's size whatever the
// picture's own.
TEST(FrameSize, APictureIsReadAtItsSizeOrFittedIntoTheDisplay) {
  const TCellGrid wide = Numbered(TGridSize{64, 32});
  const struct {
    const char* Name;
    std::string Bytes;
    TGridSize Display;  // {0, 0}: no --fit
    TGridSize Read;     // {0, 0}: refused
  } cases[] = {
      {"1 x 1", PngOf(Numbered(TGridSize{1, 1})), {0, 0}, {1, 1}},
      {"256 x 256", PngOf(Numbered(TGridSize{256, 256})), {0, 0}, {256, 256}},
      {"1 x 256", PngOf(Numbered(TGridSize{1, 256})), {0, 0}, {1, 256}},
      {"64 x 32", PngOf(wide), {0, 0}, {64, 32}},
      {"64 x 32 fitted", PngOf(wide), {32, 32}, {32, 32}},
      {"64 x 32 fitted into 16 x 8", PngOf(wide), {16, 8}, {16, 8}},
      {"64 x 32 fitted into its own size", PngOf(wide), {64, 32}, {64, 32}},
      {"a field picture", PngOf(TCanvas(257, 257, Palette[0])), {0, 0}, {32, 32}},
      {"257 x 256", PngOf(TCanvas(257, 256, Palette[0])), {0, 0}, {0, 0}},
      {"257 x 256 fitted", PngOf(TCanvas(257, 256, Palette[0])), {128, 128}, {128, 128}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TImageReading reading;
    reading.Fit = c.Display.Width > 0;
    if (reading.Fit) reading.Display = c.Display;
    // 3 x 3 cells of index 4 match no case's size, so cells left alone by a refusal are told from
    // cells that were read.
    TCellGrid cells(TGridSize{3, 3}, 4);
    const TStatus error = DecodePatternInput(c.Bytes, reading, cells);
    if (c.Read.Width == 0) {
      ASSERT_TRUE(error);
      EXPECT_EQ(error->Reason,
                "PNG image: the image is 257 x 256 pixels; a frame is 1 to 256 dots a side and at "
                "most 65536 dots, or 257 x 257 for a field picture (--fit scales other sizes)");
      EXPECT_EQ(cells, TCellGrid(TGridSize{3, 3}, 4));
      continue;
    }
    ASSERT_FALSE(error) << error->Reason;
    EXPECT_EQ(cells.Size(), c.Read);
  }
  // One pixel a dot: the dots themselves.
  TCellGrid cells;
  // The cases above compare sizes; here the cells themselves must come back unchanged.
  ASSERT_FALSE(DecodePatternInput(PngOf(wide), TImageReading{}, cells));
  EXPECT_EQ(cells, wide);
}

TEST(FrameSize, InputsOfAnotherSizeAreNotAppended) {
  TAnimation animation;
  std::optional<int> loopCount;
  // The animation is still empty, so this first input sets the size that later ones must have.
  ASSERT_FALSE(AppendInputFrames(PngOf(Numbered(TGridSize{64, 32})), TImageReading{}, 100,
                                 animation, loopCount));
  TAnimation gif;
  gif.Frames = {{Numbered(TGridSize{16, 16}), 100}};
  std::string gifBytes;
  ASSERT_FALSE(EncodeGif(gif, gifBytes));
  // A still picture and a GIF take the same check and get the same refusal. Its kind is
  // NotAPattern, whereas mixed frames within an animation to be written are NotWritable.
  for (const std::string& bytes : {PngOf(Numbered(TGridSize{16, 16})), gifBytes}) {
    const TStatus refused = AppendInputFrames(bytes, TImageReading{}, 100, animation, loopCount);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->Kind, TErrorKind::NotAPattern);
    EXPECT_EQ(refused->Reason,
              "the input is 16 x 16 dots, the frames before it 64 x 32; every frame of an "
              "animation has one size");
    ASSERT_EQ(animation.Frames.size(), 1u);
  }
  // Fitted into the display of the frames there, it is appended.
  TImageReading fit;
  // Fitting scales the 16 x 16 frame up to 64 x 32 before the sizes are compared, so the bytes
  // refused above are now taken.
  fit.Fit = true;
  fit.Display = TGridSize{64, 32};
  ASSERT_FALSE(AppendInputFrames(gifBytes, fit, 100, animation, loopCount));
  EXPECT_EQ(animation.Frames.size(), 2u);
}

// ---- Headers, the X bitmap, the counts and the wiring at any size ---------------------

// The worked example of the firmware document: 12 x 4, black but for (0, 0) red,
// (11, 0) white, (8, 1) blue, (3, 2) yellow and (10, 3) aqua.
TCellGrid TwelveByFour() {
  // One lit dot in each row but the first, which has one in either group of eight. Columns 8, 10
  // and 11 fall into the second group, the one that is padded.
  TCellGrid cells(TGridSize{12, 4}, BlackIndex);
  cells.At(0, 0) = 0;
  cells.At(11, 0) = 6;
  cells.At(8, 1) = 2;
  cells.At(3, 2) = 3;
  cells.At(10, 3) = 5;
  return cells;
}

// The name p goes into the header's text, so the tests look for p_WIDTH, p_HEIGHT and the array p.
THeaderOptions HeaderOptions(THeaderTarget target) {
  THeaderOptions options;
  options.Target = target;
  options.Name = "p";
  return options;
}

TEST(FrameSize, AMaskRowIsWholeGroupsTheLastPaddedWithZeroBits) {
  const std::string header = HeaderBytes(TwelveByFour(), HeaderOptions(THeaderTarget::Masks));
  EXPECT_EQ(header.substr(0, header.find('\n')),
            "/* A 12 x 4 dot pattern for firmware, made by speckwork-cli (target masks). */");
  EXPECT_NE(header.find("#define p_WIDTH 12\n#define p_HEIGHT 4\n"), std::string::npos);
  EXPECT_NE(header.find(" * row y from the top (0..3), group g of eight dots (columns 8g to "
                        "8g+7,\n * g = 0..1), light element e"),
            std::string::npos)
      << header;
  EXPECT_NE(header.find(" * A row is 12 dots: the bits of group 1 past column 11 are 0.\n"),
            std::string::npos);
  // Twelve dots need two groups, and column x sets bit x % 8 of group x / 8. White at (11, 0) is
  // bit 3 of group 1, so 0x08 in red, green and blue; yellow at (3, 2) is 0x08 in red and green;
  // aqua at (10, 3) is bit 2, so 0x04 in green and blue.
  EXPECT_NE(header.find("static const uint8_t p[4][2][3] = {\n"
                        "  {{0x01, 0x00, 0x00}, {0x08, 0x08, 0x08}}, /* row 0 */\n"
                        "  {{0x00, 0x00, 0x00}, {0x00, 0x00, 0x01}}, /* row 1 */\n"
                        "  {{0x08, 0x08, 0x00}, {0x00, 0x00, 0x00}}, /* row 2 */\n"
                        "  {{0x00, 0x00, 0x00}, {0x00, 0x04, 0x04}}  /* row 3 */\n};\n"),
            std::string::npos)
      << header;
  // A row of a multiple of eight dots says nothing of padding; bit 7 leftmost too.
  THeaderOptions msb = HeaderOptions(THeaderTarget::Masks);
  msb.MsbFirst = true;
  // Mono leaves one byte a group in place of three, so the 8 x 8 diagonal gives just eight values.
  // With bit 7 leftmost they run from 0x80 down to 1.
  msb.Mono = true;
  TCellGrid eight(TGridSize{8, 8}, BlackIndex);
  for (int i = 0; i < 8; ++i) eight.At(i, i) = MonoIndex;
  const std::string mono = HeaderBytes(eight, msb);
  EXPECT_EQ(mono.find("A row is"), std::string::npos);
  EXPECT_NE(mono.find("/* An 8 x 8 dot pattern"), std::string::npos);
  EXPECT_EQ(Literals(mono), (std::vector<unsigned long>{0x80, 0x40, 0x20, 0x10, 8, 4, 2, 1}));
}

// One value a dot (or LED), as many as the turned pattern's dots, row by row.
TEST(FrameSize, ColourHeadersHoldTheFramesDotsAfterTheTurn) {
  // Both tables are indexed by the cell's value and hold the same nine colours. The shorter form
  // keeps the top 5, 6 and 5 bits: grey 0x999999 gives 19, 38 and 19, packed as 0x9CD3.
  const std::uint16_t rgb565[] = {0xF800, 0x0760, 0x001F, 0xFFE0, 0xF81F,
                                  0x07FF, 0xFFFF, 0x9CD3, 0x0000};
  const std::uint32_t rgb888[] = {0xFF0000, 0x00EE00, 0x0000FF, 0xFFFF00, 0xFF00FF,
                                  0x00FFFF, 0xFFFFFF, 0x999999, 0x000000};
  const struct {
    TGridSize Size;
    int Rotate;
    bool Serpentine;
  } cases[] = {
      {{12, 4}, 0, false}, {{12, 4}, 90, false}, {{12, 4}, 270, true},
      {{1, 1}, 0, false},  {{64, 32}, 0, true},  {{3, 7}, 180, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(SizeText(c.Size) + " turned " + std::to_string(c.Rotate));
    const TCellGrid cells = Numbered(c.Size);
    // A quarter turn swaps the sides, 12 x 4 becoming 4 x 12. The panel is given the turned size,
    // so the pattern covers one panel exactly and the array has one value for each dot.
    const TGridSize turned = TurnedSize(c.Size, c.Rotate);
    for (const THeaderTarget target : {THeaderTarget::Rgb565, THeaderTarget::Rgb888}) {
      THeaderOptions options = HeaderOptions(target);
      options.Wiring.Rotate = c.Rotate;
      options.Wiring.PanelWidth = turned.Width;
      options.Wiring.PanelHeight = turned.Height;
      // Serpentine is set for Rgb888 alone; the Rgb565 header of the same case is expected in
      // plain rows.
      options.Wiring.Serpentine = c.Serpentine && target == THeaderTarget::Rgb888;
      const std::string header = HeaderBytes(cells, options);
      EXPECT_NE(header.find("#define p_WIDTH " + std::to_string(turned.Width) +
                            "\n#define p_HEIGHT " + std::to_string(turned.Height) + "\n"),
                std::string::npos);
      EXPECT_NE(header.find(" p[" + std::to_string(turned.Dots()) + "] = {"), std::string::npos);
      EXPECT_EQ(header.find("LED_COUNT"), std::string::npos) << "one panel: no chain";
      const std::vector<unsigned long> values = Literals(header);
      ASSERT_EQ(values.size(), turned.Dots());
      for (int y = 0; y < turned.Height; ++y) {
        for (int x = 0; x < turned.Width; ++x) {
          // In a serpentine chain the odd rows run backwards. On a panel 4 wide, the first value
          // of row 1 belongs to column 3.
          const int column = options.Wiring.Serpentine && y % 2 == 1 ? turned.Width - 1 - x : x;
          // Leads from a place on the turned pattern back to the dot's number in the unturned one,
          // by which the cells are indexed. Hence the original size is passed, not the turned one.
          const int dot = SourceDotOf(column, y, c.Rotate, false, false, c.Size);
          const std::size_t at = static_cast<std::size_t>(y) * turned.Width + x;
          const unsigned long wanted = target == THeaderTarget::Rgb565
                                           ? rgb565[cells[static_cast<std::size_t>(dot)]]
                                           : rgb888[cells[static_cast<std::size_t>(dot)]];
          ASSERT_EQ(values[at], wanted) << x << ", " << y;
        }
      }
    }
  }
}

TEST(FrameSize, AnXBitmapRowIsWholeBytesTheLastPaddedWithZeroBits) {
  // Twelve columns take two bytes a row, the lowest bit leftmost. Row 0 has columns 0 and 11, so
  // 0x01 and 0x08; row 1 has columns 3 and 8, so 0x08 and 0x01.
  TCellGrid cells(TGridSize{12, 2}, BlackIndex);
  cells.At(0, 0) = 0;
  cells.At(11, 0) = 6;
  cells.At(8, 1) = 2;
  cells.At(3, 1) = 7;  // grey is lit: every dot but black sets its bit
  EXPECT_EQ(XbmBytes(cells, "p"),
            "#define p_width 12\n#define p_height 2\nstatic unsigned char p_bits[] = {\n"
            "   0x01, 0x08, 0x08, 0x01};\n");
}

TEST(FrameSize, CountsOfAFrameAreThoseOfItsColoursSamples) {
  const TCellGrid field = Numbered(FieldGridSize);
  TCellSamples samples{};
  // The same cells as colours, so that counting by index and counting by colour can be held
  // against each other.
  for (int n = 0; n < CellCount; ++n) samples[static_cast<std::size_t>(n)] = Palette[field[n]];
  const TPhysicalCount physical = CountPhysicalOf(field);
  const TPhysicalCount expected = CountPhysical(samples);
  EXPECT_EQ(physical.Red, expected.Red);
  EXPECT_EQ(physical.Green, expected.Green);
  EXPECT_EQ(physical.Blue, expected.Blue);
  EXPECT_EQ(physical.Lit, expected.Lit);
  EXPECT_EQ(CountVisualOf(field).Colors, CountVisual(samples).Colors);
  EXPECT_EQ(CountVisualOf(field).Total, CountVisual(samples).Total);
  // Percentages of the frame's dots: the field's figures exactly, and 256 dots'.
  EXPECT_EQ(CellsPerPercentOf(CellCount), DefaultCellsPerPercent);
  // 256 dots make 2.56 dots a percent: 1 / 2.56 is 0.390625 and 3 / 2.56 is 1.171875, each shown
  // with three significant digits.
  EXPECT_EQ(PercentText(1, CellsPerPercentOf(256)), "0.391");
  EXPECT_EQ(PercentText(3, CellsPerPercentOf(256)), "1.17");
  TCellGrid small(TGridSize{16, 16}, BlackIndex);
  small.At(0, 0) = 0;
  small.At(1, 0) = 6;
  // Red adds to the red count, white to red and blue. The MonoIndex dot adds to neither and is not
  // counted as lit, which leaves 2 lit dots of the 3 set.
  small.At(2, 0) = MonoIndex;
  EXPECT_EQ(CountPhysicalOf(small).Red, 2);
  EXPECT_EQ(CountPhysicalOf(small).Blue, 1);
  EXPECT_EQ(CountPhysicalOf(small).Lit, 2);
  // 2 of 256 dots are 0.78 percent, and the position is 0, not rounded up to 1.
  EXPECT_EQ(OccupancyPosition(CountPhysicalOf(small).Lit, 256), 0);
  EXPECT_EQ(OccupancyPosition(128, 256), 50);
}

// The dots a 3 x 2 pattern's LEDs show, turned and mirrored, on a panel of its
// turned size from the top-left in rows: the dot y * 3 + x of the pattern.
TEST(FrameSize, APatternOfAnySizeIsTurnedAndPlacedOnThePanel) {
  // Dots lists, LED by LED, the pattern's dot it shows. Turned by 90 the pattern is 2 x 3 and its
  // first row shows dots 3 and 0, the left column from the bottom up. Mirrored as well, that row
  // reads 0 and 3: the mirroring comes after the turn, and the other order would start with 5 and
  // 2.
  const struct {
    int Rotate;
    bool FlipX, FlipY;
    std::vector<int> Dots;
  } cases[] = {
      {0, false, false, {0, 1, 2, 3, 4, 5}},   {90, false, false, {3, 0, 4, 1, 5, 2}},
      {180, false, false, {5, 4, 3, 2, 1, 0}}, {270, false, false, {2, 5, 1, 4, 0, 3}},
      {0, true, false, {2, 1, 0, 5, 4, 3}},    {0, false, true, {3, 4, 5, 0, 1, 2}},
      {90, true, false, {0, 3, 1, 4, 2, 5}},
  };
  const TGridSize pattern{3, 2};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Rotate);
    TWiring wiring;
    wiring.Rotate = c.Rotate;
    wiring.FlipX = c.FlipX;
    wiring.FlipY = c.FlipY;
    const TGridSize turned = TurnedSize(pattern, c.Rotate);
    wiring.PanelWidth = turned.Width;
    wiring.PanelHeight = turned.Height;
    EXPECT_FALSE(WiringProblem(wiring, pattern));
    EXPECT_EQ(LedDotsOf(wiring, pattern), c.Dots);
  }
  // A pattern larger than the display runs off it; a smaller one stands on it.
  TWiring wiring;
  // The default wiring is a display of 32 x 32 with the pattern at (0, 0).
  const TStatus off = WiringProblem(wiring, TGridSize{64, 32});
  ASSERT_TRUE(off);
  EXPECT_EQ(off->Reason, "the 64 x 32 pattern at (0, 0) runs off the display of 32 x 32");
  EXPECT_FALSE(WiringProblem(wiring, TGridSize{16, 16}));
  const std::vector<int> dots = LedDotsOf(wiring, TGridSize{16, 16});
  // The list has an entry for each LED of the display, not for each dot of the pattern; -1 marks
  // an LED with no dot. LED 16 lies right of the pattern, LED 32 starts the second row and shows
  // dot 16, and LED 512 is in row 16, below the pattern.
  ASSERT_EQ(dots.size(), 1024u);
  EXPECT_EQ(dots[0], 0);
  EXPECT_EQ(dots[15], 15);
  EXPECT_EQ(dots[16], -1);
  EXPECT_EQ(dots[32], 16);
  EXPECT_EQ(dots[16 * 32], -1);
}

}  // namespace
