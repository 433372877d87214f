// Painting the field with the mouse: presses, drags and releases delivered to the
// shown window, the coordinate boxes, and the pixels of the field's picture.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <algorithm>
#include <string>
#include <vector>

#include "app/Unit1.h"
#include "window_helpers.h"

namespace {

constexpr TColor Green = 0x0000EE00;

// Whether `inner` lies within `outer`; an empty rectangle lies anywhere.
bool Inside(const TRect& inner, const TRect& outer) {
  if (inner.IsEmpty()) return true;
  return inner.Left >= outer.Left && inner.Top >= outer.Top && inner.Right <= outer.Right &&
         inner.Bottom <= outer.Bottom;
}

QPoint CentreOf(int x, int y) { return QPoint(x * 8 + 4, y * 8 + 4); }

class Painting : public testing::Test {
 protected:
  void SetUp() override {
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    pristine = Snapshot(Canvas());
  }

  const TCanvas& Canvas() const { return *window.Image1->Canvas; }
  void Choose(int item) {
    window.RadioGroup1->Button(item)->click();
    ASSERT_EQ(window.RadioGroup1->ItemIndex(), item);
  }
  std::string Column() const { return window.Edit8->Text(); }
  std::string Row() const { return window.Edit9->Text(); }
  // Every pixel of cell (x, y)'s rectangle has `color`.
  bool CellFilled(int x, int y, TColor color) const {
    const TRect r = CellRectOf(x, y);
    for (int py = r.Top; py < r.Bottom; ++py) {
      for (int px = r.Left; px < r.Right; ++px) {
        if (Canvas().GetPixel(px, py) != color) return false;
      }
    }
    return true;
  }

  TSpeckwork window{nullptr};
  FieldMouse mouse{window};  // declared after the window: releases its buttons first
  Picture pristine;
};

// ---- The worked example, square and round -------------------------------------

class WorkedExample : public Painting, public testing::WithParamInterface<bool> {};

TEST_P(WorkedExample, GreenPressAt100By50PaintsCell12By6) {
  const bool round = GetParam();
  if (round) window.N6->Action()->trigger();
  ASSERT_EQ(window.DotShape, round ? 1 : 0);
  QTest::mouseClick(window.RadioGroup1->Button(1), Qt::LeftButton);
  ASSERT_EQ(window.RadioGroup1->ItemIndex(), 1);
  const Picture before = Snapshot(Canvas());

  mouse.Press(Qt::LeftButton, {100, 50});
  EXPECT_EQ(Column(), "12");
  EXPECT_EQ(Row(), "6");
  EXPECT_EQ(window.PenDown, 1);
  EXPECT_EQ(window.BrushIndex, 1);
  EXPECT_EQ(window.CellRect, (TRect{97, 49, 104, 56}));
  EXPECT_EQ(window.SampleCell(12, 6), Green);
  EXPECT_EQ(Canvas().Pen.Color, Green);
  EXPECT_EQ(Canvas().Brush.Color, Green);

  const Picture after = Snapshot(Canvas());
  const TRect changed = ChangedArea(before, after);
  if (!round) {
    EXPECT_EQ(changed, (TRect{97, 49, 104, 56}));
    EXPECT_TRUE(CellFilled(12, 6, Green));
  } else {
    EXPECT_FALSE(changed.IsEmpty());
    EXPECT_TRUE(Inside(changed, TRect{98, 50, 104, 56}))
        << changed.Left << "," << changed.Top << "," << changed.Right << "," << changed.Bottom;
    // The ellipse fills the middle of its box and leaves the box's corners.
    for (auto [x, y] : {std::pair{99, 51}, {100, 52}, {101, 53}, {102, 54}, {100, 50}, {98, 52}}) {
      EXPECT_EQ(after.At(x, y), Green) << x << "," << y;
    }
    for (auto [x, y] : {std::pair{98, 50}, {103, 50}, {98, 55}, {103, 55}, {97, 49}, {97, 52}}) {
      EXPECT_EQ(after.At(x, y), clBlack) << x << "," << y;
    }
  }
  for (int y = before.Height - 1; y >= 0; --y) {
    for (int x = 0; x < before.Width; ++x) {
      if (before.At(x, y) != after.At(x, y)) {
        ASSERT_EQ(after.At(x, y), Green) << x << "," << y;
      }
    }
  }

  mouse.Release(Qt::LeftButton, {100, 50});
  EXPECT_EQ(window.PenDown, 0);
  EXPECT_EQ(Snapshot(Canvas()), after);
}

INSTANTIATE_TEST_SUITE_P(Shapes, WorkedExample, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Round" : "Square"; });

// ---- What the screen shows --------------------------------------------------------

class PaintRecorder : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) rects.push_back(static_cast<QPaintEvent*>(event)->rect());
    return QObject::eventFilter(watched, event);
  }
  std::vector<QRect> rects;
};

