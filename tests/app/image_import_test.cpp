// The image import window through its real widgets: a GIF of any size fitted
// into frames after the current one, a PNG into the current frame, each one step
// of the history; the preview before OK follows the choices; Cancel and a
// refused file change nothing; and the window reads and refuses every file as
// speckwork-cli convert does, checked against the real program.
#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QProcess>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ImportWindow.h"
#include "app/Unit1.h"
#include "app/Unit2.h"
#include "core/frames/animation.h"
#include "core/frames/animationfiles.h"
#include "core/pictures/framepictures.h"
#include "core/pictures/pngwrite.h"
#include "dialog_answers.h"
#include "display_size_helpers.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "test_files.h"
#include "window_helpers.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRed = 0, kGreen = 1, kBlue = 2;

// The cells drawn two pixels a dot: a 64 x 64 picture that fits back to them.
TCanvas Doubled(const TCellIndices& cells) { return FrameThumbnail(cells, 2); }

std::string GifOf(const TAnimation& animation, int scale) {
  std::string bytes;
  const TFramePicture picture = [scale](const TCellGrid& cells) {
    return FrameThumbnail(cells, scale);
  };
  EXPECT_FALSE(EncodeGif(animation, picture, bytes));
  return bytes;
}

std::string PngOf(const TCanvas& canvas) {
  std::string bytes;
  EXPECT_FALSE(EncodePng(canvas, bytes));
  return bytes;
}

// A 48 x 40 photo-like picture: a smooth blend of colours no palette holds.
TCanvas Blend() {
  TCanvas canvas(48, 40);
  for (int y = 0; y < canvas.Height(); ++y) {
    for (int x = 0; x < canvas.Width(); ++x) {
      canvas.SetPixel(x, y,
                      static_cast<TColor>(x * 5) | static_cast<TColor>(y * 6) << 8 |
                          static_cast<TColor>(255 - x * 3) << 16);
    }
  }
  return canvas;
}

// speckwork-cli convert run on `input` with `options`: its frames on success,
// else the reason after "speckwork-cli: " on standard error.
struct ConvertResult {
  std::optional<TAnimation> Frames;
  std::string Message;
};
ConvertResult Convert(const fs::path& input, const std::vector<std::string>& options,
                      const fs::path& folder) {
  const fs::path output = folder / "convert-out.gif";
  fs::remove(output);
  QStringList arguments{"convert"};
  for (const std::string& option : options) arguments << QString::fromStdString(option);
  arguments << QString::fromStdString(input.string()) << QString::fromStdString(output.string());
  QProcess cli;
  cli.start(QStringLiteral(SPECKWORK_CLI), arguments);
  EXPECT_TRUE(cli.waitForFinished(60000));
  ConvertResult result;
  std::string message = cli.readAllStandardError().toStdString();
  if (cli.exitCode() == 0) {
    TAnimation frames;
    EXPECT_FALSE(LoadAnimationFile(output, frames));
    result.Frames = frames;
    return result;
  }
  const std::string prefix = "speckwork-cli: ";
  EXPECT_EQ(message.rfind(prefix, 0), 0u) << message;
  if (message.rfind(prefix, 0) == 0) message.erase(0, prefix.size());
  while (!message.empty() && message.back() == '\n') message.pop_back();
  result.Message = message;
  return result;
}

// The window's choices, named as convert's options.
struct Choices {
  bool Fit = false;
  bool Nearest = false;
  bool Dither = false;
  bool LitOnly = false;

  std::vector<std::string> Options() const {
    std::vector<std::string> options;
    if (Fit) options.push_back("--fit");
    if (Nearest) options.push_back("--nearest");
    if (Dither) options.push_back("--dither");
    if (LitOnly) options.push_back("--lit-only");
    return options;
  }
};

