// The waits of live output end: a serial device that takes nothing fails the
// send within the stall deadline, a cancel cuts the wait short at once, and a
// stream to such a device ends within its bound. The device is a pseudo-terminal
// whose master side the test holds and never reads, as a receiver that has hung.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/live/livestream.h"
#include "core/live/transport.h"
#include "core/live/waits.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A pseudo-terminal nothing reads from: writes to its device fill the buffer
// and then wait.
class StalledDevice {
 public:
  StalledDevice() : master_(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)) {
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    const char* name = ptsname(master_);
    if (name != nullptr) device_ = name;
  }
  ~StalledDevice() {
    if (master_ >= 0) close(master_);
  }
  StalledDevice(const StalledDevice&) = delete;
  StalledDevice& operator=(const StalledDevice&) = delete;
  const std::string& Device() const { return device_; }

 private:
  int master_;
  std::string device_;
};

// A frame's worth of Adalight bytes, fast enough a line that the buffer fills soon.
constexpr int FastBaud = 2000000;
const TPacket Frame{std::vector<std::uint8_t>(3078, 0x55), 0};

// Sends frames until one fails; the failure, or nothing after `limit` frames.
TStatus SendUntilFailure(TTransport& transport, int limit = 2000) {
  for (int n = 0; n < limit; ++n) {
    if (TStatus error = transport.Send(Frame)) return error;
    if (TStatus error = transport.EndFrame()) return error;
  }
  return std::nullopt;
}

TEST(SerialTransport, ADeviceThatTakesNothingFailsTheSendWithinTheStallDeadline) {
  StalledDevice stalled;
  ASSERT_FALSE(stalled.Device().empty());
  std::unique_ptr<TTransport> transport;
  ASSERT_FALSE(OpenSerial(stalled.Device(), FastBaud, SerialPaceOf(FastBaud, 1024), transport));
  const Clock::time_point start = Clock::now();
  const TStatus error = SendUntilFailure(*transport);
  ASSERT_TRUE(error) << "every frame went out to a device nothing reads";
  EXPECT_EQ(error->Reason, "the device takes no data");
  // Filling the buffer takes a moment at this rate; the stall then costs its deadline.
  EXPECT_LT(Clock::now() - start, StallTimeout + std::chrono::seconds(10));
  // Closing drops what is queued instead of waiting for it.
  const Clock::time_point closing = Clock::now();
  transport.reset();
  EXPECT_LT(Clock::now() - closing, std::chrono::seconds(2));
}

TEST(SerialTransport, ACancelEndsAStalledSendAtOnce) {
  StalledDevice stalled;
  ASSERT_FALSE(stalled.Device().empty());
  const TLiveCancel cancel;
  std::unique_ptr<TTransport> transport;
  ASSERT_FALSE(
      OpenSerial(stalled.Device(), FastBaud, SerialPaceOf(FastBaud, 1024), transport, cancel.Fd()));
  // Fill the device, so the cancel finds the send waiting.
  const TStatus full = SendUntilFailure(*transport);
  ASSERT_TRUE(full);
  ASSERT_EQ(full->Reason, "the device takes no data");
  std::thread firing([&] {
    std::this_thread::sleep_for(milliseconds(200));
    cancel.Fire();
  });
  const Clock::time_point start = Clock::now();
  const TStatus error = transport->Send(Frame);
  const Clock::duration waited = Clock::now() - start;
  firing.join();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Reason, "stopped");
  EXPECT_LT(waited, StallTimeout);
  EXPECT_TRUE(cancel.Fired());
}

TEST(SerialTransport, APseudoTerminalMasterIsNoSerialDevice) {
  if (access("/dev/ptmx", R_OK | W_OK) != 0) GTEST_SKIP() << "no /dev/ptmx here";
  std::unique_ptr<TTransport> transport;
  const TStatus error = OpenSerial("/dev/ptmx", 115200, SerialPaceOf(115200, 1024), transport);
  ASSERT_TRUE(error);
  EXPECT_NE(error->Reason.find("/dev/ptmx"), std::string::npos) << error->Reason;
  EXPECT_NE(error->Reason.find("no serial device"), std::string::npos) << error->Reason;
  EXPECT_EQ(transport, nullptr);
}

// What a stream's worker reported, kept apart from the test's frame: a worker
// left behind may outlive it.
struct Reports {
  std::mutex Mutex;
  std::vector<std::string> Reasons;
  bool Has(const std::string& reason) {
    const std::lock_guard<std::mutex> lock(Mutex);
    for (const std::string& r : Reasons) {
      if (r == reason) return true;
    }
    return false;
  }
};

TEST(LiveStream, EndingAStreamToADeviceThatTakesNothingWaitsOnlyItsBound) {
  StalledDevice stalled;
  ASSERT_FALSE(stalled.Device().empty());
  TLiveSettings settings;
  settings.Target.Protocol = TLiveProtocol::Adalight;
  settings.Target.Device = stalled.Device();
  settings.Baud = FastBaud;
  const auto reports = std::make_shared<Reports>();
  auto stream = std::make_unique<TLiveStream>(settings, [reports](const std::string& reason) {
    const std::lock_guard<std::mutex> lock(reports->Mutex);
    reports->Reasons.push_back(reason);
  });
  TCellIndices cells{};
  const Clock::time_point give_up = Clock::now() + std::chrono::seconds(30);
  for (int n = 0; !reports->Has("the device takes no data") && Clock::now() < give_up; ++n) {
    cells[static_cast<std::size_t>(n) % cells.size()] = static_cast<std::uint8_t>(n % 8);
    stream->Post(cells);
    std::this_thread::sleep_for(TLiveStream::FrameInterval);
  }
  ASSERT_TRUE(reports->Has("the device takes no data"));
  // The worker tries again and waits on the full device once more.
  stream->Post(cells);
  std::this_thread::sleep_for(TLiveStream::RetryInterval + milliseconds(500));
  const Clock::time_point closing = Clock::now();
  stream.reset();
  EXPECT_LT(Clock::now() - closing, 2 * TLiveStream::EndingGrace + milliseconds(500));
  // Nothing is reported once the stream is gone.
  std::size_t said = 0;
  {
    const std::lock_guard<std::mutex> lock(reports->Mutex);
    said = reports->Reasons.size();
  }
  std::this_thread::sleep_for(milliseconds(200));
  const std::lock_guard<std::mutex> lock(reports->Mutex);
  EXPECT_EQ(reports->Reasons.size(), said);
}

}  // namespace
