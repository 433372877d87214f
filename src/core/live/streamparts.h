// What a live stream's worker works with, apart from the stream itself: where
// the frames go (TStreamSender) and what time it is (TStreamClock). A real
// stream sends through TLiveSender and keeps the steady clock; tests hand it a
// sender and a clock of their own.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "core/field/field.h"
#include "core/live/livesender.h"

// The sends of one stream, in the order TLiveSender makes them. Called on the
// worker thread only.
class TStreamSender {
 public:
  virtual ~TStreamSender() = default;
  // Whether the stream keeps E1.31's rules while no new frame comes: unchanged
  // data sent three times before the keep-alive pace, and the universes
  // announced (see TRefreshSchedule). Every stream sends its last frame again
  // at the keep-alive pace.
  virtual bool KeepsAlive() const = 0;
  virtual TStatus Open() = 0;
  virtual TStatus Send(const TCellIndices& cells) = 0;
  // Sends a frame already made (a test light's, or a frame of another size).
  virtual TStatus SendFrame(const TLedFrame& frame) = 0;
  virtual TStatus Announce() = 0;
  // Ends the stream as its protocol says and closes the target.
  virtual TStatus Close() = 0;
  // Lets go of a target that failed; Open makes it again.
  virtual void Drop() = 0;
};

// The sender of `settings`' target, whose waits end at once when `cancelFd`
// fires (see live/waits.h); with `open`, through the transports it makes.
std::unique_ptr<TStreamSender> TargetSender(const TLiveSettings& settings, int cancelFd,
                                            TOpenTransport open = {});

// The worker's time: when it is, and how it waits for a time to come.
class TStreamClock {
 public:
  using TTime = std::chrono::steady_clock::time_point;
  virtual ~TStreamClock() = default;
  virtual TTime Now() const = 0;
  // Waits on `wake` (whose mutex `lock` holds) until `until` by this clock, or
  // until `wake` is notified; it may also return early. TTime::max() waits for
  // the notification alone.
  virtual void WaitUntil(std::condition_variable& wake, std::unique_lock<std::mutex>& lock,
                         TTime until) = 0;
};

// The steady clock, waiting as a condition variable waits.
std::shared_ptr<TStreamClock> SteadyStreamClock();
