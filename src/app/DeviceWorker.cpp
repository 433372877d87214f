#include "app/DeviceWorker.h"

#include <condition_variable>
#include <mutex>
#include <thread>

struct TDeviceWorker::TRun {
  std::atomic<bool> Cancel{false};
  std::mutex Mutex;
  std::condition_variable Finished;
  bool Done = false;
  std::thread Thread;
};

TDeviceWorker::~TDeviceWorker() {
  if (!run_) return;
  run_->Cancel = true;
  std::unique_lock<std::mutex> lock(run_->Mutex);
  const bool done = run_->Finished.wait_for(lock, EndBound, [&] { return run_->Done; });
  lock.unlock();
  // A job past its bound finishes on its own: it holds its run and a poster,
  // which does nothing once the mailbox has gone.
  if (done) {
    run_->Thread.join();
  } else {
    run_->Thread.detach();
  }
}

bool TDeviceWorker::Busy() const {
  if (!run_) return false;
  const std::lock_guard<std::mutex> lock(run_->Mutex);
  return !run_->Done;
}

bool TDeviceWorker::Start(TJob job) {
  if (Busy()) return false;
  if (run_) run_->Thread.join();
  auto run = std::make_shared<TRun>();
  const TMainThreadMailbox::TPoster post = mailbox_.Poster();
  // The thread keeps its run alive: a job past the end's bound finishes on it.
  run->Thread = std::thread([run, post, job = std::move(job)] {
    TStep step = job(run->Cancel);
    {
      const std::lock_guard<std::mutex> lock(run->Mutex);
      run->Done = true;
    }
    run->Finished.notify_all();
    if (step) post(std::move(step));
  });
  run_ = std::move(run);
  return true;
}

void TDeviceWorker::Cancel() {
  if (run_) run_->Cancel = true;
}
