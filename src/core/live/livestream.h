// Live output that never makes its caller wait: a worker thread opens the target
// and sends the frames handed to it, at most one every FrameInterval. A frame
// handed over while another still waits replaces it, so the last frame handed
// over is always the last one sent. For E1.31 the worker keeps the last frame
// alive and announces the universes (TRefreshSchedule) while no new one comes.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "field.h"
#include "live/livesender.h"
#include "live/refresh.h"

class TLiveStream {
 public:
  // At most 50 frames a second.
  static constexpr std::chrono::milliseconds FrameInterval{20};
  // A target that failed is tried again this long after, with the newest frame.
  static constexpr std::chrono::milliseconds RetryInterval{1000};

  // Called on the worker thread with the reason a target could not be opened or
  // a frame not sent.
  using TReport = std::function<void(const std::string& reason)>;

  // Starts the worker; it opens the target when the first frame comes.
  TLiveStream(const TLiveSettings& settings, TReport report);
  // Stops the worker and waits for it to end.
  ~TLiveStream();
  TLiveStream(const TLiveStream&) = delete;
  TLiveStream& operator=(const TLiveStream&) = delete;

  // Hands a frame to the worker; returns at once.
  void Post(const TCellIndices& cells);
  // Returns at once. The worker drops a frame still waiting, ends the stream
  // (TLiveSender::Close) and ends; nothing is sent after it.
  void Stop();
  // Whether the worker has ended.
  bool Finished() const;

 private:
  void Run();
  // Opens the target when it is not open, then sends the frame.
  TLiveResult Deliver(const TCellIndices& cells);
  // Sends what `schedule` has due at `now`: the announcement, the frame again.
  TLiveResult KeepAlive(TRefreshSchedule& schedule, const TCellIndices& cells,
                        std::chrono::steady_clock::time_point now);

  TReport report_;
  TLiveSender sender_;  // the worker's alone
  bool open_ = false;   // the worker's alone

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<TCellIndices> pending_;
  bool stopping_ = false;
  bool finished_ = false;
  std::thread worker_;  // last: starts once everything above is made
};
