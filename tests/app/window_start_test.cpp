// The window right after start: controls, menu, field, legend and status box.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <string>
#include <vector>

#include "app/Unit1.h"
#include "menu_table.h"
#include "window_helpers.h"

namespace {

// What the screen shows of a widget, as TColor values.
Picture Screen(QWidget* widget) {
  const QImage image = widget->grab().toImage();
  Picture picture{image.width(), image.height(), {}};
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) picture.Pixels.push_back(ColorOf(image.pixel(x, y)));
  }
  return picture;
}

}  // namespace

// The window draws its field and legend with the core's operations (their pixels
// are the core tests' business): a black field under the grid, and the legend.
TEST(WindowStart, FieldAndLegendAreTheCoresDrawings) {
  TSpeckwork window(nullptr);
  TCanvas field(FieldPictureSize, FieldPictureSize);
  field.Brush.Color = clBlack;
  field.FillRect(TRect{0, 0, 256, 256});
  DrawGridLines(field);
  EXPECT_TRUE(Snapshot(*window.Image1->Canvas) == Snapshot(field));
  // The grid leaves the pen wide and in its own colour; the brush stays black.
  EXPECT_EQ(window.Image1->Canvas->Pen.Width, 2);
  EXPECT_EQ(window.Image1->Canvas->Pen.Color, clAppWorkSpace);
  EXPECT_EQ(window.Image1->Canvas->Brush.Color, clBlack);

  TCanvas legend(LegendWidth, LegendHeight);
  DrawLegend(legend);
  EXPECT_TRUE(Snapshot(*window.Image2->Canvas) == Snapshot(legend));
}

TEST(WindowStart, ScreenShowsFieldAndLegendUnscaled) {
  TSpeckwork window(nullptr);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_EQ(Screen(window.Image1), Snapshot(*window.Image1->Canvas));
  EXPECT_EQ(Screen(window.Image2), Snapshot(*window.Image2->Canvas));
}

TEST(WindowStart, BoxesChoicesAndMarks) {
  TSpeckwork window(nullptr);
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Speckwork"));
  EXPECT_EQ(window.Edit1->Text(), "Edit1");
  EXPECT_EQ(window.Edit1->palette().color(QPalette::Base), QColor(Qt::white));
  for (TEdit* box : {window.Edit8, window.Edit9, window.Edit11, window.Edit12, window.Edit13,
                     window.Edit14, window.Edit15, window.Edit16, window.Edit17, window.Edit18}) {
    EXPECT_EQ(box->Text(), "") << box->objectName().toStdString();
  }
  EXPECT_EQ(window.ProgressBar1->minimum(), 0);
  EXPECT_EQ(window.ProgressBar1->maximum(), 100);
  EXPECT_EQ(window.ProgressBar1->Position(), 0);

  EXPECT_EQ(window.RadioGroup1->title(), QStringLiteral("色の選択"));
  const std::vector<QString> items = {"Red",    "Green", "Blue",  "Yellow",
                                      "Biolet", "Aqia",  "White", "Mono"};
  ASSERT_EQ(window.RadioGroup1->ItemCount(), 8);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(window.RadioGroup1->Button(i)->text(), items[static_cast<std::size_t>(i)]);
    EXPECT_EQ(window.RadioGroup1->Button(i)->isChecked(), i == 0) << i;
  }
  EXPECT_EQ(window.RadioGroup1->ItemIndex(), 0);

  EXPECT_TRUE(window.N5->Checked());
  EXPECT_FALSE(window.N6->Checked());
  EXPECT_FALSE(window.buturishoku1->Checked());
  EXPECT_FALSE(window.N4->Checked());

  EXPECT_EQ(window.PenDown, 0);
  EXPECT_EQ(window.DotShape, 0);
  EXPECT_EQ(window.FileOpened, 0);
  EXPECT_EQ(window.FieldColumns, 32);
  EXPECT_EQ(window.FieldRows, 32);
  EXPECT_TRUE(window.CurrentFileName.empty());
  EXPECT_EQ(window.CellsPerPercent, 10.24);
  EXPECT_EQ(window.BrushIndex, 0);
  EXPECT_EQ(window.CellRect, (TRect{0, 0, 0, 0}));
  for (std::uint8_t entry : window.ClearedCells) ASSERT_EQ(entry, 0);

  // The preview is empty: no pixel of its backing canvas was ever set.
  const TCanvas& preview = *window.PaintBox1->Canvas;
  ASSERT_EQ(preview.Width(), 40);
  ASSERT_EQ(preview.Height(), 40);
  for (int i = 0; i < 40 * 40; ++i) ASSERT_EQ(preview.Bits()[i] >> 24, 0u) << i;
}

