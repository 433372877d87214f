// Animations through the window's dialogs: open（読込） opens a GIF as the
// animation, as a drop and the command line do; whether unsaved frames may go is
// asked before any file dialog; save as offers GIF files and adds ".gif" to a
// name without it; an animation of several frames opens with the frames window.
#include <gtest/gtest.h>

#include <QAction>
#include <QTest>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/Unit1.h"
#include "app/Unit2.h"
#include "core/frames/animation.h"
#include "core/frames/animationfiles.h"
#include "dialog_answers.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "test_files.h"
#include "window_helpers.h"

namespace {

namespace fs = std::filesystem;

TAnimation AnimationOf(int frames) {
  TAnimation animation;
  for (int i = 0; i < frames; ++i) animation.Frames.push_back({Uniform(i % 7), 40 * (i + 1)});
  animation.LoopCount = 2;
  return animation;
}

class AnimationDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    dialogs_.Replace = true;
    window_ = std::make_unique<TSpeckwork>(nullptr);
    ASSERT_NO_FATAL_FAILURE(ShowStill(*window_));
  }
  void TearDown() override { window_.reset(); }

  TSpeckwork& W() { return *window_; }

  fs::path WriteGif(const char* name, const TAnimation& animation) {
    std::string bytes;
    EXPECT_FALSE(EncodeGif(animation, bytes));
    return folder_.Write(name, bytes);
  }

  // Three frames, none of them saved.
  void UnsavedFrames() {
    W().addframe1->Action()->trigger();
    W().addframe1->Action()->trigger();
    ASSERT_FALSE(W().CurrentAnimation() == W().SavedAnimation);
  }

  bool FramesWindowShown() { return W().FramesWindow != nullptr && W().FramesWindow->Showing(); }

  TemporaryFolder folder_;
  DialogAnswers dialogs_;  // replace questions answered yes
  std::unique_ptr<TSpeckwork> window_;
};

// The file a new user opened: 209 bytes, refused before as "no pattern data file".
TEST_F(AnimationDialogs, OpenReadsAGifAsTheAnimationAndShowsItsFrames) {
  const TAnimation animation = AnimationOf(3);
  const fs::path gif = WriteGif("walk.gif", animation);
  dialogs_.Names.push_back(gif);
  W().open1->Action()->trigger();
  EXPECT_TRUE(dialogs_.Errors.empty()) << dialogs_.Errors.front();
  EXPECT_EQ(dialogs_.Log, std::vector<std::string>{"OpenDialog1"}) << "one frame: nothing asked";
  EXPECT_EQ(W().CurrentAnimation(), animation);
  EXPECT_EQ(W().CurrentFrame, 0);
  EXPECT_EQ(W().FieldCellIndices(), animation.Frames[0].Cells);
  EXPECT_EQ(W().AnimationFileName, gif);
  EXPECT_EQ(W().FileOpened, 0) << "an animation names no pair to save over";
  EXPECT_TRUE(FramesWindowShown());
  EXPECT_TRUE(W().frames1->Checked);
  EXPECT_EQ(W().FramesWindow->FrameStrip1->Count(), 3);

  // The next save of the animation goes back to that file, asking nothing.
  W().saveanimation1->Action()->trigger();
  EXPECT_EQ(dialogs_.Log.size(), 1u);
  TAnimation read;
  ASSERT_FALSE(LoadAnimationFile(gif, read));
  EXPECT_EQ(read, animation);

  // A data file chosen there still opens into the current frame.
  WriteAll(folder_.Path() / "p.dat", std::string(1024, '\x02') + "\n");
  dialogs_.Names.push_back(folder_.Path() / "p.dat");
  W().open1->Action()->trigger();
  EXPECT_EQ(W().FieldCellIndices(), Uniform(2));
  EXPECT_EQ(W().CurrentAnimation().Frames.size(), 3u);
  EXPECT_EQ(W().FileOpened, 1);
}

TEST_F(AnimationDialogs, EveryWayOfOpeningShowsTheFramesOfAnAnimationOfSeveral) {
  const fs::path one = WriteGif("one.gif", AnimationOf(1));
  const fs::path two = WriteGif("two.gif", AnimationOf(2));
  W().OpenFile(one);  // as a drop and the command line open
  EXPECT_FALSE(FramesWindowShown()) << "one frame: the window stays as it was";
  W().OpenFile(two);
  EXPECT_TRUE(FramesWindowShown());
  W().frames1->Action()->trigger();
  ASSERT_FALSE(FramesWindowShown());
  dialogs_.Names.push_back(two);
  W().openanimation1->Action()->trigger();
  EXPECT_TRUE(FramesWindowShown());
  EXPECT_EQ(W().CurrentAnimation(), AnimationOf(2));
}

