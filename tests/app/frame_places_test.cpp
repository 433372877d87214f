// A click on the current frame's picture in the frames window, with the real
// mouse: on a display larger than the field the view moves so that the dot
// clicked is in it, as near its middle as the frame allows, and the status box
// says where the view is; a click on another frame's picture only makes that
// frame current; a 32 x 32 frame has no view to move.
#include <gtest/gtest.h>

#include <QAction>
#include <QTest>
#include <memory>
#include <string>

#include "app/Unit1.h"
#include "app/Unit2.h"
#include "display_size_helpers.h"
#include "window_helpers.h"

namespace {

// A frame whose every dot tells its place.
TCellGrid Numbered(TGridSize size) {
  TCellGrid cells(size, BlackIndex);
  for (int y = 0; y < size.Height; ++y) {
    for (int x = 0; x < size.Width; ++x) {
      cells.At(x, y) = static_cast<std::uint8_t>((x + 3 * y) % 9);
    }
  }
  return cells;
}

struct PlaceCase {
  TGridSize Display;
  QPoint Click;     // on the picture's 64 x 64 pixels, from its top-left
  int Column, Row;  // the frame's dot under it
  int ViewLeft, ViewTop;
};

void PrintTo(const PlaceCase& c, std::ostream* out) { *out << SizeText(c.Display); }

class FramePlaces : public ::testing::TestWithParam<PlaceCase> {
 protected:
  void SetUp() override {
    window_ = std::make_unique<TSpeckwork>(nullptr);
    ASSERT_NO_FATAL_FAILURE(ShowStill(*window_));
  }
  void TearDown() override { window_.reset(); }

  TSpeckwork& W() { return *window_; }

  // A click on strip picture `index` at `point` of it.
  void ClickPicture(int index, QPoint point) {
    TFrameStrip* strip = W().FramesWindow->FrameStrip1;
    const QRect item = strip->ItemRect(index);
    ASSERT_EQ(item.size(), QSize(64, 64));
    QTest::mouseClick(strip->View(), Qt::LeftButton, {}, item.topLeft() + point);
  }

  std::unique_ptr<TSpeckwork> window_;
};

TEST_P(FramePlaces, AClickOnTheCurrentFramesPictureBringsItsPlaceIntoView) {
  const PlaceCase& c = GetParam();
  if (c.Display != FieldGridSize) {
    ASSERT_NO_FATAL_FAILURE(TypeDisplaySize(W(), c.Display));
  }
  const TCellGrid first = Numbered(c.Display);
  W().PutCells(first);
  W().addframe1->Action()->trigger();  // a second frame, current
  if (W().FramesWindow == nullptr || !W().FramesWindow->Showing()) {
    W().frames1->Action()->trigger();
  }
  ASSERT_NE(W().FramesWindow, nullptr);
  ASSERT_TRUE(W().FramesWindow->Showing());
  ASSERT_EQ(W().CurrentFrame, 1);
  W().Edit1->Text = std::string();

  // Another frame's picture: that frame becomes current, and the view stays.
  ASSERT_NO_FATAL_FAILURE(ClickPicture(0, c.Click));
  EXPECT_EQ(W().CurrentFrame, 0);
  EXPECT_EQ(W().ViewLeft, 0);
  EXPECT_EQ(W().ViewTop, 0);
  EXPECT_EQ(W().Edit1->Text(), "");

  // The current frame's picture: the view moves to the dot clicked.
  ASSERT_NO_FATAL_FAILURE(ClickPicture(0, c.Click));
  EXPECT_EQ(W().CurrentFrame, 0);
  EXPECT_EQ(W().ViewLeft, c.ViewLeft);
  EXPECT_EQ(W().ViewTop, c.ViewTop);
  EXPECT_EQ(W().FieldCellIndices(), FieldViewOf(first, c.ViewLeft, c.ViewTop));
  if (c.Display == FieldGridSize) {
    EXPECT_EQ(W().Edit1->Text(), "");
    return;
  }
  EXPECT_GE(c.Column, W().ViewLeft);
  EXPECT_LT(c.Column, W().ViewLeft + FieldCells);
  EXPECT_GE(c.Row, W().ViewTop);
  EXPECT_LT(c.Row, W().ViewTop + FieldCells);
  EXPECT_EQ(W().Edit1->Text(), "表示位置 " + std::to_string(c.ViewLeft) + ", " +
                                   std::to_string(c.ViewTop) + " / " + SizeText(c.Display));
  // The field shows the dot clicked where the view puts it.
  EXPECT_EQ(W().SampleCell(c.Column - c.ViewLeft, c.Row - c.ViewTop),
            Palette[first.At(c.Column, c.Row)]);
}

// A picture is 64 x 64 pixels whatever the frame's shape: 64 x 32 is 2 pixels a
// dot across and 1 down, 256 x 256 a quarter pixel a dot.
INSTANTIATE_TEST_SUITE_P(FramePlaces, FramePlaces,
                         ::testing::Values(PlaceCase{{64, 32}, {48, 40}, 48, 20, 32, 0},
                                           PlaceCase{{128, 64}, {10, 50}, 20, 50, 4, 32},
                                           PlaceCase{{256, 256}, {63, 63}, 252, 252, 224, 224},
                                           PlaceCase{{256, 256}, {20, 36}, 80, 144, 64, 128},
                                           PlaceCase{{16, 64}, {32, 60}, 8, 60, 0, 32},
                                           PlaceCase{{32, 32}, {60, 60}, 30, 30, 0, 0}),
                         [](const auto& info) {
                           return std::to_string(info.param.Display.Width) + "x" +
                                  std::to_string(info.param.Display.Height) + "at" +
                                  std::to_string(info.param.Click.x()) + "_" +
                                  std::to_string(info.param.Click.y());
                         });

}  // namespace
