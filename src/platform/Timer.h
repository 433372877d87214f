// A timer that ticks every Interval milliseconds while Enabled. Enabling a timer
// that is already enabled does not restart its interval.
#pragma once

#include <QObject>

#include "Classes.h"

class QTimer;

class TTimer : public QObject, public TObject {
 public:
  TTimer(QObject* owner, const char* name, bool enabled = true, int interval = 1000);

  TProperty<bool> Enabled;
  TProperty<int> Interval;
  TNotifyEvent OnTimer;

 private:
  void SetEnabled(bool enabled);
  void SetInterval(int interval);

  QTimer* timer_;
  bool enabled_ = false;
  int interval_;
};
