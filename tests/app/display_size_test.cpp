// The display size: its window's presets and boxes, every frame resized as one
// step of the history, a display smaller than the field (its cells only, the
// face colour around them, presses there painting nothing), a larger one seen
// through the field's 32 x 32 view, counts of the display's dots, GIFs at their
// size, the pair saves refused, and an import into a fresh window.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QRadioButton>
#include <QTest>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/DisplaySizeWindow.h"
#include "app/ImportWindow.h"
#include "app/Unit1.h"
#include "core/field/counts.h"
#include "core/field/fielddrawing.h"
#include "core/field/gridresize.h"
#include "core/frames/animation.h"
#include "core/frames/animationfiles.h"
#include "dialog_answers.h"
#include "test_files.h"
#include "window_helpers.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRed = 0;
constexpr int kBlue = 2;
constexpr char kPairRefusal[] =
    "a pattern pair holds 32 × 32 dots; save the frames as GIF, or export a header";

TColor Face() { return ColorToRGB(clBtnFace); }

// A grid whose every cell tells its place, in every palette index.
TCellGrid Numbered(TGridSize size) {
  TCellGrid cells(size, 0);
  for (int y = 0; y < size.Height; ++y) {
    for (int x = 0; x < size.Width; ++x)
      cells.At(x, y) = static_cast<std::uint8_t>((x + 2 * y) % 9);
  }
  return cells;
}

class DisplaySize : public ::testing::Test {
 protected:
  void SetUp() override {
    dialogs_.Replace = true;
    window_ = std::make_unique<TSpeckwork>(nullptr);
    ASSERT_NO_FATAL_FAILURE(ShowStill(*window_));
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  }
  void TearDown() override { window_.reset(); }

  TSpeckwork& W() { return *window_; }
  TDisplaySizeWindow& D() { return *W().DisplaySizeWindow; }

  void OpenSizeWindow() {
    W().displaysize1->Action()->trigger();
    ASSERT_NE(W().DisplaySizeWindow, nullptr);
    ASSERT_TRUE(D().Showing());
  }

  // A preset chosen from the list with the keyboard, as a user does, then OK.
  void ChoosePreset(int index) {
    ASSERT_NO_FATAL_FAILURE(OpenSizeWindow());
    D().ComboBox1->setFocus();
    QTest::keyClick(D().ComboBox1, Qt::Key_Home);
    for (int i = 0; i < index; ++i) QTest::keyClick(D().ComboBox1, Qt::Key_Down);
    ASSERT_EQ(D().ComboBox1->ItemIndex(), index);
    QTest::mouseClick(D().Button1, Qt::LeftButton);
  }

  // A size typed into the boxes and a corner clicked, then OK.
  void TypeSize(TGridSize size, int corner) {
    ASSERT_NO_FATAL_FAILURE(OpenSizeWindow());
    for (auto [box, value] : {std::pair{D().SpinEdit1, size.Width}, {D().SpinEdit2, size.Height}}) {
      box->selectAll();
      QTest::keyClicks(box, QString::number(value));
      QTest::keyClick(box, Qt::Key_Return);
    }
    QRadioButton* button = D().RadioGroup1->Button(corner);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
    ASSERT_EQ(D().RadioGroup1->ItemIndex(), corner);
    QTest::mouseClick(D().Button1, Qt::LeftButton);
  }

  // A key pressed in the main window with the field focused, as after painting.
  void KeyOnField(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
    W().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&W()));
    W().Image1->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), W().Image1);
    QTest::keyClick(W().Image1, key, modifiers);
  }

  const TCellGrid& Frame(int index = -1) {
    return W()
        .Animation.Frames[static_cast<std::size_t>(index < 0 ? W().CurrentFrame : index)]
        .Cells;
  }

  DialogAnswers dialogs_;
  TemporaryFolder folder_;
  std::unique_ptr<TSpeckwork> window_;
};

class DisplaySizePreset : public DisplaySize, public ::testing::WithParamInterface<int> {};

