// Playing frames at their delays, the pictures of frames (the strip's small
// pictures and the onion skin), and the disk layer of animation files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/frames/animationfiles.h"
#include "core/frames/playback.h"
#include "core/pictures/framepictures.h"
#include "test_files.h"

namespace {

TAnimation WithDelays(std::vector<int> delays, int loopCount) {
  TAnimation animation;
  for (int delay : delays) {
    TAnimationFrame frame;
    frame.DelayMs = delay;
    animation.Frames.push_back(frame);
  }
  animation.LoopCount = loopCount;
  return animation;
}

struct PlayCase {
  int First;
  std::int64_t ElapsedMs;
  int Frame;
  bool Finished;
  std::int64_t NextMs;
};

TEST(Playback, EachFrameShowsForItsDelayAndThePlaysEndAsTheLoopCountSays) {
  const TAnimation twice = WithDelays({100, 200, 300}, 2);
  const PlayCase cases[] = {
      {0, 0, 0, false, 100},     {0, 99, 0, false, 100},   {0, 100, 1, false, 300},
      {0, 299, 1, false, 300},   {0, 300, 2, false, 600},  {0, 600, 0, false, 700},
      {0, 1199, 2, false, 1200}, {0, 1200, 2, true, 1200}, {0, 999999, 2, true, 1200},
      {0, -5, 0, false, 100},  // a clock read before the start counts as the start
      {1, 0, 1, false, 200},   // a play from frame 1 counts its plays from frame 0
      {1, 500, 0, false, 600},   {1, 1100, 2, true, 1100}, {2, 0, 2, false, 300},
  };
  for (const PlayCase& c : cases) {
    const TPlaybackPosition p = PlaybackPosition(twice, c.First, c.ElapsedMs);
    EXPECT_EQ(p.Frame, c.Frame) << c.First << " " << c.ElapsedMs;
    EXPECT_EQ(p.Finished, c.Finished) << c.First << " " << c.ElapsedMs;
    EXPECT_EQ(p.NextMs, c.NextMs) << c.First << " " << c.ElapsedMs;
  }
}

TEST(Playback, LoopCountZeroPlaysForeverWithoutDrift) {
  const TAnimation forever = WithDelays({10, 20}, 0);
  // After a million plays the frame is still exactly where the delays put it.
  const std::int64_t later = 30LL * 1000000;
  EXPECT_EQ(PlaybackPosition(forever, 0, later + 9).Frame, 0);
  EXPECT_EQ(PlaybackPosition(forever, 0, later + 10).Frame, 1);
  EXPECT_EQ(PlaybackPosition(forever, 0, later + 10).NextMs, later + 30);
  EXPECT_FALSE(PlaybackPosition(forever, 0, later + 10).Finished);
  EXPECT_TRUE(PlaybackPosition(TAnimation{}, 0, 0).Finished);
  EXPECT_EQ(FrameStartMs(forever, 2), 30);
}

TEST(FramePictures, OnionColourIsAQuarterOfEachComponent) {
  EXPECT_EQ(OnionColor(0x00FFFFFF), 0x003F3F3Fu);
  EXPECT_EQ(OnionColor(Palette[1]), 0x00003B00u);
  EXPECT_EQ(OnionColor(Palette[7]), 0x00262626u);
  EXPECT_EQ(OnionColor(clBlack), clBlack);
}

TEST(FramePictures, OnionSkinCoversBlackCellsOfTheCurrentFrameOnly) {
  TCellIndices current{};
  TCellIndices previous{};
  current.fill(BlackIndex);
  previous.fill(BlackIndex);
  previous[0] = 0;  // shown: black now, red before
  previous[1] = 2;  // not shown: lit now
  current[1] = 1;
  current[2] = 5;  // lit now, black before
  for (int shape : {0, 1}) {
    TCanvas overlay(FieldPictureSize, FieldPictureSize, clBlack, true);
    // Whatever was there before is replaced.
    overlay.Brush.Color = clWhite;
    overlay.FillRect(TRect{0, 0, FieldPictureSize, FieldPictureSize});
    DrawOnionSkin(overlay, shape, current, previous);
    auto alpha = [&](int x, int y) { return overlay.Bits()[y * FieldPictureSize + x] >> 24; };
    const TPoint red = SamplePointOf(0, 0);
    EXPECT_EQ(alpha(red.X, red.Y), 0xFFu);
    EXPECT_EQ(overlay.GetPixel(red.X, red.Y), OnionColor(Palette[0]));
    for (int cell : {1, 2, 3}) {
      const TPoint p = SamplePointOf(cell, 0);
      EXPECT_EQ(alpha(p.X, p.Y), 0u) << "cell " << cell << " shape " << shape;
    }
    // Round dots leave the corners of the cell clear, as the field's dot does.
    EXPECT_EQ(alpha(1, 1), shape == 0 ? 0xFFu : 0u);
    // The grid lines are never covered.
    EXPECT_EQ(alpha(0, 3), 0u);
    EXPECT_EQ(alpha(8, 3), 0u);
  }
}

TEST(FramePictures, AThumbnailShowsEachCellAsASquareOfItsColour) {
  TCellIndices cells{};
  cells.fill(BlackIndex);
  cells[33] = 3;  // cell (1, 1)
  const TCanvas small = FrameThumbnail(cells, 2);
  EXPECT_EQ(small.Width(), 64);
  EXPECT_EQ(small.Height(), 64);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      const bool lit = (x == 2 || x == 3) && (y == 2 || y == 3);
      ASSERT_EQ(small.GetPixel(x, y), lit ? Palette[3] : clBlack) << x << "," << y;
    }
  }
}

