// A picture of any size shown unscaled from its top-left corner, scrolling both
// ways where it is larger than the control. Show replaces the picture; the
// control keeps a copy of it, so the canvas given may go.
#pragma once

#include <QScrollArea>
#include <optional>
#include <string>

#include "core/field/surface.h"
#include "platform/Classes.h"
#include "platform/Controls.h"

class QLabel;

class TPictureView : public QScrollArea, public TObject {
 public:
  TPictureView(TForm* form, const char* name, TBounds bounds, const std::string& accessibleName);

  void ShowPicture(const TCanvas& picture);
  // Shows nothing.
  void Clear();
  // The picture shown; none after Clear.
  const std::optional<TCanvas>& Picture() const { return picture_; }
  // The widget the picture is drawn on, scrolled inside the control, for tests
  // that look at what is shown.
  QWidget* View() const;

 private:
  QLabel* view_;
  std::optional<TCanvas> picture_;
};
