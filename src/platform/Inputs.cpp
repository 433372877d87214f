#include "Inputs.h"

#include "Application.h"

TButton::TButton(TForm* form, const char* name, TBounds bounds, const std::string& caption,
                 const std::string& accessibleName)
    : Caption([this] { return text().toStdString(); },
              [this](const std::string& value) { setText(QString::fromStdString(value)); }) {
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
