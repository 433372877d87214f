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

void TLiveStream::Run() {
  using Clock = std::chrono::steady_clock;
  Clock::time_point next = Clock::now();
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (stopping_) break;
    if (!pending_) {
      wake_.wait(lock);
      continue;
    }
    const Clock::time_point now = Clock::now();
    if (now < next) {
      wake_.wait_until(lock, next);
      continue;
    }
    const TCellIndices cells = *pending_;
    pending_.reset();
    lock.unlock();
    const TLiveResult error = Deliver(cells);
    if (error && report_) report_(error->Reason);
    lock.lock();
    if (error) {
      // The frame is tried again unless a newer one came meanwhile.
      if (!pending_ && !stopping_) pending_ = cells;
      next = Clock::now() + RetryInterval;
    } else {
      next = now + FrameInterval;
    }
  }
  lock.unlock();
  if (open_) sender_.Close();
  lock.lock();
  finished_ = true;
}