// Asks the field for a repaint of one pixel and waits for it: any repaint asked
// for before is done by then, in an earlier paint or merged into the marker's.
// True when the marker's repaint came alone, so nothing else was asked for.
bool OnlyTheMarkerRepaints(TImage& field, PaintRecorder& recorder) {
  const QRect marker(0, 0, 1, 1);
  field.update(marker);
  if (!WaitUntil([&] {
        return std::any_of(recorder.rects.begin(), recorder.rects.end(),
                           [&](const QRect& rect) { return rect.contains(marker); });
      })) {
    ADD_FAILURE() << "the marker's repaint never came";
    return false;
  }
  for (const QRect& rect : recorder.rects) {
    if (rect != marker) {
      ADD_FAILURE() << "repainted " << rect.x() << "," << rect.y() << " " << rect.width() << "x"
                    << rect.height();
    }
  }
  return recorder.rects == std::vector<QRect>{marker};
}

TEST_F(Painting, APaintedCellRepaintsOnlyItsRectangle) {
  Choose(1);
  // Whatever the window still had to paint is done before recording.
  QCoreApplication::processEvents();
  PaintRecorder recorder;
  window.Image1->installEventFilter(&recorder);

  mouse.Press(Qt::LeftButton, {100, 50});
  ASSERT_TRUE(WaitUntil([&] { return !recorder.rects.empty(); }));
  for (const QRect& rect : recorder.rects) {
    EXPECT_TRUE(QRect(97, 49, 7, 7).contains(rect))
        << rect.x() << "," << rect.y() << " " << rect.width() << "x" << rect.height();
    EXPECT_NE(rect, window.Image1->rect());
  }

  recorder.rects.clear();
  mouse.Move({108, 50});
  ASSERT_TRUE(WaitUntil([&] { return !recorder.rects.empty(); }));
  for (const QRect& rect : recorder.rects) EXPECT_TRUE(QRect(105, 49, 7, 7).contains(rect));

  // Moves with the pen up repaint nothing on the field.
  mouse.Release(Qt::LeftButton, {108, 50});
  QCoreApplication::processEvents();
  recorder.rects.clear();
  mouse.Move({150, 150});
  mouse.Move({20, 200});
  EXPECT_TRUE(OnlyTheMarkerRepaints(*window.Image1, recorder));
  window.Image1->removeEventFilter(&recorder);

  // The window on the screen shows both cells, and the picture unscaled.
  const QPoint origin = window.Image1->mapTo(&window, QPoint(0, 0));
  auto shown = [&](int x, int y) {
    const QImage image =
        window.screen()->grabWindow(window.winId(), origin.x() + x, origin.y() + y, 1, 1).toImage();
    return image.isNull() ? 0xFFFFFFFFu : ColorOf(image.pixel(0, 0));
  };
  EXPECT_TRUE(WaitUntil([&] { return shown(100, 50) == Green && shown(108, 50) == Green; }))
      << std::hex << shown(100, 50) << " " << shown(108, 50);
  EXPECT_EQ(shown(100, 48), GridColor());
  EXPECT_EQ(shown(116, 50), clBlack);
}

