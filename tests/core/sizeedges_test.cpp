// Frames of any size at the edges of what they take: pictures of extreme shapes
// fitted into displays of extreme shapes, each landing on the display's size
// and centred on it in every reading; the budget of dots an animation holds
// reached through --fit by a GIF of a few bytes; and the crops whose numbers sit
// at the edges of what their text holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "core/field/cellgrid.h"
#include "core/field/surface.h"
#include "core/frames/animation.h"
#include "core/pictures/imagecells.h"
#include "core/pictures/pictureinput.h"
#include "core/pictures/pngwrite.h"

namespace {

constexpr std::uint8_t kWhite = 6;

std::string WhitePng(int width, int height) {
  std::string bytes;
  EXPECT_FALSE(EncodePng(TCanvas(width, height, Palette[kWhite]), bytes));
  return bytes;
}

// A white picture of each shape fitted into a display of each shape: the frame
// is the display's size, white in the rectangle the picture fills (its aspect
// kept, at least one dot each way, the odd dot left over below or to the
// right), black around it, whichever way the colours are chosen.
TEST(SizeEdges, AFitLandsOnTheDisplayCentredInEveryReading) {
  const struct {
    int Width, Height;
    TGridSize Display;
    TRect Placed;
  } cases[] = {
      {1, 1, {256, 256}, {0, 0, 256, 256}},      // enlarged to the largest frame
      {1, 1, {1, 256}, {0, 127, 1, 128}},        // a strip: the one dot in its middle
      {4096, 1, {1, 256}, {0, 127, 1, 128}},     // far too wide: still one dot
      {1, 4096, {256, 1}, {127, 0, 128, 1}},     // far too tall: still one dot
      {64, 32, {256, 1}, {127, 0, 129, 1}},      // two dots of a one-row strip
      {48, 48, {8, 32}, {0, 12, 8, 20}},         // square into a column strip
      {3, 1, {256, 256}, {0, 85, 256, 170}},     // 85.3 rows round to 85
      {257, 1, {256, 256}, {0, 127, 256, 128}},  // one dot too wide for the frame
      {4096, 64, {1, 1}, {0, 0, 1, 1}},          // into a display of one dot
      {64, 32, {64, 32}, {0, 0, 64, 32}},        // already the display's size
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.Width << " x " << c.Height << " into " << SizeText(c.Display));
    const std::string png = WhitePng(c.Width, c.Height);
    for (int way = 0; way < 4; ++way) {
      SCOPED_TRACE(way);
      TImageReading reading;
      reading.Fit = true;
      reading.Display = c.Display;
      reading.Nearest = way == 1;
      reading.Dither = way == 2;
      reading.LitOnly = way == 3;
      TCellGrid cells;
      const TStatus error = DecodePatternInput(png, reading, cells);
      ASSERT_FALSE(error) << error->Reason;
      ASSERT_EQ(cells.Size(), c.Display);
      for (int y = 0; y < c.Display.Height; ++y) {
        for (int x = 0; x < c.Display.Width; ++x) {
          const bool inside =
              x >= c.Placed.Left && x < c.Placed.Right && y >= c.Placed.Top && y < c.Placed.Bottom;
          ASSERT_EQ(cells.At(x, y), inside ? kWhite : BlackIndex) << "(" << x << ", " << y << ")";
        }
      }
    }
  }
}

std::string Word(int value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8 & 0xFF)};
}

// A GIF on a screen of one dot: a red dot, then `away` frames wholly off the
// screen, which change nothing and cost nothing to decode: a few bytes a frame.
std::string OneDotGif(int away) {
  // Global table of two colours: red and black.
  std::string out = "GIF89a" + Word(1) + Word(1) + std::string("\x80\x00\x00", 3);
  out += std::string("\xFF\x00\x00\x00\x00\x00", 6);
  // Colour 0 in LZW of code size 2: clear (4), 0, end (5) in three bits each.
  const std::string dot = std::string("\x02\x02\x44\x01\x00", 5);
  const auto frame = [&](int left) {
    out += std::string("\x21\xF9\x04\x00\x0A\x00\x00\x00", 8);
    out += "\x2C" + Word(left) + Word(0) + Word(1) + Word(1) + std::string(1, '\0') + dot;
  };
  frame(0);
  for (int n = 0; n < away; ++n) frame(300);
  return out + '\x3B';
}

