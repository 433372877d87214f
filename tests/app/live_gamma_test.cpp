// The live output window's gamma: the bytes a receiver of the test's own gets are
// bent by the gamma typed in the window, a budget counts the bent bytes, a gamma
// the window does not take is refused with its reason, and the setting is
// remembered for the next run. The receiver decodes DDP from the protocol's
// published layout, on the loopback of a network namespace the test makes for
// itself; the settings go to a private configuration folder.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAction>
#include <QTest>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "app/Unit1.h"
#include "app/Unit3.h"
#include "private_network.h"
#include "window_helpers.h"

namespace {

using Channels = std::vector<std::uint8_t>;
constexpr std::size_t kChannels = 3 * CellCount;

// A DDP display of 1,024 LEDs on 127.0.0.1: each packet's 10-byte header holds
// the flags (version 1 in the top bits, push in bit 0), the data's offset (bytes
// 4 to 7) and length (8 and 9), big-endian; a frame is whole at a push.
class DdpDisplay {
 public:
  DdpDisplay() : fd_(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
  }
  ~DdpDisplay() { close(fd_); }
  DdpDisplay(const DdpDisplay&) = delete;
  DdpDisplay& operator=(const DdpDisplay&) = delete;

  std::string Target() const { return "ddp://127.0.0.1:" + std::to_string(port_); }

  // Waits, processing the window's events, until the last whole frame is `wanted`.
  bool WaitForFrame(const Channels& wanted) {
    return WaitUntil(
        [&] {
          std::uint8_t packet[2048];
          ssize_t size;
          while ((size = recv(fd_, packet, sizeof packet, 0)) >= 10) {
            const std::size_t offset = static_cast<std::size_t>(packet[4]) << 24 | packet[5] << 16 |
                                       packet[6] << 8 | packet[7];
            const std::size_t length = static_cast<std::size_t>(packet[8] << 8 | packet[9]);
            if (length + 10 != static_cast<std::size_t>(size) || offset + length > kChannels) {
              continue;
            }
            std::memcpy(building_.data() + offset, packet + 10, length);
            if (packet[0] & 0x01) last_ = building_;
          }
          return last_ == wanted;
        },
        10000);
  }
  const Channels& Last() const { return last_; }

 private:
  int fd_;
  int port_ = 0;
  Channels building_ = Channels(kChannels, 0);
  Channels last_;
};

// A byte as the window is documented to send it: scaled to `level`, then bent.
std::uint8_t Sent(int value, int level, double gamma) {
  const int scaled = value * level / 255;
  return static_cast<std::uint8_t>(std::lround(255.0 * std::pow(scaled / 255.0, gamma)));
}

class LiveGamma : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    available_ = MakePrivateNetworkAndConfig("/tmp/speckwork-gamma-config-XXXXXX");
  }
  void SetUp() override {
    if (!available_) GTEST_SKIP() << "a network namespace of the test's own needs root";
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
  }

  TLiveOutputWindow& Dialog(TSpeckwork& window) {
    window.liveoutput1->Action()->trigger();
    EXPECT_NE(window.LiveOutputWindow, nullptr);
    return *window.LiveOutputWindow;
  }
  static void Ok(TLiveOutputWindow& dialog) { QTest::mouseClick(dialog.Button1, Qt::LeftButton); }

  static bool available_;
  TSpeckwork window_{nullptr};
};

bool LiveGamma::available_ = false;

TEST_F(LiveGamma, TheBytesSentAreBentAndTheBudgetCountsThemAndTheGammaIsRemembered) {
  DdpDisplay display;
  PaintAll(window_, Uniform(MonoIndex));  // grey, 0x99 on every element

  TLiveOutputWindow& dialog = Dialog(window_);
  EXPECT_EQ(dialog.Edit5->Text(), "1");  // a first run's
  dialog.Edit1->Text = display.Target();
  dialog.Edit5->Text = std::string("2.2");
  dialog.CheckBox1->Checked = true;
  Ok(dialog);
  ASSERT_TRUE(window_.LiveOutputOn()) << dialog.Label9->Caption();
  EXPECT_TRUE(display.WaitForFrame(Channels(kChannels, Sent(0x99, 255, 2.2))))
      << "last frame's first byte " << (display.Last().empty() ? -1 : display.Last()[0]);
  EXPECT_EQ(Sent(0x99, 255, 2.2), 83);

  // A budget of 10,000 mA at 20 mA an element: the highest level whose bent
  // bytes draw no more.
  TLiveOutputWindow& budget = Dialog(window_);
  budget.SpinEdit4->Value = 10000;
  Ok(budget);
  int level = 255;
  while ((static_cast<long long>(kChannels) * Sent(0x99, level, 2.2) * 20 + 254) / 255 > 10000) {
    --level;
  }
  EXPECT_LT(level, 255);
  EXPECT_TRUE(display.WaitForFrame(Channels(kChannels, Sent(0x99, level, 2.2))))
      << "level " << level << ", last frame's first byte "
      << (display.Last().empty() ? -1 : display.Last()[0]);

  TLiveOutputWindow& off = Dialog(window_);
  off.CheckBox1->Checked = false;
  Ok(off);
  EXPECT_FALSE(window_.LiveOutputOn());

  TSpeckwork next(nullptr);
  TLiveOutputWindow& recalled = Dialog(next);
  EXPECT_EQ(recalled.Edit5->Text(), "2.2");
  const TResult<TLiveSettings> read = recalled.ReadSettings();
  ASSERT_EQ(read.Error(), std::nullopt);
  EXPECT_DOUBLE_EQ(read.Value().Led.Gamma, 2.2);
  QTest::mouseClick(recalled.Button2, Qt::LeftButton);
}

TEST_F(LiveGamma, AGammaTheWindowDoesNotTakeIsRefusedWithItsReason) {
  for (const char* typed : {"0", "6", "abc", "2,2", ""}) {
    SCOPED_TRACE(std::string("'") + typed + "'");
    TLiveOutputWindow& dialog = Dialog(window_);
    dialog.Edit1->Text = std::string("ddp://127.0.0.1");
    dialog.Edit5->Text = std::string(typed);
    dialog.CheckBox1->Checked = true;
    Ok(dialog);
    EXPECT_FALSE(window_.LiveOutputOn());
    EXPECT_TRUE(dialog.Showing());
    EXPECT_EQ(dialog.Label9->Caption(), std::string("gamma '") + typed + "': " + GammaRule);
    QTest::mouseClick(dialog.Button2, Qt::LeftButton);
  }
}

}  // namespace