class ImageImport : public ::testing::Test {
 protected:
  void SetUp() override {
    dialogs_.OnlyQueued = true;
    window_ = std::make_unique<TSpeckwork>(nullptr);
    ASSERT_NO_FATAL_FAILURE(ShowStill(*window_));
  }
  void TearDown() override { window_.reset(); }

  TSpeckwork& W() { return *window_; }
  TImportWindow& I() { return *W().ImportWindow; }

  // The menu item with `file` answering its open dialog; the window shows it.
  void OpenImport(const fs::path& file) {
    dialogs_.Names.push_back(file);
    W().imageimport1->Action()->trigger();
    ASSERT_NE(W().ImportWindow, nullptr);
    ASSERT_TRUE(I().Showing());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&I()));
  }

  // Ticks the boxes that differ from `choices`, by clicking on their marks.
  void Choose(const Choices& choices) {
    const std::pair<TCheckBox*, bool> boxes[] = {{I().CheckBox1, choices.Fit},
                                                 {I().CheckBox2, choices.Nearest},
                                                 {I().CheckBox3, choices.Dither},
                                                 {I().CheckBox4, choices.LitOnly}};
    for (const auto& [box, wanted] : boxes) {
      if (box->Checked() != wanted) {
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
      }
      EXPECT_EQ(box->Checked(), wanted);
    }
  }

  void ClickOk() { QTest::mouseClick(I().Button2, Qt::LeftButton); }

  TemporaryFolder folder_;
  DialogAnswers dialogs_;
  std::unique_ptr<TSpeckwork> window_;
};

// A 64 x 64 GIF: refused until fit is ticked, then previewed, and only OK puts
// its frames, with their delays, after the current frame; undo takes them all
// back in one step, redo brings them again.
TEST_F(ImageImport, AGifOfAnotherSizeFitsIntoFramesAfterTheCurrentOne) {
  ThreeFrames(W());
  W().previousframe1->Action()->trigger();
  W().previousframe1->Action()->trigger();
  ASSERT_EQ(W().CurrentFrame, 0);
  const std::vector<TCellIndices> before = FrameCells(W());

  TAnimation gif;
  gif.Frames = {{SomeCells(1), 60}, {SomeCells(2), 250}};
  gif.LoopCount = 4;
  OpenImport(folder_.Write("walk.gif", GifOf(gif, 2)));
  EXPECT_EQ(dialogs_.Dialogs, std::vector<std::string>{"OpenDialog1"});
  EXPECT_NE(I().Label2->Caption().find("the image is 64 x 64 pixels"), std::string::npos)
      << I().Label2->Caption();
  EXPECT_FALSE(I().Button2->isEnabled());

  Choose({.Fit = true});
  ASSERT_EQ(I().Frames().Frames.size(), 2u) << I().Label2->Caption();
  EXPECT_EQ(I().Label2->Caption(), "");
  EXPECT_TRUE(I().Button2->isEnabled());
  EXPECT_EQ(I().FrameStrip1->Count(), 2);
  // The preview shows the fit before anything is taken.
  EXPECT_EQ(PreviewCells(*I().Image1), SomeCells(1));
  QTest::mouseClick(I().FrameStrip1->View(), Qt::LeftButton, {},
                    I().FrameStrip1->ItemRect(1).center());
  EXPECT_EQ(PreviewCells(*I().Image1), SomeCells(2));
  EXPECT_EQ(FrameCells(W()), before);

  ClickOk();
  EXPECT_FALSE(I().Showing());
  const TAnimation after = W().CurrentAnimation();
  ASSERT_EQ(after.Frames.size(), 5u);
  EXPECT_EQ(FrameCells(W()), (std::vector<TCellIndices>{Uniform(kRed), SomeCells(1), SomeCells(2),
                                                        Uniform(kGreen), Uniform(kBlue)}));
  EXPECT_EQ(after.Frames[1].DelayMs, 60);
  EXPECT_EQ(after.Frames[2].DelayMs, 250);
  EXPECT_EQ(after.LoopCount, 0);  // the animation's own, not the GIF's
  EXPECT_EQ(W().CurrentFrame, 1);
  EXPECT_EQ(W().FieldCellIndices(), SomeCells(1));
  ASSERT_NE(W().FramesWindow, nullptr);
  EXPECT_TRUE(W().FramesWindow->Showing());
  EXPECT_EQ(W().FramesWindow->FrameStrip1->Count(), 5);

  W().undo1->Action()->trigger();
  EXPECT_EQ(FrameCells(W()), before);
  EXPECT_EQ(W().FieldCellIndices(), Uniform(kRed));
  EXPECT_EQ(W().FramesWindow->FrameStrip1->Count(), 3);
  W().redo1->Action()->trigger();
  EXPECT_EQ(W().CurrentAnimation(), after);
  EXPECT_TRUE(dialogs_.Errors.empty());
}

