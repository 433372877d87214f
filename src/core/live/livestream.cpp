#include "core/live/livestream.h"

#include "core/live/deadlines.h"

TLiveStream::TShared::TShared(const TMakeSender& makeSender, std::shared_ptr<TStreamClock> clock,
                              TReport report, TFinished finished)
    : Report(std::move(report)),
      ReportFinished(std::move(finished)),
      Clock(std::move(clock)),
      Sender(makeSender(Cancel.Fd())) {}

TLiveStream::TLiveStream(const TLiveSettings& settings, TReport report, TFinished finished)
    : TLiveStream([&settings](int cancelFd) { return TargetSender(settings, cancelFd); },
                  SteadyStreamClock(), std::move(report), std::move(finished)) {}

TLiveStream::TLiveStream(const TMakeSender& makeSender, std::shared_ptr<TStreamClock> clock,
                         TReport report, TFinished finished)
    : shared_(std::make_shared<TShared>(makeSender, std::move(clock), std::move(report),
                                        std::move(finished))),
      worker_([shared = shared_] { Run(shared); }) {}

TLiveStream::~TLiveStream() {
  Stop();
  const auto finished = [this] { return shared_->Finished; };
  std::unique_lock<std::mutex> lock(shared_->Mutex);
  if (!shared_->Ended.wait_for(lock, EndingGrace, finished)) {
    shared_->Cancel.Fire();
    shared_->Ended.wait_for(lock, EndingGrace, finished);
  }
  const bool ended = shared_->Finished;
  lock.unlock();
  if (ended) {
    worker_.join();
  } else {
    worker_.detach();
  }
}

void TLiveStream::Post(const TCellIndices& cells) {
  {
    const std::lock_guard<std::mutex> lock(shared_->Mutex);
    if (shared_->Stopping) return;
    shared_->Pending = cells;
  }
  shared_->Wake.notify_one();
}

void TLiveStream::Post(TLedFrame frame) {
  {
    const std::lock_guard<std::mutex> lock(shared_->Mutex);
    if (shared_->Stopping) return;
    shared_->Pending = std::move(frame);
  }
  shared_->Wake.notify_one();
}

void TLiveStream::Stop() {
  {
    const std::lock_guard<std::mutex> lock(shared_->Mutex);
    shared_->Stopping = true;
    shared_->Pending.reset();
  }
  shared_->Wake.notify_one();
}

bool TLiveStream::Finished() const {
  const std::lock_guard<std::mutex> lock(shared_->Mutex);
  return shared_->Finished;
}

TStatus TLiveStream::Send(TShared& shared, const TFrame& frame) {
  if (const auto* cells = std::get_if<TCellIndices>(&frame)) return shared.Sender->Send(*cells);
  return shared.Sender->SendFrame(std::get<TLedFrame>(frame));
}

TStatus TLiveStream::Deliver(TShared& shared, const TFrame& frame) {
  if (!shared.Open) {
    if (TStatus error = shared.Sender->Open()) return error;
    shared.Open = true;
  }
  return Send(shared, frame);
}

TStatus TLiveStream::KeepAlive(TShared& shared, TRefreshSchedule& schedule, const TFrame& frame,
                               TStreamClock::TTime now, bool announces) {
  if (announces && schedule.AnnouncementDue() <= now) {
    if (TStatus error = shared.Sender->Announce()) return error;
    schedule.Announced(now);
  }
  if (schedule.RefreshDue() <= now) {
    if (TStatus error = Send(shared, frame)) return error;
    schedule.FrameSent(now, false);
  }
  return std::nullopt;
}

void TLiveStream::Run(const std::shared_ptr<TShared>& shared) {
  using TTime = TStreamClock::TTime;
  TShared& s = *shared;
  TStreamClock& clock = *s.Clock;
  // Receivers let go of a source that falls silent (E1.31's after 2.5 s, WLED's
  // realtime mode after its timeout): whatever the protocol, the last frame is
  // sent again at the keep-alive pace while nothing new comes. E1.31 also sends
  // unchanged data three times first and announces its universes.
  const bool keepsAlive = s.Sender->KeepsAlive();
  TRefreshSchedule schedule(keepsAlive ? TRefreshSchedule::UnchangedSends : 1);
  std::optional<TFrame> shown;  // the last frame sent, while the target works
  // Frames go out on deadlines one FrameInterval apart (see TFrameDeadlines).
  TFrameDeadlines deadlines(clock.Now());
  std::unique_lock<std::mutex> lock(s.Mutex);
  for (;;) {
    if (s.Stopping) break;
    const TTime now = clock.Now();
    TFrame frame;
    TStatus error;
    if (!s.Pending && shown) {
      TTime due = schedule.RefreshDue();
      if (keepsAlive) due = std::min(due, schedule.AnnouncementDue());
      if (now < due) {
        clock.WaitUntil(s.Wake, lock, due);
        continue;
      }
      frame = *shown;
      lock.unlock();
      error = KeepAlive(s, schedule, frame, now, keepsAlive);
    } else {
      if (!s.Pending) {
        clock.WaitUntil(s.Wake, lock, TTime::max());
        continue;
      }
      if (now < deadlines.Due()) {
        clock.WaitUntil(s.Wake, lock, deadlines.Due());
        continue;
      }
      frame = std::move(*s.Pending);
      s.Pending.reset();
      lock.unlock();
      error = Deliver(s, frame);
      if (!error) schedule.FrameSent(now, shown != frame);
    }
    if (error) {
      // A connection that failed once is made again at the next try; the stream
      // itself goes on.
      s.Sender->Drop();
      s.Open = false;
    }
    lock.lock();
    // Reported under the lock, so that nothing is reported once stopped: whoever
    // reports may be gone by then.
    if (error && s.Report && !s.Stopping) s.Report(error->Reason);
    if (error) {
      // The frame is tried again unless a newer one came meanwhile.
      shown.reset();
      if (!s.Pending && !s.Stopping) s.Pending = frame;
      deadlines.Restart(clock.Now() + RetryInterval);
    } else {
      shown = std::move(frame);
      deadlines.Sent(now, FrameInterval);
    }
  }
  lock.unlock();
  // The stream's last packets (E1.31's stream-terminated ones) go out as well as
  // they can: the stream is ending and nobody is left to be told that they did not.
  if (s.Open) (void)s.Sender->Close();
  lock.lock();
  s.Finished = true;
  s.Ended.notify_all();
  lock.unlock();
  // Last: whoever is told may let go of the stream, and its destructor joins
  // this thread.
  if (s.ReportFinished) s.ReportFinished();
}
