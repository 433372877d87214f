/*
 * Keeps its own copy of a canvas and shows it as a pixmap on a label inside a scroll area. The
 * label is sized by hand at each show and clear, because the scroll area is told not to resize it.
 */
#include "platform/PictureView.h"

#include <QImage>
#include <QLabel>
#include <QPixmap>

#include "platform/Form.h"

TPictureView::TPictureView(TForm* form, const char* name, TBounds bounds,
                           const std::string& accessibleName)
    : view_(new QLabel) {
  PlaceControl(this, form, name, bounds);
  setAccessibleName(QString::fromStdString(accessibleName));
  view_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // The scroll area takes ownership of the label here, so view_ is never deleted by hand.
  setWidget(view_);
  setWidgetResizable(false);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void TPictureView::ShowPicture(const TCanvas& picture) {
  picture_.emplace(picture);
  picture_->OnChange = nullptr;  // nothing else hears of this copy
  // The canvas's pixels are in the screen's own layout, as TImage shows them.
  const QImage image(reinterpret_cast<const uchar*>(picture_->Bits()), picture_->Width(),
                     picture_->Height(), picture_->Width() * 4, QImage::Format_RGB32);
  view_->setPixmap(QPixmap::fromImage(image.copy()));
  view_->resize(picture_->Width(), picture_->Height());
}

void TPictureView::Clear() {
  picture_.reset();
  view_->clear();
  view_->resize(0, 0);
}

QWidget* TPictureView::View() const { return view_; }