// A PNG, 64 x 64 fitted, replaces the current frame's dots and keeps its delay;
// the other frames and their number stay; undo takes it back in one step.
TEST_F(ImageImport, APngGoesIntoTheCurrentFrame) {
  ThreeFrames(W());
  W().previousframe1->Action()->trigger();
  ASSERT_EQ(W().CurrentFrame, 1);
  const TAnimation before = W().CurrentAnimation();

  OpenImport(folder_.Write("heart.png", PngOf(Doubled(SomeCells(3)))));
  Choose({.Fit = true});
  ASSERT_EQ(I().Frames().Frames.size(), 1u) << I().Label2->Caption();
  EXPECT_EQ(PreviewCells(*I().Image1), SomeCells(3));
  EXPECT_EQ(W().CurrentAnimation(), before);
  ClickOk();

  EXPECT_FALSE(I().Showing());
  EXPECT_EQ(FrameCells(W()),
            (std::vector<TCellIndices>{Uniform(kRed), SomeCells(3), Uniform(kBlue)}));
  EXPECT_EQ(W().CurrentFrame, 1);
  EXPECT_EQ(W().FieldCellIndices(), SomeCells(3));
  EXPECT_EQ(W().CurrentAnimation().Frames[1].DelayMs, before.Frames[1].DelayMs);

  W().undo1->Action()->trigger();
  EXPECT_EQ(W().CurrentAnimation(), before);
  EXPECT_EQ(W().FieldCellIndices(), Uniform(kGreen));
  // One step: the undo before it takes the third frame away.
  W().undo1->Action()->trigger();
  EXPECT_EQ(FrameCells(W()), (std::vector<TCellIndices>{Uniform(kRed), Uniform(kGreen)}));
}

// With one frame, a 32 x 32 PNG in palette colours needs no choice at all.
TEST_F(ImageImport, APatternPictureNeedsNoChoice) {
  const Picture start = Snapshot(*W().Image1->Canvas);
  OpenImport(folder_.Write("plain.png", PngOf(FrameThumbnail(SomeCells(4), 1))));
  ASSERT_EQ(I().Frames().Frames.size(), 1u) << I().Label2->Caption();
  EXPECT_EQ(Snapshot(*W().Image1->Canvas), start);
  ClickOk();
  EXPECT_EQ(W().CurrentAnimation().Frames.size(), 1u);
  EXPECT_EQ(W().FieldCellIndices(), SomeCells(4));
  W().undo1->Action()->trigger();
  EXPECT_EQ(Snapshot(*W().Image1->Canvas), start);
}

