// The text window through its real widgets, over a BDF font the test writes: the
// preview follows every keystroke; "make frames" replaces the animation with the
// core's frames (which a GIF saved then holds) or adds them after the current
// frame, each one step of undo; the settings make the frames speckwork-cli text
// makes with the same options, checked against the real program; text the core
// refuses shows its reason and changes nothing; with no font named the default
// fonts are used.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QInputMethodEvent>
#include <QProcess>
#include <QRadioButton>
#include <QTest>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/TextWindow.h"
#include "app/Unit1.h"
#include "core/frames/animationfiles.h"
#include "core/text/font.h"
#include "core/text/textlayout.h"
#include "dialog_answers.h"
#include "display_size_helpers.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "test_files.h"
#include "text_test_font.h"
#include "window_helpers.h"

namespace {

namespace fs = std::filesystem;

class TextWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dialogs_.OnlyQueued = true;
    fontFile_ = WriteTestFont(folder_.Path());
    window_ = std::make_unique<TSpeckwork>(nullptr);
    ASSERT_NO_FATAL_FAILURE(ShowStill(*window_));
    W().text1->Action()->trigger();
    ASSERT_NE(W().TextWindow, nullptr);
    ASSERT_TRUE(T().Showing());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&T()));
    // Each change shows its frames before the test goes on, however slowly a
    // loaded machine makes them; the cases on the window's own thread set less.
    T().PreviewWait = std::chrono::minutes(1);
  }
  void TearDown() override { window_.reset(); }

  TSpeckwork& W() { return *window_; }
  TTextWindow& T() { return *W().TextWindow; }

  // The test's font chosen through the font file dialog.
  void ChooseTestFont() {
    dialogs_.Names.push_back(fontFile_);
    QTest::mouseClick(T().Button1, Qt::LeftButton);
    ASSERT_EQ(T().Edit1->Text(), fontFile_.string());
  }
  TFont TestFont() {
    TResult<TFont> font = OpenFontFile(fontFile_, 8);
    EXPECT_TRUE(font.Ok());
    return std::move(font).Value();
  }

  // Moves through a drop-down list with the keyboard, `steps` items down (or up
  // with Qt::Key_Up), as a user does.
  void StepDown(TComboBox* box, int steps, Qt::Key key = Qt::Key_Down) {
    box->setFocus();
    for (int i = 0; i < steps; ++i) QTest::keyClick(box, key);
  }

  // Chooses item `index` of a drop-down list with the keyboard.
  void Select(TComboBox* box, int index) {
    const int from = box->ItemIndex();
    StepDown(box, std::abs(index - from), index > from ? Qt::Key_Down : Qt::Key_Up);
    EXPECT_EQ(box->ItemIndex(), index);
  }
  // Types a number into a spin box and Enter, as a user does.
  void Type(TSpinEdit* box, int value) {
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, QString::number(value));
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(box->Value(), value);
  }

  // Text put in at once, as an input method commits it or a paste puts it.
  void Commit(const std::string& text) {
    QInputMethodEvent typed;
    typed.setCommitString(QString::fromStdString(text));
    QApplication::sendEvent(T().Memo1, &typed);
  }
  // Until the frames of the settings shown have come.
  bool FramesCome() {
    return WaitUntil([&] { return !T().Making(); }, 60000);
  }

  // Two frames painted red and green, the second current.
  void TwoFrames() {
    PaintAll(W(), Uniform(0));
    W().addframe1->Action()->trigger();
    PaintAll(W(), Uniform(1));
  }

  TemporaryFolder folder_;
  DialogAnswers dialogs_;
  fs::path fontFile_;
  std::unique_ptr<TSpeckwork> window_;
};

