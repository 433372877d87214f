// The file dialogs. Each keeps its file name from one use to the next and offers
// it again. Tests answer a dialog through a hook instead of showing it.
#pragma once

#include <QObject>
#include <functional>
#include <string>

#include "platform/Classes.h"

class TCommonDialog : public QObject, public TObject {
 public:
  // Shows the dialog; true when the user confirmed a name, which is then in FileName.
  bool Execute();

  // The name last confirmed, as UTF-8.
  std::string FileName;
  // The kinds of file offered, as Qt writes a filter ("GIF (*.gif)"); empty
  // offers every file.
  std::string Filter;
  // For a save: the extension (without the dot) added to a confirmed name that
  // does not end in it, so "walk" is saved as "walk.gif". Empty adds nothing.
  std::string DefaultExt;

  // When set, Execute asks the hook instead of showing a dialog: the hook gives
  // the answer (false for cancel) and may set FileName.
  using THook = std::function<bool(TCommonDialog& dialog)>;
  static void SetHook(THook hook);

 protected:
  enum class TKind { Open, Save };
  TCommonDialog(QObject* owner, const char* name, TKind kind);

 private:
  void AddDefaultExt();

  TKind kind_;
};

class TOpenDialog : public TCommonDialog {
 public:
  TOpenDialog(QObject* owner, const char* name) : TCommonDialog(owner, name, TKind::Open) {}
};

class TSaveDialog : public TCommonDialog {
 public:
  TSaveDialog(QObject* owner, const char* name) : TCommonDialog(owner, name, TKind::Save) {}
};
