// The waits of live output: every one ends by a deadline, and every one ends at
// once when its stream is cancelled. A cancel is a pipe whose read end each wait
// polls beside what it waits for; firing it writes a byte, which a signal
// handler may do.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/result.h"

class TLiveCancel {
 public:
  TLiveCancel();
  ~TLiveCancel();
  TLiveCancel(const TLiveCancel&) = delete;
  TLiveCancel& operator=(const TLiveCancel&) = delete;

  // Cuts every wait on Fd() short, now and from now on. Async-signal-safe.
  void Fire() const;
  bool Fired() const;
  // What the waits poll: readable once fired; -1 when no pipe could be made.
  int Fd() const { return Read; }
  // The end to write to; a signal handler writes a byte there.
  int FireFd() const { return Write; }

 private:
  int Read = -1;
  int Write = -1;
};

using TLiveClock = std::chrono::steady_clock;

// Whether `cancelFd` (-1 for none) has been fired.
bool LiveCancelled(int cancelFd);

// The error `error` (an errno value) as a live error, its reason after `what: `.
TError LiveErrorOf(int error, const std::string& what);

// The error of a wait cut short by its cancel.
TError LiveStopped();

// Waits until `deadline` or until cancelled; false when cancelled.
bool SleepUntil(TLiveClock::time_point deadline, int cancelFd);

// Waits until `fd` is ready for `events`, until `deadline` or until cancelled.
// 1 ready, 0 deadline passed, -1 cancelled.
int WaitReady(int fd, short events, TLiveClock::time_point deadline, int cancelFd);

// Writes all `size` bytes to the non-blocking `fd` (a socket is sent to without
// SIGPIPE). Each wait for room lasts at most `stall`; when no byte goes out for
// that long the write fails with `stalled` as its reason.
TStatus WriteAll(int fd, bool isSocket, const std::uint8_t* data, std::size_t size,
                 std::chrono::milliseconds stall, const char* stalled, int cancelFd);
