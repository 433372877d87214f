#include "core/live/connect.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

namespace {

// The pause before the next address is tried beside those still connecting.
constexpr std::chrono::milliseconds NextAddressAfter{250};

struct TAttempts {
  std::vector<int> Fds;
  ~TAttempts() {
    for (const int fd : Fds) ::close(fd);
  }
  void Drop(std::size_t at) {
    ::close(Fds[at]);
    Fds.erase(Fds.begin() + static_cast<std::ptrdiff_t>(at));
  }
};

}  // namespace

TStatus ConnectWithin(const std::vector<TAddress>& addresses, TLiveClock::time_point deadline,
                      int cancelFd, int& fd) {
  TAttempts attempts;
  TError last = LiveErrorOf(ETIMEDOUT, "");
  auto next = addresses.begin();
  TLiveClock::time_point startNext = TLiveClock::now();
  for (;;) {
    const TLiveClock::time_point now = TLiveClock::now();
    if (next != addresses.end() && (attempts.Fds.empty() || now >= startNext)) {
      const TAddress& a = *next++;
      const int socket =
          ::socket(a.Family, a.SocketType | SOCK_CLOEXEC | SOCK_NONBLOCK, a.Protocol);
      if (socket < 0) {
        last = LiveErrorOf(errno, "socket");
        continue;
      }
      if (::connect(socket, a.Get(), a.Length) == 0) {
        fd = socket;
        return std::nullopt;
      }
      if (errno != EINPROGRESS) {
        last = LiveErrorOf(errno, "");
        ::close(socket);
        continue;
      }
      attempts.Fds.push_back(socket);
      startNext = now + NextAddressAfter;
    }
    if (attempts.Fds.empty()) {
      if (next == addresses.end()) return last;
      continue;
    }
    if (now >= deadline) return LiveErrorOf(ETIMEDOUT, "");
    const TLiveClock::time_point until =
        next != addresses.end() ? std::min(deadline, startNext) : deadline;
    const int left = static_cast<int>(
        std::max<long long>(0, std::chrono::ceil<std::chrono::milliseconds>(until - now).count()));
    std::vector<pollfd> waits;
    for (const int socket : attempts.Fds) waits.push_back({socket, POLLOUT, 0});
    waits.push_back({cancelFd, POLLIN, 0});
    const int ready = ::poll(waits.data(), waits.size(), left);
    if (ready < 0 && errno != EINTR) return LiveErrorOf(errno, "poll");
    if (waits.back().revents != 0) return LiveStopped();
    for (std::size_t i = attempts.Fds.size(); i-- > 0;) {
      if (waits[i].revents == 0) continue;
      int error = 0;
      socklen_t size = sizeof error;
      ::getsockopt(attempts.Fds[i], SOL_SOCKET, SO_ERROR, &error, &size);
      if (error == 0) {
        fd = attempts.Fds[i];
        attempts.Fds.erase(attempts.Fds.begin() + static_cast<std::ptrdiff_t>(i));
        return std::nullopt;
      }
      last = LiveErrorOf(error, "");
      attempts.Drop(i);
    }
  }
}
