// Listening to a picture's changes: any number of listeners hear every change
// of the canvas, after its repaint is asked for, until they unsubscribe; they
// may subscribe and unsubscribe while being told. Live output listens this way
// beside whatever else does.
#include <gtest/gtest.h>

#include <QTest>
#include <string>
#include <vector>

#include "platform/Form.h"
#include "platform/Image.h"
#include "window_helpers.h"

namespace {

class ChangeListeners : public testing::Test {
 protected:
  // A change of one small rectangle of the picture, each time another colour.
  TRect Change() {
    const TRect rect{2, 3, 6, 5};
    image_->Canvas->Brush.Color = (++colour_ % 2) ? clWhite : TColor{0x000000FF};
    image_->Canvas->FillRect(rect);
    return rect;
  }
  // A listener that notes its name and the rectangle it was told of.
  TChangeListeners::TListener Noting(const std::string& name) {
    return [this, name](const TRect& r) { heard_.push_back({name, r}); };
  }

  struct Heard {
    std::string Name;
    TRect Rect;
    bool operator==(const Heard&) const = default;
  };

  TForm form_{nullptr};
  TImage* image_ = new TImage(&form_, "Image1", {0, 0, 16, 16});
  int colour_ = 0;
  std::vector<Heard> heard_;
};

TEST_F(ChangeListeners, EveryListenerHearsEveryChangeUntilItUnsubscribes) {
  const int first = image_->AddChangeListener(Noting("first"));
  image_->AddChangeListener(Noting("second"));
  const TRect rect = Change();
  EXPECT_EQ(heard_, (std::vector<Heard>{{"first", rect}, {"second", rect}}));

  heard_.clear();
  image_->RemoveChangeListener(first);
  image_->RemoveChangeListener(first);  // a second time changes nothing
  Change();
  EXPECT_EQ(heard_, (std::vector<Heard>{{"second", rect}}));
}

TEST_F(ChangeListeners, AChangeThatLeavesThePictureAsItWasIsHeardByNone) {
  image_->AddChangeListener(Noting("one"));
  const TRect rect = Change();
  image_->Canvas->FillRect(rect);  // the same colour again
  EXPECT_EQ(heard_.size(), 1u);
}

TEST_F(ChangeListeners, HeldChangesAreHeardOnceAsTheRectangleAroundThem) {
  image_->AddChangeListener(Noting("one"));
  {
    const TUpdateHold hold(*image_->Canvas);
    image_->Canvas->Brush.Color = clWhite;
    image_->Canvas->FillRect(TRect{0, 0, 2, 2});
    image_->Canvas->FillRect(TRect{10, 12, 14, 16});
    EXPECT_TRUE(heard_.empty());
  }
  EXPECT_EQ(heard_, (std::vector<Heard>{{"one", TRect{0, 0, 14, 16}}}));
}

// A listener that unsubscribes itself and subscribes another while being told:
// it hears nothing more, and the new one hears from the next change on.
TEST_F(ChangeListeners, AListenerMayUnsubscribeItselfAndSubscribeAnotherWhileBeingTold) {
  int self = 0;
  self = image_->AddChangeListener([this, &self](const TRect& r) {
    heard_.push_back({"self", r});
    image_->RemoveChangeListener(self);
    image_->AddChangeListener(Noting("new"));
  });
  image_->AddChangeListener(Noting("after"));
  const TRect rect = Change();
  EXPECT_EQ(heard_, (std::vector<Heard>{{"self", rect}, {"after", rect}}));
  heard_.clear();
  Change();
  EXPECT_EQ(heard_, (std::vector<Heard>{{"after", rect}, {"new", rect}}));
}

// A listener removed by another while the change is being told hears none of it.
TEST_F(ChangeListeners, AListenerRemovedByAnotherWhileBeingToldHearsNothing) {
  int later = 0;
  image_->AddChangeListener([this, &later](const TRect&) { image_->RemoveChangeListener(later); });
  later = image_->AddChangeListener(Noting("later"));
  Change();
  Change();
  EXPECT_TRUE(heard_.empty());
}

// Listening takes nothing from the picture's own repaint: what changed is shown.
TEST_F(ChangeListeners, ThePictureIsRepaintedWithListenersOn) {
  form_.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form_));
  image_->AddChangeListener(Noting("one"));
  image_->Canvas->Brush.Color = clWhite;
  image_->Canvas->FillRect(TRect{4, 4, 8, 8});
  EXPECT_TRUE(WaitUntil([&] { return ColorOf(image_->grab().toImage().pixel(5, 5)) == clWhite; }));
  EXPECT_EQ(heard_.size(), 1u);
}

}  // namespace
