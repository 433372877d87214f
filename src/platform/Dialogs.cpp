#include "Dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QWidget>

namespace {
TCommonDialog::THook dialogHook;
}

TCommonDialog::TCommonDialog(QObject* owner, const char* name, TKind kind)
    : QObject(owner), kind_(kind) {
  setObjectName(QString::fromLatin1(name));
}

void TCommonDialog::SetHook(THook hook) { dialogHook = std::move(hook); }

bool TCommonDialog::Execute() {
  if (dialogHook) return dialogHook(*this);

  QWidget* parent = QApplication::activeWindow();
  const QString offered = QString::fromStdString(FileName);
  // Qt's own dialog behaves the same on every desktop; a save names a pair of
  // files, not the name typed, so there is nothing to confirm overwriting.
  QString chosen;
  if (kind_ == TKind::Open) {
    chosen = QFileDialog::getOpenFileName(parent, QString(), offered, QString(), nullptr,
                                          QFileDialog::DontUseNativeDialog);
  } else {
    chosen = QFileDialog::getSaveFileName(
        parent, QString(), offered, QString(), nullptr,
        QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
  }
  if (chosen.isEmpty()) return false;
  FileName = chosen.toStdString();
  return true;
}
