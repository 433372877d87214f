// Live output in time, on loopback (127.0.0.1, ports the system picks), each
// figure measured once over a long run rather than repeated:
//  - pacing: speckwork-cli send plays a 3,000-frame animation of 20 ms frames to
//    an E1.31 receiver here (with --sync: seven universes and the sync packet a
//    frame); the receiver takes the kernel's receive time of each frame's first
//    packet, and each frame's error is how far that lies from its deadline, the
//    first frame's time plus 20 ms a frame. Beside it the baseline: the same
//    packets sent by a bare loop that sleeps to each absolute deadline
//    (clock_nanosleep, TIMER_ABSTIME) and sends, to the same receiver;
//  - throughput: for each network protocol, 1,000 frames of 1,024 LEDs sent
//    through TLiveSender (what the window and speckwork-cli send through) on
//    TFrameDeadlines 10 ms apart, 100 frames a second, to a receiver here that
//    counts the frames that arrive whole;
//  - serial pacing: tpm2 frames of 1,024 LEDs through TLiveSender to a
//    pseudo-terminal at 921,600 and 2,000,000 baud, as fast as the transport's
//    pace lets them go, against the frame time the line and the receiver's
//    show take (10 bits a byte, then 30 us an LED and 300 us).
// Every wait is bounded; a receiver stops a moment after the last packet.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/live/cid.h"
#include "core/live/deadlines.h"
#include "core/live/e131.h"
#include "core/live/ledframe.h"
#include "core/live/livesender.h"
#include "core/live/serialframes.h"

#ifndef SPECKWORK_CLI_PROGRAM
#error "SPECKWORK_CLI_PROGRAM names the speckwork-cli to time"
#endif

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

namespace {

constexpr int PacingFrames = 3000;
constexpr milliseconds PacingDelay{20};
constexpr int ThroughputFrames = 1000;
constexpr milliseconds ThroughputDelay{10};
constexpr int FrameBytes = 3 * LedCount;
// The receiver ends this long after the last packet, or at its bound.
constexpr milliseconds Quiet{500};
constexpr std::chrono::seconds ReceiveBound{180};

enum class TWire { E131, ArtNet, Ddp, Opc };

// A frame as the receiver saw it: when its first packet came, and how many
// colour bytes came with it.
struct TSeen {
  std::int64_t Ns = 0;
  int Bytes = 0;
};

unsigned Big16(const std::uint8_t* p) { return static_cast<unsigned>(p[0] << 8 | p[1]); }

// A receiver of one protocol on 127.0.0.1, on a thread of its own.
class TReceiver {
 public:
  explicit TReceiver(TWire wire) : wire_(wire) {
    const bool tcp = wire == TWire::Opc;
    fd_ = ::socket(AF_INET, (tcp ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC, 0);
    const int size = 16 << 20;
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size);
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    const int on = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    if (tcp) ::listen(fd_, 1);
    thread_ = std::thread([this] { Run(); });
  }
  ~TReceiver() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  TReceiver(const TReceiver&) = delete;
  TReceiver& operator=(const TReceiver&) = delete;

  int Port() const { return port_; }
  // Waits until no packet has come for Quiet (at most ReceiveBound), then the frames.
  std::vector<TSeen> Finish() {
    const Clock::time_point bound = Clock::now() + ReceiveBound;
    while (Clock::now() < bound && Clock::now() - last_.load() < Quiet) {
      std::this_thread::sleep_for(milliseconds(50));
    }
    stop_ = true;
    const std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
  }

