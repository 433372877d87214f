// The device page's work off the GUI thread: one job at a time on a thread of its
// own, which reports back through a mailbox. Every job's requests are bounded,
// and a cancel ends the one under way within about a second; the worker's end
// cancels it and waits for it for a bound at most, then lets the thread finish
// by itself (it holds nothing of the window).
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

#include "platform/Mailbox.h"

class TDeviceWorker {
 public:
  // What a job hands back: a step run on the GUI thread, or nothing.
  using TStep = std::function<void()>;
  // A job: it reads `cancel` through the requests it makes.
  using TJob = std::function<TStep(const std::atomic<bool>& cancel)>;

  // How long the end waits for a job cancelled.
  static constexpr std::chrono::seconds EndBound{5};

  TDeviceWorker() = default;
  ~TDeviceWorker();
  TDeviceWorker(const TDeviceWorker&) = delete;
  TDeviceWorker& operator=(const TDeviceWorker&) = delete;

  // Starts `job` unless one is under way (false then). Its step runs on the GUI
  // thread once it has finished, unless the worker has ended by then.
  bool Start(TJob job);
  bool Busy() const;
  // The job under way ends as soon as its request sees it.
  void Cancel();

 private:
  struct TRun;
  TMainThreadMailbox mailbox_;
  std::shared_ptr<TRun> run_;  // the last job started
};