// Each key typed shows the text so far, as the core stands it in the field.
TEST_F(TextWindowTest, ThePreviewFollowsEveryKeystroke) {
  ChooseTestFont();
  const TFont font = TestFont();
  T().Memo1->setFocus();
  std::string typed;
  for (const char key : std::string("AiB gj")) {
    QTest::keyClick(T().Memo1, key);
    typed += key;
    ASSERT_EQ(T().Memo1->Text(), typed);
    const TResult<TCellGrid> expected = StandingText(font, typed, TStandingText{});
    ASSERT_TRUE(expected.Ok()) << expected.Error()->Reason;
    ASSERT_EQ(T().Frames().Frames.size(), 1u) << T().Label11->Caption();
    EXPECT_EQ(T().Frames().Frames[0].Cells, expected.Value()) << typed;
    EXPECT_EQ(PreviewCells(*T().Image1), expected.Value()) << typed;
  }
  // Taking a key back shows the shorter text again.
  QTest::keyClick(T().Memo1, Qt::Key_Backspace);
  EXPECT_EQ(PreviewCells(*T().Image1), StandingText(font, "AiB g", TStandingText{}).Value());
  // A new line stands under the first.
  QTest::keyClick(T().Memo1, Qt::Key_Return);
  QTest::keyClick(T().Memo1, 'A');
  EXPECT_EQ(PreviewCells(*T().Image1), StandingText(font, "AiB g\nA", TStandingText{}).Value());
  EXPECT_EQ(W().CurrentAnimation().Frames.size(), 1u);  // nothing made yet
}

// speckwork-cli text run with `options` on `text`: its frames, read back from
// the GIF it writes.
std::optional<TAnimation> CliText(const std::vector<std::string>& options, const std::string& text,
                                  const fs::path& folder) {
  const fs::path output = folder / "cli-text.gif";
  fs::remove(output);
  QStringList arguments{"text"};
  for (const std::string& option : options) arguments << QString::fromStdString(option);
  arguments << QString::fromStdString(text) << QString::fromStdString(output.string());
  QProcess cli;
  cli.start(QStringLiteral(SPECKWORK_CLI), arguments);
  EXPECT_TRUE(cli.waitForFinished(60000));
  if (cli.exitCode() != 0) {
    ADD_FAILURE() << "speckwork-cli text: " << cli.readAllStandardError().toStdString();
    return std::nullopt;
  }
  TAnimation frames;
  EXPECT_FALSE(LoadAnimationFile(output, frames));
  return frames;
}

struct SettingsCase {
  const char* Name;
  const char* Text;
  int Direction = 0;  // the direction list's item: 0 standing, 1 left, 2 right, 3 up, 4 down
  int Step = 1;
  int Gap = -1;     // -1: no loop
  int DelayMs = 0;  // 0: the default
  int Colour = 6;
  int Background = BlackIndex;
  int Horizontal = 1;
  int Vertical = 1;
  std::vector<std::string> Options;  // speckwork-cli text's, besides --font
};

void PrintTo(const SettingsCase& c, std::ostream* out) { *out << c.Name; }

const SettingsCase SettingsCases[] = {
    {"StandingInTheDefaults", "Bi\nA", 0, 1, -1, 0, 6, BlackIndex, 1, 1, {}},
    {"StandingRightBottomInAqua",
     "Bi\nA",
     0,
     1,
     -1,
     0,
     5,
     BlackIndex,
     2,
     2,
     {"--align", "right,bottom", "--colour", "aqua"}},
    {"StandingLeftTopOnBlueWithADelay",
     "gA",
     0,
     1,
     -1,
     300,
     0,
     2,
     0,
     0,
     {"--align", "left,top", "--colour", "red", "--background", "blue", "--delay", "300"}},
    {"ScrollingLeftTwoDotsAFrame",
     "AiB",
     1,
     2,
     -1,
     0,
     4,
     BlackIndex,
     1,
     1,
     {"--scroll", "left", "--step", "2", "--colour", "violet"}},
    {"ScrollingRightAtTheTop",
     "AiB",
     2,
     1,
     -1,
     0,
     6,
     BlackIndex,
     1,
     0,
     {"--scroll", "right", "--align", "top"}},
    {"ScrollingUpLoopingWithAGap",
     "Bi\nA",
     3,
     3,
     3,
     80,
     1,
     2,
     0,
     1,
     {"--scroll", "up", "--step", "3", "--gap", "3", "--delay", "80", "--colour", "green",
      "--background", "blue", "--align", "left"}},
    {"ScrollingDownLoopingWithoutAGap",
     "Ai",
     4,
     1,
     0,
     0,
     6,
     BlackIndex,
     1,
     1,
     {"--scroll", "down", "--gap", "0"}},
};

class TextWindowSettings : public TextWindowTest,
                           public ::testing::WithParamInterface<SettingsCase> {};