TEST_F(Painting, PaintingACellInTheColourItShowsRepaintsNothing) {
  Choose(2);
  mouse.Press(Qt::LeftButton, CentreOf(5, 5));
  mouse.Move(CentreOf(6, 5));
  mouse.Release(Qt::LeftButton, CentreOf(6, 5));
  ASSERT_TRUE(CellFilled(5, 5, Palette[2]) && CellFilled(6, 5, Palette[2]));
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents();

  PaintRecorder recorder;
  window.Image1->installEventFilter(&recorder);
  // Over both cells again, then a pixel at a time inside one of them.
  mouse.Press(Qt::LeftButton, CentreOf(5, 5));
  mouse.Move(CentreOf(6, 5));
  mouse.Move(CentreOf(6, 5) + QPoint(1, 1));
  mouse.Move(CentreOf(6, 5) + QPoint(2, 2));
  EXPECT_TRUE(OnlyTheMarkerRepaints(*window.Image1, recorder));

  // The next cell is painted, and only it is repainted.
  recorder.rects.clear();
  mouse.Move(CentreOf(7, 5));
  ASSERT_TRUE(WaitUntil([&] { return !recorder.rects.empty(); }));
  for (const QRect& rect : recorder.rects) EXPECT_TRUE(QRect(57, 41, 7, 7).contains(rect));
  EXPECT_TRUE(CellFilled(7, 5, Palette[2]));
  mouse.Release(Qt::LeftButton, CentreOf(7, 5));
  window.Image1->removeEventFilter(&recorder);
}

// ---- Erasing ------------------------------------------------------------------------

class Erasing : public Painting, public testing::WithParamInterface<Qt::MouseButton> {};

TEST_P(Erasing, RightAndMiddlePaintBlackLikeANeverPaintedCell) {
  Choose(6);
  mouse.Press(Qt::LeftButton, CentreOf(2, 2));
  mouse.Move(CentreOf(3, 2));
  mouse.Release(Qt::LeftButton, CentreOf(3, 2));
  ASSERT_EQ(window.SampleCell(2, 2), Palette[6]);
  ASSERT_EQ(window.SampleCell(3, 2), Palette[6]);

  mouse.Press(GetParam(), CentreOf(2, 2));
  EXPECT_EQ(window.PenDown, 1);
  EXPECT_EQ(window.BrushIndex, 8);
  EXPECT_EQ(window.SampleCell(2, 2), clBlack);
  EXPECT_TRUE(CellFilled(2, 2, clBlack));
  EXPECT_EQ(window.SampleCell(3, 2), Palette[6]);
  // The choice of colour is left alone.
  EXPECT_EQ(window.RadioGroup1->ItemIndex(), 6);

  mouse.Move(CentreOf(3, 2));
  mouse.Release(GetParam(), CentreOf(3, 2));
  EXPECT_EQ(window.PenDown, 0);
  EXPECT_EQ(Snapshot(Canvas()), pristine);
}

INSTANTIATE_TEST_SUITE_P(Buttons, Erasing, testing::Values(Qt::RightButton, Qt::MiddleButton),
                         [](const auto& info) {
                           return info.param == Qt::RightButton ? "Right" : "Middle";
                         });

// ---- The last pixel row and column -------------------------------------------------

struct EdgePress {
  const char* name;
  QPoint press;
  const char* column;
  const char* row;
  QPoint inside;  // a position inside the field to drag to afterwards
  int cellX, cellY;
};

void PrintTo(const EdgePress& edge, std::ostream* out) { *out << edge.name; }

class PressOnTheEdge : public Painting, public testing::WithParamInterface<EdgePress> {};

