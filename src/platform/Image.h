// Pictures on a form. Each shows its own canvas unscaled at its top-left corner
// and repaints only what changed. TImage is opaque and reports mouse presses,
// moves and releases in pixel coordinates of the picture; TPaintBox starts
// transparent, showing the form where nothing was drawn yet, and keeps what was
// drawn on it across the window's repaints.
#pragma once

#include <QImage>
#include <QWidget>
#include <memory>

#include "core/field/surface.h"
#include "platform/ChangeListeners.h"
#include "platform/Classes.h"
#include "platform/Controls.h"

// Whether a picture covers its whole rectangle or shows the form behind the
// pixels not drawn yet.
enum class TPictureBackground { Opaque, Transparent };

// A control that owns a canvas and shows it: the canvas changes first, then asks
// for the repaint of the rectangle that changed, and a paint draws only the
// rectangle asked of it.
class TGraphicControl : public QWidget, public TObject {
 public:
  TCanvas* const Canvas;

  // Listens to the canvas's changes: told of each rectangle that changed, once
  // its repaint has been asked for, until RemoveChangeListener with the number
  // returned. Any number may listen; none of them replaces the repaint.
  int AddChangeListener(TChangeListeners::TListener listener) {
    return listeners_.Add(std::move(listener));
  }
  void RemoveChangeListener(int id) { listeners_.Remove(id); }

  // A transparent picture of the canvas's size laid over it on screen only,
  // made on first use; the canvas itself never holds it.
  TCanvas& Overlay();
  void SetOverlayVisible(bool visible);
  bool OverlayVisible() const { return overlayVisible_; }

 protected:
  TGraphicControl(TForm* form, const char* name, TBounds bounds, TPictureBackground background);
  void paintEvent(QPaintEvent* event) override;

 private:
  std::unique_ptr<TCanvas> canvas_;
  QImage view_;  // the canvas's pixels as Qt sees them, made once
  TChangeListeners listeners_;
  std::unique_ptr<TCanvas> overlay_;
  QImage overlayView_;
  bool overlayVisible_ = false;
};

class TImage : public TGraphicControl {
 public:
  TImage(TForm* form, const char* name, TBounds bounds);

  TMouseEvent OnMouseDown;
  TMouseMoveEvent OnMouseMove;
  TMouseEvent OnMouseUp;
  // A press on the picture gives it the keyboard focus, as a drawing canvas
  // takes it; Tab still passes it by.
  void TakeFocusOnPress();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  // The picture looks the same with and without the focus: nothing is repainted
  // (Qt's default repaints the whole widget).
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
};

class TPaintBox : public TGraphicControl {
 public:
  TPaintBox(TForm* form, const char* name, TBounds bounds);
};