// Every setting of the window means what the same option of speckwork-cli text
// means: the frames are the real program's, delays and all.
TEST_P(TextWindowSettings, MakeTheFramesSpeckworkCliTextMakes) {
  const SettingsCase& c = GetParam();
  ChooseTestFont();
  Select(T().ComboBox3, c.Direction);
  if (c.Step != 1) Type(T().SpinEdit2, c.Step);
  if (c.Gap >= 0) {
    Type(T().SpinEdit4, c.Gap);
    QTest::mouseClick(T().CheckBox1, Qt::LeftButton, {}, QPoint(6, T().CheckBox1->height() / 2));
    ASSERT_TRUE(T().CheckBox1->Checked());
  }
  if (c.DelayMs != 0) Type(T().SpinEdit3, c.DelayMs);
  Select(T().ComboBox1, c.Colour);
  Select(T().ComboBox2, c.Background);
  Select(T().ComboBox4, c.Horizontal);
  Select(T().ComboBox5, c.Vertical);
  T().Memo1->setFocus();
  for (const char* key = c.Text; *key != 0; ++key) {
    if (*key == '\n') {
      QTest::keyClick(T().Memo1, Qt::Key_Return);
    } else {
      QTest::keyClick(T().Memo1, *key);
    }
  }
  ASSERT_EQ(T().Memo1->Text(), c.Text);

  std::vector<std::string> options = {"--font", fontFile_.string()};
  options.insert(options.end(), c.Options.begin(), c.Options.end());
  const std::optional<TAnimation> cli = CliText(options, c.Text, folder_.Path());
  ASSERT_TRUE(cli);
  EXPECT_EQ(T().Frames(), *cli) << T().Label11->Caption();
  EXPECT_EQ(PreviewCells(*T().Image1),
            T().Frames().Frames.at(static_cast<std::size_t>(T().PreviewFrame())).Cells);

  QTest::mouseClick(T().Button2, Qt::LeftButton);
  EXPECT_EQ(W().CurrentAnimation(), *cli);
}

