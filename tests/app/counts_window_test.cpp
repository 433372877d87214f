// The physical and visual dot counts through the real window: the menu commands,
// the percentage boxes, the occupancy bar and the check marks.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QAction>
#include <QDeadlineTimer>
#include <QRadioButton>
#include <QTest>
#include <array>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "app/Unit1.h"
#include "dialog_answers.h"
#include "platform/Application.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRed = 0, kGreen = 1, kBlue = 2, kYellow = 3, kViolet = 4, kAqua = 5, kWhite = 6,
              kGrey = 7, kBlack = 8;

// Everything a count shows: the eight boxes, the bar and the two check marks,
// both as the window's own state and as the menu actions show them.
struct CountView {
  std::array<std::string, 8> Boxes;  // Edit11..Edit17, Edit18
  int Bar = 0;
  bool Physical = false;
  bool Visual = false;
  bool PhysicalAction = false;
  bool VisualAction = false;
  friend bool operator==(const CountView&, const CountView&) = default;
};

std::ostream& operator<<(std::ostream& out, const CountView& view) {
  out << "boxes [";
  for (const std::string& box : view.Boxes) out << '"' << box << "\" ";
  return out << "] bar " << view.Bar << " physical " << view.Physical << "/" << view.PhysicalAction
             << " visual " << view.Visual << "/" << view.VisualAction;
}

class CountsWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    window_.Timer1->Enabled = false;
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
  }
  void TearDown() override { EXPECT_TRUE(dialogs_.Errors.empty()) << dialogs_.Errors.front(); }

  CountView View() const {
    const TSpeckwork& w = window_;
    return CountView{{w.Edit11->Text(), w.Edit12->Text(), w.Edit13->Text(), w.Edit14->Text(),
                      w.Edit15->Text(), w.Edit16->Text(), w.Edit17->Text(), w.Edit18->Text()},
                     w.ProgressBar1->Position(),
                     w.buturishoku1->Checked(),
                     w.N4->Checked(),
                     w.buturishoku1->Action()->isChecked(),
                     w.N4->Action()->isChecked()};
  }

  void Physical() { window_.buturishoku1->Action()->trigger(); }
  void Visual() { window_.N4->Action()->trigger(); }

  // Chooses a colour in the radio group by clicking it.
  void Choose(int index) {
    QTest::mouseClick(window_.RadioGroup1->Button(index), Qt::LeftButton);
    ASSERT_EQ(window_.RadioGroup1->ItemIndex(), index);
  }
  // Paints a cell with a left click in its middle.
  void Click(int x, int y) {
    QTest::mouseClick(window_.Image1, Qt::LeftButton, {}, QPoint(x * 8 + 4, y * 8 + 4));
    ASSERT_EQ(window_.SampleCell(x, y), Palette[window_.RadioGroup1->ItemIndex()]) << x << "," << y;
  }
  void Fill(TColor color) {
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x) window_.PaintCell(x, y, color);
    }
  }

  DialogAnswers dialogs_;  // made before the window, gone after it
  TSpeckwork window_{nullptr};
};

CountView PhysicalView(std::string red, std::string green, std::string blue, std::string lit,
                       int bar) {
  return CountView{{red, green, blue, "", "", "", "", lit}, bar, true, false, true, false};
}
CountView VisualView(std::array<std::string, 7> colors, std::string total, int bar) {
  CountView view{{}, bar, false, true, false, true};
  for (int i = 0; i < 7; ++i) view.Boxes[i] = colors[i];
  view.Boxes[7] = total;
  return view;
}

TEST_F(CountsWindow, StartsWithEmptyBoxesNoBarAndNoCheckMark) {
  EXPECT_EQ(View(), (CountView{{"", "", "", "", "", "", "", ""}, 0, false, false, false, false}));
  EXPECT_EQ(window_.ProgressBar1->minimum(), 0);
  EXPECT_EQ(window_.ProgressBar1->maximum(), 100);
}

// Ten red and five white cells painted with the mouse, counted both ways.
TEST_F(CountsWindow, TenRedAndFiveWhiteThroughBothCommands) {
  Choose(kRed);
  for (int i = 0; i < 10; ++i) Click(i * 3 % 32, i * 7 % 32);
  Choose(kWhite);
  for (int i = 0; i < 5; ++i) Click(31 - i, 20 + i);

  Physical();
  EXPECT_EQ(View(), PhysicalView("1.46", "0.488", "0.488", "1.46", 1));

  Visual();
  EXPECT_EQ(View(), VisualView({"0.977", "0", "0", "0", "0", "0", "0.488"}, "1.46", 1));
}

