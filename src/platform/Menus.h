// The main menu: top-level items open a menu, the items inside run a handler when
// chosen, "-" makes a separator. A check mark shows only on a checked item.
#pragma once

#include <QObject>
#include <string>

#include "platform/Classes.h"

class QAction;
class QMenu;
class TForm;
class TMainMenu;

class TMenuItem : public QObject, public TObject {
 public:
  // A top-level item on the menu bar.
  TMenuItem(TMainMenu* menu, const char* name, const std::string& caption);
  // An item, or a separator for "-", inside a top-level item's menu.
  TMenuItem(TMenuItem* parent, const char* name, const std::string& caption, bool checked = false);

  TProperty<bool> Checked;
  // The key combination that chooses the item from anywhere in the window, in
  // portable text ("Ctrl+O", "Ctrl+Shift+S"); empty for none. The menu shows it
  // beside the caption.
  TProperty<std::string> ShortCut;
  // Further key combinations that choose the item as ShortCut does.
  void AddShortCut(const std::string& keys);
  TNotifyEvent OnClick;

  std::string Caption() const;
  // The action behind an item (the menu's own action for a top-level item).
  QAction* Action() const { return action_; }
  QMenu* Menu() const { return menu_; }
  // Runs the handler as choosing the item does.
  void Click();

 private:
  void SetChecked(bool checked);
  std::string GetShortCut() const;
  void SetShortCut(const std::string& keys);

  QMenu* menu_ = nullptr;
  QAction* action_ = nullptr;
  bool checked_ = false;
};

class TMainMenu : public QObject, public TObject {
 public:
  TMainMenu(TForm* form, const char* name);
  TForm* Form() const { return form_; }

 private:
  TForm* form_;
};
