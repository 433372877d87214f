#include "platform/FrameStrip.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "platform/Application.h"

namespace {
constexpr int Gap = 6;   // between pictures and around them
constexpr int Mark = 3;  // the width of the current item's frame
constexpr int NumberHeight = 14;
}  // namespace

class TFrameStripView : public QWidget {
 public:
  TFrameStripView(TFrameStrip* strip, int pictureSize) : strip_(strip), size_(pictureSize) {
    setMinimumHeight(Gap * 2 + size_ + NumberHeight);
  }

  std::vector<QImage> Pictures;
  std::vector<QSize> PictureSizes;  // as given, before they were scaled to the strip's size
  int Current = -1;

  int Pitch() const { return size_ + Gap * 2; }
  QRect ItemRect(int index) const { return QRect(Gap + index * Pitch() + Gap, Gap, size_, size_); }
  // The item a point lies over: its slot, clamped to the items there are.
  int SlotAt(QPoint point) const {
    if (Pictures.empty()) return -1;
    return std::clamp((point.x() - Gap) / Pitch(), 0, static_cast<int>(Pictures.size()) - 1);
  }
  int ItemAt(QPoint point) const {
    for (int i = 0; i < static_cast<int>(Pictures.size()); ++i) {
      if (ItemRect(i).adjusted(-Gap, -Gap, Gap, Gap + NumberHeight).contains(point)) return i;
    }
    return -1;
  }
  void Resize() {
    const int count = static_cast<int>(Pictures.size());
    resize(std::max(Gap * 2 + count * Pitch(), 1), Gap * 2 + size_ + NumberHeight);
    update();
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter painter(this);
    painter.fillRect(event->rect(), palette().window());
    for (int i = 0; i < static_cast<int>(Pictures.size()); ++i) {
      const QRect box = ItemRect(i);
      if (!box.adjusted(-Gap, -Gap, Gap, Gap + NumberHeight).intersects(event->rect())) continue;
      if (i == Current) {
        painter.fillRect(box.adjusted(-Mark, -Mark, Mark, Mark), palette().highlight());
      }
      painter.drawImage(box, Pictures[static_cast<std::size_t>(i)]);
      painter.setPen(palette().color(i == Current ? QPalette::Highlight : QPalette::WindowText));
      painter.drawText(QRect(box.left(), box.bottom() + Mark + 1, box.width(), NumberHeight - 2),
                       Qt::AlignCenter, QString::number(i + 1));
    }
    if (dragging_ && dropSlot_ >= 0) {
      // Where the dragged picture goes: a bar at the edge of the slot it lands in.
      const QRect slot = ItemRect(dropSlot_);
      const int x = dropSlot_ > pressed_ ? slot.right() + Gap : slot.left() - Gap;
      painter.fillRect(QRect(x - 1, 0, 3, height()), palette().highlight());
    }
  }

  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    pressed_ = ItemAt(event->position().toPoint());
    pressPoint_ = event->position().toPoint();
    dragging_ = false;
  }

  void mouseMoveEvent(QMouseEvent* event) override {
    if (pressed_ < 0 || !(event->buttons() & Qt::LeftButton)) return;
    const QPoint point = event->position().toPoint();
    if (!dragging_ && (point - pressPoint_).manhattanLength() < QApplication::startDragDistance()) {
      return;
    }
    dragging_ = true;
    dropSlot_ = SlotAt(point);
    strip_->ensureVisible(point.x(), point.y(), Pitch() / 2, 0);
    update();
  }

  // Where `point` falls on item `index`'s picture, in the picture's own pixels:
  // a point beside the picture (on its number, or in the gap) as at its edge.
  QPoint PicturePoint(int index, QPoint point) const {
    const QRect box = ItemRect(index);
    const QSize given = PictureSizes[static_cast<std::size_t>(index)];
    const int x = std::clamp(point.x() - box.left(), 0, box.width() - 1);
    const int y = std::clamp(point.y() - box.top(), 0, box.height() - 1);
    return QPoint(x * given.width() / box.width(), y * given.height() / box.height());
  }

  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton || pressed_ < 0) return;
    const int from = pressed_;
    const bool dragged = dragging_;
    const QPoint at = PicturePoint(from, pressPoint_);
    const int to = SlotAt(event->position().toPoint());
    pressed_ = -1;
    dragging_ = false;
    dropSlot_ = -1;
    update();
    if (!dragged) {
      if (strip_->OnClickItemAt) {
        Application->HandleEvent([&] { strip_->OnClickItemAt(strip_, from, at.x(), at.y()); });
      } else if (strip_->OnClickItem) {
        Application->HandleEvent([&] { strip_->OnClickItem(strip_, from); });
      }
    } else if (to >= 0 && to != from) {
      if (strip_->OnMoveItem)
        Application->HandleEvent([&] { strip_->OnMoveItem(strip_, from, to); });
    }
  }

 private:
  TFrameStrip* strip_;
  int size_;
  int pressed_ = -1;
  QPoint pressPoint_;
  bool dragging_ = false;
  int dropSlot_ = -1;
};

TFrameStrip::TFrameStrip(TForm* form, const char* name, TBounds bounds, int pictureSize,
                         const std::string& accessibleName)
    : ItemIndex([this] { return view_->Current; },
                [this](const int& index) {
                  view_->Current = index;
                  view_->update();
                  if (index >= 0 && index < Count()) {
                    const QRect box = view_->ItemRect(index);
                    ensureVisible(box.center().x(), box.center().y(), box.width() / 2 + Gap * 2, 0);
                  }
                }),
      view_(new TFrameStripView(this, pictureSize)) {
  PlaceControl(this, form, name, bounds);
  setAccessibleName(QString::fromStdString(accessibleName));
  view_->setAccessibleName(QString::fromStdString(accessibleName));
  setWidget(view_);
  setWidgetResizable(false);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view_->Resize();
}

void TFrameStrip::SetCount(int count) {
  QImage black(view_->ItemRect(0).size(), QImage::Format_RGB32);
  black.fill(Qt::black);
  view_->Pictures.resize(static_cast<std::size_t>(std::max(count, 0)), black);
  view_->PictureSizes.resize(view_->Pictures.size(), black.size());
  if (view_->Current >= count) view_->Current = count - 1;
  view_->Resize();
}

int TFrameStrip::Count() const { return static_cast<int>(view_->Pictures.size()); }

void TFrameStrip::SetPicture(int index, const TCanvas& picture) {
  if (index < 0 || index >= Count()) return;
  const QImage image(reinterpret_cast<const uchar*>(picture.Bits()), picture.Width(),
                     picture.Height(), picture.Width() * 4, QImage::Format_RGB32);
  const QSize size = view_->ItemRect(index).size();
  view_->Pictures[static_cast<std::size_t>(index)] =
      image.size() == size ? image.copy() : image.scaled(size);
  view_->PictureSizes[static_cast<std::size_t>(index)] = image.size();
  view_->update(view_->ItemRect(index));
}

QRect TFrameStrip::ItemRect(int index) const { return view_->ItemRect(index); }

QWidget* TFrameStrip::View() const { return view_; }
