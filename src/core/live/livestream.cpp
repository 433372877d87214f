#include "live/livestream.h"

TLiveStream::TLiveStream(const TLiveSettings& settings, TReport report)
    : report_(std::move(report)), sender_(settings), worker_([this] { Run(); }) {}

TLiveStream::~TLiveStream() {
  Stop();
  worker_.join();
}

void TLiveStream::Post(const TCellIndices& cells) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;
    pending_ = cells;
  }
  wake_.notify_one();
}

void TLiveStream::Stop() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    pending_.reset();
  }
  wake_.notify_one();
}

bool TLiveStream::Finished() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return finished_;
}

TLiveResult TLiveStream::Deliver(const TCellIndices& cells) {
  if (!open_) {
    if (TLiveResult error = sender_.Open()) return error;
    open_ = true;
  }
  TLiveResult error = sender_.Send(cells);
  if (error) {
    // A connection that failed once is made again at the next try.
    sender_.Close();
    open_ = false;
  }
  return error;
}

TLiveResult TLiveStream::KeepAlive(TRefreshSchedule& schedule, const TCellIndices& cells,
                                   std::chrono::steady_clock::time_point now) {
  if (schedule.AnnouncementDue() <= now) {
    if (TLiveResult error = sender_.Announce()) return error;
    schedule.Announced(now);
  }
  if (schedule.RefreshDue() <= now) {
    if (TLiveResult error = sender_.Send(cells)) return error;
    schedule.FrameSent(now, false);
  }
  return std::nullopt;
}

void TLiveStream::Run() {
  using Clock = std::chrono::steady_clock;
  // E1.31 receivers let go of a source that falls silent, and expect its
  // universes announced: the last frame is kept alive and the universes
  // announced while nothing new comes. The other protocols send a frame once.
  const bool keepsAlive = sender_.Settings().Target.Protocol == TLiveProtocol::E131;
  TRefreshSchedule schedule;
  std::optional<TCellIndices> shown;  // the last frame sent, while the target works
  Clock::time_point next = Clock::now();
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (stopping_) break;
    const Clock::time_point now = Clock::now();
    if (!pending_ && keepsAlive && shown) {
      const Clock::time_point due = std::min(schedule.RefreshDue(), schedule.AnnouncementDue());
      if (now < due) {
        wake_.wait_until(lock, due);
        continue;
      }
      const TCellIndices cells = *shown;
      lock.unlock();
      TLiveResult error = KeepAlive(schedule, cells, now);
      if (error) {
        sender_.Close();
        open_ = false;
        if (report_) report_(error->Reason);
      }
      lock.lock();
      if (error) {
        shown.reset();
        if (!pending_ && !stopping_) pending_ = cells;
        next = Clock::now() + RetryInterval;
      }
      continue;
    }
    if (!pending_) {
      wake_.wait(lock);
      continue;
    }
    if (now < next) {
      wake_.wait_until(lock, next);
      continue;
    }
    const TCellIndices cells = *pending_;
    pending_.reset();
    lock.unlock();
    const TLiveResult error = Deliver(cells);
    if (error && report_) report_(error->Reason);
    if (!error) schedule.FrameSent(now, shown != cells);
    lock.lock();
    if (error) {
      // The frame is tried again unless a newer one came meanwhile.
      shown.reset();
      if (!pending_ && !stopping_) pending_ = cells;
      next = Clock::now() + RetryInterval;
    } else {
      shown = cells;
      next = now + FrameInterval;
    }
  }
  lock.unlock();
  if (open_) sender_.Close();
  lock.lock();
  finished_ = true;
}