// The preview follows every choice, each as convert reads the picture; Cancel
// then changes nothing, and neither does cancelling the first file dialog.
TEST_F(ImageImport, ThePreviewFollowsTheChoicesAndCancelChangesNothing) {
  ThreeFrames(W());
  const TAnimation before = W().CurrentAnimation();
  const Picture field = Snapshot(*W().Image1->Canvas);

  const fs::path blend = folder_.Write("blend.png", PngOf(Blend()));
  OpenImport(blend);
  const Choices steps[] = {{.Fit = true},
                           {.Fit = true, .Nearest = true},
                           {.Fit = true, .Dither = true},
                           {.Fit = true, .LitOnly = true},
                           {.Fit = true, .Dither = true, .LitOnly = true}};
  std::vector<TCellIndices> seen;
  for (const Choices& choices : steps) {
    Choose(choices);
    const ConvertResult cli = Convert(blend, choices.Options(), folder_.Path());
    ASSERT_TRUE(cli.Frames) << cli.Message;
    ASSERT_EQ(I().Frames().Frames.size(), 1u) << I().Label2->Caption();
    EXPECT_EQ(I().Frames().Frames[0].Cells, cli.Frames->Frames[0].Cells);
    EXPECT_EQ(PreviewCells(*I().Image1), cli.Frames->Frames[0].Cells);
    seen.push_back(PreviewCells(*I().Image1));
  }
  // Dithering and lit-only show something else than the nearest colours.
  EXPECT_NE(seen[1], seen[2]);
  EXPECT_NE(seen[1], seen[3]);

  QTest::mouseClick(I().Button3, Qt::LeftButton);
  EXPECT_FALSE(I().Showing());
  EXPECT_EQ(W().CurrentAnimation(), before);
  EXPECT_EQ(Snapshot(*W().Image1->Canvas), field);
  W().undo1->Action()->trigger();  // no import to undo: the third frame goes
  EXPECT_EQ(FrameCells(W()), (std::vector<TCellIndices>{Uniform(kRed), Uniform(kGreen)}));

  TSpeckwork fresh(nullptr);
  dialogs_.Names.push_back(std::nullopt);
  fresh.imageimport1->Action()->trigger();
  ASSERT_NE(fresh.ImportWindow, nullptr);
  EXPECT_FALSE(fresh.ImportWindow->Showing());
  EXPECT_EQ(fresh.CurrentAnimation().Frames.size(), 1u);
  EXPECT_EQ(fresh.FieldCellIndices(), Uniform(8));
}

struct RefusalCase {
  const char* Name;
  const char* File;
  std::string Bytes;  // nothing written for a missing file
  bool Missing = false;
  Choices Chosen;
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.Name; }

std::vector<RefusalCase> RefusalCases() {
  TAnimation two;
  two.Frames = {{SomeCells(1), 100}, {SomeCells(2), 100}};
  const std::string gif = GifOf(two, 2);
  TCanvas oddColour = FrameThumbnail(SomeCells(5), 1);
  oddColour.SetPixel(7, 3, 0x00336699);
  return {
      {"ColourOutsideThePalette", "odd.png", PngOf(oddColour), false, {}},
      {"DamagedGif", "cut.gif", gif.substr(0, gif.size() / 2), false, {.Fit = true}},
      {"NoPicture", "notes.png", "just some words, no picture\n", false, {}},
      {"Empty", "empty.gif", "", false, {}},
      {"Missing", "missing.png", "", true, {}},
  };
}

class ImageImportRefusals : public ImageImport,
                            public ::testing::WithParamInterface<RefusalCase> {};

// A file convert refuses shows convert's reason, after the file's name as convert
// names it; OK stays off, and the frames and the field are as they were.
TEST_P(ImageImportRefusals, ShowConvertsReasonAndChangeNothing) {
  const RefusalCase& c = GetParam();
  ThreeFrames(W());
  const TAnimation before = W().CurrentAnimation();
  const Picture field = Snapshot(*W().Image1->Canvas);
  const fs::path file = folder_.Path() / c.File;
  if (!c.Missing) WriteAll(file, c.Bytes);

  const ConvertResult cli = Convert(file, c.Chosen.Options(), folder_.Path());
  ASSERT_FALSE(cli.Frames) << "convert took the file";
  ASSERT_FALSE(cli.Message.empty());

  OpenImport(file);
  Choose(c.Chosen);
  EXPECT_EQ(I().Label2->Caption(), cli.Message);
  EXPECT_EQ(I().Label3->Caption(), "");
  EXPECT_TRUE(I().Frames().Frames.empty());
  EXPECT_EQ(I().FrameStrip1->Count(), 0);
  EXPECT_FALSE(I().Button2->isEnabled());
  ClickOk();
  EXPECT_TRUE(I().Showing());
  EXPECT_EQ(W().CurrentAnimation(), before);
  EXPECT_EQ(Snapshot(*W().Image1->Canvas), field);
  EXPECT_TRUE(dialogs_.Errors.empty());
}

