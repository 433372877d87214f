#include "platform/Image.h"

#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <optional>

#include "platform/Application.h"

namespace {

// The canvas's pixels as a QImage, without copying. They are in the screen's own
// layout, so drawing them is a plain copy: a conversion would be spread over Qt's
// worker threads and leave the picture's memory with another processor core.
QImage ImageOf(const TCanvas& canvas, QImage::Format format) {
  return QImage(reinterpret_cast<const uchar*>(canvas.Bits()), canvas.Width(), canvas.Height(),
                canvas.Width() * 4, format);
}

std::optional<TMouseButton> ButtonOf(Qt::MouseButton button) {
  switch (button) {
    case Qt::LeftButton:
      return mbLeft;
    case Qt::RightButton:
      return mbRight;
    case Qt::MiddleButton:
      return mbMiddle;
    default:
      return std::nullopt;
  }
}

TShiftState ShiftOf(const QMouseEvent* event) {
  const Qt::KeyboardModifiers keys = event->modifiers();
  const Qt::MouseButtons buttons = event->buttons();
  return TShiftState{keys.testFlag(Qt::ShiftModifier),   keys.testFlag(Qt::AltModifier),
                     keys.testFlag(Qt::ControlModifier), buttons.testFlag(Qt::LeftButton),
                     buttons.testFlag(Qt::RightButton),  buttons.testFlag(Qt::MiddleButton)};
}

QPoint PixelOf(const QMouseEvent* event) {
  const QPointF p = event->position();
  return QPoint(qFloor(p.x()), qFloor(p.y()));
}

}  // namespace

TGraphicControl::TGraphicControl(TForm* form, const char* name, TBounds bounds,
                                 TPictureBackground background)
    : Canvas(new TCanvas(bounds.Width, bounds.Height, clBlack,
                         background == TPictureBackground::Transparent)),
      canvas_(Canvas) {
  PlaceControl(this, form, name, bounds);
  const bool opaque = background == TPictureBackground::Opaque;
  setAttribute(Qt::WA_OpaquePaintEvent, opaque);
  view_ = ImageOf(*Canvas, opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
  // Commands that redraw the whole picture hold the canvas's reports (TUpdateHold)
  // and so ask once for the rectangle around all they drew; a single change, such
  // as the cell under the pointer, asks for just its own rectangle.
  // Listeners hear of a change after the repaint is asked for.
  Canvas->OnChange = [this](const TRect& r) {
    update(r.Left, r.Top, r.Width(), r.Height());
    if (!listeners_.Empty()) listeners_.Notify(r);
  };
}

void TGraphicControl::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QRect area = event->rect();
  painter.drawImage(area, view_, area);
  if (overlayVisible_) painter.drawImage(area, overlayView_, area);
}

TCanvas& TGraphicControl::Overlay() {
  if (!overlay_) {
    overlay_ = std::make_unique<TCanvas>(Canvas->Width(), Canvas->Height(), clBlack, true);
    overlayView_ = ImageOf(*overlay_, QImage::Format_ARGB32_Premultiplied);
    overlay_->OnChange = [this](const TRect& r) {
      if (overlayVisible_) update(r.Left, r.Top, r.Width(), r.Height());
    };
  }
  return *overlay_;
}

void TGraphicControl::SetOverlayVisible(bool visible) {
  if (visible) Overlay();
  if (visible == overlayVisible_) return;
  overlayVisible_ = visible;
  update();
}

TImage::TImage(TForm* form, const char* name, TBounds bounds)
    : TGraphicControl(form, name, bounds, TPictureBackground::Opaque) {
  // Moves are reported with no button held too, and while a button is held the
  // widget keeps the pointer (Qt's implicit grab), also outside the picture.
  setMouseTracking(true);
}

void TImage::TakeFocusOnPress() { setFocusPolicy(Qt::ClickFocus); }

void TImage::focusInEvent(QFocusEvent* /*event*/) {}

void TImage::focusOutEvent(QFocusEvent* /*event*/) {}

void TImage::mousePressEvent(QMouseEvent* event) {
  const auto button = ButtonOf(event->button());
  if (!button || !OnMouseDown) return;
  const QPoint p = PixelOf(event);
  Application->HandleEvent([&] { OnMouseDown(this, *button, ShiftOf(event), p.x(), p.y()); });
}

void TImage::mouseMoveEvent(QMouseEvent* event) {
  if (!OnMouseMove) return;
  const QPoint p = PixelOf(event);
  Application->HandleEvent([&] { OnMouseMove(this, ShiftOf(event), p.x(), p.y()); });
}

void TImage::mouseReleaseEvent(QMouseEvent* event) {
  const auto button = ButtonOf(event->button());
  if (!button || !OnMouseUp) return;
  const QPoint p = PixelOf(event);
  Application->HandleEvent([&] { OnMouseUp(this, *button, ShiftOf(event), p.x(), p.y()); });
}

TPaintBox::TPaintBox(TForm* form, const char* name, TBounds bounds)
    : TGraphicControl(form, name, bounds, TPictureBackground::Transparent) {}
