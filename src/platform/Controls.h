// The plain controls of a window: labels, edit boxes, the progress bar and the
// radio group. Each is created on a form's client area at Left, Top with its size.
#pragma once

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <string>
#include <vector>

#include "core/field/surface.h"
#include "platform/Classes.h"

class TForm;
class QButtonGroup;
class QRadioButton;

struct TBounds {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
};

class TLabel : public QLabel, public TObject {
 public:
  TLabel(TForm* form, const char* name, TBounds bounds, const std::string& caption);
  TProperty<std::string> Caption;
  // The control the label names: its accessible label, focused by the label's key.
  void SetFocusControl(QWidget* control) { setBuddy(control); }
  // The colour of the text, and whether a long caption wraps at word boundaries.
  void SetFontColor(TColor color);
  void SetWordWrap(bool wrap) { setWordWrap(wrap); }
  // Shown when the pointer rests on the label.
  void SetHint(const std::string& hint) { setToolTip(QString::fromStdString(hint)); }
};

class TEdit : public QLineEdit, public TObject {
 public:
  TEdit(TForm* form, const char* name, TBounds bounds, const std::string& text = std::string());
  TProperty<std::string> Text;
  void SetColor(TColor color);
  // Runs at every change the user makes to the text, never for one set through Text.
  TNotifyEvent OnChange;
  // Shown greyed while the box is empty.
  void SetHint(const std::string& hint) { setPlaceholderText(QString::fromStdString(hint)); }
  // A box for a secret: what is typed shows as dots and cannot be copied out.
  void SetPasswordEntry() { setEchoMode(QLineEdit::Password); }
  // Shows `text` from its start; where the box is too narrow, cut after the
  // last whole character that fits and ended with "…". The whole text is the
  // box's tooltip until Text is set again.
  void ShowFitted(const std::string& text);

 private:
  // The text last given through Text, kept to tell a repeat cheaply; the box
  // itself may have been edited since, so its own text is compared as well.
  std::string lastSet_;
  QString lastSetShown_;
};

class TProgressBar : public QProgressBar, public TObject {
 public:
  TProgressBar(TForm* form, const char* name, TBounds bounds);
  TProperty<int> Position;
};

class TRadioGroup : public QGroupBox, public TObject {
 public:
  TRadioGroup(TForm* form, const char* name, TBounds bounds, const std::string& caption,
              const std::vector<std::string>& items, int itemIndex);
  // The chosen item, -1 for none.
  TProperty<int> ItemIndex;
  int ItemCount() const { return static_cast<int>(buttons_.size()); }
  QRadioButton* Button(int index) const { return buttons_.at(static_cast<std::size_t>(index)); }

 private:
  QButtonGroup* group_;
  std::vector<QRadioButton*> buttons_;
};

// Places a control on the form's client area.
void PlaceControl(QWidget* control, TForm* form, const char* name, TBounds bounds);