 private:
  void Run() {
    last_ = Clock::now();
    int fd = fd_;
    if (wire_ == TWire::Opc) {
      while (!stop_) {
        pollfd ready{fd_, POLLIN, 0};
        if (::poll(&ready, 1, 50) > 0) {
          fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
          break;
        }
      }
    }
    std::vector<std::uint8_t> stream;  // OPC: what is not yet a whole message
    std::uint8_t packet[65536];
    alignas(cmsghdr) char control[256];
    while (!stop_ && fd >= 0) {
      pollfd ready{fd, POLLIN, 0};
      if (::poll(&ready, 1, 50) <= 0) continue;
      iovec part{packet, sizeof packet};
      msghdr message{};
      message.msg_iov = &part;
      message.msg_iovlen = 1;
      message.msg_control = control;
      message.msg_controllen = sizeof control;
      const ssize_t size = ::recvmsg(fd, &message, 0);
      if (size <= 0) break;
      last_ = Clock::now();
      // The kernel's time of arrival where it gives one (UDP), else now.
      timespec at{};
      ::clock_gettime(CLOCK_REALTIME, &at);
      for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
          std::memcpy(&at, CMSG_DATA(c), sizeof at);
        }
      }
      const std::int64_t ns = at.tv_sec * 1000000000LL + at.tv_nsec;
      if (wire_ == TWire::Opc) {
        stream.insert(stream.end(), packet, packet + size);
        Opc(stream, ns);
      } else {
        Datagram(packet, static_cast<std::size_t>(size), ns);
      }
    }
    if (fd != fd_ && fd >= 0) ::close(fd);
  }

  // A frame starts at its first universe (port address, offset 0); the packets
  // that end a stream, synchronize or announce carry no frame.
  void Datagram(const std::uint8_t* p, std::size_t size, std::int64_t ns) {
    bool starts = false;
    int bytes = 0;
    switch (wire_) {
      case TWire::E131:
        if (size <= E131HeaderSize || p[21] != 0x04 || (p[112] & E131StreamTerminated)) return;
        starts = Big16(p + 113) == E131MinUniverse;
        bytes = static_cast<int>(size) - E131HeaderSize;
        break;
      case TWire::ArtNet:
        if (size <= 18 || p[9] != 0x50) return;
        starts = (p[14] | p[15] << 8) == 0;
        bytes = static_cast<int>(Big16(p + 16));
        break;
      case TWire::Ddp:
        if (size < 10) return;
        starts = (p[4] | p[5] | p[6] | p[7]) == 0;
        bytes = static_cast<int>(Big16(p + 8));
        break;
      case TWire::Opc:
        return;
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    if (starts) frames_.push_back(TSeen{ns, 0});
    if (!frames_.empty()) frames_.back().Bytes += bytes;
  }

  void Opc(std::vector<std::uint8_t>& stream, std::int64_t ns) {
    while (stream.size() >= 4) {
      const std::size_t length = Big16(stream.data() + 2);
      if (stream.size() < 4 + length) return;
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        frames_.push_back(TSeen{ns, static_cast<int>(length)});
      }
      stream.erase(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(4 + length));
    }
  }

  TWire wire_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<Clock::time_point> last_{Clock::now()};
  std::mutex mutex_;
  std::vector<TSeen> frames_;
  std::thread thread_;
};

// Two frames that differ in every LED.
TCellIndices Cells(int seed) {
  TCellIndices cells{};
  for (std::size_t i = 0; i < cells.size(); ++i) {
    cells[i] = static_cast<std::uint8_t>((i * 7 + static_cast<std::size_t>(seed)) % 9);
  }
  return cells;
}

// Each frame's distance from its deadline, in microseconds: the first frame's
// time plus `delay` a frame.
std::vector<double> DeadlineErrors(const std::vector<TSeen>& frames, milliseconds delay) {
  std::vector<double> errors;
  for (std::size_t n = 0; n < frames.size(); ++n) {
    const double due = static_cast<double>(frames[0].Ns) +
                       static_cast<double>(n) * static_cast<double>(nanoseconds(delay).count());
    errors.push_back(std::abs(static_cast<double>(frames[n].Ns) - due) / 1000.0);
  }
  return errors;
}

double Percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t at =
      static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
  return values[at];
}

void ReportPacing(benchmark::State& state, const std::vector<TSeen>& frames, int wanted) {
  const std::vector<double> errors = DeadlineErrors(frames, PacingDelay);
  state.counters["frames"] = static_cast<double>(frames.size());
  state.counters["missing"] = static_cast<double>(wanted - static_cast<int>(frames.size()));
  state.counters["p50_us"] = Percentile(errors, 0.50);
  state.counters["p99_us"] = Percentile(errors, 0.99);
  state.counters["max_us"] = Percentile(errors, 1.0);
  if (static_cast<int>(frames.size()) != wanted) {
    state.SkipWithError("frames went missing on loopback");
  }
}

