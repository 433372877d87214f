// Frames in the window: the Frame menu's commands and the frames window through
// the real widgets, the field showing the current frame with its own clear-all
// snapshot, playback on a test clock, onion skin on screen only, the history,
// GIF open and save through the dialogs, and the question before frames go.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QKeySequence>
#include <QMenuBar>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QUrl>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/Unit1.h"
#include "app/Unit2.h"
#include "core/formats/patterns.h"
#include "core/frames/animation.h"
#include "core/frames/animationfiles.h"
#include "core/pictures/framepictures.h"
#include "platform/Application.h"
#include "platform/Clock.h"
#include "test_files.h"
#include "window_helpers.h"

namespace {

namespace fs = std::filesystem;

// Drives a whole TSpeckwork window through its menu actions, mouse and keys, then compares the
// animation, the field's pixels and the frames window's controls with what each step should leave.
// The fixture puts hooks in place of the message boxes, file dialogs and clock, so a test sets its
// answers or the time first, acts, and then reads what the hooks recorded. Frame commands and
// close answers run from tables of cases, one fresh window for each. Colours are handled as
// palette indices, named by the constants below.
constexpr int kRed = 0, kGreen = 1, kBlue = 2, kWhite = 6, kBlack = 8;

// Holds one shown window and the state its hooks share with the test. The hooks capture `this` and
// read the members at the moment they are called, so a test may change an answer or the time
// between two commands.
class Frames : public ::testing::Test {
 protected:
  // The hooks go in before the window is made, so that whatever its construction or first showing
  // asks for already reaches the test and no real box can block the run.
  void SetUp() override {
    SetErrorBoxHook([this](const std::string& message) { errors_.push_back(message); });
    SetQuestionBoxHook([this](const std::string& message) {
      questions_.push_back(message);
      return replace_;
    });
    SetSaveQuestionBoxHook([this](const std::string& message) {
      saveQuestions_.push_back(message);
      return saveAnswer_;
    });
    // The dialog's name is recorded even when no answer is waiting. An empty queue makes the hook
    // return false, which stands for a cancelled dialog; otherwise the front path is handed over
    // and removed, so one queued path serves one dialog.
    TCommonDialog::SetHook([this](TCommonDialog& dialog) {
      asked_.push_back(dialog.objectName().toStdString());
      if (answers_.empty()) return false;
      dialog.FileName = answers_.front().string();
      answers_.pop_front();
      return true;
    });
    SetClockHook([this] { return now_; });
    window_ = std::make_unique<TSpeckwork>(nullptr);
    ASSERT_NO_FATAL_FAILURE(ShowStill(*window_));
  }
  // The window goes first, while its hooks still work, because closing down may call them. The
  // hooks are then cleared, since they capture this fixture, which is gone once the test ends.
  void TearDown() override {
    window_.reset();
    SetClockHook(nullptr);
    TCommonDialog::SetHook(nullptr);
    SetSaveQuestionBoxHook(nullptr);
    SetQuestionBoxHook(nullptr);
    SetErrorBoxHook(nullptr);
  }

  TSpeckwork& W() { return *window_; }

  // Presses and releases the left button on the middle of cell (x, y).
  void Stroke(int x, int y) {
    FieldMouse mouse(W());
    const QPoint at(x * CellSize + 4, y * CellSize + 4);
    mouse.Press(Qt::LeftButton, at);
    mouse.Release(Qt::LeftButton, at);
  }