INSTANTIATE_TEST_SUITE_P(ImageImport, ImageImportRefusals, ::testing::ValuesIn(RefusalCases()),
                         [](const auto& info) { return std::string(info.param.Name); });

std::vector<RefusalCase> OtherSizeCases() {
  TAnimation two;
  two.Frames = {{SomeCells(1), 100}, {SomeCells(2), 100}};
  return {
      {"PngOfAnotherSize", "big.png", PngOf(Doubled(SomeCells(1))), false, {}},
      {"PngOfAnotherSizeDithered",
       "big.png",
       PngOf(Doubled(SomeCells(1))),
       false,
       {.Dither = true}},
      {"GifOfAnotherSize", "big.gif", GifOf(two, 2), false, {}},
  };
}

class ImageImportOtherSizes : public ImageImport,
                              public ::testing::WithParamInterface<RefusalCase> {};

// convert reads a 64 x 64 picture at its size; the display is 32 x 32, so the
// window refuses the picture naming its size, its own fit box and the display
// size, OK stays off, and the frames and the field are as they were.
TEST_P(ImageImportOtherSizes, ConvertReadsItAtItsSizeTheWindowRefusesIt) {
  const RefusalCase& c = GetParam();
  ThreeFrames(W());
  const TAnimation before = W().CurrentAnimation();
  const Picture field = Snapshot(*W().Image1->Canvas);
  const fs::path file = folder_.Path() / c.File;
  WriteAll(file, c.Bytes);

  const ConvertResult cli = Convert(file, c.Chosen.Options(), folder_.Path());
  ASSERT_TRUE(cli.Frames) << cli.Message;
  EXPECT_EQ(AnimationSize(*cli.Frames), (TGridSize{64, 64}));

  OpenImport(file);
  Choose(c.Chosen);
  EXPECT_EQ(
      I().Label2->Caption(),
      file.string() +
          ": the image is 64 x 64 pixels; the display is 32 x 32 dots (tick "
          "\"fit（32 × 32 に縮小）\", or change the display size（表示サイズ） in the Frame menu)");
  EXPECT_EQ(I().Label3->Caption(), "");
  EXPECT_TRUE(I().Frames().Frames.empty());
  EXPECT_FALSE(I().Button2->isEnabled());
  ClickOk();
  EXPECT_TRUE(I().Showing());
  EXPECT_EQ(W().CurrentAnimation(), before);
  EXPECT_EQ(Snapshot(*W().Image1->Canvas), field);
  EXPECT_TRUE(dialogs_.Errors.empty());
}

INSTANTIATE_TEST_SUITE_P(ImageImport, ImageImportOtherSizes, ::testing::ValuesIn(OtherSizeCases()),
                         [](const auto& info) { return std::string(info.param.Name); });

