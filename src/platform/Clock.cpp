#include "platform/Clock.h"

#include <chrono>

namespace {
TClockHook clockHook;
}

std::int64_t MonotonicMs() {
  if (clockHook) return clockHook();
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void SetClockHook(TClockHook hook) { clockHook = std::move(hook); }
