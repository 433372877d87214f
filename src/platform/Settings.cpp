#include "platform/Settings.h"

#include <QCoreApplication>
#include <QSettings>

namespace {

QSettings Store() {
  const QString name = QCoreApplication::applicationName();
  return QSettings(name, name);
}

QString KeyOf(const std::string& group, const std::string& key) {
  return QString::fromStdString(group + "/" + key);
}

}  // namespace

TStoredSettings::TStoredSettings(const std::string& group) : group_(group) {}

std::string TStoredSettings::ReadString(const std::string& key, const std::string& fallback) const {
  const QVariant value = Store().value(KeyOf(group_, key));
  return value.isValid() ? value.toString().toStdString() : fallback;
}

int TStoredSettings::ReadInteger(const std::string& key, int fallback) const {
  bool ok = false;
  const int value = Store().value(KeyOf(group_, key)).toInt(&ok);
  return ok ? value : fallback;
}

bool TStoredSettings::ReadBool(const std::string& key, bool fallback) const {
  const QVariant value = Store().value(KeyOf(group_, key));
  return value.isValid() ? value.toBool() : fallback;
}

void TStoredSettings::WriteString(const std::string& key, const std::string& value) {
  Store().setValue(KeyOf(group_, key), QString::fromStdString(value));
}

void TStoredSettings::WriteInteger(const std::string& key, int value) {
  Store().setValue(KeyOf(group_, key), value);
}

void TStoredSettings::WriteBool(const std::string& key, bool value) {
  Store().setValue(KeyOf(group_, key), value);
}
