// The keyboard focus and the field: the status box has the focus when the window
// starts; a press on the field moves it to the field, as a drawing canvas takes
// it, so the Frame menu's keys reach the window and no longer type into the box.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QTest>
#include <memory>
#include <string>

#include "app/Unit1.h"
#include "core/field/field.h"
#include "window_helpers.h"

namespace {

class FieldFocus : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = std::make_unique<TSpeckwork>(nullptr);
    window_->Timer1->Enabled = false;  // the status box keeps "Edit1" for the comparisons
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  }

  TSpeckwork& W() { return *window_; }

  // A key as the windowing system delivers it: to the widget with the focus.
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, key, modifiers);
  }

  std::uint8_t CellIndex(int x, int y) { return W().FieldCellIndices()[y * FieldCells + x]; }

  std::unique_ptr<TSpeckwork> window_;
};

TEST_F(FieldFocus, TheStatusBoxHasTheFocusAtStartAndTabPassesTheFieldBy) {
  EXPECT_EQ(QApplication::focusWidget(), W().Edit1);
  EXPECT_FALSE(W().Image1->focusPolicy() & Qt::TabFocus);
  EXPECT_TRUE(W().Image1->focusPolicy() & Qt::ClickFocus);
}

TEST_F(FieldFocus, APressOnTheFieldTakesTheFocusAndTheFrameKeysWork) {
  {
    FieldMouse mouse(W());
    mouse.Press(Qt::LeftButton, QPoint(3 * CellSize + 4, 3 * CellSize + 4));
    mouse.Release(Qt::LeftButton, QPoint(3 * CellSize + 4, 3 * CellSize + 4));
  }
  EXPECT_EQ(QApplication::focusWidget(), W().Image1);
  ASSERT_EQ(CellIndex(3, 3), 0) << "the press painted red";
  W().addframe1->Action()->trigger();
  ASSERT_EQ(W().CurrentFrame, 1);
  const std::string status = W().Edit1->Text();

  Key(Qt::Key_Comma);
  EXPECT_EQ(W().CurrentFrame, 0) << "',' shows the previous frame";
  EXPECT_EQ(CellIndex(3, 3), 0);
  Key(Qt::Key_Period);
  EXPECT_EQ(W().CurrentFrame, 1) << "'.' shows the next frame";
  EXPECT_EQ(CellIndex(3, 3), BlackIndex);
  Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(W().Animation.Frames.size(), 1u) << "Ctrl+Z takes the added frame back";
  Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(CellIndex(3, 3), BlackIndex) << "and then the stroke";
  EXPECT_EQ(W().Edit1->Text(), status) << "no key reached the status box";
  EXPECT_EQ(QApplication::focusWidget(), W().Image1);
}

TEST_F(FieldFocus, APressWhilePlayingTakesTheFocusToo) {
  W().addframe1->Action()->trigger();
  W().play1->Action()->trigger();
  ASSERT_TRUE(W().Playing);
  {
    FieldMouse mouse(W());
    mouse.Press(Qt::RightButton, QPoint(10, 10));
    mouse.Release(Qt::RightButton, QPoint(10, 10));
  }
  EXPECT_FALSE(W().Playing) << "the press only stops the play";
  EXPECT_EQ(QApplication::focusWidget(), W().Image1);
  Key(Qt::Key_Return);
  EXPECT_TRUE(W().Playing) << "Enter plays again";
  EXPECT_EQ(W().Edit1->Text(), "Edit1");
}

}  // namespace