TEST_P(PressOnTheEdge, ShowsThirtyTwoAndPaintsNothing) {
  const EdgePress& c = GetParam();
  mouse.Press(Qt::LeftButton, c.press);
  EXPECT_EQ(Column(), c.column);
  EXPECT_EQ(Row(), c.row);
  EXPECT_EQ(window.PenDown, 1);
  EXPECT_EQ(window.BrushIndex, 0);
  EXPECT_EQ(Snapshot(Canvas()), pristine);
  EXPECT_EQ(window.CellRect, (TRect{0, 0, 0, 0}));

  // The pen is down: the first position inside the field paints.
  mouse.Move(c.inside);
  EXPECT_EQ(window.SampleCell(c.cellX, c.cellY), Palette[0]);
  EXPECT_TRUE(CellFilled(c.cellX, c.cellY, Palette[0]));
  mouse.Release(Qt::LeftButton, c.inside);
}

INSTANTIATE_TEST_SUITE_P(
    Edges, PressOnTheEdge,
    testing::Values(EdgePress{"LastColumn", {256, 100}, "32", "12", {255, 100}, 31, 12},
                    EdgePress{"LastRow", {100, 256}, "12", "32", {100, 255}, 12, 31},
                    EdgePress{"Corner", {256, 256}, "32", "32", {250, 250}, 31, 31}),
    [](const auto& info) { return info.param.name; });

// ---- Dragging outside the field ----------------------------------------------------

// Positions outside the picture, past every edge, and the column and row they
// show: -1..-7 still truncate to column (row) 0, -8 and below lie in -1 or less;
// 256 and beyond lie in column (row) 32 or more.
struct Outside {
  QPoint at;
  const char* column;
  const char* row;
};
const std::vector<Outside> OutsideTheField = {
    {{-8, 100}, "-1", "12"},  {{-15, 60}, "-1", "7"},     {{-16, 60}, "-2", "7"},
    {{100, -8}, "12", "-1"},  {{60, -15}, "7", "-1"},     {{60, -16}, "7", "-2"},
    {{-8, -8}, "-1", "-1"},   {{-100, -60}, "-12", "-7"}, {{-7, -8}, "0", "-1"},
    {{-8, -7}, "-1", "0"},    {{256, 10}, "32", "1"},     {{263, 10}, "32", "1"},
    {{264, 10}, "33", "1"},   {{300, 250}, "37", "31"},   {{10, 256}, "1", "32"},
    {{250, 300}, "31", "37"}, {{400, 400}, "50", "50"},   {{256, -5}, "32", "0"},
    {{-5, 256}, "0", "32"}};

// With the pen down, the mouse goes to every position outside the field: each
// shows its column and row, nothing is painted and the pen stays down.
void ExpectDraggingOutsidePaintsNothing(TSpeckwork& window, FieldMouse& mouse) {
  const Picture painted = Snapshot(*window.Image1->Canvas);
  for (const Outside& far : OutsideTheField) {
    SCOPED_TRACE(std::to_string(far.at.x()) + "," + std::to_string(far.at.y()));
    mouse.Move(far.at);
    EXPECT_EQ(window.Edit8->Text(), far.column);
    EXPECT_EQ(window.Edit9->Text(), far.row);
    EXPECT_EQ(Snapshot(*window.Image1->Canvas), painted);
    EXPECT_EQ(window.PenDown, 1);
  }
}

TEST_F(Painting, DragPastTheLeftAndTopEdges) {
  mouse.Press(Qt::LeftButton, {3, 3});
  ASSERT_EQ(window.SampleCell(0, 0), Palette[0]);
  // -1..-7 truncate to 0 and paint in column 0 (row 0).
  for (int k = 1; k <= 7; ++k) {
    mouse.Move({-k, k * 8 + 3});
    EXPECT_EQ(Column(), "0") << k;
    EXPECT_EQ(Row(), std::to_string(k));
    EXPECT_EQ(window.SampleCell(0, k), Palette[0]) << k;
    EXPECT_TRUE(CellFilled(0, k, Palette[0])) << k;

    mouse.Move({(k + 8) * 8 + 3, -k});
    EXPECT_EQ(Column(), std::to_string(k + 8));
    EXPECT_EQ(Row(), "0") << k;
    EXPECT_EQ(window.SampleCell(k + 8, 0), Palette[0]) << k;
    EXPECT_TRUE(CellFilled(k + 8, 0, Palette[0])) << k;
  }
  EXPECT_EQ(window.SampleCell(0, 8), clBlack);
  EXPECT_EQ(window.SampleCell(16, 0), clBlack);

  // Past the edges, wholly outside the picture.
  ExpectDraggingOutsidePaintsNothing(window, mouse);
  // Back inside, the drag goes on painting.
  mouse.Move(CentreOf(5, 5));
  EXPECT_EQ(window.SampleCell(5, 5), Palette[0]);
  mouse.Release(Qt::LeftButton, CentreOf(5, 5));
  EXPECT_EQ(window.PenDown, 0);
}

