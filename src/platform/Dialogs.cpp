#include "platform/Dialogs.h"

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
  if (dialogHook) {
    if (!dialogHook(*this)) return false;
    AddDefaultExt();
    return true;
  }

  QWidget* parent = QApplication::activeWindow();
  const QString offered = QString::fromStdString(FileName);
  const QString filter = QString::fromStdString(Filter);
  // Qt's own dialog behaves the same on every desktop; a save names a pair of
  // files, not the name typed, so there is nothing to confirm overwriting.
  QString chosen;
  if (kind_ == TKind::Open) {
    chosen = QFileDialog::getOpenFileName(parent, QString(), offered, filter, nullptr,
                                          QFileDialog::DontUseNativeDialog);
  } else {
    chosen = QFileDialog::getSaveFileName(
        parent, QString(), offered, filter, nullptr,
        QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
  }
  if (chosen.isEmpty()) return false;
  FileName = chosen.toStdString();
  AddDefaultExt();
  return true;
}

void TCommonDialog::AddDefaultExt() {
  if (kind_ != TKind::Save || DefaultExt.empty() || FileName.empty()) return;
  const QString name = QString::fromStdString(FileName);
  const QString ending = QStringLiteral(".") + QString::fromStdString(DefaultExt);
  // A name that ends in a slash names a folder: the save refuses it as it is.
  if (name.endsWith(QLatin1Char('/')) || name.endsWith(ending, Qt::CaseInsensitive)) return;
  FileName += "." + DefaultExt;
}
