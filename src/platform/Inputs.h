// Controls that take input on a form: a push button, a spin box of whole
// numbers, a check box and a drop-down list. Each carries the accessible name a
// screen reader announces (a check box's is its caption).
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <string>
#include <vector>

#include "platform/Classes.h"
#include "platform/Controls.h"

class TButton : public QPushButton, public TObject {
 public:
  TButton(TForm* form, const char* name, TBounds bounds, const std::string& caption,
          const std::string& accessibleName);
  TProperty<std::string> Caption;
  // Whether the button can be clicked; a disabled one shows greyed.
  TProperty<bool> Enabled;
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
  // Shown when the pointer rests on the box: what values it takes, and why.
  void SetHint(const std::string& hint);

 private:
  void Chosen(int value);
  bool event(QEvent* event) override;
  bool setting_ = false;
};

// A check box; OnClick runs when the user toggles it, never for a value set
// through Checked.
class TCheckBox : public QCheckBox, public TObject {
 public:
  TCheckBox(TForm* form, const char* name, TBounds bounds, const std::string& caption);
  TProperty<bool> Checked;
  TNotifyEvent OnClick;
  // Shown when the pointer rests on the box: what the choice does.
  void SetHint(const std::string& hint) { setToolTip(QString::fromStdString(hint)); }
  // The text beside the box.
  std::string Caption() const { return text().toStdString(); }
  void SetCaption(const std::string& caption) { setText(QString::fromStdString(caption)); }
};

// A drop-down list of fixed items; ItemIndex is the chosen one, -1 for none.
// OnChange runs when the user chooses an item, never for one set through ItemIndex.
class TComboBox : public QComboBox, public TObject {
 public:
  TComboBox(TForm* form, const char* name, TBounds bounds, const std::vector<std::string>& items,
            const std::string& accessibleName);
  TProperty<int> ItemIndex;
  std::string Text() const;
  TNotifyEvent OnChange;
};

// A box of plain text of several lines, as UTF-8 with "\n" between lines. OnChange
// runs at every change the user makes, never for text set through Text. Return
// starts a new line; dropped files go past it to the window.
class TMemo : public QPlainTextEdit, public TObject {
 public:
  TMemo(TForm* form, const char* name, TBounds bounds, const std::string& accessibleName);
  TProperty<std::string> Text;
  TNotifyEvent OnChange;
  // Gives the box the keyboard focus.
  void SetFocus() { setFocus(); }

 private:
  bool setting_ = false;
};
