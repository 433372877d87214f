#include "core/live/waits.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

TLiveCancel::TLiveCancel() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
    Read = ends[0];
    Write = ends[1];
  }
}

TLiveCancel::~TLiveCancel() {
  if (Read >= 0) ::close(Read);
  if (Write >= 0) ::close(Write);
}

void TLiveCancel::Fire() const {
  const char byte = 1;
  // A full pipe is fired already; nothing else can go wrong that matters here.
  if (Write >= 0 && ::write(Write, &byte, 1) < 0) {
  }
}

bool TLiveCancel::Fired() const { return LiveCancelled(Read); }

bool LiveCancelled(int cancelFd) {
  if (cancelFd < 0) return false;
  pollfd fired{cancelFd, POLLIN, 0};
  return ::poll(&fired, 1, 0) > 0;
}

TError LiveErrorOf(int error, const std::string& what) {
  TErrorKind kind = TErrorKind::Failed;
  switch (error) {
    case ECONNREFUSED:
      kind = TErrorKind::Refused;
      break;
    case EHOSTUNREACH:
    case ENETUNREACH:
    case ETIMEDOUT:
    case EAGAIN:
      kind = TErrorKind::Unreachable;
      break;
    case ENOENT:
    case ENODEV:
    case ENXIO:
      kind = TErrorKind::DeviceMissing;
      break;
    case EBUSY:
      kind = TErrorKind::DeviceBusy;
      break;
    default:
      break;
  }
  std::string reason = std::strerror(error);
  if (error == EAGAIN || error == ETIMEDOUT) reason = "no answer in time";
  return TError{kind, what.empty() ? reason : what + ": " + reason};
}

TError LiveStopped() { return TError{TErrorKind::Failed, "stopped"}; }

namespace {

// Milliseconds left until `deadline`, rounded up, so a wait never ends early.
int MillisecondsUntil(TLiveClock::time_point deadline) {
  const auto left = deadline - TLiveClock::now();
  if (left <= TLiveClock::duration::zero()) return 0;
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return static_cast<int>(std::min<long long>(ms, 60000));
}

// The time left until `deadline` as ppoll takes it, to the nanosecond: a serial
// line at 2,000,000 baud carries a chunk in 160 us, which a wait in whole
// milliseconds would stretch to one.
timespec TimeLeftUntil(TLiveClock::time_point deadline) {
  const auto left =
      std::min<TLiveClock::duration>(deadline - TLiveClock::now(), std::chrono::seconds(60));
  if (left <= TLiveClock::duration::zero()) return timespec{0, 0};
  const long long ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
  return timespec{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
}

}  // namespace

int WaitReady(int fd, short events, TLiveClock::time_point deadline, int cancelFd) {
  for (;;) {
    pollfd waits[2] = {{fd, events, 0}, {cancelFd, POLLIN, 0}};
    const int ready = ::poll(waits, 2, MillisecondsUntil(deadline));
    if (ready < 0 && errno != EINTR) return 1;  // let the operation itself say what is wrong
    if (waits[1].revents != 0) return -1;
    if (ready > 0) return 1;
    if (ready == 0 && TLiveClock::now() >= deadline) return 0;
  }
}

bool SleepUntil(TLiveClock::time_point deadline, int cancelFd) {
  while (TLiveClock::now() < deadline) {
    pollfd fired{cancelFd, POLLIN, 0};
    const timespec left = TimeLeftUntil(deadline);
    if (::ppoll(&fired, 1, &left, nullptr) > 0) return false;
  }
  return !LiveCancelled(cancelFd);
}

TStatus WriteAll(int fd, bool isSocket, const std::uint8_t* data, std::size_t size,
                 std::chrono::milliseconds stall, const char* stalled, int cancelFd) {
  std::size_t done = 0;
  while (done < size) {
    if (LiveCancelled(cancelFd)) return LiveStopped();
    const ssize_t n = isSocket ? ::send(fd, data + done, size - done, MSG_NOSIGNAL)
                               : ::write(fd, data + done, size - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      return LiveErrorOf(errno, "");
    }
    const int ready = WaitReady(fd, POLLOUT, TLiveClock::now() + stall, cancelFd);
    if (ready < 0) return LiveStopped();
    if (ready == 0) return TError{TErrorKind::Unreachable, stalled};
  }
  return std::nullopt;
}
