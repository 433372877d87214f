#include "platform/Timer.h"

#include "platform/Application.h"

TTimer::TTimer(QObject* owner, const char* name, bool enabled, int interval)
    : QTimer(owner),
      Enabled([this] { return enabled_; }, [this](const bool& v) { SetEnabled(v); }),
      Interval([this] { return QTimer::interval(); }, [this](const int& ms) { setInterval(ms); }) {
  setObjectName(QString::fromLatin1(name));
  setInterval(interval);
  QObject::connect(this, &QTimer::timeout, this, [this] {
    if (OnTimer) Application->HandleEvent([this] { OnTimer(this); });
  });
  SetEnabled(enabled);
}

void TTimer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  if (enabled_) {
    start();
  } else {
    stop();
  }
}
