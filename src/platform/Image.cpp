#include "Image.h"

#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <optional>

#include "Application.h"

namespace {

// The canvas's pixels as a QImage, without copying. They are in the screen's own
// layout, so drawing them is a plain copy: a conversion would be spread over Qt's
// worker threads and leave the picture's memory with another processor core.
QImage ImageOf(const TCanvas& canvas, QImage::Format format) {
  return QImage(reinterpret_cast<const uchar*>(canvas.Bits()), canvas.Width(), canvas.Height(),
                canvas.Width() * 4, format);
}

TRect Union(const TRect& a, const TRect& b) {
  if (a.IsEmpty()) return b;
  return TRect{std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
               std::max(a.Bottom, b.Bottom)};
}

bool Contains(const TRect& outer, const TRect& inner) {
  return !outer.IsEmpty() && inner.Left >= outer.Left && inner.Top >= outer.Top &&
         inner.Right <= outer.Right && inner.Bottom <= outer.Bottom;
}

// Hands the canvas's changes to Qt as repaint requests. The first change after a
// paint is asked for at once, so the cell under the pointer repaints just its own
// rectangle with no delay. Further changes before the next paint are gathered into
// the rectangle around them and asked for once, when the running handler has
// returned: Qt keeps its requests as a region, and a region of a thousand separate
// cells (an open paints 1024 of them and as many preview pixels) costs far more to
// build than repainting the rectangle around them. A change inside an area already
// asked for needs nothing.
void ConnectRepaint(QWidget* widget, TCanvas& canvas, TRepaintRequests& requests) {
  canvas.OnChange = [widget, &requests](const TRect& r) {
    if (Contains(requests.Asked, r) || Contains(requests.Later, r)) return;
    if (requests.Asked.IsEmpty()) {
      requests.Asked = r;
      widget->update(r.Left, r.Top, r.Width(), r.Height());
      return;
    }
    if (requests.Later.IsEmpty()) {
      QMetaObject::invokeMethod(
          widget,
          [widget, &requests] {
            const TRect later = requests.Later;
            requests.Later = TRect{};
            requests.Asked = Union(requests.Asked, later);
            widget->update(later.Left, later.Top, later.Width(), later.Height());
          },
          Qt::QueuedConnection);
    }
    requests.Later = Union(requests.Later, r);
  };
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
  ConnectRepaint(this, *Canvas, repaint_);
  view_ = ImageOf(*Canvas, QImage::Format_RGB32);
}

void TImage::paintEvent(QPaintEvent* event) {
  repaint_.Asked = TRect{};  // all asked for is painted now
  QPainter painter(this);
  const QRect area = event->rect();
  painter.drawImage(area, view_, area);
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
  ConnectRepaint(this, *Canvas, repaint_);
  view_ = ImageOf(*Canvas, QImage::Format_ARGB32_Premultiplied);
}

void TPaintBox::paintEvent(QPaintEvent* event) {
  repaint_.Asked = TRect{};  // all asked for is painted now
  QPainter painter(this);
  const QRect area = event->rect();
  painter.drawImage(area, view_, area);
}
