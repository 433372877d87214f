// Child processes a test forks, killed and reaped when the guard goes: a failed
// assertion between fork and wait leaves no process behind.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <algorithm>
#include <vector>

class TChildren {
 public:
  TChildren() = default;
  TChildren(const TChildren&) = delete;
  TChildren& operator=(const TChildren&) = delete;
  ~TChildren() {
    for (const pid_t pid : pids_) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }

  // Takes `pid` into the guard's care; a failed fork (-1) is ignored.
  void Add(pid_t pid) {
    if (pid > 0) pids_.push_back(pid);
  }

  // Waits for `pid` to end and lets it go: its wait status, or -1 when it was not
  // waited for.
  int Wait(pid_t pid) {
    int status = 0;
    const pid_t waited = ::waitpid(pid, &status, 0);
    pids_.erase(std::remove(pids_.begin(), pids_.end(), pid), pids_.end());
    return waited == pid ? status : -1;
  }

 private:
  std::vector<pid_t> pids_;
};