  std::unique_ptr<TSpeckwork> window_;
  std::vector<std::string> errors_;
  std::vector<std::string> questions_;
  std::vector<std::string> saveQuestions_;
  std::vector<std::string> asked_;
  // Paths for the coming file dialogs, taken in order. A test that queues none has its dialogs
  // cancelled.
  std::deque<fs::path> answers_;
  bool replace_ = false;
  // With Cancel as the start value, a save question that a test did not foresee keeps the frames
  // and stops the command that asked.
  TSaveAnswer saveAnswer_ = TSaveAnswer::Cancel;
  // The test clock in milliseconds. The start value has no meaning of its own: tests add to it,
  // and time stands still until they do.
  std::int64_t now_ = 1000000;
};

// ---- The menu and the start ---------------------------------------------------

TEST_F(Frames, TheFrameMenuComesFifthWithKeysNoOtherItemUses) {
  const QList<QAction*> menus = W().menuBar()->actions();
  ASSERT_EQ(menus.size(), 5);
  EXPECT_EQ(menus[3]->text().toStdString(), "DotType");
  EXPECT_EQ(menus[4]->text().toStdString(), "Frame");
  std::set<std::string> keys;
  for (QAction* menu : menus) {
    for (QAction* item : menu->menu()->actions()) {
      for (const QKeySequence& key : item->shortcuts()) {
        // The set both collects the keys and finds repeats: insert gives false in `second` for a
        // key already there. Portable text spells a key the same way whatever the platform or
        // language, which the lookups below depend on.
        EXPECT_TRUE(keys.insert(key.toString(QKeySequence::PortableText).toStdString()).second)
            << key.toString().toStdString() << " is taken twice";
      }
    }
  }
  for (const char* wanted :
       {",", ".", "PgUp", "PgDown", "Return", "Ctrl+Z", "Ctrl+Shift+Z", "Ctrl+Y"})
    EXPECT_TRUE(keys.count(wanted)) << wanted;
  // The keys the edit boxes and radio buttons act on stay theirs.
  for (const char* control : {"Up", "Down", "Left", "Right", "Space", "Tab", "Home", "End", "Del",
                              "Backspace", "Ctrl+A", "Ctrl+C", "Ctrl+V", "Ctrl+X"})
    EXPECT_FALSE(keys.count(control)) << control;
}

TEST_F(Frames, TheWindowStartsWithOneBlackFrameAndNoFramesWindow) {
  EXPECT_EQ(W().FramesWindow, nullptr);
  const TAnimation animation = W().CurrentAnimation();
  ASSERT_EQ(animation.Frames.size(), 1u);
  EXPECT_EQ(animation.Frames[0].Cells, Uniform(kBlack));
  EXPECT_EQ(animation.Frames[0].DelayMs, DefaultFrameDelayMs);
  EXPECT_FALSE(W().Image1->OverlayVisible());
  const QSize size = W().size();
  W().frames1->Action()->trigger();
  ASSERT_NE(W().FramesWindow, nullptr);
  EXPECT_TRUE(W().FramesWindow->Showing());
  EXPECT_TRUE(W().frames1->Checked());
  EXPECT_EQ(W().size(), size) << "the main window keeps its size";
  EXPECT_GE(W().FramesWindow->frameGeometry().left(), W().frameGeometry().right());
  W().frames1->Action()->trigger();
  EXPECT_FALSE(W().FramesWindow->Showing());
  EXPECT_FALSE(W().frames1->Checked());
  // Closed through its own frame, and shown again from the menu.
  W().frames1->Action()->trigger();
  // This close does not pass through the menu item, yet its check mark has to follow. The next
  // trigger must then show the window again, not hide it.
  EXPECT_TRUE(W().FramesWindow->close());
  EXPECT_FALSE(W().frames1->Checked());
  W().frames1->Action()->trigger();
  EXPECT_TRUE(W().FramesWindow->Showing());
  // The frames window goes with the main window.
  EXPECT_TRUE(W().close());
  EXPECT_FALSE(W().FramesWindow->Showing());
}

// ---- Frame order and the current frame -------------------------------------------

struct OrderCase {
  const char* Name;
  std::function<void(TSpeckwork&)> Act;
  // A negative seed stands for an all-black frame. Adding to 0, 1, 2 with frame 1 current gives 0,
  // 1, -1, 2 and current frame 2: the new frame goes in just after the current one and becomes
  // current itself.
  std::vector<int> Order;  // the seeds of the frames afterwards
  int Current;
};

void PrintTo(const OrderCase& c, std::ostream* out) { *out << c.Name; }

class FrameOrder : public Frames, public ::testing::WithParamInterface<OrderCase> {};

// Frames seeded 0, 1, 2 with frame 1 current; then the case's command.
TEST_P(FrameOrder, FramesAndTheCurrentFrameAfterTheCommand) {
  // An added frame goes in after the current one and becomes current, so painting between the two
  // adds builds seeds 0, 1, 2 in order and ends on frame 2. One step back then leaves frame 1 with
  // a neighbour on either side for the case to act on.
  PaintAll(W(), SomeCells(0));
  W().addframe1->Action()->trigger();
  PaintAll(W(), SomeCells(1));
  W().addframe1->Action()->trigger();
  PaintAll(W(), SomeCells(2));
  W().previousframe1->Action()->trigger();
  ASSERT_EQ(W().CurrentFrame, 1);
  W().frames1->Action()->trigger();  // the window's strip must follow too
  GetParam().Act(W());
  std::vector<TCellIndices> wanted;
  for (int seed : GetParam().Order) wanted.push_back(seed < 0 ? Uniform(kBlack) : SomeCells(seed));
  EXPECT_EQ(FrameCells(W()), wanted);
  EXPECT_EQ(W().CurrentFrame, GetParam().Current);
  EXPECT_EQ(W().FieldCellIndices(), wanted[static_cast<std::size_t>(GetParam().Current)]);
  EXPECT_EQ(W().FramesWindow->FrameStrip1->Count(), static_cast<int>(wanted.size()));
  EXPECT_EQ(W().FramesWindow->FrameStrip1->ItemIndex(), GetParam().Current);
}

// A key pressed in the main window, the field's window, with no edit box focused.
void KeyOnMain(TSpeckwork& w, Qt::Key key) {
  // The window has to be active for its shortcuts to work, and a focused edit box could take a key
  // such as the period as text. A failed assertion here leaves this helper, not the test that
  // called it.
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
  QTest::keyClick(&w, key);
}

// Drags strip picture `from` onto picture `to` with the real mouse.
void Drag(TSpeckwork& w, int from, int to) {
  TFrameStrip* strip = w.FramesWindow->FrameStrip1;
  QWidget* view = strip->View();
  // Both points are worked out before the press, because the strip may change once the drag is
  // under way. They are in the coordinates of the strip's inner view, which is also the widget
  // that gets the events.
  const QPoint start = strip->ItemRect(from).center();
  const QPoint end = strip->ItemRect(to).center();
  QTest::mousePress(view, Qt::LeftButton, {}, start);
  // A stop halfway makes the pointer travel as a real drag does. For a drag from 1 to 1 the start,
  // middle and end are one point, so the order must stay as it was.
  QTest::mouseMove(view, (start + end) / 2);
  QTest::mouseMove(view, end);
  QTest::mouseRelease(view, Qt::LeftButton, {}, end);
}

// Each case starts from seeds 0, 1, 2 with frame 1 current. Deleting that frame leaves 0, 2 and
// keeps index 1, now seed 2; deleting the last frame moves the index back to 1. A dragged frame
// becomes current wherever it lands: moving the first to the end gives 1, 2, 0 with current frame
// 2, which is seed 0.
const OrderCase OrderCases[] = {
    {"AddMenu", [](TSpeckwork& w) { w.addframe1->Action()->trigger(); }, {0, 1, -1, 2}, 2},
    {"AddButton",
     [](TSpeckwork& w) { QTest::mouseClick(w.FramesWindow->Button1, Qt::LeftButton); },
     {0, 1, -1, 2},
     2},
    {"DuplicateMenu",
     [](TSpeckwork& w) { w.duplicateframe1->Action()->trigger(); },
     {0, 1, 1, 2},
     2},
    {"DuplicateButton",
     [](TSpeckwork& w) { QTest::mouseClick(w.FramesWindow->Button2, Qt::LeftButton); },
     {0, 1, 1, 2},
     2},
    {"DeleteMenu", [](TSpeckwork& w) { w.deleteframe1->Action()->trigger(); }, {0, 2}, 1},
    {"DeleteButton",
     [](TSpeckwork& w) { QTest::mouseClick(w.FramesWindow->Button3, Qt::LeftButton); },
     {0, 2},
     1},
    {"DeleteLast",
     [](TSpeckwork& w) {
       w.nextframe1->Action()->trigger();
       w.deleteframe1->Action()->trigger();
     },
     {0, 1},
     1},
    {"DeleteAllButOne",
     [](TSpeckwork& w) {
       // The first delete leaves 0, 2 with index 1, the second leaves 0 alone. The other three
       // find a single frame and must change nothing, since an animation keeps at least one.
       for (int i = 0; i < 5; ++i) w.deleteframe1->Action()->trigger();
     },
     {0},
     0},
    {"Next", [](TSpeckwork& w) { w.nextframe1->Action()->trigger(); }, {0, 1, 2}, 2},
    {"NextWrapsAround",
     [](TSpeckwork& w) {
       w.nextframe1->Action()->trigger();
       w.nextframe1->Action()->trigger();
     },
     {0, 1, 2},
     0},
    {"PreviousWrapsAround",
     [](TSpeckwork& w) {
       w.previousframe1->Action()->trigger();
       w.previousframe1->Action()->trigger();
     },
     {0, 1, 2},
     2},
    {"PageDownKey", [](TSpeckwork& w) { KeyOnMain(w, Qt::Key_PageDown); }, {0, 1, 2}, 2},
    {"PageUpKey", [](TSpeckwork& w) { KeyOnMain(w, Qt::Key_PageUp); }, {0, 1, 2}, 0},
    {"PeriodKey", [](TSpeckwork& w) { KeyOnMain(w, Qt::Key_Period); }, {0, 1, 2}, 2},
    {"CommaKeyInTheFramesWindow",
     [](TSpeckwork& w) {
       // The frame keys must work from this window too. Focus goes to the strip so that neither
       // number box takes the comma as typing.
       w.FramesWindow->activateWindow();
       ASSERT_TRUE(QTest::qWaitForWindowActive(w.FramesWindow));
       w.FramesWindow->FrameStrip1->setFocus();
       QTest::keyClick(w.FramesWindow, Qt::Key_Comma);
     },
     {0, 1, 2},
     0},
    {"ClickOnStrip",
     [](TSpeckwork& w) {
       TFrameStrip* strip = w.FramesWindow->FrameStrip1;
       QTest::mouseClick(strip->View(), Qt::LeftButton, {}, strip->ItemRect(0).center());
     },
     {0, 1, 2},
     0},
    {"DragFirstToLast", [](TSpeckwork& w) { Drag(w, 0, 2); }, {1, 2, 0}, 2},
    {"DragLastToFirst", [](TSpeckwork& w) { Drag(w, 2, 0); }, {2, 0, 1}, 0},
    {"DragCurrentForward", [](TSpeckwork& w) { Drag(w, 1, 2); }, {0, 2, 1}, 2},
    {"DragOntoItself", [](TSpeckwork& w) { Drag(w, 1, 1); }, {0, 1, 2}, 1},
};

INSTANTIATE_TEST_SUITE_P(Commands, FrameOrder, ::testing::ValuesIn(OrderCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(Frames, AFrameShowsAsTheDotShapeCommandsRedrawItInBothShapes) {
  for (TMenuItem* shape : {W().N5, W().N6}) {
    PaintAll(W(), SomeCells(3));
    shape->Action()->trigger();  // clear all and undo clear: the grid drawn last
    // This picture comes from the shape command's own redraw. Leaving the frame and coming back
    // draws the same cells by the frame-change path, and the two must agree pixel for pixel.
    const Picture drawn = Snapshot(*W().Image1->Canvas);
    W().addframe1->Action()->trigger();
    W().previousframe1->Action()->trigger();
    EXPECT_EQ(Snapshot(*W().Image1->Canvas), drawn) << shape->Caption();
    // Frame 0 is current here, so the black frame added above is the one that stays. The next
    // shape starts with one frame again and paints over it.
    W().deleteframe1->Action()->trigger();
  }
}

TEST_F(Frames, ChangingTheFrameLeavesTheCountBoxesAndThePreview) {
  PaintAll(W(), SomeCells(4));
  W().buturishoku1->Action()->trigger();
  const std::string lit = W().Edit18->Text();
  const Picture preview = Snapshot(*W().PaintBox1->Canvas);
  W().addframe1->Action()->trigger();
  W().previousframe1->Action()->trigger();
  W().nextframe1->Action()->trigger();
  EXPECT_EQ(W().Edit18->Text(), lit);
  EXPECT_EQ(Snapshot(*W().PaintBox1->Canvas), preview);
  // The counts count the frame shown once asked.
  W().buturishoku1->Action()->trigger();
  // Add, previous and next end on the added frame, which is black, so a fresh count finds nothing
  // lit. The old number stood until now because changing frames does not count again.
  EXPECT_EQ(W().Edit18->Text(), "0");
}

// ---- Clear-all snapshot per frame ------------------------------------------------

TEST_F(Frames, TheClearSnapshotBelongsToTheFrameItWasTakenOf) {
  PaintAll(W(), SomeCells(5));
  W().N2->Action()->trigger();  // clear all on frame 0
  W().addframe1->Action()->trigger();
  // White differs from both the start snapshot and frame 0's cells, so the check after undo clear
  // shows which snapshot was used.
  PaintAll(W(), Uniform(kWhite));
  W().N3->Action()->trigger();  // undo clear on frame 1: its own snapshot, the start one
  EXPECT_EQ(W().FieldCellIndices(), Uniform(kRed))
      << "a new frame's snapshot is the window's first";
  W().previousframe1->Action()->trigger();
  EXPECT_EQ(W().FieldCellIndices(), Uniform(kBlack));
  W().N3->Action()->trigger();
  EXPECT_EQ(W().FieldCellIndices(), SomeCells(5));
  // Moving frames keeps each snapshot with its frame.
  W().N2->Action()->trigger();
  W().frames1->Action()->trigger();
  // Frame 0 lands at index 1 and stays current. A snapshot kept by position would now give back
  // the other frame's red start cells; one kept with its frame gives the cells cleared a moment
  // ago.
  Drag(W(), 0, 1);
  ASSERT_EQ(W().CurrentFrame, 1);
  W().N3->Action()->trigger();
  EXPECT_EQ(W().FieldCellIndices(), SomeCells(5));
}

// ---- Frames window controls --------------------------------------------------------

TEST_F(Frames, DelayAndLoopCountBoxesSetTheAnimation) {
  W().frames1->Action()->trigger();
  TFramesWindow& f = *W().FramesWindow;
  // One hundredth would play as 100 ms: 20 ms is the shortest, and the box says why.
  EXPECT_EQ(f.SpinEdit1->minimum(), 20);
  EXPECT_NE(f.SpinEdit1->toolTip().toStdString().find("10 ms は 100 ms"), std::string::npos);
  // A GIF stores a delay as a 16-bit count of hundredths of a second, so the longest is 65535 x 10
  // ms.
  EXPECT_EQ(f.SpinEdit1->maximum(), 655350);
  EXPECT_EQ(f.SpinEdit1->singleStep(), 10);
  f.SpinEdit1->setFocus();
  f.SpinEdit1->selectAll();
  QTest::keyClicks(f.SpinEdit1, "255");
  QTest::keyClick(f.SpinEdit1, Qt::Key_Return);
  EXPECT_EQ(W().Animation.Frames[0].DelayMs, 250) << "a value between steps takes the step below";
  EXPECT_EQ(f.SpinEdit1->Value(), 250);
  QTest::keyClick(f.SpinEdit1, Qt::Key_Up);
  EXPECT_EQ(W().Animation.Frames[0].DelayMs, 260);
  f.SpinEdit1->selectAll();
  // Typing 10 goes below the box's minimum of 20, so Return must leave the frame at 260. The
  // direct call after it checks that the window refuses the value by itself, without help from the
  // box.
  QTest::keyClicks(f.SpinEdit1, "10");
  QTest::keyClick(f.SpinEdit1, Qt::Key_Return);
  EXPECT_EQ(W().Animation.Frames[0].DelayMs, 260) << "10 ms is not taken";
  W().SetFrameDelay(10);
  EXPECT_EQ(W().Animation.Frames[0].DelayMs, 260);
  W().SetFrameDelay(20);
  EXPECT_EQ(W().Animation.Frames[0].DelayMs, 20);
  EXPECT_EQ(f.SpinEdit1->Value(), 20);
  // A known delay goes back on frame 0, so that the box can be seen to leave it for the added
  // frame's default and to return to it.
  W().SetFrameDelay(260);
  W().addframe1->Action()->trigger();
  EXPECT_EQ(f.SpinEdit1->Value(), DefaultFrameDelayMs) << "the box shows the current frame's delay";
  W().previousframe1->Action()->trigger();
  EXPECT_EQ(f.SpinEdit1->Value(), 260);
  // Zero is the loop count for endless play and the box shows it as a word. One step up from there
  // must give the plain count 1.
  f.SpinEdit2->Value = 0;
  EXPECT_EQ(f.SpinEdit2->text().toStdString(), "無限");
  f.SpinEdit2->setFocus();
  QTest::keyClick(f.SpinEdit2, Qt::Key_Up);
  EXPECT_EQ(W().Animation.LoopCount, 1);
}

TEST_F(Frames, EveryControlOfTheFramesWindowHasAnAccessibleName) {
  W().frames1->Action()->trigger();
  TFramesWindow& f = *W().FramesWindow;
  // The element type is written out because the controls are of different classes, and the braces
  // alone could not settle on a common pointer type.
  for (QWidget* control : std::initializer_list<QWidget*>{
           f.FrameStrip1, f.Button1, f.Button2, f.Button3, f.Button4, f.SpinEdit1, f.SpinEdit2}) {
    EXPECT_FALSE(control->accessibleName().isEmpty()) << control->objectName().toStdString();
  }
}

TEST_F(Frames, TheStripScrollsToTheCurrentFrame) {
  W().frames1->Action()->trigger();
  for (int i = 0; i < 20; ++i) W().addframe1->Action()->trigger();
  TFrameStrip* strip = W().FramesWindow->FrameStrip1;
  QScrollBar* bar = strip->horizontalScrollBar();
  EXPECT_GT(bar->maximum(), 0) << "twenty-one frames do not fit";
  // Twenty adds to the first frame make index 20 the last and the current one. Its centre is in
  // the coordinates of the long inner view, so it is mapped to the viewport: it lies inside that
  // rectangle only if the strip has scrolled.
  const QRect last = strip->ItemRect(20);
  EXPECT_TRUE(
      strip->viewport()->rect().contains(strip->View()->mapTo(strip->viewport(), last.center())));
  W().nextframe1->Action()->trigger();  // wraps to the first
  EXPECT_EQ(bar->value(), 0);
}

// ---- Playback ------------------------------------------------------------------------------

TEST_F(Frames, PlaybackShowsEachFrameAtItsTimeAndTheWindowFollows) {
  ThreeFrames(W());
  W().frames1->Action()->trigger();
  for (int i = 0; i < 3; ++i) {
    W().SelectFrame(i);
    // The delay goes to the current frame, hence the select before it. The frames get 100, 200 and
    // 300 ms, so one play lasts 600 ms and the two plays set below last 1200.
    W().SetFrameDelay(100 * (i + 1));
  }
  W().SetLoopCount(2);
  W().nextframe1->Action()->trigger();  // frame 0
  W().play1->Action()->trigger();
  ASSERT_TRUE(W().Playing);
  EXPECT_TRUE(W().Timer2->Enabled());
  EXPECT_EQ(W().FramesWindow->Button4->Caption(), "停止");
  struct Moment {
    int Ms;
    int Frame;
  };
  // Within a play, frame 0 covers 0 to 99 ms, frame 1 covers 100 to 299 and frame 2 covers 300 to
  // 599. At 1150 ms the second play is 550 ms old, which is frame 2.
  const std::int64_t start = now_;
  // A late tick shows the frame due then: 250 ms is already frame 1.
  for (const Moment m : {Moment{0, 0}, Moment{99, 0}, Moment{250, 1}, Moment{300, 2},
                         Moment{599, 2}, Moment{600, 0}, Moment{700, 1}, Moment{1150, 2}}) {
    now_ = start + m.Ms;
    // The timer's handler is called by hand once the clock has been moved, so what it shows
    // depends on the test's time and not on how fast the machine runs.
    W().Timer2Timer(W().Timer2);
    EXPECT_EQ(W().CurrentFrame, m.Frame) << m.Ms << " ms";
    EXPECT_EQ(W().FieldCellIndices(), Uniform(m.Frame)) << m.Ms << " ms";
    EXPECT_EQ(W().FramesWindow->FrameStrip1->ItemIndex(), m.Frame);
    EXPECT_TRUE(W().Playing);
  }
  now_ = start + 1150;
  W().Timer2Timer(W().Timer2);
  // Frame 2 of the second play ends at 1200 ms, which is 50 ms after this tick. The interval is
  // what remains of the frame, not its whole delay of 300.
  EXPECT_EQ(W().Timer2->Interval(), 50) << "the timer is set to the next frame's time";
  now_ = start + 1200;  // two plays are over
  W().Timer2Timer(W().Timer2);
  EXPECT_FALSE(W().Playing);
  EXPECT_FALSE(W().Timer2->Enabled());
  // Playback ends on the last frame and does not go back to the one it started from.
  EXPECT_EQ(W().CurrentFrame, 2);
  EXPECT_EQ(W().FramesWindow->Button4->Caption(), "再生");
}

TEST_F(Frames, APressOnTheFieldStopsPlaybackAndPaintsNothing) {
  ThreeFrames(W());
  W().play1->Action()->trigger();
  ASSERT_TRUE(W().Playing);
  const TAnimation before = W().CurrentAnimation();
  Stroke(3, 3);
  EXPECT_FALSE(W().Playing);
  EXPECT_EQ(W().CurrentAnimation(), before);
  // The press was used up by stopping playback. With the pen still up, it began no stroke that a
  // later move could carry on.
  EXPECT_EQ(W().PenDown, 0);
  Stroke(3, 3);  // the next press paints again
  EXPECT_EQ(W().SampleCell(3, 3), Palette[kRed]);
}

TEST_F(Frames, MenuCommandsAndFrameChangesStopPlaybackFirst) {
  for (TMenuItem* item : {W().N2, W().buturishoku1, W().nextframe1, W().addframe1, W().play1}) {
    // Each pass ends with playback stopped, so it is started again for the next item. The play
    // item is in the list as well: triggered while playing, it must stop and not start afresh.
    if (!W().Playing) W().play1->Action()->trigger();
    ASSERT_TRUE(W().Playing);
    item->Action()->trigger();
    EXPECT_FALSE(W().Playing) << item->Caption();
  }
}

TEST_F(Frames, ReturnPlaysAndStops) {
  W().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  QTest::keyClick(window_.get(), Qt::Key_Return);
  EXPECT_TRUE(W().Playing);
  QTest::keyClick(window_.get(), Qt::Key_Return);
  EXPECT_FALSE(W().Playing);
}

// ---- Onion skin
// ----------------------------------------------------------------------------------

// What the field shows on screen.
QImage Shown(TSpeckwork& w) {
  // Grabbing the widget takes in the overlay, which the canvas behind it does not hold. The fixed
  // format lets two images be compared directly, with no alpha to make them differ.
  return w.Image1->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The field's picture with the onion skin of `current` over `previous` laid over
// it, as the core draws them.
QImage Expected(const TCanvas& field, int shape, const TCellIndices& current,
                const TCellIndices& previous) {
  TCanvas overlay(field.Width(), field.Height(), clBlack, true);
  overlay.Pen.Width = field.Pen.Width;  // round dots drawn as the field draws them
  DrawOnionSkin(overlay, shape, current, previous);
  QImage image(field.Width(), field.Height(), QImage::Format_RGB32);
  for (int y = 0; y < field.Height(); ++y) {
    for (int x = 0; x < field.Width(); ++x) {
      // The top byte of a stored pixel tells whether the overlay drew there. Where it is zero the
      // field's own pixel shows through.
      const std::uint32_t over = overlay.Bits()[y * field.Width() + x];
      const TColor c = (over >> 24) != 0 ? TCanvas::ColorOfStored(over) : field.GetPixel(x, y);
      // TColor keeps red in its lowest byte and blue in its third, while qRgb takes red first. So
      // 0x0000FF comes out as pure red.
      image.setPixel(x, y, qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
    }
  }
  return image;
}

TEST_F(Frames, OnionSkinShowsThePreviousFrameFaintlyOnScreenOnly) {
  for (TMenuItem* shape : {W().N5, W().N6}) {
    shape->Action()->trigger();
    PaintAll(W(), SomeCells(6));
    W().addframe1->Action()->trigger();
    PaintAll(W(), SomeCells(7));
    // A black cell over a red one of the previous frame.
    int x = 0;
    while (SomeCells(6)[x] != kRed) ++x;
    // Cells are numbered row by row, 32 to a row, so index 37 is column 5 of row 1. The cell is
    // blackened because the previous frame's colour can be seen only where the current frame is
    // dark.
    W().PaintCell(x % 32, x / 32, clBlack);
    const TCellIndices current = W().FieldCellIndices();
    const Picture field = Snapshot(*W().Image1->Canvas);
    const QImage plain = Shown(W());
    W().onionskin1->Action()->trigger();
    ASSERT_TRUE(W().onionskin1->Checked());
    const QImage onion = Shown(W());
    EXPECT_EQ(onion, Expected(*W().Image1->Canvas, W().DotShape, current, SomeCells(6)))
        << shape->Caption();
    EXPECT_NE(onion, plain);
    // The black cell shows the previous red at a quarter.
    const TPoint p = SamplePointOf(x % 32, x / 32);
    EXPECT_EQ(ColorOf(onion.pixel(p.X, p.Y)), OnionColor(Palette[kRed]));
    // 0x3F is 63, a quarter of 255 rounded down, and it sits in the red byte.
    EXPECT_EQ(OnionColor(Palette[kRed]), 0x3Fu);
    // Reads of the field see the current frame alone.
    EXPECT_EQ(Snapshot(*W().Image1->Canvas), field);
    EXPECT_EQ(W().SampleCell(x % 32, x / 32), clBlack);
    // Painting and erasing follow at once.
    Stroke(x % 32, x / 32);
    TCellIndices painted = current;
    // A stroke paints red here, so the expected picture is built from the earlier cells with this
    // one changed. The onion skin must give way at this cell without any further command.
    painted[x] = kRed;
    EXPECT_EQ(Shown(W()), Expected(*W().Image1->Canvas, W().DotShape, painted, SomeCells(6)));
    // Off gives back the field's own pixels exactly.
    W().onionskin1->Action()->trigger();
    // An all-black previous frame gives the overlay nothing to draw, so the expected picture comes
    // down to the field's own pixels.
    EXPECT_EQ(Shown(W()), Expected(*W().Image1->Canvas, W().DotShape, painted, Uniform(kBlack)));
    // This removes the frame added in this pass, so that the second shape again starts from a
    // single frame with the onion skin off.
    W().deleteframe1->Action()->trigger();
  }
}

TEST_F(Frames, OnionSkinHidesOnTheFirstFrameAndWhilePlaying) {
  PaintAll(W(), SomeCells(1));
  W().addframe1->Action()->trigger();
  W().onionskin1->Action()->trigger();
  EXPECT_TRUE(W().Image1->OverlayVisible());
  W().play1->Action()->trigger();
  EXPECT_FALSE(W().Image1->OverlayVisible());
  W().play1->Action()->trigger();
  // With two frames, next wraps from frame 1 to frame 0, which has none before it. The menu item
  // is not touched, so the overlay has to hide because of the frame alone.
  W().nextframe1->Action()->trigger();
  ASSERT_EQ(W().CurrentFrame, 0);
  EXPECT_FALSE(W().Image1->OverlayVisible());
}

// ---- History ------------------------------------------------------------------------------------

TEST_F(Frames, UndoAndRedoGoThroughStrokesClearsOpensAndFrameCommands) {
  // states[0] is the window as it started, and a copy is added after each step below: eleven
  // steps, twelve states. A command that recorded two history steps, or none, would put the undo
  // loop out of line with this list.
  std::vector<TAnimation> states{W().CurrentAnimation()};
  auto note = [&] { states.push_back(W().CurrentAnimation()); };
  Stroke(1, 1);
  note();
  {
    FieldMouse mouse(W());  // one stroke over several cells is one step
    mouse.Press(Qt::LeftButton, QPoint(4, 20));
    mouse.Move(QPoint(60, 20));
    mouse.Release(Qt::LeftButton, QPoint(60, 20));
  }
  note();
  W().N2->Action()->trigger();
  note();
  W().N3->Action()->trigger();
  note();
  W().addframe1->Action()->trigger();
  note();
  Stroke(5, 5);
  note();
  W().duplicateframe1->Action()->trigger();
  note();
  // The drag needs the strip on screen. Showing the window changes no frame and must not be a
  // history step, so nothing is noted after it.
  W().frames1->Action()->trigger();
  Drag(W(), 2, 0);
  note();
  W().SetFrameDelay(500);
  note();
  W().deleteframe1->Action()->trigger();
  note();
  TemporaryFolder folder;
  // A pattern file here is 1024 bytes, one for each of the 32 x 32 cells, and a newline. Each byte
  // is the cell's colour index, 2 being blue.
  WriteAll(folder.Path() / "p.dat", std::string(1024, '\x02') + "\n");
  answers_.push_back(folder.Path() / "p.dat");
  saveAnswer_ = TSaveAnswer::Discard;  // open asks first: the frames are not saved
  W().open1->Action()->trigger();
  ASSERT_EQ(saveQuestions_.size(), 1u);
  note();
  for (std::size_t i = states.size() - 1; i > 0; --i) {
    ASSERT_EQ(W().CurrentAnimation(), states[i]) << "before undo " << i;
    QTest::keyClick(window_.get(), Qt::Key_Z, Qt::ControlModifier);
  }
  EXPECT_EQ(W().CurrentAnimation(), states[0]);
  W().undo1->Action()->trigger();  // nothing more to undo
  EXPECT_EQ(W().CurrentAnimation(), states[0]);
  for (std::size_t i = 1; i < states.size(); ++i) {
    // Odd steps use one redo shortcut and even steps the other, so both are tried along a single
    // run.
    if (i % 2) {
      QTest::keyClick(window_.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    } else {
      QTest::keyClick(window_.get(), Qt::Key_Y, Qt::ControlModifier);
    }
    ASSERT_EQ(W().CurrentAnimation(), states[i]) << "after redo " << i;
  }
  // A new change forgets what could be redone.
  W().undo1->Action()->trigger();
  Stroke(9, 9);
  const TAnimation changed = W().CurrentAnimation();
  W().redo1->Action()->trigger();
  EXPECT_EQ(W().CurrentAnimation(), changed);
}

TEST_F(Frames, TheHistoryHoldsAtLeastAHundredSteps) {
  // The window grows to 151 frames, and 150 undos must bring it back to the one it began with. A
  // shorter history would leave some of the added frames in place.
  for (int i = 0; i < 150; ++i) W().addframe1->Action()->trigger();
  for (int i = 0; i < 150; ++i) W().undo1->Action()->trigger();
  EXPECT_EQ(W().CurrentAnimation().Frames.size(), 1u);
}

TEST_F(Frames, UndoClearKeepsItsMeaningBesideTheHistory) {
  PaintAll(W(), SomeCells(8));
  W().N2->Action()->trigger();
  W().undo1->Action()->trigger();  // the history brings the cells back
  EXPECT_EQ(W().FieldCellIndices(), SomeCells(8));
  // The history has just brought these same cells back, so without blackening the field the last
  // check would pass even if undo clear did nothing.
  PaintAll(W(), Uniform(kBlack));
  W().N3->Action()->trigger();  // and undo clear still restores what clear all took
  EXPECT_EQ(W().FieldCellIndices(), SomeCells(8));
}

// ---- Animation files
// -----------------------------------------------------------------------------

TEST_F(Frames, SaveAsAndOpenRoundTripTheFramesThroughAGif) {
  TemporaryFolder folder;
  const fs::path file = folder.Path() / "anim.gif";
  ThreeFrames(W());
  W().SelectFrame(1);
  W().SetFrameDelay(250);
  W().SetLoopCount(3);
  const TAnimation drawn = W().CurrentAnimation();
  answers_.push_back(file);
  W().saveanimation2->Action()->trigger();
  EXPECT_EQ(asked_, std::vector<std::string>{"SaveDialog2"});
  EXPECT_TRUE(errors_.empty()) << errors_.front();
  std::string written;
  // EncodeGif, like the file loader further down, returns something that tests true on failure, so
  // the assertion expects false. Encoding the same animation here gives the exact bytes the save
  // should have written.
  ASSERT_FALSE(EncodeGif(drawn, written));
  EXPECT_EQ(ReadAll(file), written);
  EXPECT_EQ(W().AnimationFileName, file);

  // A second window has nothing of the first in memory, so what it shows must come from the file.
  // It opens on frame 0, although frame 1 was current when the file was saved.
  auto other = std::make_unique<TSpeckwork>(nullptr);
  answers_.push_back(file);
  other->openanimation1->Action()->trigger();
  EXPECT_EQ(other->CurrentAnimation(), drawn);
  EXPECT_EQ(other->CurrentFrame, 0);
  EXPECT_EQ(other->FieldCellIndices(), Uniform(kRed));
  EXPECT_TRUE(other->MayDiscardFrames()) << "an animation just opened has nothing to save";
  other.reset();

  // Save writes over the file it came from, asking nothing.
  Stroke(0, 0);
  // No path is queued, so if this command asked for a name the dialog would be cancelled and the
  // file would keep its old bytes.
  W().saveanimation1->Action()->trigger();
  ASSERT_FALSE(EncodeGif(W().CurrentAnimation(), written));
  EXPECT_EQ(ReadAll(file), written);
  EXPECT_TRUE(questions_.empty());
}

TEST_F(Frames, SaveAsAsksBeforeReplacingAFileAndNoKeepsIt) {
  TemporaryFolder folder;
  const fs::path file = folder.Path() / "anim.gif";
  WriteAll(file, "old");
  // The refusal comes first, because a yes replaces the text that the check looks for. The
  // question count grows by one with each save.
  for (const bool yes : {false, true}) {
    replace_ = yes;
    answers_.push_back(file);
    W().saveanimation2->Action()->trigger();
    ASSERT_EQ(questions_.size(), yes ? 2u : 1u);
    EXPECT_EQ(questions_.back(), "anim.gif は既にあります。置き換えますか？");
    EXPECT_EQ(ReadAll(file) == "old", !yes);
  }
}

TEST_F(Frames, AFileThatIsNoAnimationChangesNothing) {
  TemporaryFolder folder;
  ThreeFrames(W());
  const TAnimation before = W().CurrentAnimation();
  saveAnswer_ = TSaveAnswer::Discard;  // asked before the dialog
  // The first text starts with a GIF signature and then breaks off; the second has no signature.
  // Both must end in one error message and leave the frames as they were.
  for (const char* bytes : {"GIF89a broken", "not a gif"}) {
    WriteAll(folder.Path() / "x.gif", bytes);
    answers_.push_back(folder.Path() / "x.gif");
    W().openanimation1->Action()->trigger();
    EXPECT_EQ(W().CurrentAnimation(), before);
    ASSERT_EQ(errors_.size(), 1u) << bytes;
    EXPECT_EQ(errors_.front().rfind("読み込めませんでした: ", 0), 0u) << errors_.front();
    errors_.clear();
  }
  // One question for each attempt: a failed open leaves the frames unsaved, so the second attempt
  // has to ask again.
  EXPECT_EQ(saveQuestions_.size(), 2u);
}

TEST_F(Frames, AGifOpensFromTheCommandLineOrADropAndADataFileAsToday) {
  TemporaryFolder folder;
  TAnimation animation;
  animation.Frames.resize(2);
  animation.Frames[0].Cells = SomeCells(1);
  animation.Frames[1].Cells = SomeCells(2);
  std::string gif;
  ASSERT_FALSE(EncodeGif(animation, gif));
  WriteAll(folder.Path() / "a.gif", gif);
  W().OpenFile(folder.Path() / "a.gif");
  EXPECT_EQ(W().CurrentAnimation(), animation);
  EXPECT_EQ(W().FileOpened, 0) << "an animation is no pattern to overwrite";

  auto dropped = std::make_unique<TSpeckwork>(nullptr);
  dropped->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dropped.get()));
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString((folder.Path() / "a.gif").string()))});
  // The events go to the native window, not to the picture, so the point is given in the window's
  // coordinates. The enter event must come before the drop, as in a real drag, for the drop to be
  // taken.
  const QPoint at = dropped->Image1->mapTo(dropped.get(), QPoint(10, 10));
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(dropped->windowHandle(), &enter);
  QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(dropped->windowHandle(), &drop);
  // The result is waited for, which leaves the window free to open the file after the drop event
  // has been handled.
  EXPECT_TRUE(WaitUntil([&] { return dropped->CurrentAnimation() == animation; }));

  WriteAll(folder.Path() / "p.dat", std::string(1024, '\x01') + "\n");
  W().OpenFile(folder.Path() / "p.dat");
  EXPECT_EQ(W().FieldCellIndices(), Uniform(kGreen));
  EXPECT_EQ(W().CurrentFrame, 0) << "a pattern opens into the current frame";
  EXPECT_EQ(W().CurrentAnimation().Frames.size(), 2u);
  EXPECT_EQ(W().FileOpened, 1);
}

// ---- The question before frames go ---------------------------------------------------------

struct CloseCase {
  const char* Name;
  TSaveAnswer Answer;
  // When false no path is queued, so a save dialog that comes up is cancelled.
  bool SaveDialogAnswered;
  bool Closes;
  bool Saved;
};

void PrintTo(const CloseCase& c, std::ostream* out) { *out << c.Name; }

class CloseQuestion : public Frames, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseQuestion, ClosingWithUnsavedFramesAsks) {
  TemporaryFolder folder;
  const fs::path file = folder.Path() / "anim.gif";
  ThreeFrames(W());
  saveAnswer_ = GetParam().Answer;
  if (GetParam().SaveDialogAnswered) answers_.push_back(file);
  const bool closed = W().close();
  EXPECT_EQ(saveQuestions_.size(), 1u);
  EXPECT_EQ(closed, GetParam().Closes);
  EXPECT_EQ(W().isVisible(), !GetParam().Closes);
  EXPECT_EQ(fs::exists(file), GetParam().Saved);
  if (GetParam().Saved) {
    TAnimation read;
    ASSERT_FALSE(LoadAnimationFile(file, read));
    EXPECT_EQ(read, W().CurrentAnimation());
  }
}

