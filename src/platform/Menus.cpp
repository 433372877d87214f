#include "platform/Menus.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

#include "platform/Application.h"
#include "platform/Form.h"

TMainMenu::TMainMenu(TForm* form, const char* name) : QObject(form), form_(form) {
  setObjectName(QString::fromLatin1(name));
}

TMenuItem::TMenuItem(TMainMenu* menu, const char* name, const std::string& caption)
    : QObject(menu),
      Checked([this] { return checked_; }, [this](const bool& value) { SetChecked(value); }),
      ShortCut([this] { return GetShortCut(); },
               [this](const std::string& keys) { SetShortCut(keys); }) {
  setObjectName(QString::fromLatin1(name));
  menu_ = menu->Form()->menuBar()->addMenu(QString::fromStdString(caption));
  menu_->setObjectName(QString::fromLatin1(name));
  action_ = menu_->menuAction();
}

TMenuItem::TMenuItem(TMenuItem* parent, const char* name, const std::string& caption, bool checked)
    : QObject(parent),
      Checked([this] { return checked_; }, [this](const bool& value) { SetChecked(value); }),
      ShortCut([this] { return GetShortCut(); },
               [this](const std::string& keys) { SetShortCut(keys); }) {
  setObjectName(QString::fromLatin1(name));
  if (caption == "-") {
    action_ = parent->menu_->addSeparator();
  } else {
    action_ = parent->menu_->addAction(QString::fromStdString(caption));
    QObject::connect(action_, &QAction::triggered, this, [this] { Click(); });
  }
  action_->setObjectName(QString::fromLatin1(name));
  SetChecked(checked);
}

std::string TMenuItem::Caption() const { return action_->text().toStdString(); }

void TMenuItem::SetChecked(bool checked) {
  checked_ = checked;
  // Only a checked item is checkable, so an unchecked one shows no empty box.
  action_->setCheckable(checked);
  action_->setChecked(checked);
}

std::string TMenuItem::GetShortCut() const {
  return action_->shortcut().toString(QKeySequence::PortableText).toStdString();
}

void TMenuItem::SetShortCut(const std::string& keys) {
  const QKeySequence sequence =
      QKeySequence::fromString(QString::fromStdString(keys), QKeySequence::PortableText);
  if (!keys.empty() && sequence.isEmpty()) throw Exception("unknown key combination: " + keys);
  action_->setShortcut(sequence);
}

void TMenuItem::AddShortCut(const std::string& keys) {
  const QKeySequence sequence =
      QKeySequence::fromString(QString::fromStdString(keys), QKeySequence::PortableText);
  if (sequence.isEmpty()) throw Exception("unknown key combination: " + keys);
  QList<QKeySequence> sequences = action_->shortcuts();
  sequences.append(sequence);
  action_->setShortcuts(sequences);
}

void TMenuItem::Click() {
  // Choosing a checkable action toggles it; the item's mark is the handler's to set.
  SetChecked(checked_);
  if (OnClick) Application->HandleEvent([this] { OnClick(this); });
}