// More frames than an animation may hold are refused at OK with the numbers,
// and nothing changes.
TEST_F(ImageImport, FramesPastTheLimitAreRefusedAtOk) {
  TAnimation many;
  many.Frames.assign(MaxAnimationFrames - 1, {Uniform(kRed), 100});
  const fs::path full = folder_.Write("full.gif", GifOf(many, 1));
  dialogs_.Names.push_back(full);
  W().openanimation1->Action()->trigger();
  ASSERT_EQ(W().CurrentAnimation().Frames.size(), static_cast<std::size_t>(MaxAnimationFrames - 1));
  TAnimation two;
  two.Frames = {{SomeCells(1), 100}, {SomeCells(2), 100}};
  OpenImport(folder_.Write("two.gif", GifOf(two, 1)));
  ASSERT_EQ(I().Frames().Frames.size(), 2u) << I().Label2->Caption();
  ClickOk();
  EXPECT_TRUE(I().Showing());
  EXPECT_EQ(I().Label2->Caption(),
            "the animation has 9999 frames and 2 more would pass the 10000-frame limit");
  EXPECT_EQ(W().CurrentAnimation().Frames.size(), static_cast<std::size_t>(MaxAnimationFrames - 1));
}

struct PreviewCase {
  TGridSize Display;
  int DrawnWidth;  // of the preview's 128 x 128 pixels, from its top-left
  int DrawnHeight;
};

void PrintTo(const PreviewCase& c, std::ostream* out) { *out << SizeText(c.Display); }

class ImageImportPreview : public ImageImport, public ::testing::WithParamInterface<PreviewCase> {};

// On a display of another size the large preview shows the whole frame, at the
// largest whole number of pixels a dot that fits its box or scaled down to it,
// every pixel the dot under it and the window's face colour past a frame of
// another shape; the strip's pictures are whole frames too.
TEST_P(ImageImportPreview, ShowsTheWholeFrameInItsBox) {
  const PreviewCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(TypeDisplaySize(W(), c.Display));
  TCellGrid cells(c.Display, BlackIndex);
  for (int y = 0; y < c.Display.Height; ++y) {
    for (int x = 0; x < c.Display.Width; ++x) {
      cells.At(x, y) = static_cast<std::uint8_t>((x / 3 + y / 2) % 9);
    }
  }
  TAnimation gif;
  gif.Frames = {{cells, 100}, {TCellGrid(c.Display, 0), 100}};
  OpenImport(folder_.Write("sign.gif", GifOf(gif, 1)));
  ASSERT_EQ(I().Frames().Frames.size(), 2u) << I().Label2->Caption();
  ASSERT_EQ(I().Frames().Frames[0].Cells, cells);

  const TCanvas& preview = *I().Image1->Canvas;
  ASSERT_EQ(preview.Width(), 128);
  ASSERT_EQ(preview.Height(), 128);
  const TColor face = TCanvas(1, 1, clBtnFace).GetPixel(0, 0);
  for (int y = 0; y < 128; ++y) {
    for (int x = 0; x < 128; ++x) {
      const bool drawn = x < c.DrawnWidth && y < c.DrawnHeight;
      const TColor wanted = drawn ? Palette[cells.At(x * c.Display.Width / c.DrawnWidth,
                                                     y * c.Display.Height / c.DrawnHeight)]
                                  : face;
      ASSERT_EQ(preview.GetPixel(x, y), wanted) << x << "," << y;
    }
  }
  // The last dot is in the picture, unless scaled down.
  if (c.DrawnWidth >= c.Display.Width) {
    EXPECT_EQ(preview.GetPixel(c.DrawnWidth - 1, c.DrawnHeight - 1),
              Palette[cells.At(c.Display.Width - 1, c.Display.Height - 1)]);
  }

  // The strip's second picture chosen: the preview shows that frame, whole.
  QTest::mouseClick(I().FrameStrip1->View(), Qt::LeftButton, {},
                    I().FrameStrip1->ItemRect(1).center());
  EXPECT_EQ(preview.GetPixel(c.DrawnWidth - 1, c.DrawnHeight - 1), Palette[0]);
  ClickOk();
  EXPECT_EQ(W().CurrentAnimation().Frames.at(0).Cells, cells);
}

