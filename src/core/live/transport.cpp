#include "core/live/transport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "core/live/connect.h"
#include "core/live/e131.h"
#include "core/live/waits.h"
#include "core/save/descriptor.h"

namespace {

using Clock = std::chrono::steady_clock;

TError ErrorOf(int error, const std::string& what) { return LiveErrorOf(error, what); }

void SetTimeouts(int fd) {
  timeval timeout{};
  timeout.tv_sec = static_cast<time_t>(NetworkTimeout.count() / 1000);
  timeout.tv_usec = static_cast<suseconds_t>((NetworkTimeout.count() % 1000) * 1000);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
}

class TUdpTransport final : public TTransport {
 public:
  TUdpTransport(int fd, bool multicast, int port) : Socket(fd), Multicast(multicast), Port(port) {}

  TStatus Send(const TPacket& packet) override {
    ssize_t sent = 0;
    if (Multicast) {
      sockaddr_in group{};
      group.sin_family = AF_INET;
      group.sin_port = htons(static_cast<std::uint16_t>(Port));
      ::inet_pton(AF_INET, E131MulticastGroup(packet.Universe).c_str(), &group.sin_addr);
      sent = ::sendto(Socket.Get(), packet.Bytes.data(), packet.Bytes.size(), MSG_NOSIGNAL,
                      reinterpret_cast<const sockaddr*>(&group), sizeof group);
    } else {
      sent = ::send(Socket.Get(), packet.Bytes.data(), packet.Bytes.size(), MSG_NOSIGNAL);
    }
    if (sent < 0) return ErrorOf(errno, "");
    return std::nullopt;
  }

 private:
  TDescriptor Socket;
  bool Multicast;
  int Port;
};

class TTcpTransport final : public TTransport {
 public:
  TTcpTransport(int fd, int cancelFd) : Socket(fd), CancelFd(cancelFd) {}
  // A receiver may see the end of the connection before it has read the last
  // message, and some then drop it (olad does): the connection ends only once
  // every byte is acknowledged and the receiver has had a moment to read them,
  // or at once when cancelled.
  ~TTcpTransport() override {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(1000);
    int unacknowledged = 0;
    while (::ioctl(Socket.Get(), SIOCOUTQ, &unacknowledged) == 0 && unacknowledged > 0 &&
           Clock::now() < deadline) {
      if (!SleepUntil(Clock::now() + std::chrono::milliseconds(5), CancelFd)) return;
    }
    SleepUntil(Clock::now() + std::chrono::milliseconds(100), CancelFd);
  }

  TStatus Send(const TPacket& packet) override {
    return WriteAll(Socket.Get(), true, packet.Bytes.data(), packet.Bytes.size(), StallTimeout,
                    "the receiver takes no data", CancelFd);
  }

 private:
  TDescriptor Socket;
  int CancelFd;
};

class TSerialTransport final : public TTransport {
 public:
  TSerialTransport(int fd, const TSerialPace& pace, int cancelFd)
      : Device(fd), Pace(pace), Pacer(pace), CancelFd(cancelFd) {}
  // What is still queued may take a moment to go out; a device that took
  // nothing (or a stream cancelled) has its queue dropped, so that closing,
  // which waits for the queue, never waits on a device that has hung.
  ~TSerialTransport() override {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(2000);
    int queued = 0;
    while (!Abandoned && ::ioctl(Device.Get(), TIOCOUTQ, &queued) == 0 && queued > 0) {
      if (Clock::now() >= deadline ||
          !SleepUntil(Clock::now() + std::chrono::milliseconds(5), CancelFd)) {
        Abandoned = true;
      }
    }
    if (Abandoned || LiveCancelled(CancelFd)) ::tcflush(Device.Get(), TCOFLUSH);
  }

  TStatus Send(const TPacket& packet) override {
    std::size_t done = 0;
    while (done < packet.Bytes.size()) {
      if (!SleepUntil(Pacer.NextWrite(), CancelFd)) {
        Abandoned = true;
        return LiveStopped();
      }
      const Clock::time_point at = Clock::now();
      const std::size_t chunk = std::min<std::size_t>(static_cast<std::size_t>(Pace.ChunkBytes),
                                                      packet.Bytes.size() - done);
      if (TStatus error = WriteAll(Device.Get(), false, packet.Bytes.data() + done, chunk,
                                   StallTimeout, "the device takes no data", CancelFd)) {
        Abandoned = true;
        return error;
      }
      Pacer.Written(at, chunk);
      done += chunk;
    }
    return std::nullopt;
  }

  TStatus EndFrame() override {
    Pacer.EndFrame();
    return std::nullopt;
  }

 private:
  TDescriptor Device;
  TSerialPace Pace;
  TSerialPacer Pacer;
  int CancelFd;
  bool Abandoned = false;  // a write failed: what is queued is dropped at the end
};

speed_t SpeedOf(int baud) {
  switch (baud) {
    case 9600:
      return B9600;
    case 19200:
      return B19200;
    case 38400:
      return B38400;
    case 57600:
      return B57600;
    case 115200:
      return B115200;
    case 230400:
      return B230400;
    case 460800:
      return B460800;
    case 500000:
      return B500000;
    case 576000:
      return B576000;
    case 921600:
      return B921600;
    case 1000000:
      return B1000000;
    case 1152000:
      return B1152000;
    case 1500000:
      return B1500000;
    case 2000000:
      return B2000000;
    default:
      return B0;
  }
}

}  // namespace