// --fit makes frames of the display's size whatever the screen's, so a GIF of a
// few kilobytes on a screen of one dot asks for 65,536 dots a frame into a
// 256 x 256 display: the frames read stop at the budget of dots an animation
// holds, 1,024 of them, and the ones before the refusal are all the display's
// size.
TEST(SizeEdges, FittedFramesStopAtTheBudgetOfDots) {
  static_assert(MaxAnimationDots == 67108864);  // the figure the reason names
  const struct {
    int Frames;  // in the GIF
    TGridSize Display;
    std::size_t Read;  // frames appended
    bool Refused;
  } cases[] = {
      {1024, {256, 256}, 1024, false}, {1025, {256, 256}, 1024, true},
      {1100, {256, 256}, 1024, true},  {2048, {128, 256}, 2048, false},
      {2049, {256, 128}, 2048, true},  {1100, {32, 32}, 1100, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Frames << " frames into " << SizeText(c.Display));
    const std::string gif = OneDotGif(c.Frames - 1);
    ASSERT_LT(gif.size(), 64u << 10);
    TImageReading reading;
    reading.Fit = true;
    reading.Display = c.Display;
    TAnimation animation;
    std::optional<int> loopCount;
    const TStatus error = AppendInputFrames(gif, reading, 100, animation, loopCount);
    if (c.Refused) {
      ASSERT_TRUE(error);
      EXPECT_EQ(error->Kind, TErrorKind::NotAPattern);
      EXPECT_EQ(error->Reason, "the inputs' frames hold more than 67108864 dots in all");
    } else {
      ASSERT_FALSE(error) << error->Reason;
      EXPECT_FALSE(AnimationProblem(animation));
    }
    ASSERT_EQ(animation.Frames.size(), c.Read);
    TCellGrid red(c.Display, BlackIndex);
    const int side = std::min(c.Display.Width, c.Display.Height);
    for (int y = 0; y < side; ++y) {
      for (int x = 0; x < side; ++x) {
        red.At((c.Display.Width - side) / 2 + x, (c.Display.Height - side) / 2 + y) = 0;
      }
    }
    EXPECT_EQ(animation.Frames.front().Cells, red);
    EXPECT_EQ(animation.Frames.back().Cells, red);
  }
}

// The crops whose numbers sit at the edges of what the text holds: offsets of
// six digits are read and then refused as past the frame with its size named,
// a seventh digit is no crop; and everything around the numbers is exact.
TEST(SizeEdges, ACropsNumbersAreReadToTheirEdges) {
  const std::string wrong =
      "WxH+X+Y: W x H dots from the frame's dot (X, Y), as 16x16+8+0 (X and Y 0 and up)";
  const struct {
    const char* Text;
    std::optional<TCrop> Crop;  // nothing: refused as `Refusal`
    std::string Refusal;
  } cases[] = {
      {"16x16+999999+0", TCrop{{16, 16}, 999999, 0}, ""},
      {"1x1+0+999999", TCrop{{1, 1}, 0, 999999}, ""},
      {"16x16+08+000", TCrop{{16, 16}, 8, 0}, ""},
      {"016x16", TCrop{{16, 16}, 0, 0}, ""},
      {"16x16+1000000+0", std::nullopt, wrong},
      {"16x16+0+1000000", std::nullopt, wrong},
      {"16x16+8+0+1", std::nullopt, wrong},
      {"16x16+8+ 0", std::nullopt, wrong},
      {"16x16+8+0 ", std::nullopt, wrong},
      {" 16x16+8+0", std::nullopt, wrong},
      {"16x16++8+0", std::nullopt, wrong},
      {"16x16+8+", std::nullopt, wrong},
      {"16x16+", std::nullopt, wrong},
      {"+8+0", std::nullopt, wrong},
      {"16x16x2+0+0", std::nullopt, wrong},
      {"1000000x1", std::nullopt, wrong},
      {"-1x4+0+0", std::nullopt, "a frame of -1 x 4 dots: a frame is at least 1 x 1"},
      {"1x0", std::nullopt, "a frame of 1 x 0 dots: a frame is at least 1 x 1"},
      {"1x65536", std::nullopt, "a frame of 1 x 65536 dots: a frame is 1 to 256 dots a side"},
      {"999999x999999", std::nullopt,
       "a frame of 999999 x 999999 dots holds 999998000001 dots: a frame holds at most 65536"},
  };
  const TGridSize frame{256, 256};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    const TResult<TCrop> crop = CropOf(c.Text);
    if (!c.Crop) {
      ASSERT_FALSE(crop.Ok());
      EXPECT_EQ(crop.Error()->Kind, TErrorKind::InvalidArgument);
      EXPECT_EQ(crop.Error()->Reason, c.Refusal);
      continue;
    }
    ASSERT_TRUE(crop.Ok()) << crop.Error()->Reason;
    EXPECT_EQ(crop.Value(), *c.Crop);
    const TStatus problem = CropProblem(crop.Value(), frame);
    if (c.Crop->Left + c.Crop->Size.Width <= 256 && c.Crop->Top + c.Crop->Size.Height <= 256) {
      EXPECT_FALSE(problem);
    } else {
      ASSERT_TRUE(problem);
      EXPECT_EQ(problem->Reason, "the crop " + CropText(crop.Value()) +
                                     " reaches past the frames of 256 x 256 dots");
    }
  }
}

}  // namespace