TEST_F(Painting, DragPastTheRightAndBottomEdges) {
  mouse.Press(Qt::LeftButton, {250, 250});
  ASSERT_EQ(window.SampleCell(31, 31), Palette[0]);
  ExpectDraggingOutsidePaintsNothing(window, mouse);
  mouse.Move({255, 0});
  EXPECT_EQ(window.SampleCell(31, 0), Palette[0]);
  mouse.Release(Qt::LeftButton, {255, 0});
}

TEST_F(Painting, MovesWithThePenUpOnlyShowTheCoordinates) {
  mouse.Move({100, 50});
  EXPECT_EQ(Column(), "12");
  EXPECT_EQ(Row(), "6");
  mouse.Move({0, 256});
  EXPECT_EQ(Column(), "0");
  EXPECT_EQ(Row(), "32");
  mouse.Move({7, 9});
  EXPECT_EQ(Column(), "0");
  EXPECT_EQ(Row(), "1");
  EXPECT_EQ(window.PenDown, 0);
  EXPECT_EQ(Snapshot(Canvas()), pristine);
}

// The boxes skip setting the text they were last given, but not once someone has
// typed over it.
TEST_F(Painting, ACoordinateBoxTypedOverShowsTheCoordinateAgain) {
  mouse.Move({100, 50});
  ASSERT_EQ(Column(), "12");
  window.Edit8->setFocus();
  window.Edit8->selectAll();
  QTest::keyClicks(window.Edit8, "99");
  ASSERT_EQ(Column(), "99");
  mouse.Move({101, 50});  // the same column
  EXPECT_EQ(Column(), "12");
}

// ---- Lost releases, a change of colour and a second button while dragging ---------

TEST_F(Painting, ALostReleaseLeavesThePenDown) {
  Choose(2);
  // The field hears of the press but never of its release: the button went up
  // where the field was not told.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(CentreOf(4, 4)),
                    window.Image1->mapToGlobal(QPointF(CentreOf(4, 4))), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window.Image1, &press);
  ASSERT_EQ(window.SampleCell(4, 4), Palette[2]);
  EXPECT_EQ(window.PenDown, 1);

  // Moves with no button held keep painting with the pressed colour.
  Choose(3);
  mouse.Move(CentreOf(5, 4));
  EXPECT_EQ(window.SampleCell(5, 4), Palette[2]);

  // Menu commands leave the colour of the last press in force.
  window.N2->Action()->trigger();
  window.buturishoku1->Action()->trigger();
  window.N4->Action()->trigger();
  EXPECT_EQ(window.BrushIndex, 2);
  EXPECT_EQ(window.PenDown, 1);
  mouse.Move(CentreOf(6, 4));
  EXPECT_EQ(window.SampleCell(6, 4), Palette[2]);
  EXPECT_EQ(window.SampleCell(5, 4), clBlack);

  // A release on the field lifts the pen at last.
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(CentreOf(6, 4)),
                      window.Image1->mapToGlobal(QPointF(CentreOf(6, 4))), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(window.Image1, &release);
  EXPECT_EQ(window.PenDown, 0);
  mouse.Move(CentreOf(7, 4));
  EXPECT_EQ(window.SampleCell(7, 4), clBlack);
  EXPECT_EQ(Column(), "7");
}

