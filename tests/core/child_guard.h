// Child processes a test forks, killed and reaped when the guard goes: a failed
// assertion between fork and wait leaves no process behind. Every wait on a child
// or on what it writes has a bound: a child that hangs is killed and the test
// fails instead of stalling.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// How long a test waits for a child of its own: far more than any save takes,
// under sanitizers on a busy machine.
inline constexpr std::chrono::seconds kChildWait{60};

// Waits at most `limit` for `pid` to end; past it kills and reaps it. Its wait
// status, or -1 when it had to be killed or could not be waited for.
inline int WaitForChild(pid_t pid, std::chrono::milliseconds limit = kChildWait) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    const pid_t waited = ::waitpid(pid, &status, WNOHANG);
    if (waited == pid) return status;
    if (waited < 0) return -1;
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// Reads `fd` until every writer has closed it or `limit` has passed; false on
// the bound or an error, with what came so far in `out`.
inline bool ReadAllWithin(int fd, std::string& out, std::chrono::milliseconds limit = kChildWait) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  char buffer[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd wait{fd, POLLIN, 0};
    const int ready = ::poll(&wait, 1, static_cast<int>(left.count()));
    if (ready < 0) return false;
    if (ready == 0) continue;
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got == 0) return true;
    if (got < 0) return false;
    out.append(buffer, static_cast<std::size_t>(got));
  }
}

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

  // Waits at most `limit` for `pid` to end and lets it go: its wait status, or -1
  // when it was not waited for or had to be killed.
  int Wait(pid_t pid, std::chrono::milliseconds limit = kChildWait) {
    const int status = WaitForChild(pid, limit);
    pids_.erase(std::remove(pids_.begin(), pids_.end(), pid), pids_.end());
    return status;
  }

 private:
  std::vector<pid_t> pids_;
};

// What a process started by TOtherProcess sees of the test: it says when it is set
// up, and learns when it is let go.
class TOtherSide {
 public:
  TOtherSide(int ready, int release) : ready_(ready), release_(release) {}
  // Tells the test that the process is set up (holds its lock, say).
  void Ready() {
    if (ready_ < 0) return;
    (void)!::write(ready_, "ready", 5);
    ::close(ready_);
    ready_ = -1;
  }
  // Whether the test let the process go; never waits.
  bool Released() const {
    pollfd wait{release_, POLLIN, 0};
    return ::poll(&wait, 1, 0) != 0;
  }
  // Waits until the test lets the process go, kChildWait at most.
  void WaitForRelease() const {
    pollfd wait{release_, POLLIN, 0};
    ::poll(&wait, 1, static_cast<int>(std::chrono::milliseconds(kChildWait).count()));
  }

 private:
  int ready_;
  int release_;
};

// A process of another identity that does something while the test goes on (holds
// a lock, or loops at it) until the test lets it go; killed and reaped at the
// latest when this object goes.
class TOtherProcess {
 public:
  TOtherProcess() = default;
  TOtherProcess(const TOtherProcess&) = delete;
  TOtherProcess& operator=(const TOtherProcess&) = delete;
  ~TOtherProcess() {
    if (release_ >= 0) ::close(release_);
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  // Runs `body` in a child once `become` (which takes the identity) returned true;
  // the child ends with status 0 when `body` returns. True once the body said it
  // is ready, within kChildWait; false when the child ended or failed first.
  bool Start(const std::function<bool()>& become, const std::function<void(TOtherSide&)>& body) {
    int ready[2], release[2];
    if (::pipe(ready) != 0) return false;
    if (::pipe(release) != 0) {
      ::close(ready[0]);
      ::close(ready[1]);
      return false;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(release[1]);
      if (!become()) ::_exit(2);
      TOtherSide side(ready[1], release[0]);
      body(side);
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    std::string answer;
    const bool started = pid_ > 0 && ReadAllWithin(ready[0], answer) && answer == "ready";
    ::close(ready[0]);
    return started;
  }

  // Lets the process go and waits for it, kChildWait at most: its wait status, or
  // -1 when it had to be killed.
  int Release() {
    // A byte rather than the end of the pipe, which a child forked since may share.
    if (release_ >= 0) {
      (void)!::write(release_, "x", 1);
      ::close(release_);
    }
    release_ = -1;
    if (pid_ <= 0) return -1;
    const int status = WaitForChild(pid_);
    pid_ = -1;
    return status;
  }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
};