// The wiring of both commands on a field where every box shows its own value:
// n cells of palette entry n - 1 for the seven colours, eight grey cells that
// count nowhere, and one colour outside the palette that is lit but of no colour
// and no element. A box wired to the wrong count shows another box's value.
TEST_F(CountsWindow, EveryBoxShowsItsOwnCount) {
  int cell = 0;
  for (int entry = 0; entry < 7; ++entry) {
    for (int n = 0; n <= entry; ++n, ++cell)
      window_.PaintCell(cell % 32, cell / 32, Palette[entry]);
  }
  for (int n = 0; n < 8; ++n, ++cell) window_.PaintCell(cell % 32, cell / 32, Palette[kGrey]);
  window_.PaintCell(31, 31, 0x00123456);

  // Red 1 + 4 + 5 + 7 = 17, green 2 + 4 + 6 + 7 = 19, blue 3 + 5 + 6 + 7 = 21,
  // lit 28 of the palette and the one outside it.
  Physical();
  EXPECT_EQ(View(), PhysicalView("1.66", "1.86", "2.05", "2.83", 2));
  Visual();
  EXPECT_EQ(View(), VisualView({"0.0977", "0.195", "0.293", "0.391", "0.488", "0.586", "0.684"},
                               "2.73", 2));
}

TEST_F(CountsWindow, CheckMarksSwitchAndThePhysicalCountEmptiesTheColourBoxes) {
  window_.PaintCell(0, 0, Palette[kYellow]);
  window_.PaintCell(1, 0, Palette[kAqua]);
  window_.PaintCell(2, 0, Palette[kWhite]);
  const CountView physical = PhysicalView("0.195", "0.293", "0.195", "0.293", 0);
  const CountView visual =
      VisualView({"0", "0", "0", "0.0977", "0", "0.0977", "0.0977"}, "0.293", 0);

  Visual();
  EXPECT_EQ(View(), visual);
  Physical();
  EXPECT_EQ(View(), physical);
  Visual();
  EXPECT_EQ(View(), visual);
  // The same command again keeps its own mark.
  Visual();
  EXPECT_EQ(View(), visual);
  Physical();
  Physical();
  EXPECT_EQ(View(), physical);
}

// The counts write nothing but their boxes, bar and marks.
TEST_F(CountsWindow, CountsLeaveTheFieldAndTheBrushAlone) {
  Choose(kAqua);
  Click(3, 4);
  Choose(kGreen);
  const int brush = window_.BrushIndex;
  std::array<TColor, 1024> before{};
  for (int n = 0; n < 1024; ++n) before[n] = window_.SampleCell(n % 32, n / 32);
  Physical();
  Visual();
  for (int n = 0; n < 1024; ++n) ASSERT_EQ(window_.SampleCell(n % 32, n / 32), before[n]) << n;
  EXPECT_EQ(window_.BrushIndex, brush);
  EXPECT_EQ(window_.RadioGroup1->ItemIndex(), kGreen);
}

class CountSnapshot : public CountsWindow, public ::testing::WithParamInterface<bool> {};

// After a count, every other command leaves the boxes, the bar and the marks as
// they were, even though the field changes under them.
TEST_P(CountSnapshot, OtherCommandsLeaveTheCountAlone) {
  const bool physical = GetParam();
  Choose(kRed);
  Click(0, 0);
  Click(5, 5);
  Choose(kWhite);
  Click(6, 6);
  physical ? Physical() : Visual();
  const CountView counted = View();
  ASSERT_EQ(counted.Physical, physical);
  ASSERT_EQ(counted.Visual, !physical);
  ASSERT_NE(counted.Boxes[7], "0");

  TemporaryFolder folder("speckwork-counts");
  // Both saves as write the same pair: the second replaces the first one's.
  dialogs_.Names = {folder.Path() / "saved", folder.Path() / "saved"};
  dialogs_.Replace = true;

  auto step = [&](const char* what, const std::function<void()>& command) {
    command();
    EXPECT_EQ(View(), counted) << "after " << what;
  };
  step("painting", [&] {
    Choose(kBlue);
    for (int x = 10; x < 20; ++x) Click(x, 12);
  });
  step("erasing", [&] { QTest::mouseClick(window_.Image1, Qt::RightButton, {}, QPoint(4, 4)); });
  ASSERT_EQ(window_.SampleCell(0, 0), Palette[kBlack]);
  step("clear all", [&] { window_.N2->Action()->trigger(); });
  ASSERT_EQ(window_.SampleCell(6, 6), Palette[kBlack]);
  step("undo clear", [&] { window_.N3->Action()->trigger(); });
  ASSERT_EQ(window_.SampleCell(6, 6), Palette[kWhite]);
  step("round dots", [&] { window_.N6->Action()->trigger(); });
  step("square dots", [&] { window_.N5->Action()->trigger(); });
  step("colour save as", [&] { window_.save2->Action()->trigger(); });
  step("mono save as", [&] { window_.save4->Action()->trigger(); });
  // Nothing was opened, so these do nothing, and the count still stands.
  step("colour overwrite save", [&] { window_.save1->Action()->trigger(); });
  step("mono overwrite save", [&] { window_.save3->Action()->trigger(); });
  EXPECT_TRUE(fs::exists(folder.Path() / "saved.dat"));
  EXPECT_TRUE(fs::exists(folder.Path() / "saved.txt"));
  EXPECT_TRUE(dialogs_.Names.empty()) << "a save as asked for no name";

  // The next count shows the field as it now stands.
  physical ? Physical() : Visual();
  EXPECT_NE(View(), counted);
}

INSTANTIATE_TEST_SUITE_P(Counts, CountSnapshot, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Physical" : "Visual");
                         });

}  // namespace