TEST_F(Painting, ChangingTheColourWhileDraggingWaitsForTheNextPress) {
  mouse.Press(Qt::LeftButton, CentreOf(0, 3));
  Choose(2);
  mouse.Move(CentreOf(1, 3));
  EXPECT_EQ(window.BrushIndex, 0);
  EXPECT_EQ(window.SampleCell(1, 3), Palette[0]);
  mouse.Release(Qt::LeftButton, CentreOf(1, 3));

  mouse.Press(Qt::LeftButton, CentreOf(2, 3));
  EXPECT_EQ(window.BrushIndex, 2);
  EXPECT_EQ(window.SampleCell(2, 3), Palette[2]);
  mouse.Move(CentreOf(3, 3));
  EXPECT_EQ(window.SampleCell(3, 3), Palette[2]);
  mouse.Release(Qt::LeftButton, CentreOf(3, 3));
  EXPECT_EQ(window.SampleCell(0, 3), Palette[0]);
}

struct SecondButton {
  const char* name;
  Qt::MouseButton first;
  Qt::MouseButton second;
  bool releaseFirst;  // which button goes up first; either lifts the pen
};

void PrintTo(const SecondButton& buttons, std::ostream* out) { *out << buttons.name; }

class SecondButtonWhileDragging : public Painting,
                                  public testing::WithParamInterface<SecondButton> {};

TEST_P(SecondButtonWhileDragging, DecidesTheColourAndPaintsAtOnce) {
  const SecondButton& c = GetParam();
  auto indexOf = [](Qt::MouseButton button) { return button == Qt::LeftButton ? 3 : 8; };
  // Cells (5..9, 5) start white, so both yellow and black show.
  for (int x = 5; x <= 9; ++x) window.PaintCell(x, 5, Palette[6]);
  Choose(3);

  mouse.Press(c.first, CentreOf(5, 5));
  EXPECT_EQ(window.BrushIndex, indexOf(c.first));
  mouse.Move(CentreOf(6, 5));
  EXPECT_EQ(window.SampleCell(6, 5), Palette[indexOf(c.first)]);

  mouse.Press(c.second, CentreOf(7, 5));
  EXPECT_EQ(window.BrushIndex, indexOf(c.second));
  EXPECT_EQ(window.PenDown, 1);
  EXPECT_EQ(window.SampleCell(7, 5), Palette[indexOf(c.second)]);
  mouse.Move(CentreOf(8, 5));
  EXPECT_EQ(window.SampleCell(8, 5), Palette[indexOf(c.second)]);

  const Qt::MouseButton up = c.releaseFirst ? c.first : c.second;
  const Qt::MouseButton stillHeld = c.releaseFirst ? c.second : c.first;
  mouse.Release(up, CentreOf(8, 5));
  EXPECT_EQ(window.PenDown, 0);
  // The other button is still held, but the pen is up.
  mouse.Move(CentreOf(9, 5));
  EXPECT_EQ(Column(), "9");
  EXPECT_EQ(window.SampleCell(9, 5), Palette[6]);
  mouse.Release(stillHeld, CentreOf(9, 5));
  EXPECT_EQ(window.PenDown, 0);
  EXPECT_EQ(window.SampleCell(5, 5), Palette[indexOf(c.first)]);
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, SecondButtonWhileDragging,
    testing::Values(
        SecondButton{"LeftThenRight", Qt::LeftButton, Qt::RightButton, false},
        SecondButton{"RightThenLeft", Qt::RightButton, Qt::LeftButton, false},
        SecondButton{"MiddleThenLeftReleaseMiddle", Qt::MiddleButton, Qt::LeftButton, true},
        SecondButton{"LeftThenMiddleReleaseLeft", Qt::LeftButton, Qt::MiddleButton, true}),
    [](const auto& info) { return info.param.name; });

// ---- The grid and everything else -------------------------------------------------

