// Pictures on a form. TImage shows its own canvas unscaled at its top-left corner,
// repaints only what changed, and reports mouse presses, moves and releases in
// pixel coordinates of the picture. TPaintBox keeps a backing canvas so what was
// drawn on it survives the window's repaints.
#pragma once

#include <QImage>
#include <QWidget>
#include <memory>

#include "Classes.h"
#include "Controls.h"
#include "surface.h"

// The repaint requests of a picture: the area asked of Qt since the last paint,
// and the changes still to be asked for once the running handler has returned.
struct TRepaintRequests {
  TRect Asked;
  TRect Later;
};

class TImage : public QWidget, public TObject {
 public:
  TImage(TForm* form, const char* name, TBounds bounds);

  TCanvas* const Canvas;

  TMouseEvent OnMouseDown;
  TMouseMoveEvent OnMouseMove;
  TMouseEvent OnMouseUp;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::unique_ptr<TCanvas> canvas_;
  QImage view_;  // the canvas's pixels as Qt sees them, made once
  TRepaintRequests repaint_;
};

class TPaintBox : public QWidget, public TObject {
 public:
  TPaintBox(TForm* form, const char* name, TBounds bounds);

  TCanvas* const Canvas;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::unique_ptr<TCanvas> canvas_;
  QImage view_;  // the canvas's pixels as Qt sees them, made once
  TRepaintRequests repaint_;
};