// Every preset resizes the frames, and the field shows the display's cells
// from the top-left, the face colour with no grid past a smaller display's
// edge; the counts are of the display's dots. Undo brings 32 x 32 back.
TEST_P(DisplaySizePreset, SetsEveryFrameAndTheField) {
  const TGridSize size = DisplaySizePresets()[static_cast<std::size_t>(GetParam())];
  W().addframe1->Action()->trigger();
  ASSERT_NO_FATAL_FAILURE(ChoosePreset(GetParam()));
  EXPECT_FALSE(D().Showing());
  EXPECT_EQ(W().DisplaySize(), size);
  for (std::size_t i = 0; i < W().Animation.Frames.size(); ++i) {
    EXPECT_EQ(W().Animation.Frames[i].Cells.Size(), size) << i;
  }
  const int columns = std::min(size.Width, 32);
  const int rows = std::min(size.Height, 32);
  EXPECT_EQ(W().FieldColumns, columns);
  EXPECT_EQ(W().FieldRows, rows);
  const TCanvas& canvas = *W().Image1->Canvas;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const bool inside = x < columns && y < rows;
      ASSERT_EQ(W().SampleCell(x, y), inside ? clBlack : Face()) << x << "," << y;
      // Where a cell's top-left grid pixel lies: a grid line inside only.
      if (x > columns || y > rows || (inside && x > 0 && y > 0)) {
        ASSERT_EQ(canvas.GetPixel(x * 8, y * 8 + 3), inside ? GridColor() : Face())
            << x << "," << y;
      }
    }
  }
  if (columns < 32) {
    EXPECT_EQ(canvas.GetPixel(columns * 8, 3), GridColor());
  }

  W().RadioGroup1->ItemIndex = kRed;
  {
    FieldMouse mouse(W());
    mouse.Press(Qt::LeftButton, {4, 4});
    mouse.Release(Qt::LeftButton, {4, 4});
  }
  ASSERT_EQ(Frame().At(0, 0), kRed);
  W().buturishoku1->Action()->trigger();
  EXPECT_DOUBLE_EQ(W().CellsPerPercent, size.Dots() / 100.0);
  EXPECT_EQ(W().Edit11->Text(), PercentText(1, size.Dots() / 100.0));
  EXPECT_EQ(W().ProgressBar1->Position(), static_cast<int>(100 / size.Dots()));

  W().undo1->Action()->trigger();                             // the red cell
  if (size != FieldGridSize) W().undo1->Action()->trigger();  // the size
  EXPECT_EQ(W().DisplaySize(), FieldGridSize);
  EXPECT_EQ(W().Animation.Frames.size(), 2u);
  EXPECT_EQ(Snapshot(canvas), Snapshot(FieldPicture(Uniform(BlackIndex), 0)));
}

INSTANTIATE_TEST_SUITE_P(Each, DisplaySizePreset, ::testing::Range(0, 10), [](const auto& info) {
  const TGridSize size = DisplaySizePresets()[static_cast<std::size_t>(info.param)];
  return std::to_string(size.Width) + "x" + std::to_string(size.Height);
});

TEST_F(DisplaySize, TheBoxesTakeOneTo256AndTheListFollowsThem) {
  ASSERT_NO_FATAL_FAILURE(OpenSizeWindow());
  EXPECT_EQ(D().Size(), FieldGridSize);
  EXPECT_EQ(D().ComboBox1->ItemIndex(), 6);
  const auto type = [](TSpinEdit* box, const char* text) {
    box->selectAll();
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);
  };
  type(D().SpinEdit1, "257");  // the box takes no third digit past 256
  type(D().SpinEdit2, "0");    // nor a size below 1
  EXPECT_EQ(D().Size(), (TGridSize{25, 32}));
  EXPECT_EQ(D().ComboBox1->ItemIndex(), -1);
  type(D().SpinEdit1, "64");
  type(D().SpinEdit2, "32");
  EXPECT_EQ(D().ComboBox1->ItemIndex(), 7);
  type(D().SpinEdit1, "256");
  type(D().SpinEdit2, "256");
  EXPECT_EQ(D().Size(), (TGridSize{256, 256}));  // 65,536 dots, the most a frame holds
  EXPECT_TRUE(D().Button1->isEnabled());
  EXPECT_EQ(D().Label3->Caption(), "");
  QTest::mouseClick(D().Button2, Qt::LeftButton);
  EXPECT_FALSE(D().Showing());
  EXPECT_EQ(W().DisplaySize(), FieldGridSize);
}

