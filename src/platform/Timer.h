// A timer that ticks every interval() milliseconds while Enabled. Enabling a
// timer that is already enabled does not restart its interval.
#pragma once

#include <QTimer>

#include "platform/Classes.h"

class TTimer : public QTimer, public TObject {
 public:
  TTimer(QObject* owner, const char* name, bool enabled = true, int interval = 1000);

  TProperty<bool> Enabled;
  // Milliseconds between ticks; a new interval starts counting when it is set.
  TProperty<int> Interval;
  TNotifyEvent OnTimer;

 private:
  void SetEnabled(bool enabled);

  bool enabled_ = false;
};