struct Placement {
  const char* name;
  int left, top, width, height;
  QString text;  // caption or initial text; empty for pictures and the bar
};

TEST(WindowStart, ControlsSitAtTheirPlacesInTheClientArea) {
  TSpeckwork window(nullptr);
  const std::vector<Placement> table = {
      {"Label1", 12, 527, 60, 13, "ドット占有率"},
      {"Image1", 8, 32, 257, 257, ""},
      {"Label8", 8, 8, 30, 13, "X座標"},
      {"Label9", 128, 8, 30, 13, "Y座標"},
      {"Image2", 86, 342, 24, 171, ""},
      {"PaintBox1", 225, 315, 40, 40, ""},
      {"Label10", 164, 342, 11, 13, "%"},
      {"Label11", 164, 365, 11, 13, "%"},
      {"Label12", 164, 387, 11, 13, "%"},
      {"Label2", 291, 527, 11, 13, "%"},
      {"Label3", 164, 408, 11, 13, "%"},
      {"Label4", 164, 431, 11, 13, "%"},
      {"Label5", 164, 453, 11, 13, "%"},
      {"Label6", 164, 475, 11, 13, "%"},
      {"Edit1", 8, 295, 145, 21, "Edit1"},
      {"ProgressBar1", 78, 527, 150, 17, ""},
      {"Edit8", 44, 5, 40, 21, ""},
      {"Edit9", 164, 5, 37, 21, ""},
      {"RadioGroup1", 7, 328, 73, 193, "色の選択"},
      {"Edit11", 116, 339, 42, 21, ""},
      {"Edit12", 116, 361, 42, 21, ""},
      {"Edit13", 116, 383, 42, 21, ""},
      {"Edit18", 234, 524, 51, 21, ""},
      {"Edit14", 116, 405, 42, 21, ""},
      {"Edit15", 116, 427, 42, 21, ""},
      {"Edit16", 116, 449, 42, 21, ""},
      {"Edit17", 116, 471, 42, 21, ""},
  };
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  // The client area: 308 x 555 directly below the menu bar.
  EXPECT_EQ(window.ClientWidth(), 308);
  EXPECT_EQ(window.ClientHeight(), 555);
  EXPECT_EQ(window.Client()->geometry(), QRect(0, window.menuBar()->height(), 308, 555));
  EXPECT_GT(window.menuBar()->height(), 0);
  EXPECT_EQ(window.width(), 308);
  EXPECT_EQ(window.height(), window.menuBar()->height() + 555);

  // Controls in creation order, each where the table puts it.
  std::vector<QWidget*> controls;
  for (QObject* child : window.Client()->children()) {
    if (auto* widget = qobject_cast<QWidget*>(child)) controls.push_back(widget);
  }
  ASSERT_EQ(controls.size(), table.size());
  auto check = [&](const char* when) {
    for (std::size_t i = 0; i < table.size(); ++i) {
      const Placement& p = table[i];
      QWidget* control = controls[i];
      EXPECT_EQ(control->objectName(), QString::fromLatin1(p.name)) << when;
      EXPECT_EQ(control->geometry(), QRect(p.left, p.top, p.width, p.height))
          << p.name << " " << when;
      EXPECT_TRUE(control->isVisible()) << p.name;
    }
  };
  check("at start");
  EXPECT_EQ(window.Label1->text(), QStringLiteral("ドット占有率"));
  for (const Placement& p : table) {
    QWidget* control = window.Client()->findChild<QWidget*>(QString::fromLatin1(p.name));
    ASSERT_NE(control, nullptr) << p.name;
    if (auto* label = qobject_cast<QLabel*>(control)) {
      EXPECT_EQ(label->text(), p.text) << p.name;
    }
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
      EXPECT_EQ(edit->text(), p.text) << p.name;
    }
  }

  // Resizing the window moves none of them.
  window.resize(500, 800);
  ASSERT_TRUE(WaitUntil([&] { return window.width() == 500; }));
  check("after growing");
  window.resize(200, 300);
  ASSERT_TRUE(WaitUntil([&] { return window.width() == 200; }));
  check("after shrinking");
}

