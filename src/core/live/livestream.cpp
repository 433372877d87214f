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
  TLiveResult error = shared.Sender.Send(cells);
  if (error) {
    // A connection that failed once is made again at the next try; the stream
    // itself goes on.
    shared.Sender.Drop();
    shared.Open = false;
  }
  return error;
}

void TLiveStream::Run(const std::shared_ptr<TShared>& shared) {
  using Clock = std::chrono::steady_clock;
  TShared& s = *shared;
  Clock::time_point next = Clock::now();
  std::unique_lock<std::mutex> lock(s.Mutex);
  for (;;) {
    if (s.Stopping) break;
    if (!s.Pending) {
      s.Wake.wait(lock);
      continue;
    }
    const Clock::time_point now = Clock::now();
    if (now < next) {
      s.Wake.wait_until(lock, next);
      continue;
    }
    const TCellIndices cells = *s.Pending;
    s.Pending.reset();
    lock.unlock();
    const TLiveResult error = Deliver(s, cells);
    lock.lock();
    // Reported under the lock, so that nothing is reported once stopped: whoever
    // reports may be gone by then.
    if (error && s.Report && !s.Stopping) s.Report(error->Reason);
    if (error) {
      // The frame is tried again unless a newer one came meanwhile.
      if (!s.Pending && !s.Stopping) s.Pending = cells;
      next = Clock::now() + RetryInterval;
    } else {
      next = now + FrameInterval;
    }
  }
  lock.unlock();
  if (s.Open) s.Sender.Close();
  lock.lock();
  s.Finished = true;
  s.Ended.notify_all();
}
