// Live output that never makes its caller wait: a worker thread opens the target
// and sends the frames handed to it, on deadlines one FrameInterval apart (at
// most 50 frames a second; TFrameDeadlines: a frame sent late does not push the
// ones after it back, one held up for an interval or more starts the deadlines
// again). A frame handed over while another still waits replaces it, so the
// last frame handed over is always the last one sent. While no new one comes the
// worker sends the last frame again at the keep-alive pace, whatever the
// protocol, so a receiver with a timeout stays lit; for E1.31 it also repeats it
// three times first and announces the universes (TRefreshSchedule).
// Ending it never waits long: the worker owns what it uses, so it may be left to
// finish on its own, and it says when it has finished.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>

#include "core/field/field.h"
#include "core/live/livesender.h"
#include "core/live/refresh.h"
#include "core/live/streamparts.h"
#include "core/live/waits.h"

class TLiveStream {
 public:
  // The spacing of the deadlines: at most 50 frames a second.
  static constexpr std::chrono::milliseconds FrameInterval{20};
  // A target that failed is tried again this long after, with the newest frame.
  static constexpr std::chrono::milliseconds RetryInterval{1000};
  // The destructor lets the worker end the stream for this long; then it cuts
  // the worker's waits short and gives it as long again; then it leaves it.
  static constexpr std::chrono::milliseconds EndingGrace{1000};

  // Called on the worker thread with the reason a target could not be opened or
  // a frame not sent.
  using TReport = std::function<void(const std::string& reason)>;
  // Called on the worker thread once, as its last step, when it has ended the
  // stream: also after Stop and for a worker left behind by the destructor. It
  // must not destroy the stream itself (the destructor joins this thread); it
  // may hand that to another thread, which then never waits long.
  using TFinished = std::function<void()>;
  // Makes the sender whose waits end when `cancelFd` fires (see live/waits.h).
  using TMakeSender = std::function<std::unique_ptr<TStreamSender>(int cancelFd)>;

  // Starts the worker; it opens the target when the first frame comes.
  TLiveStream(const TLiveSettings& settings, TReport report, TFinished finished = {});
  // The same, sending through what `makeSender` makes and timed by `clock`.
  TLiveStream(const TMakeSender& makeSender, std::shared_ptr<TStreamClock> clock, TReport report,
              TFinished finished = {});
  // Stops the worker and waits for it to end, for two EndingGrace at most; a
  // worker still waiting then goes on alone, ends within the transports'
  // deadlines, and reports nothing.
  ~TLiveStream();
  TLiveStream(const TLiveStream&) = delete;
  TLiveStream& operator=(const TLiveStream&) = delete;

  // Hands a frame to the worker; returns at once.
  void Post(const TCellIndices& cells);
  // Hands over a frame already made for the stream's wiring, sent as it is.
  void Post(TLedFrame frame);
  // Returns at once. The worker drops a frame still waiting, ends the stream
  // (TLiveSender::Close) and ends; nothing is sent or reported after it.
  void Stop();
  // Whether the worker has ended.
  bool Finished() const;

 private:
  // What the worker sends: the field's cells, or a frame already made.
  using TFrame = std::variant<TCellIndices, TLedFrame>;
  // What the worker uses: shared with it, so it outlives a stream left behind.
  struct TShared {
    TShared(const TMakeSender& makeSender, std::shared_ptr<TStreamClock> clock, TReport report,
            TFinished finished);
    TLiveCancel Cancel;
    TReport Report;
    TFinished ReportFinished;
    std::shared_ptr<TStreamClock> Clock;
    std::unique_ptr<TStreamSender> Sender;  // the worker's alone
    bool Open = false;                      // the worker's alone

    std::mutex Mutex;
    std::condition_variable Wake;
    std::condition_variable Ended;
    std::optional<TFrame> Pending;
    bool Stopping = false;
    bool Finished = false;
  };
  static void Run(const std::shared_ptr<TShared>& shared);
  // Opens the target when it is not open, then sends the frame.
  static TStatus Deliver(TShared& shared, const TFrame& frame);
  static TStatus Send(TShared& shared, const TFrame& frame);
  // Sends what `schedule` has due at `now`: the announcement (when the stream
  // `announces`), the frame again.
  static TStatus KeepAlive(TShared& shared, TRefreshSchedule& schedule, const TFrame& frame,
                           TStreamClock::TTime now, bool announces);

  std::shared_ptr<TShared> shared_;
  std::thread worker_;  // last: starts once everything above is made
};