TEST(WindowStart, TabOrderFollowsTheTable) {
  TSpeckwork window(nullptr);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  window.Edit1->setFocus();
  ASSERT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == window.Edit1; }));

  auto nameOf = [&](QWidget* widget) -> std::string {
    if (widget == nullptr) return "(none)";
    if (widget->parentWidget() == window.RadioGroup1) return "RadioGroup1";
    return widget->objectName().toStdString();
  };
  std::vector<std::string> order = {nameOf(QApplication::focusWidget())};
  for (int step = 0; step < 40; ++step) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* focused = QApplication::focusWidget();
    if (focused == window.Edit1) break;
    const std::string name = nameOf(focused);
    if (name != order.back()) order.push_back(name);
  }
  const std::vector<std::string> expected = {"Edit1",  "Edit8",  "Edit9",  "RadioGroup1",
                                             "Edit11", "Edit12", "Edit13", "Edit18",
                                             "Edit14", "Edit15", "Edit16", "Edit17"};
  EXPECT_EQ(order, expected);
}

// The menus, their items, captions and keys as the shared table has them, each
// item the window's own member of that name; captions carry no mnemonic.
TEST(WindowStart, MenuCaptionsInOrderWithTheirKeys) {
  TSpeckwork window(nullptr);
  const std::vector<MenuRow>& expected = WindowMenus();
  const QList<QAction*> bar = window.menuBar()->actions();
  ASSERT_EQ(bar.size(), static_cast<qsizetype>(expected.size()));
  for (std::size_t m = 0; m < expected.size(); ++m) {
    const MenuRow& top = expected[m];
    QAction* topAction = bar[static_cast<qsizetype>(m)];
    EXPECT_EQ(topAction->text(), QString::fromUtf8(top.Caption));
    EXPECT_EQ((window.*top.Menu)->Action(), topAction) << top.Name;
    EXPECT_TRUE(topAction->shortcut().isEmpty()) << top.Name;
    EXPECT_TRUE(QKeySequence::mnemonic(topAction->text()).isEmpty()) << top.Name;
    ASSERT_NE(topAction->menu(), nullptr) << top.Name;
    EXPECT_EQ(topAction->menu()->objectName(), QString::fromLatin1(top.Name));

    const QList<QAction*> actions = topAction->menu()->actions();
    ASSERT_EQ(actions.size(), static_cast<qsizetype>(top.Items.size())) << top.Name;
    for (std::size_t i = 0; i < top.Items.size(); ++i) {
      const MenuItemRow& item = top.Items[i];
      QAction* action = actions[static_cast<qsizetype>(i)];
      EXPECT_EQ(action->objectName(), QString::fromLatin1(item.Name));
      EXPECT_EQ((window.*item.Item)->Action(), action) << item.Name;
      if (std::string(item.Caption) == "-") {
        EXPECT_TRUE(action->isSeparator()) << item.Name;
      } else {
        EXPECT_FALSE(action->isSeparator()) << item.Name;
        EXPECT_EQ(action->text(), QString::fromUtf8(item.Caption)) << item.Name;
        EXPECT_EQ((window.*item.Item)->Caption(), item.Caption) << item.Name;
      }
      QList<QKeySequence> keys;
      for (const char* key : item.Keys) {
        keys.append(QKeySequence::fromString(QString::fromLatin1(key), QKeySequence::PortableText));
      }
      EXPECT_EQ(action->shortcuts(), keys) << item.Name;
      EXPECT_TRUE(QKeySequence::mnemonic(action->text()).isEmpty()) << item.Name;
      EXPECT_EQ(action->isChecked(), std::string(item.Name) == "N5") << item.Name;
    }
  }
}

