// A row of small pictures in order, one marked as the current item, scrolling
// sideways when they do not fit. A click on a picture reports its index, and
// where on the picture it fell; dragging a picture and letting it go over another
// reports a move from the one place to the other.
#pragma once

#include <QScrollArea>
#include <functional>
#include <vector>

#include "core/field/surface.h"
#include "platform/Classes.h"
#include "platform/Controls.h"

class TFrameStripView;

using TItemEvent = std::function<void(TObject* Sender, int Index)>;
using TItemMoveEvent = std::function<void(TObject* Sender, int From, int To)>;
// X and Y are in the pixels of the picture given to SetPicture, whatever size it
// is shown at: 0 <= X < its width, 0 <= Y < its height.
using TItemPointEvent = std::function<void(TObject* Sender, int Index, int X, int Y)>;

class TFrameStrip : public QScrollArea, public TObject {
 public:
  TFrameStrip(TForm* form, const char* name, TBounds bounds, int pictureSize,
              const std::string& accessibleName);

  // Sets the number of pictures; new ones show black until given a picture.
  void SetCount(int count);
  int Count() const;
  // The picture shown for item `index`, scaled to the strip's picture size.
  void SetPicture(int index, const TCanvas& picture);
  // The marked item, kept in view; -1 for none.
  TProperty<int> ItemIndex;

  TItemEvent OnClickItem;
  // A click, with where on the picture it fell; when set, in place of OnClickItem.
  TItemPointEvent OnClickItemAt;
  TItemMoveEvent OnMoveItem;

  // Where item `index` lies on the view that scrolls, and that view, for tests
  // that press on the pictures.
  QRect ItemRect(int index) const;
  QWidget* View() const;

 private:
  friend class TFrameStripView;
  TFrameStripView* view_;
};