// A new size keeps the dots at the corner chosen in every frame, as one step.
TEST_F(DisplaySize, ASizeChangeIsOneStepForAllFrames) {
  W().PutCells(Numbered(FieldGridSize));
  W().addframe1->Action()->trigger();
  PaintAll(W(), SomeCells(3));
  const TAnimation before = W().CurrentAnimation();

  ASSERT_NO_FATAL_FAILURE(TypeSize({16, 8}, 3));  // bottom-right
  ASSERT_EQ(W().DisplaySize(), (TGridSize{16, 8}));
  ASSERT_EQ(W().Animation.Frames.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(W().Animation.Frames[i].Cells,
              ResizedCells(before.Frames[i].Cells, {16, 8}, TKeptCorner::BottomRight))
        << i;
  }
  EXPECT_EQ(W().FieldCellIndices()[0], SomeCells(3)[24 * 32 + 16]);

  W().undo1->Action()->trigger();
  ASSERT_EQ(W().Animation.Frames.size(), 2u);
  EXPECT_EQ(W().Animation.Frames[0].Cells, before.Frames[0].Cells);
  EXPECT_EQ(W().Animation.Frames[1].Cells, before.Frames[1].Cells);
  EXPECT_EQ(W().CurrentAnimation(), before);
  // The field of 32 x 32 again: every cell, and the whole grid, no face left.
  const TCanvas& canvas = *W().Image1->Canvas;
  for (int n = 0; n < CellCount; ++n) {
    ASSERT_EQ(W().SampleCell(n % 32, n / 32), Palette[before.Frames[1].Cells[n]]) << n;
  }
  for (int y = 0; y <= 256; ++y) {
    for (int x = 0; x <= 256; ++x) {
      if (!OnGridLineItself(x, y)) continue;
      ASSERT_EQ(canvas.GetPixel(x, y), GridColor()) << x << "," << y;
    }
  }
  W().redo1->Action()->trigger();
  EXPECT_EQ(W().DisplaySize(), (TGridSize{16, 8}));
}

// On a 16 x 16 display a press or drag outside it paints nothing, the boxes
// show nothing there, and the counts are percentages of 256 dots.
TEST_F(DisplaySize, OutsideASmallerDisplayNothingIsPainted) {
  ASSERT_NO_FATAL_FAILURE(ChoosePreset(1));
  ASSERT_EQ(W().DisplaySize(), (TGridSize{16, 16}));
  W().RadioGroup1->ItemIndex = kBlue;
  const Picture untouched = Snapshot(*W().Image1->Canvas);
  const TColor pen = W().Image1->Canvas->Pen.Color;
  {
    FieldMouse mouse(W());
    mouse.Press(Qt::LeftButton, {200, 50});  // cell (25, 6)
    EXPECT_EQ(W().Edit8->Text(), "");
    EXPECT_EQ(W().Edit9->Text(), "");
    mouse.Move({140, 140});  // cell (17, 17)
    mouse.Release(Qt::LeftButton, {140, 140});
  }
  EXPECT_EQ(Snapshot(*W().Image1->Canvas), untouched);
  EXPECT_EQ(W().Image1->Canvas->Pen.Color, pen);
  EXPECT_EQ(Frame(), TCellGrid({16, 16}, BlackIndex));

  {
    FieldMouse mouse(W());
    mouse.Press(Qt::LeftButton, {100, 20});  // cell (12, 2)
    EXPECT_EQ(W().Edit8->Text(), "12");
    EXPECT_EQ(W().Edit9->Text(), "2");
    for (int x = 100; x < 220; x += 4) mouse.Move({x, 20});  // on to cell (27, 2)
    mouse.Release(Qt::LeftButton, {220, 20});
  }
  TCellGrid wanted({16, 16}, BlackIndex);
  for (int x = 12; x < 16; ++x) wanted.At(x, 2) = kBlue;
  EXPECT_EQ(Frame(), wanted);
  EXPECT_EQ(W().SampleCell(16, 2), Face());

  W().buturishoku1->Action()->trigger();
  EXPECT_EQ(W().Edit13->Text(), "1.56");  // 4 of 256
  EXPECT_EQ(W().Edit18->Text(), "1.56");
  EXPECT_EQ(W().ProgressBar1->Position(), 1);
  W().N4->Action()->trigger();
  EXPECT_EQ(W().Edit13->Text(), "1.56");
  EXPECT_EQ(W().Edit11->Text(), "0");

  // Clear all and undo clear act on the display's cells alone.
  W().N2->Action()->trigger();
  EXPECT_EQ(Frame(), TCellGrid({16, 16}, BlackIndex));
  EXPECT_EQ(W().SampleCell(20, 2), Face());
  W().N3->Action()->trigger();
  EXPECT_EQ(Frame(), wanted);
  EXPECT_EQ(W().SampleCell(20, 2), Face());
  EXPECT_EQ(W().SampleCell(13, 2), Palette[kBlue]);
}

