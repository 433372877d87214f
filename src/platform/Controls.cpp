#include "platform/Controls.h"

#include <QButtonGroup>
#include <QPalette>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionFrame>

#include "platform/Application.h"
#include "platform/Form.h"

void PlaceControl(QWidget* control, TForm* form, const char* name, TBounds bounds) {
  control->setParent(form->Client());
  control->setObjectName(QString::fromLatin1(name));
  control->setGeometry(bounds.Left, bounds.Top, bounds.Width, bounds.Height);
}

TLabel::TLabel(TForm* form, const char* name, TBounds bounds, const std::string& caption)
    : Caption([this] { return text().toStdString(); },
              [this](const std::string& value) { setText(QString::fromStdString(value)); }) {
  PlaceControl(this, form, name, bounds);
  setText(QString::fromStdString(caption));
  setTextFormat(Qt::PlainText);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

TEdit::TEdit(TForm* form, const char* name, TBounds bounds, const std::string& text)
    : Text([this] { return QLineEdit::text().toStdString(); },
           [this](const std::string& value) {
             // The text the box already shows is not set again: that would lay out
             // and repaint the same text (the coordinate boxes are given their
             // text on every mouse move).
             if (value == lastSet_ && QLineEdit::text() == lastSetShown_) return;
             lastSet_ = value;
             lastSetShown_ = QString::fromStdString(value);
             if (!toolTip().isEmpty()) setToolTip(QString());
             if (lastSetShown_ != QLineEdit::text()) setText(lastSetShown_);
           }) {
  PlaceControl(this, form, name, bounds);
  setText(QString::fromStdString(text));
  // Drops go past the box to the window, which opens a dropped file; the boxes
  // take no dropped text.
  setAcceptDrops(false);
  QObject::connect(this, &QLineEdit::textEdited, this, [this] {
    if (OnChange) Application->HandleEvent([this] { OnChange(this); });
  });
}

void TEdit::ShowFitted(const std::string& text) {
  const QString whole = QString::fromStdString(text);
  QStyleOptionFrame option;
  initStyleOption(&option);
  // The room QLineEdit draws its text in: the contents less its 2-pixel margin
  // on each side.
  const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
  const QMargins margins = textMargins();
  const int room = contents.width() - 4 - margins.left() - margins.right();
  const QString shown = fontMetrics().elidedText(whole, Qt::ElideRight, room);
  lastSet_ = shown.toStdString();
  lastSetShown_ = shown;
  setText(shown);
  setCursorPosition(0);
  setToolTip(whole);
}

void TEdit::SetColor(TColor color) {
  const TColor rgb = ColorToRGB(color);
  QPalette colors = palette();
  colors.setColor(QPalette::Base, QColor(RedOf(rgb), GreenOf(rgb), BlueOf(rgb)));
  setPalette(colors);
}

void TLabel::SetFontColor(TColor color) {
  const TColor rgb = ColorToRGB(color);
  QPalette colors = palette();
  colors.setColor(QPalette::WindowText, QColor(RedOf(rgb), GreenOf(rgb), BlueOf(rgb)));
  setPalette(colors);
}

TProgressBar::TProgressBar(TForm* form, const char* name, TBounds bounds)
    : Position([this] { return value(); }, [this](const int& v) { setValue(v); }) {
  PlaceControl(this, form, name, bounds);
  setRange(0, 100);
  setValue(0);
  setTextVisible(false);
}

TRadioGroup::TRadioGroup(TForm* form, const char* name, TBounds bounds, const std::string& caption,
                         const std::vector<std::string>& items, int itemIndex)
    : ItemIndex([this] { return group_->checkedId(); },
                [this](const int& index) {
                  if (index >= 0 && index < ItemCount()) {
                    buttons_[static_cast<std::size_t>(index)]->setChecked(true);
                  } else if (QAbstractButton* checked = group_->checkedButton()) {
                    group_->setExclusive(false);
                    checked->setChecked(false);
                    group_->setExclusive(true);
                  }
                }),
      group_(new QButtonGroup(this)) {
  PlaceControl(this, form, name, bounds);
  setTitle(QString::fromStdString(caption));
  // One column; the items share the height below the caption evenly.
  const int top = 14;
  const int count = static_cast<int>(items.size());
  const int pitch = count > 0 ? (bounds.Height - top - 4) / count : 0;
  for (int i = 0; i < count; ++i) {
    auto* button =
        new QRadioButton(QString::fromStdString(items[static_cast<std::size_t>(i)]), this);
    button->setGeometry(8, top + i * pitch, bounds.Width - 12, pitch);
    group_->addButton(button, i);
    buttons_.push_back(button);
  }
  ItemIndex = itemIndex;
}