// A frame of every size shows whole in a preview's box: the drawn part has the
// size given here, every pixel of it the dot under it, the first and the last dot
// at the drawn part's corners, and the rest of the box the colour around.
TEST(FramePictures, AFrameInABoxShowsTheWholeFrameAtTheLargestScaleThatFits) {
  struct Case {
    TGridSize Frame;
    int DrawnWidth;
    int DrawnHeight;
  };
  const Case cases[] = {
      {{32, 32}, 128, 128}, {{16, 16}, 128, 128},   {{64, 32}, 128, 64}, {{8, 32}, 32, 128},
      {{32, 8}, 128, 32},   {{128, 32}, 128, 32},   {{48, 48}, 96, 96},  {{256, 16}, 128, 8},
      {{16, 256}, 8, 128},  {{256, 256}, 128, 128}, {{256, 1}, 128, 1},  {{1, 1}, 128, 128},
      {{3, 5}, 75, 125},
  };
  constexpr TColor Around = clBtnFace;
  for (const Case& c : cases) {
    SCOPED_TRACE(SizeText(c.Frame));
    TCellGrid cells(c.Frame, BlackIndex);
    for (int y = 0; y < c.Frame.Height; ++y) {
      for (int x = 0; x < c.Frame.Width; ++x)
        cells.At(x, y) = static_cast<std::uint8_t>((x + 3 * y) % 9);
    }
    const std::vector<TColor> box = FrameInBox(cells, 128, 128, Around);
    ASSERT_EQ(box.size(), 128u * 128u);
    auto pixel = [&](int x, int y) { return box[static_cast<std::size_t>(y) * 128 + x]; };
    for (int y = 0; y < 128; ++y) {
      for (int x = 0; x < 128; ++x) {
        const bool drawn = x < c.DrawnWidth && y < c.DrawnHeight;
        const TColor wanted = drawn ? Palette[cells.At(x * c.Frame.Width / c.DrawnWidth,
                                                       y * c.Frame.Height / c.DrawnHeight)]
                                    : Around;
        ASSERT_EQ(pixel(x, y), wanted) << x << "," << y;
      }
    }
    EXPECT_EQ(pixel(0, 0), Palette[cells.At(0, 0)]);
    if (c.DrawnWidth >= c.Frame.Width && c.DrawnHeight >= c.Frame.Height) {
      EXPECT_EQ(pixel(c.DrawnWidth - 1, c.DrawnHeight - 1),
                Palette[cells.At(c.Frame.Width - 1, c.Frame.Height - 1)]);
    }
  }
}