// The second row guards the frames: choosing to save and then cancelling the name must keep the
// window open, as Cancel itself does. Discard closes and writes no file.
const CloseCase CloseCases[] = {
    {"Save", TSaveAnswer::Save, true, true, true},
    {"SaveButCancelTheName", TSaveAnswer::Save, false, false, false},
    {"Discard", TSaveAnswer::Discard, false, true, false},
    {"Cancel", TSaveAnswer::Cancel, false, false, false},
};

INSTANTIATE_TEST_SUITE_P(Answers, CloseQuestion, ::testing::ValuesIn(CloseCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(Frames, NoQuestionWithOneFrameOrNothingUnsaved) {
  PaintAll(W(), SomeCells(1));
  EXPECT_TRUE(W().MayDiscardFrames()) << "one frame closes as today";
  TemporaryFolder folder;
  W().addframe1->Action()->trigger();
  answers_.push_back(folder.Path() / "a.gif");
  W().saveanimation2->Action()->trigger();
  EXPECT_TRUE(W().MayDiscardFrames());
  Stroke(2, 2);
  saveAnswer_ = TSaveAnswer::Cancel;
  EXPECT_FALSE(W().MayDiscardFrames());
  // A single question in the whole test, asked after the stroke, shows that the two earlier calls
  // answered true without asking.
  EXPECT_EQ(saveQuestions_.size(), 1u);
}

TEST_F(Frames, OpeningAnAnimationOverUnsavedFramesAsksFirst) {
  TemporaryFolder folder;
  TAnimation animation;
  animation.Frames.resize(1);
  animation.Frames[0].Cells = SomeCells(9);
  std::string gif;
  ASSERT_FALSE(EncodeGif(animation, gif));
  WriteAll(folder.Path() / "a.gif", gif);
  ThreeFrames(W());
  const TAnimation drawn = W().CurrentAnimation();
  saveAnswer_ = TSaveAnswer::Cancel;
  // The cancelled attempt stops before its dialog, so this path stays in the queue and serves the
  // second attempt below.
  answers_.push_back(folder.Path() / "a.gif");
  W().openanimation1->Action()->trigger();
  EXPECT_EQ(saveQuestions_.size(), 1u);
  EXPECT_TRUE(asked_.empty()) << "kept, the frames need no dialog";
  EXPECT_EQ(W().CurrentAnimation(), drawn);
  saveAnswer_ = TSaveAnswer::Discard;
  W().openanimation1->Action()->trigger();
  EXPECT_EQ(saveQuestions_.size(), 2u);
  EXPECT_EQ(asked_, std::vector<std::string>{"OpenDialog2"});
  EXPECT_EQ(W().CurrentAnimation(), animation);
}

}  // namespace
