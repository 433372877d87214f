// Pictures in and out on memory: the PNG writer (the same bytes for the same
// picture, libpng's refusals returned), and one input's bytes told apart by
// content and appended as frames: a pattern or PNG as one frame, a GIF as its
// frames with their delays and loop count.
#include "core/pictures/pictureinput.h"

#include <gtest/gtest.h>

#include <string>

#include "core/formats/patterntext.h"
#include "core/frames/animationfiles.h"
#include "core/pictures/framepictures.h"
#include "core/pictures/inputkind.h"
#include "core/pictures/pngread.h"
#include "core/pictures/pngwrite.h"
#include "test_files.h"

namespace {

const std::filesystem::path kData = SPECKWORK_TEST_DATA_DIR;

TCellIndices ExampleCells() {
  TCellIndices cells{};
  EXPECT_FALSE(DecodePattern(ReadAll(kData / "example.dat"), cells));
  return cells;
}

// One pixel a dot, as the golden example.png was written.
TEST(PictureInput, PngOfThePatternIsTheGoldenByteForByte) {
  std::string png;
  ASSERT_FALSE(EncodePng(FrameThumbnail(ExampleCells(), 1), png));
  EXPECT_EQ(png, ReadAll(kData / "example.png"));
  TCellGrid back;
  ASSERT_FALSE(DecodePatternInput(png, TImageReading{}, back));
  EXPECT_EQ(back, ExampleCells());
}

// libpng refuses a picture of no pixels: an error returned, the output untouched.
TEST(PictureInput, PngWriterRefusalIsReturned) {
  std::string png = "kept";
  const TStatus error = EncodePng(TCanvas(0, 0), png);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Kind, TErrorKind::NotWritable);
  EXPECT_EQ(error->Reason.rfind("PNG image: ", 0), 0u) << error->Reason;
  EXPECT_GT(error->Reason.size(), std::string("PNG image: ").size());
  EXPECT_EQ(png, "kept");
}

// What each input's first bytes make it, and what reading it gives.
TEST(PictureInput, KindsByContentTable) {
  const std::string data = ReadAll(kData / "example.dat");
  const std::string text = ReadAll(kData / "example.txt");
  const std::string png = ReadAll(kData / "example.png");
  struct TCase {
    const char* What;
    std::string Bytes;
    TInputKind Kind;
    const char* Refusal;  // nullptr: reads as its reader reads it
  };
  // The colour text holds no grey: its cells are the text reader's.
  TCellIndices textCells{};
  ASSERT_FALSE(DecodePatternText(text, textCells));
  const TCase cases[] = {
      {"data file", data, TInputKind::Data, nullptr},
      {"text file", text, TInputKind::Text, nullptr},
      {"text after spaces", "  \n" + text, TInputKind::Text, nullptr},
      {"PNG", png, TInputKind::Png, nullptr},
      {"PNG cut short", png.substr(0, png.size() / 2), TInputKind::Png,
       "PNG image: the image ends early"},
      {"PNG signature alone", png.substr(0, 8), TInputKind::Png, "PNG image: the image ends early"},
      {"short data", data.substr(0, 10), TInputKind::Data,
       "the file holds 10 bytes; a pattern data file holds at least 1024"},
      {"GIF: frames of an animation, so not one pattern", "GIF89a" + std::string(1024, '\0'),
       TInputKind::Gif, "byte 0 holds 71; a palette index is 0 to 8"},
      {"text too large", "{" + std::string(MaxInputSize, ' '), TInputKind::Text,
       "the input holds more than 16 MiB; no pattern text or image does"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    EXPECT_EQ(KindOfInput(c.Bytes), c.Kind);
    TCellGrid cells;
    cells.fill(3);
    const TCellGrid before = cells;
    const TStatus error = DecodePatternInput(c.Bytes, TImageReading{}, cells);
    if (c.Refusal == nullptr) {
      EXPECT_FALSE(error) << error->Reason;
      EXPECT_EQ(cells, c.Kind == TInputKind::Text ? textCells : ExampleCells());
    } else {
      ASSERT_TRUE(error);
      EXPECT_EQ(error->Kind, TErrorKind::NotAPattern);
      EXPECT_EQ(error->Reason, c.Refusal);
      EXPECT_EQ(cells, before);
    }
  }
}

// A pattern is one frame of the delay given; a GIF brings its own frames, delays
// and loop count, after the frames already there.
TEST(PictureInput, FramesAppendedInOrderWithTheirDelays) {
  TAnimation gif;
  gif.LoopCount = 3;
  for (int n = 0; n < 3; ++n) {
    TAnimationFrame frame;
    frame.Cells.fill(static_cast<std::uint8_t>(n));
    frame.DelayMs = 100 * (n + 1);
    gif.Frames.push_back(frame);
  }
  std::string gifBytes;
  ASSERT_FALSE(EncodeGif(gif, gifBytes));

  TAnimation animation;
  std::optional<int> loopCount;
  ASSERT_FALSE(AppendInputFrames(ReadAll(kData / "example.dat"), TImageReading{}, 250, animation,
                                 loopCount));
  EXPECT_FALSE(loopCount);
  ASSERT_FALSE(AppendInputFrames(gifBytes, TImageReading{}, 250, animation, loopCount));
  EXPECT_EQ(loopCount, 3);
  ASSERT_FALSE(
      AppendInputFrames(ReadAll(kData / "example.png"), TImageReading{}, 40, animation, loopCount));
  ASSERT_EQ(animation.Frames.size(), 5u);
  const int delays[] = {250, 100, 200, 300, 40};
  for (std::size_t n = 0; n < 5; ++n) EXPECT_EQ(animation.Frames[n].DelayMs, delays[n]) << n;
  EXPECT_EQ(animation.Frames[0].Cells, ExampleCells());
  for (std::size_t n = 1; n < 4; ++n) EXPECT_EQ(animation.Frames[n].Cells, gif.Frames[n - 1].Cells);
  EXPECT_EQ(animation.Frames[4].Cells, ExampleCells());
}

TEST(PictureInput, FrameAndSizeLimitsRefuse) {
  const std::string data = ReadAll(kData / "example.dat");
  TAnimation full;
  full.Frames.resize(MaxAnimationFrames);
  std::optional<int> loopCount;
  TStatus error = AppendInputFrames(data, TImageReading{}, 100, full, loopCount);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Reason, "the inputs hold more than 10000 frames");
  EXPECT_EQ(full.Frames.size(), static_cast<std::size_t>(MaxAnimationFrames));

  TAnimation animation;
  std::string huge = "GIF89a";
  huge.resize(MaxAnimationFileSize + 1, '\0');
  error = AppendInputFrames(huge, TImageReading{}, 100, animation, loopCount);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Reason, "the input holds more than 16 MiB; no animation read here does");
  EXPECT_TRUE(animation.Frames.empty());
  EXPECT_FALSE(loopCount);
}

}  // namespace
