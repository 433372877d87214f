#include "live/livestream.h"

TLiveStream::TShared::TShared(const TLiveSettings& settings, TReport report)
    : Report(std::move(report)), Sender(settings, Cancel.Fd()) {}

TLiveStream::TLiveStream(const TLiveSettings& settings, TReport report)
    : shared_(std::make_shared<TShared>(settings, std::move(report))),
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

TLiveResult TLiveStream::Deliver(TShared& shared, const TCellIndices& cells) {
  if (!shared.Open) {
    if (TLiveResult error = shared.Sender.Open()) return error;
    shared.Open = true;
  }
  return shared.Sender.Send(cells);
}

TLiveResult TLiveStream::KeepAlive(TShared& shared, TRefreshSchedule& schedule,
                                   const TCellIndices& cells,
                                   std::chrono::steady_clock::time_point now) {
  if (schedule.AnnouncementDue() <= now) {
    if (TLiveResult error = shared.Sender.Announce()) return error;
    schedule.Announced(now);
  }
  if (schedule.RefreshDue() <= now) {
    if (TLiveResult error = shared.Sender.Send(cells)) return error;
    schedule.FrameSent(now, false);
  }
  return std::nullopt;
}

void TLiveStream::Run(const std::shared_ptr<TShared>& shared) {
  using Clock = std::chrono::steady_clock;
  TShared& s = *shared;
  // E1.31 receivers let go of a source that falls silent, and expect its
  // universes announced: the last frame is kept alive and the universes
  // announced while nothing new comes. The other protocols send a frame once.
  const bool keepsAlive = s.Sender.Settings().Target.Protocol == TLiveProtocol::E131;
  TRefreshSchedule schedule;
  std::optional<TCellIndices> shown;  // the last frame sent, while the target works
  Clock::time_point next = Clock::now();
  std::unique_lock<std::mutex> lock(s.Mutex);
  for (;;) {
    if (s.Stopping) break;
    const Clock::time_point now = Clock::now();
    TCellIndices cells;
    TLiveResult error;
    if (!s.Pending && keepsAlive && shown) {
      const Clock::time_point due = std::min(schedule.RefreshDue(), schedule.AnnouncementDue());
      if (now < due) {
        s.Wake.wait_until(lock, due);
        continue;
      }
      cells = *shown;
      lock.unlock();
      error = KeepAlive(s, schedule, cells, now);
    } else {
      if (!s.Pending) {
        s.Wake.wait(lock);
        continue;
      }
      if (now < next) {
        s.Wake.wait_until(lock, next);
        continue;
      }
      cells = *s.Pending;
      s.Pending.reset();
      lock.unlock();
      error = Deliver(s, cells);
      if (!error) schedule.FrameSent(now, shown != cells);
    }
    if (error) {
      // A connection that failed once is made again at the next try; the stream
      // itself goes on.
      s.Sender.Drop();
      s.Open = false;
    }
    lock.lock();
    // Reported under the lock, so that nothing is reported once stopped: whoever
    // reports may be gone by then.
    if (error && s.Report && !s.Stopping) s.Report(error->Reason);
    if (error) {
      // The frame is tried again unless a newer one came meanwhile.
      shown.reset();
      if (!s.Pending && !s.Stopping) s.Pending = cells;
      next = Clock::now() + RetryInterval;
    } else {
      shown = cells;
      next = now + FrameInterval;
    }
  }
  lock.unlock();
  if (s.Open) s.Sender.Close();
  lock.lock();
  s.Finished = true;
  s.Ended.notify_all();
}