// A pixel of a box turns back into the dot FrameInBox drew there, and a pixel
// in the colour around, or outside the box, into none.
TEST(FramePictures, APixelOfABoxIsTheDotDrawnThere) {
  struct Case {
    TGridSize Frame;
    int BoxWidth;
    int BoxHeight;
    int DrawnWidth;
    int DrawnHeight;
  };
  const Case cases[] = {
      {{32, 32}, 64, 64, 64, 64},   {{64, 32}, 64, 64, 64, 32},   {{16, 64}, 64, 64, 16, 64},
      {{128, 64}, 64, 64, 64, 32},  {{256, 256}, 64, 64, 64, 64}, {{8, 256}, 64, 64, 2, 64},
      {{48, 48}, 64, 64, 48, 48},   {{3, 5}, 64, 64, 36, 60},     {{32, 32}, 100, 40, 32, 32},
      {{256, 16}, 100, 40, 100, 6}, {{1, 1}, 100, 40, 40, 40},
  };
  constexpr TColor Around = clBtnFace;
  for (const Case& c : cases) {
    SCOPED_TRACE(SizeText(c.Frame) + " in " + std::to_string(c.BoxWidth) + " x " +
                 std::to_string(c.BoxHeight));
    TCellGrid cells(c.Frame, BlackIndex);
    for (int y = 0; y < c.Frame.Height; ++y) {
      for (int x = 0; x < c.Frame.Width; ++x)
        cells.At(x, y) = static_cast<std::uint8_t>((x + 3 * y) % 9);
    }
    const std::vector<TColor> box = FrameInBox(cells, c.BoxWidth, c.BoxHeight, Around);
    for (int y = 0; y < c.BoxHeight; ++y) {
      for (int x = 0; x < c.BoxWidth; ++x) {
        const std::optional<TPoint> dot = DotInBox(c.Frame, c.BoxWidth, c.BoxHeight, x, y);
        const TColor pixel = box[static_cast<std::size_t>(y) * c.BoxWidth + x];
        if (x >= c.DrawnWidth || y >= c.DrawnHeight) {
          ASSERT_FALSE(dot.has_value()) << x << "," << y;
          ASSERT_EQ(pixel, Around) << x << "," << y;
          continue;
        }
        ASSERT_TRUE(dot.has_value()) << x << "," << y;
        ASSERT_EQ(*dot,
                  (TPoint{x * c.Frame.Width / c.DrawnWidth, y * c.Frame.Height / c.DrawnHeight}))
            << x << "," << y;
        ASSERT_EQ(pixel, Palette[cells.At(dot->X, dot->Y)]) << x << "," << y;
      }
    }
    // The corners of the drawn part are the frame's corner dots.
    EXPECT_EQ(DotInBox(c.Frame, c.BoxWidth, c.BoxHeight, 0, 0), (TPoint{0, 0}));
    if (c.DrawnWidth >= c.Frame.Width && c.DrawnHeight >= c.Frame.Height) {
      EXPECT_EQ(DotInBox(c.Frame, c.BoxWidth, c.BoxHeight, c.DrawnWidth - 1, c.DrawnHeight - 1),
                (TPoint{c.Frame.Width - 1, c.Frame.Height - 1}));
    }
    for (const auto& [x, y] : {std::pair{-1, 0}, {0, -1}, {c.BoxWidth, 0}, {0, c.BoxHeight}}) {
      EXPECT_FALSE(DotInBox(c.Frame, c.BoxWidth, c.BoxHeight, x, y).has_value()) << x << "," << y;
    }
  }
}

TEST(AnimationFiles, SaveAndLoadRoundTripAndErrorsNameTheFile) {
  TemporaryFolder folder;
  TAnimation animation = WithDelays({100, 250}, 3);
  animation.Frames[0].Cells.fill(2);
  animation.Frames[1].Cells.fill(BlackIndex);
  const auto file = folder.Path() / "anim.gif";
  ASSERT_FALSE(SaveAnimationFile(file, animation));
  EXPECT_TRUE(IsGifFile(file));
  TAnimation read;
  ASSERT_FALSE(LoadAnimationFile(file, read));
  EXPECT_EQ(read, animation);

  WriteAll(folder.Path() / "no.gif", "GIF89a but no more");
  TAnimation kept = animation;
  TStatus error = LoadAnimationFile(folder.Path() / "no.gif", kept);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Kind, TErrorKind::NotAPattern);
  EXPECT_EQ(error->Path, folder.Path() / "no.gif");
  EXPECT_EQ(kept, animation);

  error = LoadAnimationFile(folder.Path() / "missing.gif", kept);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Kind, TErrorKind::Missing);
  error = LoadAnimationFile(folder.Path(), kept);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Kind, TErrorKind::NotReadable);
  ASSERT_EQ(::mkfifo((folder.Path() / "pipe").c_str(), 0600), 0);
  error = LoadAnimationFile(folder.Path() / "pipe", kept);
  ASSERT_TRUE(error) << "a pipe is refused, never waited on";
  EXPECT_FALSE(IsGifFile(folder.Path() / "pipe"));
  EXPECT_FALSE(IsGifFile(folder.Path() / "missing.gif"));

  TAnimation bad = animation;
  bad.Frames[0].DelayMs = 15;
  error = SaveAnimationFile(folder.Path() / "bad.gif", bad);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Kind, TErrorKind::NotWritable);
  EXPECT_FALSE(std::filesystem::exists(folder.Path() / "bad.gif"));
}

TEST(AnimationFiles, AFileLargerThanTheLimitIsRefusedWithoutDecoding) {
  TemporaryFolder folder;
  const auto file = folder.Path() / "big.gif";
  {
    std::ofstream out(file, std::ios::binary);
    out << "GIF89a";
  }
  std::filesystem::resize_file(file, MaxAnimationFileSize + 1);
  TAnimation animation;
  const TStatus error = LoadAnimationFile(file, animation);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Reason, "File too large");
}

}  // namespace
