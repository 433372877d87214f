#include "Image.h"

#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <optional>

#include "Application.h"

namespace {

// The canvas's pixels as a QImage, without copying: memory order R, G, B, A.
QImage ImageOf(const TCanvas& canvas, QImage::Format format) {
  return QImage(reinterpret_cast<const uchar*>(canvas.Bits()), canvas.Width(), canvas.Height(),
                canvas.Width() * 4, format);
}

void ConnectRepaint(QWidget* widget, TCanvas& canvas) {
  canvas.OnChange = [widget](const TRect& r) { widget->update(r.Left, r.Top, r.Width(), r.Height()); };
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
  return TShiftState{keys.testFlag(Qt::ShiftModifier),  keys.testFlag(Qt::AltModifier),
                     keys.testFlag(Qt::ControlModifier), buttons.testFlag(Qt::LeftButton),
                     buttons.testFlag(Qt::RightButton),  buttons.testFlag(Qt::MiddleButton)};
}

QPoint PixelOf(const QMouseEvent* event) {
  const QPointF p = event->position();
  return QPoint(qFloor(p.x()), qFloor(p.y()));
}

}  // namespace

TImage::TImage(TForm* form, const char* name, TBounds bounds)
    : Canvas(new TCanvas(bounds.Width, bounds.Height)), canvas_(Canvas) {
  PlaceControl(this, form, name, bounds);
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Moves are reported with no button held too, and while a button is held the
  // widget keeps the pointer (Qt's implicit grab), also outside the picture.
  setMouseTracking(true);
  ConnectRepaint(this, *Canvas);
}

void TImage::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QRect area = event->rect();
  painter.drawImage(area, ImageOf(*Canvas, QImage::Format_RGBX8888), area);
}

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
    : Canvas(new TCanvas(bounds.Width, bounds.Height, clBlack, /*transparent=*/true)),
      canvas_(Canvas) {
  PlaceControl(this, form, name, bounds);
  ConnectRepaint(this, *Canvas);
}

void TPaintBox::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QRect area = event->rect();
  painter.drawImage(area, ImageOf(*Canvas, QImage::Format_RGBA8888), area);
}
