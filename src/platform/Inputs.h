// Controls that take input on a form: a push button and a spin box of whole
// numbers. Each carries the accessible name a screen reader announces.
#pragma once

#include <QPushButton>
#include <QSpinBox>
#include <string>

#include "Classes.h"
#include "Controls.h"

class TButton : public QPushButton, public TObject {
 public:
  TButton(TForm* form, const char* name, TBounds bounds, const std::string& caption,
          const std::string& accessibleName);
  TProperty<std::string> Caption;
  TNotifyEvent OnClick;
};

// A spin box from MinValue to MaxValue in steps of Increment: a value typed
// between two steps is taken as the step below it. OnChange runs for a value the
// user chose, never for one set through Value.
class TSpinEdit : public QSpinBox, public TObject {
 public:
  TSpinEdit(TForm* form, const char* name, TBounds bounds, int minValue, int maxValue,
            int increment, const std::string& accessibleName);
  TProperty<int> Value;
  TNotifyEvent OnChange;
  // Shown in place of the lowest value, as "forever" for a loop count of 0.
  void SetMinValueText(const std::string& text);

 private:
  void Chosen(int value);
  bool event(QEvent* event) override;
  bool setting_ = false;
};
