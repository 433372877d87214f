// The monotonic clock timed work reads: milliseconds from an arbitrary start that
// never go back. Tests set the time through the hook instead of waiting.
#pragma once

#include <cstdint>
#include <functional>

std::int64_t MonotonicMs();
using TClockHook = std::function<std::int64_t()>;
void SetClockHook(TClockHook hook);
