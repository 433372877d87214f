// The file dialogs. Each keeps its file name from one use to the next and offers
// it again. Tests answer a dialog through a hook instead of showing it.
#pragma once

#include <QObject>
#include <functional>
#include <string>

#include "Classes.h"

class TCommonDialog : public QObject, public TObject {
 public:
  // Shows the dialog; true when the user confirmed a name, which is then in FileName.
  bool Execute();

  // The name last confirmed, as UTF-8.
  std::string FileName;

  // When set, Execute asks the hook instead of showing a dialog: the hook gives
  // the answer (false for cancel) and may set FileName.
  using THook = std::function<bool(TCommonDialog& dialog)>;
  static void SetHook(THook hook);

 protected:
  enum class TKind { Open, Save };
  TCommonDialog(QObject* owner, const char* name, TKind kind);

 private:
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
