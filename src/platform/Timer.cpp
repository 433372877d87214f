#include "Timer.h"

#include <QTimer>

#include "Application.h"

TTimer::TTimer(QObject* owner, const char* name, bool enabled, int interval)
    : QObject(owner),
      Enabled([this] { return enabled_; }, [this](const bool& v) { SetEnabled(v); }),
      Interval([this] { return interval_; }, [this](const int& v) { SetInterval(v); }),
      timer_(new QTimer(this)),
      interval_(interval) {
  setObjectName(QString::fromLatin1(name));
  QObject::connect(timer_, &QTimer::timeout, this, [this] {
    if (OnTimer) Application->HandleEvent([this] { OnTimer(this); });
  });
  SetEnabled(enabled);
}

void TTimer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  if (enabled_ && interval_ > 0) {
    timer_->start(interval_);
  } else {
    timer_->stop();
  }
}

void TTimer::SetInterval(int interval) {
  if (interval == interval_) return;
  interval_ = interval;
  if (enabled_ && interval_ > 0) {
    timer_->start(interval_);
  } else {
    timer_->stop();
  }
}