INSTANTIATE_TEST_SUITE_P(
    ImageImport, ImageImportPreview,
    ::testing::Values(PreviewCase{{64, 32}, 128, 64}, PreviewCase{{48, 48}, 96, 96},
                      PreviewCase{{128, 32}, 128, 32}, PreviewCase{{256, 256}, 128, 128},
                      PreviewCase{{16, 16}, 128, 128}, PreviewCase{{8, 32}, 32, 128}),
    [](const auto& info) {
      return std::to_string(info.param.Display.Width) + "x" +
             std::to_string(info.param.Display.Height);
    });

// What the strip shows for frame `index`, as Qt paints it.
QImage StripShown(TImportWindow& window, int index) {
  TFrameStrip* strip = window.FrameStrip1;
  return strip->View()
      ->grab(strip->ItemRect(index))
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

// A 32 x 32 frame's picture in the strip is its dots as squares of 2 pixels, as
// the frames window shows it.
TEST_F(ImageImport, AFieldSizedFramesStripPictureIsTwoPixelsADot) {
  TAnimation gif;
  gif.Frames = {{SomeCells(4), 100}, {SomeCells(5), 100}};
  OpenImport(folder_.Write("field.gif", GifOf(gif, 1)));
  ASSERT_EQ(I().FrameStrip1->Count(), 2) << I().Label2->Caption();
  for (int index = 0; index < 2; ++index) {
    SCOPED_TRACE(index);
    const QImage shown = StripShown(I(), index);
    ASSERT_EQ(shown.size(), QSize(64, 64));
    const TCanvas wanted = Doubled(index == 0 ? SomeCells(4) : SomeCells(5));
    for (int y = 0; y < 64; ++y) {
      for (int x = 0; x < 64; ++x) {
        ASSERT_EQ(ColorOf(shown.pixel(x, y)), wanted.GetPixel(x, y)) << x << "," << y;
      }
    }
  }
}

// A frame of every dot lit shows in the strip as a lit rectangle of the frame's
// own shape at the picture's top-left, not stretched to the square; the rest of
// the picture is the face colour.
TEST_F(ImageImport, AStripPictureHasTheFramesShape) {
  struct Case {
    TGridSize Display;
    int LitWidth, LitHeight;
  };
  const Case cases[] = {{{64, 32}, 64, 32}, {{16, 64}, 16, 64}, {{128, 64}, 64, 32}};
  const TColor lit = Palette[3];
  const TColor face = ColorToRGB(clBtnFace);
  ASSERT_NE(face, lit);
  for (const Case& c : cases) {
    SCOPED_TRACE(SizeText(c.Display));
    window_ = std::make_unique<TSpeckwork>(nullptr);
    ASSERT_NO_FATAL_FAILURE(ShowStill(W()));
    ASSERT_NO_FATAL_FAILURE(TypeDisplaySize(W(), c.Display));
    TAnimation gif;
    gif.Frames = {{TCellGrid(c.Display, 3), 100}};
    OpenImport(folder_.Write("lit.gif", GifOf(gif, 1)));
    ASSERT_EQ(I().FrameStrip1->Count(), 1) << I().Label2->Caption();
    const QImage shown = StripShown(I(), 0);
    ASSERT_EQ(shown.size(), QSize(64, 64));
    int right = 0;
    int bottom = 0;
    for (int y = 0; y < 64; ++y) {
      for (int x = 0; x < 64; ++x) {
        const TColor pixel = ColorOf(shown.pixel(x, y));
        const bool inside = x < c.LitWidth && y < c.LitHeight;
        ASSERT_EQ(pixel, inside ? lit : face) << x << "," << y;
        if (pixel == lit) {
          right = std::max(right, x + 1);
          bottom = std::max(bottom, y + 1);
        }
      }
    }
    // Its sides in the frame's proportion: 64 x 32 twice as wide as high.
    EXPECT_EQ(right * c.Display.Height, bottom * c.Display.Width);
  }
}

}  // namespace