TStatus OpenUdp(const std::string& host, int port, bool multicast, TTargetAddresses& addresses,
                std::unique_ptr<TTransport>& transport, int cancelFd) {
  if (multicast) {
    TDescriptor socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (socket.Get() < 0) return ErrorOf(errno, "socket");
    const unsigned char hops = 1;  // stay on the local network
    ::setsockopt(socket.Get(), IPPROTO_IP, IP_MULTICAST_TTL, &hops, sizeof hops);
    if (!host.empty()) {
      in_addr local{};
      if (::inet_pton(AF_INET, host.c_str(), &local) != 1) {
        return TError{TErrorKind::UnknownHost,
                      "with multicast the host is the IPv4 address to send from: " + host};
      }
      if (::setsockopt(socket.Get(), IPPROTO_IP, IP_MULTICAST_IF, &local, sizeof local) != 0) {
        return ErrorOf(errno, host);
      }
    }
    SetTimeouts(socket.Get());
    transport = std::make_unique<TUdpTransport>(socket.Release(), true, port);
    return std::nullopt;
  }
  const Clock::time_point deadline = Clock::now() + ConnectTimeout;
  return addresses.Open(
      host, port, SOCK_DGRAM, deadline, cancelFd,
      [&](const std::vector<TAddress>& found, Clock::time_point) -> TStatus {
        TError last{TErrorKind::UnknownHost, "no address for " + host};
        for (const TAddress& a : found) {
          TDescriptor socket(::socket(a.Family, a.SocketType | SOCK_CLOEXEC, a.Protocol));
          if (socket.Get() < 0) {
            last = ErrorOf(errno, "socket");
            continue;
          }
          const int on = 1;  // Art-Net is often sent to a broadcast address
          ::setsockopt(socket.Get(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
          SetTimeouts(socket.Get());
          // A connected socket hears back when nothing listens on the port.
          if (::connect(socket.Get(), a.Get(), a.Length) != 0) {
            last = ErrorOf(errno, "");
            continue;
          }
          transport = std::make_unique<TUdpTransport>(socket.Release(), false, port);
          return std::nullopt;
        }
        return last;
      });
}

TStatus OpenTcp(const std::string& host, int port, TTargetAddresses& addresses,
                std::unique_ptr<TTransport>& transport, int cancelFd) {
  const Clock::time_point deadline = Clock::now() + ConnectTimeout;
  return addresses.Open(
      host, port, SOCK_STREAM, deadline, cancelFd,
      [&](const std::vector<TAddress>& found, Clock::time_point until) -> TStatus {
        int connected = -1;
        if (TStatus error = ConnectWithin(found, until, cancelFd, connected)) return error;
        TDescriptor socket(connected);
        const int on = 1;
        ::setsockopt(socket.Get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        transport = std::make_unique<TTcpTransport>(socket.Release(), cancelFd);
        return std::nullopt;
      });
}

TStatus OpenSerial(const std::string& device, int baud, const TSerialPace& pace,
                   std::unique_ptr<TTransport>& transport, int cancelFd) {
  const speed_t speed = SpeedOf(baud);
  if (speed == B0) return TError{TErrorKind::Failed, "unsupported baud rate"};
  // Non-blocking, so a modem line that waits for carrier cannot hold the open.
  TDescriptor fd(::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (fd.Get() < 0) return ErrorOf(errno, "");
  if (!::isatty(fd.Get())) return TError{TErrorKind::Failed, "not a serial device"};
  // Opening /dev/ptmx makes a new pseudo-terminal that nothing reads: its other
  // side, /dev/pts/N, is the device a program can stand behind.
  unsigned int terminalNumber = 0;
  if (::ioctl(fd.Get(), TIOCGPTN, &terminalNumber) == 0) {
    return TError{TErrorKind::Failed,
                  "a pseudo-terminal master (/dev/ptmx) is no serial device; use the "
                  "/dev/pts/N of the program behind it"};
  }
  if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return TError{TErrorKind::DeviceBusy, "in use by another program"};
    return ErrorOf(errno, "");
  }
  termios settings{};
  if (::tcgetattr(fd.Get(), &settings) != 0) return ErrorOf(errno, "");
  ::cfmakeraw(&settings);
  settings.c_cflag |= CLOCAL | CREAD;
  settings.c_cflag &= ~(CSTOPB | CRTSCTS);
  ::cfsetispeed(&settings, speed);
  ::cfsetospeed(&settings, speed);
  if (::tcsetattr(fd.Get(), TCSANOW, &settings) != 0) return ErrorOf(errno, "");
  // The descriptor stays non-blocking: every write waits in poll, with a deadline.
  transport = std::make_unique<TSerialTransport>(fd.Release(), pace, cancelFd);
  // The chunks are written a quarter of a chunk's time before the line is free:
  // 40 us at 2,000,000 baud, less than the 50 us a thread's timers may run late
  // by default. The thread that sends (the one that opens) has its timers kept
  // to the microsecond, so the line does not idle between the chunks.
  ::prctl(PR_SET_TIMERSLACK, 1000UL, 0UL, 0UL, 0UL);
  return std::nullopt;
}
