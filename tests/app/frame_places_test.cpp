// A click on the current frame's picture in the frames window, with the real
// mouse: on a display larger than the field the view moves so that the dot
// clicked is in it, as near its middle as the frame allows, and the status box
// says where the view is; a click on another frame's picture only makes that
// frame current; a 32 x 32 frame has no view to move. A picture shows the whole
// frame in its own shape, the rest of it in the window's face colour, where a
// click moves nothing.
#include <gtest/gtest.h>

#include <QAction>
#include <QTest>
#include <algorithm>
#include <memory>
#include <string>

#include "app/Unit1.h"
#include "app/Unit2.h"
#include "core/pictures/framepictures.h"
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

class FramesWindowPictures : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = std::make_unique<TSpeckwork>(nullptr);
    ASSERT_NO_FATAL_FAILURE(ShowStill(*window_));
  }
  void TearDown() override { window_.reset(); }

  TSpeckwork& W() { return *window_; }

  // The display made `size`, its first frame `first`, and a second frame added
  // and current, with the frames window showing.
  void TwoFrames(TGridSize size, const TCellGrid& first) {
    if (size != FieldGridSize) {
      ASSERT_NO_FATAL_FAILURE(TypeDisplaySize(W(), size));
    }
    W().PutCells(first);
    W().addframe1->Action()->trigger();
    if (W().FramesWindow == nullptr || !W().FramesWindow->Showing()) {
      W().frames1->Action()->trigger();
    }
    ASSERT_NE(W().FramesWindow, nullptr);
    ASSERT_TRUE(W().FramesWindow->Showing());
    ASSERT_EQ(W().CurrentFrame, 1);
    W().Edit1->Text = std::string();
  }

  // A click on strip picture `index` at `point` of it.
  void ClickPicture(int index, QPoint point) {
    TFrameStrip* strip = W().FramesWindow->FrameStrip1;
    const QRect item = strip->ItemRect(index);
    ASSERT_EQ(item.size(), QSize(64, 64));
    QTest::mouseClick(strip->View(), Qt::LeftButton, {}, item.topLeft() + point);
  }

  std::unique_ptr<TSpeckwork> window_;
};

class FramePlaces : public FramesWindowPictures, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(FramePlaces, AClickOnTheCurrentFramesPictureBringsItsPlaceIntoView) {
  const PlaceCase& c = GetParam();
  const TCellGrid first = Numbered(c.Display);
  ASSERT_NO_FATAL_FAILURE(TwoFrames(c.Display, first));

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

// A picture is 64 x 64 pixels whatever the frame's shape, the frame drawn from
// its top-left at the largest whole number of pixels a dot that fits, scaled
// down past 64 dots a side: 64 x 32 and 16 x 64 are 1 pixel a dot, 128 x 64 and
// 256 x 256 a quarter pixel a dot, 8 x 256 drawn 2 x 64.
INSTANTIATE_TEST_SUITE_P(FramePlaces, FramePlaces,
                         ::testing::Values(PlaceCase{{64, 32}, {48, 20}, 48, 20, 32, 0},
                                           PlaceCase{{64, 32}, {5, 31}, 5, 31, 0, 0},
                                           PlaceCase{{128, 64}, {10, 30}, 20, 60, 4, 32},
                                           PlaceCase{{128, 64}, {63, 0}, 126, 0, 96, 0},
                                           PlaceCase{{256, 256}, {63, 63}, 252, 252, 224, 224},
                                           PlaceCase{{256, 256}, {20, 36}, 80, 144, 64, 128},
                                           PlaceCase{{16, 64}, {8, 60}, 8, 60, 0, 32},
                                           PlaceCase{{16, 64}, {15, 0}, 15, 0, 0, 0},
                                           PlaceCase{{8, 256}, {1, 40}, 4, 160, 0, 144},
                                           PlaceCase{{48, 48}, {47, 40}, 47, 40, 16, 16},
                                           PlaceCase{{32, 32}, {60, 60}, 30, 30, 0, 0}),
                         [](const auto& info) {
                           return std::to_string(info.param.Display.Width) + "x" +
                                  std::to_string(info.param.Display.Height) + "at" +
                                  std::to_string(info.param.Click.x()) + "_" +
                                  std::to_string(info.param.Click.y());
                         });

// A click on a picture in the face colour beside a frame of another shape.
struct MarginCase {
  TGridSize Display;
  QPoint Click;
};

void PrintTo(const MarginCase& c, std::ostream* out) {
  *out << SizeText(c.Display) << " at " << c.Click.x() << "," << c.Click.y();
}

// Beside the frame there is no dot: on another frame's picture the click makes
// that frame current, as ever, and on the current frame's the view stays and the
// status box says nothing.
TEST_F(FramesWindowPictures, AClickBesideTheFrameMovesNoView) {
  const MarginCase cases[] = {
      {{64, 32}, {30, 32}}, {{64, 32}, {63, 63}}, {{128, 64}, {5, 40}}, {{16, 64}, {16, 10}},
      {{16, 64}, {63, 0}},  {{8, 256}, {2, 0}},   {{48, 48}, {48, 20}}, {{48, 48}, {0, 48}},
  };
  for (const MarginCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c));
    window_ = std::make_unique<TSpeckwork>(nullptr);
    ASSERT_NO_FATAL_FAILURE(ShowStill(W()));
    ASSERT_NO_FATAL_FAILURE(TwoFrames(c.Display, Numbered(c.Display)));
    ASSERT_NO_FATAL_FAILURE(ClickPicture(0, c.Click));
    EXPECT_EQ(W().CurrentFrame, 0);
    ASSERT_NO_FATAL_FAILURE(ClickPicture(0, c.Click));
    EXPECT_EQ(W().CurrentFrame, 0);
    EXPECT_EQ(W().ViewLeft, 0);
    EXPECT_EQ(W().ViewTop, 0);
    EXPECT_EQ(W().Edit1->Text(), "");
  }
}

