#include "platform/Inputs.h"

#include <QKeyEvent>

#include "platform/Application.h"

TButton::TButton(TForm* form, const char* name, TBounds bounds, const std::string& caption,
                 const std::string& accessibleName)
    : Caption([this] { return text().toStdString(); },
              [this](const std::string& value) { setText(QString::fromStdString(value)); }),
      Enabled([this] { return isEnabled(); }, [this](const bool& value) { setEnabled(value); }) {
  PlaceControl(this, form, name, bounds);
  setText(QString::fromStdString(caption));
  setAccessibleName(QString::fromStdString(accessibleName));
  // A button answers clicks and Space; Enter stays with the window's keys.
  setAutoDefault(false);
  QObject::connect(this, &QPushButton::clicked, this, [this] {
    if (OnClick) Application->HandleEvent([this] { OnClick(this); });
  });
}

TSpinEdit::TSpinEdit(TForm* form, const char* name, TBounds bounds, int minValue, int maxValue,
                     int increment, const std::string& accessibleName)
    : Value([this] { return value(); },
            [this](const int& v) {
              setting_ = true;
              setValue(v);
              setting_ = false;
            }) {
  PlaceControl(this, form, name, bounds);
  setRange(minValue, maxValue);
  setSingleStep(increment);
  setAccessibleName(QString::fromStdString(accessibleName));
  // A typed number counts once it is complete (Enter or leaving the box), not at
  // every digit.
  setKeyboardTracking(false);
  QObject::connect(this, &QSpinBox::valueChanged, this, [this](int v) { Chosen(v); });
}

void TSpinEdit::SetMinValueText(const std::string& text) {
  setSpecialValueText(QString::fromStdString(text));
}

void TSpinEdit::SetHint(const std::string& hint) { setToolTip(QString::fromStdString(hint)); }

void TSpinEdit::Chosen(int value) {
  if (setting_) return;
  const int step = singleStep();
  const int aligned = value - (value - minimum()) % step;
  if (aligned != value) {
    setting_ = true;
    setValue(aligned);
    setting_ = false;
  }
  if (OnChange) Application->HandleEvent([this] { OnChange(this); });
}

// The keys a spin box acts on stay its own while it has the focus, also where a
// window's menu item uses them.
bool TSpinEdit::event(QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
      case Qt::Key_Up:
      case Qt::Key_Down:
      case Qt::Key_PageUp:
      case Qt::Key_PageDown:
        if ((key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
          event->accept();
          return true;
        }
        break;
      default:
        break;
    }
  }
  return QSpinBox::event(event);
}

TCheckBox::TCheckBox(TForm* form, const char* name, TBounds bounds, const std::string& caption)
    : Checked([this] { return isChecked(); }, [this](const bool& value) { setChecked(value); }) {
  PlaceControl(this, form, name, bounds);
  setText(QString::fromStdString(caption));
  QObject::connect(this, &QCheckBox::clicked, this, [this] {
    if (OnClick) Application->HandleEvent([this] { OnClick(this); });
  });
}

TComboBox::TComboBox(TForm* form, const char* name, TBounds bounds,
                     const std::vector<std::string>& items, const std::string& accessibleName)
    : ItemIndex([this] { return currentIndex(); },
                [this](const int& index) { setCurrentIndex(index); }) {
  PlaceControl(this, form, name, bounds);
  for (const std::string& item : items) addItem(QString::fromStdString(item));
  setAccessibleName(QString::fromStdString(accessibleName));
  QObject::connect(this, &QComboBox::activated, this, [this] {
    if (OnChange) Application->HandleEvent([this] { OnChange(this); });
  });
}

std::string TComboBox::Text() const { return currentText().toStdString(); }

TMemo::TMemo(TForm* form, const char* name, TBounds bounds, const std::string& accessibleName)
    : Text([this] { return toPlainText().toStdString(); },
           [this](const std::string& value) {
             setting_ = true;
             setPlainText(QString::fromStdString(value));
             setting_ = false;
           }) {
  PlaceControl(this, form, name, bounds);
  setAccessibleName(QString::fromStdString(accessibleName));
  setTabChangesFocus(true);
  setAcceptDrops(false);
  QObject::connect(this, &QPlainTextEdit::textChanged, this, [this] {
    if (setting_ || !OnChange) return;
    Application->HandleEvent([this] { OnChange(this); });
  });
}