TEST(WindowStart, TimerEmptiesTheStatusBoxOnceAfterAboutOneInterval) {
  QElapsedTimer clock;
  clock.start();
  TSpeckwork window(nullptr);
  EXPECT_TRUE(window.Timer1->Enabled());
  EXPECT_EQ(window.Timer1->interval(), 1000);
  EXPECT_EQ(window.Edit1->Text(), "Edit1");

  int ticks = 0;
  const TNotifyEvent handler = window.Timer1->OnTimer;
  window.Timer1->OnTimer = [&](TObject* sender) {
    ++ticks;
    handler(sender);
  };
  ASSERT_TRUE(WaitUntil([&] { return window.Edit1->Text() == ""; }));
  // Qt may fire a coarse timer up to 5% early, never sooner.
  EXPECT_GE(clock.elapsed(), 900);
  EXPECT_EQ(ticks, 1);
  EXPECT_FALSE(window.Timer1->Enabled());
  // A disabled timer has nothing running that could tick again.
  EXPECT_FALSE(window.Timer1->isActive());
}

// The timer's own schedule shows whether enabling it again restarted its interval:
// a precise timer with an interval no stall of the machine reaches, so the
// outcome never rests on how fast the test runs. Its tick is then delivered by
// the test, as the frames tests move their clock and tick.
TEST(WindowStart, EnablingAnEnabledTimerKeepsItsInterval) {
  constexpr int Interval = 60000;
  TSpeckwork window(nullptr);
  window.Timer1->Enabled = false;
  window.Timer1->setTimerType(Qt::PreciseTimer);
  window.Timer1->setInterval(Interval);
  int ticks = 0;
  const TNotifyEvent handler = window.Timer1->OnTimer;
  window.Timer1->OnTimer = [&](TObject* sender) {
    ++ticks;
    handler(sender);
  };

  // Two status messages, the second while the first one's interval runs.
  window.Edit1->Text = "first";
  window.Timer1->Enabled = true;
  ASSERT_TRUE(window.Timer1->isActive());
  ASSERT_TRUE(WaitUntil([&] { return window.Timer1->remainingTime() < Interval - 20; }));
  const int left = window.Timer1->remainingTime();
  window.Edit1->Text = "second";
  window.Timer1->Enabled = true;
  EXPECT_TRUE(window.Timer1->Enabled());
  EXPECT_TRUE(window.Timer1->isActive());
  EXPECT_LE(window.Timer1->remainingTime(), left) << "enabling it again restarted the interval";
  EXPECT_EQ(ticks, 0);

  // The tick the first message scheduled clears the second one too.
  Tick(*window.Timer1);
  EXPECT_EQ(ticks, 1);
  EXPECT_EQ(window.Edit1->Text(), "");
  EXPECT_FALSE(window.Timer1->Enabled());
  EXPECT_FALSE(window.Timer1->isActive());

  // From idle, a new message is shown and cleared by the next tick of the real timer.
  window.Timer1->setInterval(100);
  window.Edit1->Text = "third";
  window.Timer1->Enabled = true;
  ASSERT_TRUE(WaitUntil([&] { return window.Edit1->Text() == ""; }));
  EXPECT_EQ(ticks, 2);
  EXPECT_FALSE(window.Timer1->Enabled());
}

TEST(WindowStartDeathTest, ExitEndsAtOnceWithStatusZero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        TSpeckwork window(nullptr);
        window.PaintCell(3, 3, Palette[0]);
        window.Exit2->Action()->trigger();
        std::fprintf(stderr, "still running\n");
        std::abort();
      },
      testing::ExitedWithCode(0), "");
}