// What the strip shows for frame `index`, as Qt paints it.
QImage StripPicture(TSpeckwork& window, int index) {
  TFrameStrip* strip = window.FramesWindow->FrameStrip1;
  return strip->View()
      ->grab(strip->ItemRect(index))
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

// A 32 x 32 frame's picture is its dots as squares of 2 pixels, as it always was.
TEST_F(FramesWindowPictures, AFieldSizedFramesPictureIsTwoPixelsADot) {
  const TCellGrid first = Numbered(FieldGridSize);
  ASSERT_NO_FATAL_FAILURE(TwoFrames(FieldGridSize, first));
  const QImage shown = StripPicture(W(), 0);
  ASSERT_EQ(shown.size(), QSize(64, 64));
  const TCanvas wanted = FrameThumbnail(first, 2);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      ASSERT_EQ(ColorOf(shown.pixel(x, y)), wanted.GetPixel(x, y)) << x << "," << y;
    }
  }
}

// A frame of every dot lit shows as a lit rectangle of the frame's own shape
// at the picture's top-left; the rest of the picture is the face colour.
TEST_F(FramesWindowPictures, APictureHasTheFramesShape) {
  struct Case {
    TGridSize Display;
    int LitWidth, LitHeight;
  };
  const Case cases[] = {
      {{64, 32}, 64, 32}, {{16, 64}, 16, 64}, {{128, 64}, 64, 32},  {{8, 256}, 2, 64},
      {{48, 48}, 48, 48}, {{32, 16}, 64, 32}, {{256, 256}, 64, 64}, {{32, 32}, 64, 64},
  };
  const TColor lit = Palette[3];
  const TColor face = ColorToRGB(clBtnFace);
  ASSERT_NE(face, lit);
  for (const Case& c : cases) {
    SCOPED_TRACE(SizeText(c.Display));
    window_ = std::make_unique<TSpeckwork>(nullptr);
    ASSERT_NO_FATAL_FAILURE(ShowStill(W()));
    ASSERT_NO_FATAL_FAILURE(TwoFrames(c.Display, TCellGrid(c.Display, 3)));
    const QImage shown = StripPicture(W(), 0);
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