// On a 64 x 32 display the field is a view: Ctrl+arrows move it by 8 dots,
// Ctrl+Home back, the boxes show frame coordinates, and paint lands there.
TEST_F(DisplaySize, ALargerDisplayIsSeenThroughAView) {
  ASSERT_NO_FATAL_FAILURE(ChoosePreset(7));
  ASSERT_EQ(W().DisplaySize(), (TGridSize{64, 32}));
  W().PutCells(Numbered({64, 32}));
  W().Timer1->Enabled = false;

  KeyOnField(Qt::Key_Right);
  EXPECT_EQ(W().ViewLeft, 8);
  EXPECT_EQ(W().Edit1->Text(), "表示位置 8, 0 / 64 x 32");
  EXPECT_TRUE(W().Timer1->Enabled());
  EXPECT_EQ(W().FieldCellIndices(), FieldViewOf(Numbered({64, 32}), 8, 0));
  EXPECT_EQ(W().SampleCell(0, 0), Palette[Numbered({64, 32}).At(8, 0)]);
  for (int i = 0; i < 5; ++i) KeyOnField(Qt::Key_Right);
  EXPECT_EQ(W().ViewLeft, 32);  // kept on the frame
  KeyOnField(Qt::Key_Down);
  EXPECT_EQ(W().ViewTop, 0);  // no rows below
  KeyOnField(Qt::Key_Left);
  EXPECT_EQ(W().ViewLeft, 24);

  W().RadioGroup1->ItemIndex = kRed;
  {
    FieldMouse mouse(W());
    mouse.Press(Qt::LeftButton, {100, 50});  // field cell (12, 6)
    EXPECT_EQ(W().Edit8->Text(), "36");
    EXPECT_EQ(W().Edit9->Text(), "6");
    mouse.Release(Qt::LeftButton, {100, 50});
  }
  EXPECT_EQ(Frame().At(36, 6), kRed);
  EXPECT_EQ(W().SampleCell(12, 6), Palette[kRed]);

  KeyOnField(Qt::Key_Home);
  EXPECT_EQ(W().ViewLeft, 0);
  EXPECT_EQ(W().Edit1->Text(), "表示位置 0, 0 / 64 x 32");
  EXPECT_EQ(W().FieldCellIndices(), FieldViewOf(Frame(), 0, 0));

  // Clear all takes the whole frame, out of view too; undo clear brings it back.
  const TCellGrid painted = Frame();
  W().N2->Action()->trigger();
  EXPECT_EQ(Frame(), TCellGrid({64, 32}, BlackIndex));
  W().N3->Action()->trigger();
  EXPECT_EQ(Frame(), painted);

  // The counts are of 2,048 dots, and the pair saves are refused.
  W().buturishoku1->Action()->trigger();
  const TPhysicalCount count = CountPhysicalOf(painted);
  EXPECT_EQ(W().Edit18->Text(), PercentText(count.Lit, 20.48));
  EXPECT_EQ(W().ProgressBar1->Position(), count.Lit * 100 / 2048);
}