// A GIF of another size opens at its size every way it opens, as
// speckwork-cli reads it: the display takes the GIF's size.
TEST_F(AnimationDialogs, AGifOfAnotherSizeOpensAtItsSizeEveryWay) {
  PaintAll(W(), Uniform(4));  // one frame: nothing is asked before the dialogs
  TAnimation small;
  small.Frames = {{TCellGrid(TGridSize{16, 16}, 2), 100}, {TCellGrid(TGridSize{16, 16}, 3), 100}};
  const fs::path gif = WriteGif("small.gif", small);
  const std::function<void()> ways[] = {
      [&] { W().OpenFile(gif); },  // a drop and the command line
      [&] {
        dialogs_.Names.push_back(gif);
        W().open1->Action()->trigger();
      },
      [&] {
        dialogs_.Names.push_back(gif);
        W().openanimation1->Action()->trigger();
      },
  };
  for (std::size_t way = 0; way < std::size(ways); ++way) {
    SCOPED_TRACE(way);
    W().AnimationFileName.clear();
    ways[way]();
    EXPECT_TRUE(dialogs_.Errors.empty()) << dialogs_.Errors.front();
    EXPECT_EQ(W().CurrentAnimation(), small);
    EXPECT_EQ(W().DisplaySize(), (TGridSize{16, 16}));
    EXPECT_EQ(W().AnimationFileName, gif);
  }
}

struct QuestionCase {
  const char* Name;
  bool FrameMenu;  // animation open（GIF読込） instead of open（読込）
  TSaveAnswer Answer;
  std::vector<std::string> Asked;  // beyond the question itself
  bool Opened;
};

void PrintTo(const QuestionCase& c, std::ostream* out) { *out << c.Name; }

class UnsavedFramesQuestion : public AnimationDialogs,
                              public ::testing::WithParamInterface<QuestionCase> {};

TEST_P(UnsavedFramesQuestion, ComesBeforeTheOpenDialog) {
  const QuestionCase& c = GetParam();
  const TAnimation opened = AnimationOf(2);
  const fs::path gif = WriteGif("in.gif", opened);
  UnsavedFrames();
  const TAnimation drawn = W().CurrentAnimation();
  dialogs_.SaveAnswer = c.Answer;
  if (c.Answer == TSaveAnswer::Save) dialogs_.Names.push_back(folder_.Path() / "kept");
  dialogs_.Names.push_back(gif);
  (c.FrameMenu ? W().openanimation1 : W().open1)->Action()->trigger();
  std::vector<std::string> wanted{"save frames?"};
  wanted.insert(wanted.end(), c.Asked.begin(), c.Asked.end());
  EXPECT_EQ(dialogs_.Log, wanted);
  EXPECT_TRUE(dialogs_.Errors.empty()) << dialogs_.Errors.front();
  EXPECT_EQ(W().CurrentAnimation(), c.Opened ? opened : drawn);
  if (c.Answer == TSaveAnswer::Save) {
    TAnimation read;
    ASSERT_FALSE(LoadAnimationFile(folder_.Path() / "kept.gif", read));
    EXPECT_EQ(read, drawn);
  }
}

const QuestionCase QuestionCases[] = {
    {"OpenCancel", false, TSaveAnswer::Cancel, {}, false},
    {"OpenDiscard", false, TSaveAnswer::Discard, {"OpenDialog1"}, true},
    {"OpenSave", false, TSaveAnswer::Save, {"SaveDialog2", "OpenDialog1"}, true},
    {"FrameMenuCancel", true, TSaveAnswer::Cancel, {}, false},
    {"FrameMenuDiscard", true, TSaveAnswer::Discard, {"OpenDialog2"}, true},
    {"FrameMenuSave", true, TSaveAnswer::Save, {"SaveDialog2", "OpenDialog2"}, true},
};

INSTANTIATE_TEST_SUITE_P(Answers, UnsavedFramesQuestion, ::testing::ValuesIn(QuestionCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(AnimationDialogs, SaveAsOffersGifFilesAndAddsTheExtension) {
  W().addframe1->Action()->trigger();
  const struct {
    const char* Typed;
    const char* Written;
  } cases[] = {
      {"walk", "walk.gif"},
      {"walk.gif", "walk.gif"},
      {"RUN.GIF", "RUN.GIF"},
      {"walk.v2", "walk.v2.gif"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Typed);
    dialogs_.Log.clear();
    dialogs_.Filters.clear();
    dialogs_.Names.push_back(folder_.Path() / c.Typed);
    W().saveanimation2->Action()->trigger();
    EXPECT_EQ(dialogs_.Filters, std::vector<std::string>{"GIF (*.gif)"});
    EXPECT_TRUE(dialogs_.Errors.empty()) << dialogs_.Errors.front();
    EXPECT_EQ(W().AnimationFileName, folder_.Path() / c.Written);
    TAnimation read;
    EXPECT_FALSE(LoadAnimationFile(folder_.Path() / c.Written, read));
    EXPECT_EQ(read, W().CurrentAnimation());
  }
  EXPECT_FALSE(fs::exists(folder_.Path() / "walk")) << "no file without the extension";
  // The question about replacing names the file that would be replaced.
  dialogs_.Log.clear();
  dialogs_.Names.push_back(folder_.Path() / "walk");
  W().saveanimation2->Action()->trigger();
  EXPECT_EQ(dialogs_.Log,
            (std::vector<std::string>{"SaveDialog2",
                                      "replace? walk.gif は既にあります。置き換えますか？"}));
  // The open dialogs: the Frame menu's offers GIF files, open（読込） every file.
  dialogs_.Filters.clear();
  W().openanimation1->Action()->trigger();
  W().open1->Action()->trigger();
  EXPECT_EQ(dialogs_.Filters, (std::vector<std::string>{"GIF (*.gif)", ""}));
}

}  // namespace