// Runs `argv` to its end, within `bound`; its exit status, -1 when it was killed.
int RunProgram(const std::vector<std::string>& words, std::chrono::seconds bound) {
  std::vector<char*> argv;
  for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  pid_t child = 0;
  if (::posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  const Clock::time_point deadline = Clock::now() + bound;
  int status = 0;
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(milliseconds(20));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Two pattern files whose frames differ in every LED, in a folder of their own.
struct TPatterns {
  fs::path Folder;
  std::vector<std::string> Files;
  TPatterns() {
    char name[] = "speckwork-bench-live-XXXXXX";
    Folder = fs::absolute(::mkdtemp(name));
    for (int seed : {0, 4}) {
      // Appended piece by piece: GCC 12's optimised build warns of an overlapping
      // copy in the joined words.
      std::string name = "p";
      name += std::to_string(seed);
      name += ".dat";
      const fs::path file = Folder / name;
      std::ofstream out(file, std::ios::binary);
      const TCellIndices cells = Cells(seed);
      out.write(reinterpret_cast<const char*>(cells.data()),
                static_cast<std::streamsize>(cells.size()));
      out.put('\n');
      Files.push_back(file.string());
    }
  }
  ~TPatterns() { fs::remove_all(Folder); }
};

void PacingSend(benchmark::State& state) {
  const TPatterns patterns;
  for (auto _ : state) {
    TReceiver receiver(TWire::E131);
    const std::string loops = std::to_string(PacingFrames / 2);
    const int status = RunProgram(
        {SPECKWORK_CLI_PROGRAM, "send", "--sync", "--cid", "5f0c2a9e-3d41-4b7a-9c12-0e8d6b4f7a31",
         "--delay", std::to_string(PacingDelay.count()), "--loop", loops,
         "e131://127.0.0.1:" + std::to_string(receiver.Port()), patterns.Files[0],
         patterns.Files[1]},
        std::chrono::seconds(180));
    const std::vector<TSeen> frames = receiver.Finish();
    if (status != 0) {
      state.SkipWithError("speckwork-cli send failed");
      return;
    }
    ReportPacing(state, frames, PacingFrames);
  }
}

void PacingSend_Baseline(benchmark::State& state) {
  TE131Encoder encoder(E131MinUniverse, "Speckwork", NewCid(), E131MinUniverse);
  const std::vector<TPacket> packets = encoder.Encode(LedFrameOf(Cells(0), TLedOptions{}).Channels);
  for (auto _ : state) {
    TReceiver receiver(TWire::E131);
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(receiver.Port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    timespec due{};
    ::clock_gettime(CLOCK_MONOTONIC, &due);
    for (int n = 0; n < PacingFrames; ++n) {
      ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr);
      for (const TPacket& packet : packets) {
        ::send(fd, packet.Bytes.data(), packet.Bytes.size(), 0);
      }
      due.tv_nsec += nanoseconds(PacingDelay).count();
      if (due.tv_nsec >= 1000000000) {
        due.tv_nsec -= 1000000000;
        ++due.tv_sec;
      }
    }
    ::close(fd);
    ReportPacing(state, receiver.Finish(), PacingFrames);
  }
}

void Throughput(benchmark::State& state, const char* scheme, bool sync) {
  const TWire wire = std::string(scheme) == "e131"     ? TWire::E131
                     : std::string(scheme) == "artnet" ? TWire::ArtNet
                     : std::string(scheme) == "ddp"    ? TWire::Ddp
                                                       : TWire::Opc;
  const TCellIndices frames[] = {Cells(0), Cells(4)};
  for (auto _ : state) {
    TReceiver receiver(wire);
    TLiveSettings settings;
    settings.Target =
        ParseLiveTarget(std::string(scheme) + "://127.0.0.1:" + std::to_string(receiver.Port()))
            .Value();
    settings.Sync = sync;
    TLiveSender sender(settings);
    if (TStatus error = sender.Open()) {
      state.SkipWithError(error->Reason.c_str());
      return;
    }
    std::vector<double> sendUs;
    TFrameDeadlines deadlines(Clock::now());
    for (int n = 0; n < ThroughputFrames; ++n) {
      std::this_thread::sleep_until(deadlines.Due());
      const Clock::time_point start = Clock::now();
      if (TStatus error = sender.Send(frames[n % 2])) {
        state.SkipWithError(error->Reason.c_str());
        return;
      }
      sendUs.push_back(static_cast<double>(
                           std::chrono::duration_cast<nanoseconds>(Clock::now() - start).count()) /
                       1000.0);
      deadlines.Sent(start, ThroughputDelay);
    }
    (void)sender.Close();
    const std::vector<TSeen> seen = receiver.Finish();
    const auto whole = std::count_if(seen.begin(), seen.end(),
                                     [](const TSeen& s) { return s.Bytes == FrameBytes; });
    const double span =
        seen.size() > 1 ? static_cast<double>(seen.back().Ns - seen.front().Ns) / 1e9 : 0.0;
    state.counters["frames"] = ThroughputFrames;
    state.counters["whole"] = static_cast<double>(whole);
    state.counters["dropped"] = static_cast<double>(ThroughputFrames - whole);
    // Frames a second over the run: the intervals between the first and the last.
    state.counters["fps"] = span > 0 ? static_cast<double>(seen.size() - 1) / span : 0.0;
    state.counters["send_p99_us"] = Percentile(sendUs, 0.99);
  }
}

// The serial pace: frames sent back to back to a pseudo-terminal that a thread
// here reads as fast as they come; each frame's time is when its first byte was
// read.
void SerialPace(benchmark::State& state, int baud) {
  constexpr int Frames = 120;
  const std::size_t frameSize =
      EncodeTpm2(std::vector<std::uint8_t>(FrameBytes)).front().Bytes.size();
  const TCellIndices frames[] = {Cells(0), Cells(4)};
  for (auto _ : state) {
    int leader = -1;
    int follower = -1;
    if (::openpty(&leader, &follower, nullptr, nullptr, nullptr) != 0) {
      state.SkipWithError("no pseudo-terminal");
      return;
    }
    const std::string device = ::ttyname(follower);
    std::atomic<bool> stop{false};
    std::vector<std::int64_t> starts;  // ns of each frame's first byte
    std::thread reader([&] {
      std::uint8_t buffer[65536];
      std::size_t total = 0;
      while (!stop) {
        pollfd ready{leader, POLLIN, 0};
        if (::poll(&ready, 1, 50) <= 0) continue;
        const ssize_t got = ::read(leader, buffer, sizeof buffer);
        if (got <= 0) continue;
        const std::int64_t ns =
            std::chrono::duration_cast<nanoseconds>(Clock::now().time_since_epoch()).count();
        for (ssize_t i = 0; i < got; ++i, ++total) {
          if (total % frameSize == 0) starts.push_back(ns);
        }
      }
    });
    TLiveSettings settings;
    settings.Target = ParseLiveTarget("tpm2:" + device).Value();
    settings.Baud = baud;
    {
      TLiveSender sender(settings);
      TStatus error = sender.Open();
      for (int n = 0; !error && n < Frames; ++n) error = sender.Send(frames[n % 2]);
      if (!error) error = sender.Close();
      if (error) state.SkipWithError(error->Reason.c_str());
    }
    std::this_thread::sleep_for(Quiet);
    stop = true;
    reader.join();
    ::close(follower);
    ::close(leader);
    const double line = static_cast<double>(frameSize) * 10.0 / baud;
    const double show = (30.0 * LedCount + 300.0) / 1e6;
    const double span =
        starts.size() > 1 ? static_cast<double>(starts.back() - starts.front()) / 1e9 : 0.0;
    state.counters["frames"] = static_cast<double>(starts.size());
    state.counters["fps"] = span > 0 ? static_cast<double>(starts.size() - 1) / span : 0.0;
    state.counters["expected_fps"] = 1.0 / (line + show);
    state.counters["line_fps"] = 1.0 / line;
  }
}

}  // namespace

BENCHMARK_CAPTURE(SerialPace, Baud921600, 921600)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(SerialPace, Baud2000000, 2000000)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(PacingSend)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(PacingSend_Baseline)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(Throughput, E131, "e131", false)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(Throughput, E131Sync, "e131", true)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(Throughput, ArtNet, "artnet", false)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(Throughput, ArtNetSync, "artnet", true)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(Throughput, Ddp, "ddp", false)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(Throughput, Opc, "opc", false)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_MAIN();