TEST_F(Painting, TheGridSurvivesADragOverEveryCell) {
  Choose(6);
  mouse.Press(Qt::LeftButton, CentreOf(0, 0));
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) mouse.Move(CentreOf(y % 2 == 0 ? x : 31 - x, y));
  }
  mouse.Release(Qt::LeftButton, CentreOf(0, 31));
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) ASSERT_TRUE(CellFilled(x, y, Palette[6])) << x << "," << y;
  }
  for (int y = 0; y <= 256; ++y) {
    for (int x = 0; x <= 256; ++x) {
      if (OnGridLineItself(x, y)) {
        ASSERT_EQ(Canvas().GetPixel(x, y), GridColor()) << x << "," << y;
      }
    }
  }
  EXPECT_EQ(Canvas().GetPixel(256, 256), clBlack);
}

TEST_F(Painting, PaintingTouchesNothingButTheCellUnderThePointer) {
  window.Timer1->Enabled = false;
  window.PaintCell(1, 1, Palette[2]);
  window.N2->Action()->trigger();
  window.N3->Action()->trigger();
  window.buturishoku1->Action()->trigger();
  window.CurrentFileName = "/tmp/pattern.dat";
  window.FileOpened = 1;

  auto texts = [&] {
    std::vector<std::string> all;
    for (TEdit* box : {window.Edit1, window.Edit11, window.Edit12, window.Edit13, window.Edit14,
                       window.Edit15, window.Edit16, window.Edit17, window.Edit18}) {
      all.push_back(box->Text());
    }
    return all;
  };
  const std::vector<std::string> textsBefore = texts();
  ASSERT_EQ(textsBefore[0], "Edit1");
  ASSERT_NE(textsBefore[1], "");
  const int bar = window.ProgressBar1->Position();
  const Picture preview = Snapshot(*window.PaintBox1->Canvas);
  const TCellIndices snapshot = window.ClearedCells;
  ASSERT_EQ(snapshot[1 * 32 + 1], 2);

  // Each press and move changes at most the pixels of the cell under the pointer.
  Choose(4);
  Picture before = Snapshot(Canvas());
  auto step = [&](auto action, int x, int y) {
    action();
    const Picture after = Snapshot(Canvas());
    const TRect changed = ChangedArea(before, after);
    EXPECT_TRUE(Inside(changed, CellRectOf(x, y)))
        << x << "," << y << ": " << changed.Left << "," << changed.Top << "," << changed.Right
        << "," << changed.Bottom;
    before = after;
  };
  step([&] { mouse.Press(Qt::LeftButton, CentreOf(10, 10)); }, 10, 10);
  step([&] { mouse.Move(CentreOf(11, 10)); }, 11, 10);
  step([&] { mouse.Move(CentreOf(31, 0)); }, 31, 0);
  step([&] { mouse.Press(Qt::RightButton, CentreOf(1, 1)); }, 1, 1);
  step([&] { mouse.Release(Qt::RightButton, CentreOf(1, 1)); }, 1, 1);
  step([&] { mouse.Release(Qt::LeftButton, CentreOf(1, 1)); }, 1, 1);
  EXPECT_EQ(window.SampleCell(11, 10), Palette[4]);
  EXPECT_EQ(window.SampleCell(1, 1), clBlack);

  EXPECT_EQ(texts(), textsBefore);
  EXPECT_EQ(window.ProgressBar1->Position(), bar);
  EXPECT_EQ(Snapshot(*window.PaintBox1->Canvas), preview);
  EXPECT_EQ(window.ClearedCells, snapshot);
  EXPECT_EQ(window.CurrentFileName, "/tmp/pattern.dat");
  EXPECT_EQ(window.FileOpened, 1);
  EXPECT_TRUE(window.buturishoku1->Checked());
  EXPECT_FALSE(window.N4->Checked());
  EXPECT_TRUE(window.N5->Checked());
  EXPECT_EQ(window.DotShape, 0);
  EXPECT_EQ(window.RadioGroup1->ItemIndex(), 4);
}

}  // namespace
