// fs.protected_symlinks held at 1 while a test needs it, and put back by a guard
// process whatever way the test ends, a kill included.
//
// The setting is the machine's, shared by every test process that runs at the
// same time (other test runs too). The first process that needs it starts a
// guard: a process of its own session (a signal to the test's process group or a
// kill of the test leaves it running) that reads the value, sets 1, and listens
// on an abstract Unix socket, which names nothing in any file system and goes
// with the guard. Every test process that needs the setting connects and keeps
// the connection open; the kernel closes it when that process ends, however it
// ends. When the last connection closes, the guard puts back the value it found
// and only then stops listening, so a test that comes later finds the old value
// and starts a guard of its own.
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

class TProtectedSymlinks {
 public:
  TProtectedSymlinks() = default;
  TProtectedSymlinks(const TProtectedSymlinks&) = delete;
  TProtectedSymlinks& operator=(const TProtectedSymlinks&) = delete;
  ~TProtectedSymlinks() {
    if (held_ >= 0) ::close(held_);
  }

  // Holds the setting at 1 until this object goes; false where it cannot be set
  // (not root) or no guard answered within ten seconds.
  bool Set() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      const int fd = Connect();
      if (fd >= 0) {
        // The guard answers '1' once the setting is 1, '0' when it cannot set it;
        // a guard that was closing answers nothing and the next round starts anew.
        pollfd wait{fd, POLLIN, 0};
        char answer = 0;
        if (::poll(&wait, 1, 5000) == 1 && ::read(fd, &answer, 1) == 1) {
          if (answer == '1') {
            held_ = fd;
            return true;
          }
          ::close(fd);
          return false;
        }
        ::close(fd);
      } else {
        StartGuard();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

 private:
  static constexpr const char* kPath = "/proc/sys/fs/protected_symlinks";
  // An abstract socket address: the leading NUL keeps it out of the file system.
  static constexpr char kName[] = "\0speckwork-test-protected-symlinks";

  static sockaddr_un Address(socklen_t& length) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    for (std::size_t n = 0; n + 1 < sizeof kName; ++n) address.sun_path[n] = kName[n];
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + sizeof kName - 1);
    return address;
  }

  static int Connect() {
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

  static std::string Read() {
    char buffer[16] = {};
    const int fd = ::open(kPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    const ssize_t got = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : std::string();
  }

  static bool Write(const std::string& value) {
    const int fd = ::open(kPath, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool written =
        ::write(fd, value.data(), value.size()) == static_cast<ssize_t>(value.size());
    ::close(fd);
    return written;
  }

  // Binds the name and forks the guard; does nothing when another guard has the
  // name already (the next Connect reaches it).
  static void StartGuard() {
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
      ::_exit(Guard(3));
    }
    ::close(listener);
  }

  static int Guard(int listener) {
    const std::string old = Read();
    const bool set = !old.empty() && (old == "1\n" || Write("1\n")) && Read() == "1\n";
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
          (void)!::write(fd, set ? "1" : "0", 1);
          if (set) {
            holders.push_back(fd);
          } else {
            ::close(fd);
          }
        }
      }
    }
    if (set && old != "1\n") Write(old);
    ::close(listener);
    return 0;
  }

  int held_ = -1;
};