// Each pair save of another size says why in a message box, asks for no name
// and writes nothing.
TEST_F(DisplaySize, ThePairSavesAreRefusedForAnotherSize) {
  ASSERT_NO_FATAL_FAILURE(ChoosePreset(1));
  W().CurrentFileName = folder_.Path() / "pair.dat";
  W().FileOpened = 1;
  for (TMenuItem* item : {W().save1, W().save2, W().save3, W().save4}) {
    SCOPED_TRACE(item->objectName().toStdString());
    dialogs_.Errors.clear();
    dialogs_.Names.push_back(folder_.Path() / "other");
    item->Action()->trigger();
    ASSERT_EQ(dialogs_.Errors.size(), 1u);
    EXPECT_EQ(dialogs_.Errors[0], kPairRefusal);
    EXPECT_TRUE(dialogs_.Dialogs.empty());
    dialogs_.Names.clear();
  }
  EXPECT_TRUE(fs::is_empty(folder_.Path()));
}

struct RoundTrip {
  int Preset;
  TGridSize Size;
};

class DisplaySizeGif : public DisplaySize, public ::testing::WithParamInterface<RoundTrip> {};

// A GIF saved at a size opens at that size, in a new window as well.
TEST_P(DisplaySizeGif, RoundTripKeepsTheSize) {
  ASSERT_NO_FATAL_FAILURE(ChoosePreset(GetParam().Preset));
  ASSERT_EQ(W().DisplaySize(), GetParam().Size);
  W().PutCells(Numbered(GetParam().Size));
  W().addframe1->Action()->trigger();
  W().PaintCell(3, 4, Palette[kBlue]);
  const TAnimation drawn = W().CurrentAnimation();
  const fs::path gif = folder_.Path() / "sized.gif";
  dialogs_.Names.push_back(gif);
  W().saveanimation2->Action()->trigger();
  ASSERT_TRUE(dialogs_.Errors.empty()) << dialogs_.Errors.front();
  TAnimation read;
  ASSERT_FALSE(LoadAnimationFile(gif, read));
  EXPECT_EQ(read, drawn);

  TSpeckwork other(nullptr);
  other.StartWithPatternFile(gif);
  EXPECT_TRUE(dialogs_.Errors.empty());
  EXPECT_EQ(other.DisplaySize(), GetParam().Size);
  EXPECT_EQ(other.CurrentAnimation(), drawn);
  EXPECT_EQ(other.FieldCellIndices(), FieldViewOf(drawn.Frames[0].Cells));
}

INSTANTIATE_TEST_SUITE_P(Sizes, DisplaySizeGif,
                         ::testing::Values(RoundTrip{1, {16, 16}}, RoundTrip{7, {64, 32}}),
                         [](const auto& info) {
                           return std::to_string(info.param.Size.Width) + "x" +
                                  std::to_string(info.param.Size.Height);
                         });

// Importing into a fresh window replaces its blank frame; into a painted one
// the frames go after the current frame.
TEST_F(DisplaySize, AnImportIntoAFreshWindowReplacesItsBlankFrame) {
  TAnimation two;
  two.Frames = {{SomeCells(1), 100}, {SomeCells(2), 100}};
  std::string bytes;
  ASSERT_FALSE(EncodeGif(two, bytes));
  const fs::path gif = folder_.Write("two.gif", bytes);
  for (const bool painted : {false, true}) {
    SCOPED_TRACE(painted);
    TSpeckwork window(nullptr);
    if (painted) window.PaintCell(0, 0, Palette[kRed]);
    dialogs_.Names.push_back(gif);
    window.imageimport1->Action()->trigger();
    ASSERT_NE(window.ImportWindow, nullptr);
    QTest::mouseClick(window.ImportWindow->Button2, Qt::LeftButton);
    const TAnimation after = window.CurrentAnimation();
    ASSERT_EQ(after.Frames.size(), painted ? 3u : 2u);
    EXPECT_EQ(after.Frames[painted ? 1 : 0].Cells, SomeCells(1));
    window.undo1->Action()->trigger();
    EXPECT_EQ(window.CurrentAnimation().Frames.size(), 1u);
  }
}

}  // namespace
