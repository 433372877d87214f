// The largest display at the rate of a moving picture: 65,536 LEDs (a frame of
// 256 x 256 on one panel, 196,608 colour bytes) sent 40 times a second for five
// seconds through TLiveSender (what the window and speckwork-cli send through),
// on TFrameDeadlines 25 ms apart, for E1.31 with synchronization (386 universes
// and the sync packet a frame), Art-Net (386 port addresses) and DDP (137
// packets). A receiver on a thread here counts the frames that arrive whole.
// Everything runs in a network namespace this program makes for itself
// (unshare(CLONE_NEWNET), as root), on its loopback only; every wait is bounded.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/live/deadlines.h"
#include "core/live/e131.h"
#include "core/live/ledframe.h"
#include "core/live/livesender.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int Side = 256;
constexpr int FrameBytes = 3 * Side * Side;
constexpr int Frames = 200;  // five seconds
constexpr milliseconds Delay{25};
// The receiver ends this long after the last packet, or at its bound.
constexpr milliseconds Quiet{500};
constexpr std::chrono::seconds ReceiveBound{60};

// Why the network namespace could not be made; empty when it was.
std::string NamespaceProblem;

// A network namespace of this process's own with its loopback up.
std::string MakeNamespace() {
  if (::unshare(CLONE_NEWNET) != 0) {
    return std::string("a network namespace of its own (root only): ") + std::strerror(errno);
  }
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  const bool up = fd >= 0 && ::ioctl(fd, SIOCGIFFLAGS, &request) == 0 &&
                  (request.ifr_flags |= IFF_UP, ::ioctl(fd, SIOCSIFFLAGS, &request) == 0);
  if (fd >= 0) ::close(fd);
  return up ? std::string() : std::string("loopback not brought up: ") + std::strerror(errno);
}

enum class TWire { E131, ArtNet, Ddp };

unsigned Big16(const std::uint8_t* p) { return static_cast<unsigned>(p[0] << 8 | p[1]); }

// A UDP receiver of one protocol on 127.0.0.1, on a thread of its own: the
// colour bytes of each frame, a frame starting at its first universe (port
// address 0, offset 0).
class TReceiver {
 public:
  explicit TReceiver(TWire wire) : wire_(wire) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int size = 32 << 20;
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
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
  // Waits until no packet has come for Quiet (at most ReceiveBound); each
  // frame's colour bytes and when its first packet came.
  std::vector<std::pair<Clock::time_point, int>> Finish() {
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
    std::vector<std::uint8_t> packet(65536);
    while (!stop_) {
      pollfd ready{fd_, POLLIN, 0};
      if (::poll(&ready, 1, 50) <= 0) continue;
      const ssize_t size = ::recv(fd_, packet.data(), packet.size(), 0);
      if (size <= 0) continue;
      last_ = Clock::now();
      Datagram(packet.data(), static_cast<std::size_t>(size));
    }
  }

  // The packets that synchronize or end a stream carry no frame.
  void Datagram(const std::uint8_t* p, std::size_t size) {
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
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    if (starts) frames_.emplace_back(Clock::now(), 0);
    if (!frames_.empty()) frames_.back().second += bytes;
  }

  TWire wire_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<Clock::time_point> last_{Clock::now()};
  std::mutex mutex_;
  std::vector<std::pair<Clock::time_point, int>> frames_;
  std::thread thread_;
};

// A frame of 256 x 256 dots that differs from the one of the other `seed` in
// every LED.
TCellGrid Cells(int seed) {
  TCellGrid cells(TGridSize{Side, Side}, BlackIndex);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    cells[i] = static_cast<std::uint8_t>((i * 7 + static_cast<std::size_t>(seed)) % 9);
  }
  return cells;
}

double Percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1))];
}

void LiveRate(benchmark::State& state, const char* scheme, TWire wire, bool sync) {
  if (!NamespaceProblem.empty()) {
    state.SkipWithError(NamespaceProblem.c_str());
    return;
  }
  for (auto _ : state) {
    TReceiver receiver(wire);
    TLiveSettings settings;
    settings.Target =
        ParseLiveTarget(std::string(scheme) + "://127.0.0.1:" + std::to_string(receiver.Port()))
            .Value();
    settings.Sync = sync;
    settings.Led.Wiring.PanelWidth = Side;
    settings.Led.Wiring.PanelHeight = Side;
    if (TStatus problem = LiveSettingsProblem(settings, TGridSize{Side, Side})) {
      state.SkipWithError(problem->Reason.c_str());
      return;
    }
    // As send does: the frames made first, then sent on their deadlines.
    const TLedFrame frames[] = {LedFrameOf(Cells(0), settings.Led),
                                LedFrameOf(Cells(4), settings.Led)};
    TLiveSender sender(settings);
    if (TStatus error = sender.Open()) {
      state.SkipWithError(error->Reason.c_str());
      return;
    }
    std::vector<double> sendMs;
    TFrameDeadlines deadlines(Clock::now());
    for (int n = 0; n < Frames; ++n) {
      std::this_thread::sleep_until(deadlines.Due());
      const Clock::time_point start = Clock::now();
      if (TStatus error = sender.SendFrame(frames[n % 2])) {
        state.SkipWithError(error->Reason.c_str());
        return;
      }
      sendMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      deadlines.Sent(start, Delay);
    }
    (void)sender.Close();
    const auto seen = receiver.Finish();
    const auto whole = std::count_if(seen.begin(), seen.end(),
                                     [](const auto& frame) { return frame.second == FrameBytes; });
    const double span =
        seen.size() > 1
            ? std::chrono::duration<double>(seen.back().first - seen.front().first).count()
            : 0.0;
    state.counters["leds"] = Side * Side;
    state.counters["frames"] = Frames;
    state.counters["whole"] = static_cast<double>(whole);
    state.counters["dropped"] = static_cast<double>(Frames - whole);
    state.counters["fps"] = span > 0 ? static_cast<double>(seen.size() - 1) / span : 0.0;
    state.counters["send_p99_ms"] = Percentile(sendMs, 0.99);
  }
}

}  // namespace

BENCHMARK_CAPTURE(LiveRate, E131Sync, "e131", TWire::E131, true)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(LiveRate, ArtNet, "artnet", TWire::ArtNet, false)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(LiveRate, Ddp, "ddp", TWire::Ddp, false)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
  // Before any thread: the receivers and the sender inherit the namespace.
  NamespaceProblem = MakeNamespace();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
