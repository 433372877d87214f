// The kernel's link and file protections (fs.protected_symlinks,
// fs.protected_hardlinks, fs.protected_regular) held at a value while a test needs
// it, and put back by a guard process whatever way the test ends, a kill included.
//
// A setting is the machine's, shared by every test process that runs at the same
// time (other test runs too). The first process that needs a setting starts its
// guard: a process of its own session (a signal to the test's process group or a
// kill of the test leaves it running) that reads the value, sets the one wanted,
// and listens on an abstract Unix socket named after the setting, which names
// nothing in any file system and goes with the guard. It answers every connection
// with the value it holds ('0', '1', '2') once it is set, or 'x' when it cannot set
// it. Every test process that needs the setting connects and keeps the connection
// open; the kernel closes it when that process ends, however it ends. When the last
// connection closes, the guard puts back the value it found and only then stops
// listening, so a test that comes later finds the old value and starts a guard of
// its own. A test that wants another value than a running guard holds waits for
// that guard to go, ten seconds at most, and otherwise does not get it: one guard
// at a time owns a setting, so the value found is always the one put back.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

class THeldSysctl {
 public:
  // `name` is the setting under /proc/sys/fs, such as "protected_symlinks".
  explicit THeldSysctl(std::string name)
      : path_("/proc/sys/fs/" + name), socket_(std::string(1, '\0') + "speckwork-test-" + name) {
    for (char& c : socket_) c = c == '_' ? '-' : c;
  }
  THeldSysctl(const THeldSysctl&) = delete;
  THeldSysctl& operator=(const THeldSysctl&) = delete;
  ~THeldSysctl() {
    if (held_ >= 0) ::close(held_);
  }

  // Holds the setting at `value` ('0', '1' or '2') until this object goes; false
  // where it cannot be set (not root) or no guard of that value answered within ten
  // seconds.
  bool Hold(char value) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      const int fd = Connect();
      if (fd >= 0) {
        // A guard that was closing answers nothing and the next round starts anew.
        pollfd wait{fd, POLLIN, 0};
        char answer = 0;
        if (::poll(&wait, 1, 5000) == 1 && ::read(fd, &answer, 1) == 1) {
          if (answer == value) {
            held_ = fd;
            return true;
          }
          ::close(fd);
          if (answer == 'x') return false;
        } else {
          ::close(fd);
        }
      } else {
        StartGuard(value);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

 private:
  sockaddr_un Address(socklen_t& length) const {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    for (std::size_t n = 0; n < socket_.size() && n < sizeof address.sun_path; ++n) {
      address.sun_path[n] = socket_[n];
    }
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + socket_.size());
    return address;
  }

  int Connect() const {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    socklen_t length = 0;
    const sockaddr_un address = Address(length);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
      ::close(fd);
      return -1;
    }
    return fd;
  }

  std::string Read() const {
    char buffer[16] = {};
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    const ssize_t got = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : std::string();
  }

  bool Write(const std::string& value) const {
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool written =
        ::write(fd, value.data(), value.size()) == static_cast<ssize_t>(value.size());
    ::close(fd);
    return written;
  }

  // Binds the name and forks the guard; does nothing when another guard has the
  // name already (the next Connect reaches it).
  void StartGuard(char value) const {
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) return;
    socklen_t length = 0;
    const sockaddr_un address = Address(length);
    if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
        ::listen(listener, 64) != 0) {
      ::close(listener);
      return;
    }
    const pid_t guard = ::fork();
    if (guard == 0) {
      // Its own session, nothing of the test's open: CTest, waiting for the
      // test's output to close, never waits for the guard.
      ::setsid();
      ::signal(SIGPIPE, SIG_IGN);
      const int null = ::open("/dev/null", O_RDWR);
      for (int fd = 0; fd < 3; ++fd) ::dup2(null, fd);
      ::dup2(listener, 3);
      ::close_range(4, ~0U, 0);
      ::_exit(Guard(3, value));
    }
    ::close(listener);
  }

  int Guard(int listener, char value) const {
    const std::string wanted = std::string(1, value) + "\n";
    const std::string old = Read();
    const bool set = !old.empty() && (old == wanted || Write(wanted)) && Read() == wanted;
    std::vector<int> holders;
    // The process that started the guard connects at once; ten seconds without
    // any holder end it as well.
    for (bool served = false; !served || !holders.empty();) {
      std::vector<pollfd> waits{{listener, POLLIN, 0}};
      for (const int fd : holders) waits.push_back({fd, POLLIN, 0});
      if (::poll(waits.data(), waits.size(), holders.empty() ? 10000 : -1) <= 0) break;
      for (std::size_t n = waits.size(); n-- > 1;) {
        if (waits[n].revents != 0) {
          ::close(holders[n - 1]);
          holders.erase(holders.begin() + static_cast<std::ptrdiff_t>(n - 1));
        }
      }
      if (waits[0].revents & POLLIN) {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
          served = true;
          const char answer = set ? value : 'x';
          (void)!::write(fd, &answer, 1);
          if (set) {
            holders.push_back(fd);
          } else {
            ::close(fd);
          }
        }
      }
    }
    if (set && old != wanted) Write(old);
    ::close(listener);
    return 0;
  }

  std::string path_;
  std::string socket_;
  int held_ = -1;
};

// The three protections held off, for the cases that show the save protects itself
// whatever they say.
class TProtectionsOff {
 public:
  bool Hold() { return symlinks_.Hold('0') && hardlinks_.Hold('0') && regular_.Hold('0'); }

 private:
  THeldSysctl symlinks_{"protected_symlinks"};
  THeldSysctl hardlinks_{"protected_hardlinks"};
  THeldSysctl regular_{"protected_regular"};
};