INSTANTIATE_TEST_SUITE_P(TextWindow, TextWindowSettings, ::testing::ValuesIn(SettingsCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// A scroll made in the window is the core's scroll, a GIF saved then holds it,
// and undo brings back the frames it replaced.
TEST_F(TextWindowTest, MadeFramesReplaceTheAnimationAndASavedGifHoldsThem) {
  TwoFrames();
  const TAnimation before = W().CurrentAnimation();
  ChooseTestFont();
  StepDown(T().ComboBox3, 1);  // left
  ASSERT_EQ(T().ComboBox3->ItemIndex(), 1);
  T().SpinEdit2->setFocus();
  QTest::keyClick(T().SpinEdit2, Qt::Key_Up);  // 2 dots a frame
  ASSERT_EQ(T().SpinEdit2->Value(), 2);
  StepDown(T().ComboBox1, 2, Qt::Key_Up);  // from white to violet
  const int colour = T().ComboBox1->ItemIndex();
  ASSERT_EQ(colour, 4);
  QTest::keyClicks(T().Memo1, "AB");

  TScrollingText options;
  options.Direction = TScrollDirection::Left;
  options.Step = 2;
  options.Colours.Colour = static_cast<std::uint8_t>(colour);
  const TResult<TAnimation> expected = ScrollingText(TestFont(), "AB", options);
  ASSERT_TRUE(expected.Ok()) << expected.Error()->Reason;
  ASSERT_GT(expected.Value().Frames.size(), 10u);
  EXPECT_EQ(T().Frames(), expected.Value()) << T().Label11->Caption();
  EXPECT_EQ(T().Label10->Caption(), std::to_string(expected.Value().Frames.size()) + " frames");
  EXPECT_EQ(PreviewCells(*T().Image1),
            T().Frames().Frames[static_cast<std::size_t>(T().PreviewFrame())].Cells);
  EXPECT_EQ(W().CurrentAnimation(), before);

  QTest::mouseClick(T().Button2, Qt::LeftButton);
  EXPECT_EQ(W().CurrentAnimation(), expected.Value());
  EXPECT_EQ(W().CurrentFrame, 0);
  EXPECT_EQ(W().FieldCellIndices(), expected.Value().Frames[0].Cells);

  const fs::path gif = folder_.Path() / "scroll.gif";
  dialogs_.Names.push_back(gif);
  W().saveanimation2->Action()->trigger();
  TAnimation saved;
  ASSERT_FALSE(LoadAnimationFile(gif, saved));
  EXPECT_EQ(saved, expected.Value());

  W().undo1->Action()->trigger();
  EXPECT_EQ(W().CurrentAnimation(), before);
  W().redo1->Action()->trigger();
  EXPECT_EQ(W().CurrentAnimation(), expected.Value());
  EXPECT_TRUE(dialogs_.Errors.empty());
}

// "after the current frame" puts the text's frame after the current one, as one
// step.
TEST_F(TextWindowTest, MadeFramesGoAfterTheCurrentFrame) {
  TwoFrames();
  W().previousframe1->Action()->trigger();
  const TAnimation before = W().CurrentAnimation();
  ChooseTestFont();
  QTest::keyClicks(T().Memo1, "Bi");
  QRadioButton* after = T().RadioGroup1->Button(1);
  QTest::mouseClick(after, Qt::LeftButton, {}, QPoint(6, after->height() / 2));
  ASSERT_EQ(T().RadioGroup1->ItemIndex(), 1);
  const TCellGrid expected = StandingText(TestFont(), "Bi", TStandingText{}).Value();

  QTest::mouseClick(T().Button2, Qt::LeftButton);
  const TAnimation after3 = W().CurrentAnimation();
  ASSERT_EQ(after3.Frames.size(), 3u);
  EXPECT_EQ(after3.Frames[0].Cells, Uniform(0));
  EXPECT_EQ(after3.Frames[1].Cells, expected);
  EXPECT_EQ(after3.Frames[2].Cells, Uniform(1));
  EXPECT_EQ(W().CurrentFrame, 1);
  W().undo1->Action()->trigger();
  EXPECT_EQ(W().CurrentAnimation(), before);
}

// Text the core refuses shows the core's reason; "make frames" is off and
// nothing changes. A font that cannot be opened says so too.
TEST_F(TextWindowTest, RefusedTextShowsTheReasonAndChangesNothing) {
  const TAnimation before = W().CurrentAnimation();
  ChooseTestFont();
  QTest::keyClicks(T().Memo1, "AZ");
  const TResult<TTextBlock> refused = LayOutText(TestFont(), "AZ", THorizontalAlign::Centre);
  ASSERT_FALSE(refused.Ok());
  EXPECT_EQ(T().Label11->Caption(), refused.Error()->Reason);
  EXPECT_NE(T().Label11->Caption().find("U+005A"), std::string::npos) << T().Label11->Caption();
  EXPECT_TRUE(T().Frames().Frames.empty());
  EXPECT_FALSE(T().Button2->isEnabled());
  QTest::mouseClick(T().Button2, Qt::LeftButton);
  EXPECT_EQ(W().CurrentAnimation(), before);
  EXPECT_EQ(PreviewCells(*T().Image1), Uniform(BlackIndex));

  // Too wide to stand: the core's reason, with the sizes.
  QTest::keyClick(T().Memo1, Qt::Key_Backspace);
  QTest::keyClicks(T().Memo1, "ABABABABAB");
  const TResult<TCellGrid> wide = StandingText(TestFont(), "AABABABABAB", TStandingText{});
  ASSERT_FALSE(wide.Ok());
  EXPECT_EQ(T().Label11->Caption(), wide.Error()->Reason);
  EXPECT_FALSE(T().Button2->isEnabled());

  T().Edit1->setFocus();
  T().Edit1->selectAll();
  QTest::keyClicks(T().Edit1, "/nowhere/font.bdf");
  EXPECT_NE(T().Label11->Caption().find("/nowhere/font.bdf"), std::string::npos)
      << T().Label11->Caption();
  EXPECT_TRUE(T().Frames().Frames.empty());
  EXPECT_EQ(W().CurrentAnimation(), before);
}

// The frames are made on the window's own thread: a change returns before they
// come, "make frames" waits for them, and frames of settings since changed never
// show.
TEST_F(TextWindowTest, TheWindowGoesOnWhileTheFramesAreMadeAndTheLatestSettingsWin) {
  ChooseTestFont();
  Select(T().ComboBox3, 1);  // left
  T().PreviewWait = std::chrono::milliseconds(0);
  T().Memo1->setFocus();
  Commit("A");
  EXPECT_TRUE(T().Making());
  EXPECT_FALSE(T().Button2->isEnabled());
  EXPECT_TRUE(T().Frames().Frames.empty());
  EXPECT_EQ(T().Label10->Caption(), "making frames…（作成中）");
  Commit("B");
  ASSERT_EQ(T().Memo1->Text(), "AB");
  ASSERT_TRUE(FramesCome());
  const TResult<TAnimation> expected = ScrollingText(TestFont(), "AB", TScrollingText{});
  ASSERT_TRUE(expected.Ok()) << expected.Error()->Reason;
  EXPECT_EQ(T().Frames(), expected.Value()) << T().Label11->Caption();
  EXPECT_TRUE(T().Button2->isEnabled());
  // The answer to "A" came too, and was dropped: nothing changes after.
  EXPECT_TRUE(HoldsFor([&] { return T().Frames() == expected.Value(); }, 100));
}

// A font of 2,000 glyph boxes of 256 x 30 dots and a text of each twice: the
// window stays free while the core lays the text out, and shows what the core
// makes or why it refuses.
TEST_F(TextWindowTest, AHostileFontNeverHoldsTheWindowUp) {
  const fs::path hostile = folder_.Path() / "hostile.bdf";
  WriteAll(hostile, HostileBdf(2000, 256, 30, 0));
  dialogs_.Names.push_back(hostile);
  QTest::mouseClick(T().Button1, Qt::LeftButton);
  TResult<TFont> font = OpenFontFile(hostile, 30);
  ASSERT_TRUE(font.Ok()) << font.Error()->Reason;
  T().PreviewWait = std::chrono::milliseconds(0);
  const std::string text = Kanji(2000, 2);
  T().Memo1->setFocus();
  Commit(text);
  EXPECT_TRUE(T().Making());
  ASSERT_TRUE(FramesCome());
  const TResult<TCellGrid> stands = StandingText(font.Value(), text, TStandingText{});
  ASSERT_FALSE(stands.Ok());
  EXPECT_EQ(T().Label11->Caption(), stands.Error()->Reason);
  EXPECT_TRUE(T().Frames().Frames.empty());

  StepDown(T().ComboBox3, 1);  // left
  EXPECT_TRUE(T().Making());
  ASSERT_TRUE(FramesCome());
  EXPECT_EQ(T().Label11->Caption(), "");
  EXPECT_EQ(T().Frames().Frames.size(), 32u + 256u);
  EXPECT_EQ(T().Label10->Caption(), "288 frames");
}

// The palette indices a preview shows of a display of `size` drawn `scale`
// pixels a dot from the box's top-left, read at each dot's middle.
TCellGrid PreviewOfDisplay(const TImage& preview, TGridSize size, int scale) {
  TCellGrid cells(size, BlackIndex);
  for (int y = 0; y < size.Height; ++y) {
    for (int x = 0; x < size.Width; ++x) {
      const TColor color = preview.Canvas->GetPixel(x * scale + scale / 2, y * scale + scale / 2);
      cells.At(x, y) = static_cast<std::uint8_t>(IndexOfColor(color));
    }
  }
  return cells;
}

struct DisplayCase {
  TGridSize Size;
  int Scale;             // preview pixels a dot
  const char* Standing;  // a text that stands on this display
};

void PrintTo(const DisplayCase& c, std::ostream* out) { *out << SizeText(c.Size); }

class TextOnADisplay : public TextWindowTest, public ::testing::WithParamInterface<DisplayCase> {};

// On another display size the window lays the text out and scrolls it as
// speckwork-cli text --display does, its preview shows the whole display (the
// window's face colour past it), and the frames it makes are taken by the
// document. The size is changed with the window already made.
TEST_P(TextOnADisplay, TextStandsAndScrollsOnTheDisplaysSize) {
  const DisplayCase& c = GetParam();
  const std::string display = std::to_string(c.Size.Width) + "x" + std::to_string(c.Size.Height);
  ChooseTestFont();
  ASSERT_NO_FATAL_FAILURE(TypeDisplaySize(W(), c.Size));
  W().text1->Action()->trigger();
  ASSERT_TRUE(T().Showing());
  T().Memo1->setFocus();
  QTest::keyClicks(T().Memo1, c.Standing);
  ASSERT_TRUE(FramesCome());

  const std::optional<TAnimation> standing =
      CliText({"--font", fontFile_.string(), "--display", display}, c.Standing, folder_.Path());
  ASSERT_TRUE(standing);
  ASSERT_EQ(T().Frames(), *standing) << T().Label11->Caption();
  ASSERT_EQ(T().Frames().Frames.at(0).Cells.Size(), c.Size);
  EXPECT_NE(T().Frames().Frames[0].Cells, TCellGrid(c.Size, BlackIndex));
  EXPECT_EQ(PreviewOfDisplay(*T().Image1, c.Size, c.Scale), standing->Frames[0].Cells);
  const TColor face = TCanvas(1, 1, clBtnFace).GetPixel(0, 0);
  const TCanvas& preview = *T().Image1->Canvas;
  for (int y = 0; y < preview.Height(); ++y) {
    for (int x = 0; x < preview.Width(); ++x) {
      if (x < c.Size.Width * c.Scale && y < c.Size.Height * c.Scale) continue;
      ASSERT_EQ(preview.GetPixel(x, y), face) << x << "," << y;
    }
  }

  Select(T().ComboBox3, 1);  // left
  ASSERT_TRUE(FramesCome());
  const std::optional<TAnimation> scroll =
      CliText({"--font", fontFile_.string(), "--display", display, "--scroll", "left"}, c.Standing,
              folder_.Path());
  ASSERT_TRUE(scroll);
  ASSERT_GT(scroll->Frames.size(), static_cast<std::size_t>(c.Size.Width));
  EXPECT_EQ(T().Frames(), *scroll) << T().Label11->Caption();
  EXPECT_EQ(PreviewOfDisplay(*T().Image1, c.Size, c.Scale),
            T().Frames().Frames.at(static_cast<std::size_t>(T().PreviewFrame())).Cells);

  QTest::mouseClick(T().Button2, Qt::LeftButton);
  EXPECT_EQ(T().Label11->Caption(), "");
  EXPECT_EQ(W().CurrentAnimation(), *scroll);
  EXPECT_EQ(W().DisplaySize(), c.Size);
}

// A 16 x 16 panel shows the preview at 8 pixels a dot; a 64 x 32 sign at 2, and
// stands a text too wide for 32 x 32.
INSTANTIATE_TEST_SUITE_P(TextWindow, TextOnADisplay,
                         ::testing::Values(DisplayCase{{16, 16}, 8, "AB"},
                                           DisplayCase{{64, 32}, 2, "ABABABABAB"}),
                         [](const auto& info) {
                           return std::to_string(info.param.Size.Width) + "x" +
                                  std::to_string(info.param.Size.Height);
                         });

// With no font named, standing text is in the 8-dot default and scrolling text
// in the 16-dot one, Japanese included.
TEST_F(TextWindowTest, WithNoFontNamedTheDefaultsAreUsed) {
  TResult<TFont> standing = OpenFont(DefaultStandingFont, DefaultStandingSize);
  TResult<TFont> scrolling = OpenFont(DefaultScrollingFont, DefaultScrollingSize);
  if (!standing.Ok() || !scrolling.Ok()) GTEST_SKIP() << "the default fonts are not installed";
  const std::string text = "営業中";
  // Typed as an input method commits it.
  T().Memo1->setFocus();
  QInputMethodEvent typed;
  typed.setCommitString(QString::fromUtf8(text.c_str()));
  QApplication::sendEvent(T().Memo1, &typed);
  ASSERT_EQ(T().Memo1->Text(), text);
  const TResult<TCellGrid> stood = StandingText(standing.Value(), text, TStandingText{});
  ASSERT_TRUE(stood.Ok()) << stood.Error()->Reason;
  ASSERT_EQ(T().Frames().Frames.size(), 1u) << T().Label11->Caption();
  EXPECT_EQ(T().Frames().Frames[0].Cells, stood.Value());
  EXPECT_NE(stood.Value(), Uniform(BlackIndex));

  StepDown(T().ComboBox3, 1);
  const TResult<TAnimation> scrolled = ScrollingText(scrolling.Value(), text, TScrollingText{});
  ASSERT_TRUE(scrolled.Ok()) << scrolled.Error()->Reason;
  EXPECT_EQ(T().Frames(), scrolled.Value()) << T().Label11->Caption();
}

}  // namespace
