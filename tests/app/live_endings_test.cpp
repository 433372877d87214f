// How live output from the window ends: closing the window waits only a bound
// for a worker stuck on a device that takes nothing, Exit ends an E1.31 stream
// with its terminated packets as closing does, and the window refuses the first
// universes speckwork-cli send refuses. The network is a namespace of the
// test's own (loopback only); the settings go to a private configuration folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAction>
#include <QElapsedTimer>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "app/Unit1.h"
#include "app/Unit3.h"
#include "private_network.h"
#include "window_helpers.h"

namespace {

// The private network and configuration folder, made once before anything opens
// a socket or reads a setting. False when the namespace cannot be made.
bool PrivateEnvironment() {
  static const bool made = MakePrivateNetworkAndConfig("/tmp/speckwork-live-endings-XXXXXX");
  return made;
}

// The live output window as the Frame menu opens it, set to send to `target`
// with every other setting as it is at first.
TLiveOutputWindow& Settings(TSpeckwork& window, const std::string& target, int baud = 115200) {
  window.liveoutput1->Action()->trigger();
  TLiveOutputWindow& dialog = *window.LiveOutputWindow;
  dialog.Edit1->Text = target;
  for (TCheckBox* box : {dialog.CheckBox2, dialog.CheckBox3, dialog.CheckBox4, dialog.CheckBox5})
    box->Checked = false;
  dialog.ComboBox1->ItemIndex = 0;
  dialog.ComboBox2->ItemIndex = 0;
  dialog.SpinEdit1->Value = 255;
  dialog.Edit2->Text = std::string();
  dialog.SpinEdit2->Value = baud;
  dialog.SpinEdit3->Value = 20;
  dialog.SpinEdit4->Value = 0;
  dialog.CheckBox1->Checked = true;
  return dialog;
}

void Ok(TLiveOutputWindow& dialog) { QTest::mouseClick(dialog.Button1, Qt::LeftButton); }

// An E1.31 receiver on 127.0.0.1: of each data packet, the options byte at
// offset 112 (0x40: the stream is terminated) and the universe at 113, most significant byte first.
class E131Display {
 public:
  E131Display() : fd_(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)) {
    const int size = 4 << 20;
    setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~E131Display() { close(fd_); }
  E131Display(const E131Display&) = delete;
  E131Display& operator=(const E131Display&) = delete;

  std::string Target() const { return "e131://127.0.0.1:" + std::to_string(port_); }
  // Whether a packet waits, left for Take to read.
  bool AnyWaiting() const {
    char byte;
    return recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT) >= 0;
  }
  // Reads every packet waiting: how many held data, and the universes terminated.
  void Take() {
    std::uint8_t packet[1024];
    for (ssize_t size; (size = recv(fd_, packet, sizeof packet, 0)) >= 0;) {
      // Data packets only (root vector 4, framing vector 2): universe
      // discovery packets are laid out otherwise.
      if (size < 126 || packet[21] != 0x04 || packet[43] != 0x02) continue;
      const int universe = packet[113] << 8 | packet[114];
      if (packet[112] & 0x40) {
        terminated_.insert(universe);
      } else {
        ++data_;
      }
    }
  }
  int Data() const { return data_; }
  const std::set<int>& Terminated() const { return terminated_; }

 private:
  int fd_;
  int port_ = 0;
  int data_ = 0;
  std::set<int> terminated_;
};

class LiveEndings : public testing::Test {
 protected:
  void SetUp() override {
    if (!PrivateEnvironment()) GTEST_SKIP() << "a network namespace of the test's own needs root";
  }
};

TEST_F(LiveEndings, ClosingTheWindowWaitsOnlyABoundForADeviceThatTakesNothing) {
  // A pseudo-terminal whose master side the test holds and never reads.
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string device = ptsname(master);

  auto window = std::make_unique<TSpeckwork>(nullptr);
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  TLiveOutputWindow& dialog = Settings(*window, "adalight:" + device, 2000000);
  Ok(dialog);
  ASSERT_TRUE(window->LiveOutputOn()) << dialog.Label9->Caption();
  // Every paint is a frame: the device's buffer fills, and the worker waits on it.
  int painted = 0;
  const bool said = WaitUntil(
      [&] {
        ++painted;
        window->PaintCell(painted % 32, (painted / 32) % 32, Palette[painted % 7]);
        // The status box shows the start of the failure; the live output window
        // shows all of it.
        return dialog.Label10->Caption().find("the device takes no data") != std::string::npos;
      },
      30000);
  ASSERT_TRUE(said) << dialog.Label10->Caption();
  // The next try waits on the full device again when the window goes.
  window->PaintCell(0, 0, Palette[painted % 7 == 0 ? 1 : 0]);
  QElapsedTimer closing;
  closing.start();
  window.reset();
  EXPECT_LT(closing.elapsed(), 2 * TLiveStream::EndingGrace.count() + 1000);
  close(master);
}

// Death tests run before the others, while the process has no worker threads
// of its own that a fork could catch holding a lock.
using LiveEndingsDeathTest = LiveEndings;

TEST_F(LiveEndingsDeathTest, ExitEndsTheE131StreamWithItsTerminatedPackets) {
  E131Display display;
  // Forked, not run again, so the child sends into this namespace and socket.
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(
      {
        TSpeckwork window(nullptr);
        window.show();
        TLiveOutputWindow& dialog = Settings(window, display.Target());
        Ok(dialog);
        window.PaintCell(3, 3, Palette[0]);
        // The stream has begun once a packet has come.
        if (!WaitUntil([&] { return display.AnyWaiting(); }, 10000)) std::abort();
        window.Exit2->Action()->trigger();
        std::fprintf(stderr, "still running\n");
        std::abort();
      },
      testing::ExitedWithCode(0), "");
  display.Take();
  EXPECT_GE(display.Data(), 1);
  EXPECT_EQ(display.Terminated(), (std::set<int>{1, 2, 3, 4, 5, 6, 7}));
}

// The first universes `speckwork-cli send --universe` refuses, refused here too.
TEST_F(LiveEndings, TheWindowRefusesTheFirstUniversesSendRefuses) {
  struct TCase {
    const char* Target;
    const char* Universe;
    const char* Says;
  };
  const TCase cases[] = {
      {"e131://127.0.0.1", "2147483647", "first universe 1 to 63993"},
      {"e131://127.0.0.1", "2147483641", "first universe 1 to 63993"},
      {"e131://127.0.0.1", "63994", "first universe 1 to 63993"},
      {"e131://127.0.0.1", "0", "first universe 1 to 63993"},
      {"e131://127.0.0.1", "2147483648", "first universe '2147483648'"},
      {"e131://127.0.0.1", "-1", "first universe '-1'"},
      {"artnet://127.0.0.1", "2147483647", "first port address 0 to 32761"},
      {"artnet://127.0.0.1", "32762", "first port address 0 to 32761"},
      {"artnet://127.0.0.1", "-2147483648", "first universe '-2147483648'"},
  };
  TSpeckwork window(nullptr);
  for (const TCase& c : cases) {
    TLiveOutputWindow& dialog = Settings(window, c.Target);
    dialog.Edit2->Text = std::string(c.Universe);
    Ok(dialog);
    EXPECT_FALSE(window.LiveOutputOn()) << c.Target << " from " << c.Universe;
    EXPECT_TRUE(dialog.Showing());
    EXPECT_NE(dialog.Label9->Caption().find(c.Says), std::string::npos)
        << c.Target << " from " << c.Universe << ": " << dialog.Label9->Caption();
    QTest::mouseClick(dialog.Button2, Qt::LeftButton);
  }
}

// The displays `speckwork-cli send` refuses as more than their protocol carries,
// refused here in the same words, before anything is sent.
TEST_F(LiveEndings, TheWindowRefusesTheDisplaysSendRefusesForTheirProtocol) {
  struct TCase {
    const char* Target;
    int PanelWidth, PanelHeight, PanelsAcross;
    const char* Says;
  };
  const TCase cases[] = {
      {"e131://127.0.0.1", 113, 20, 29,
       "29 panels of 113 x 20 are 65540 LEDs: E1.31 carries at most 65536 LEDs, in 386 universes "
       "of 170 LEDs (the last of 86)"},
      {"artnet://127.0.0.1", 113, 20, 29,
       "29 panels of 113 x 20 are 65540 LEDs: Art-Net carries at most 65536 LEDs, in 386 port "
       "addresses (universes) of 170 LEDs (the last of 86)"},
      {"ddp://127.0.0.1", 113, 20, 29,
       "29 panels of 113 x 20 are 65540 LEDs: DDP carries at most 65536 LEDs, their 196608 "
       "colour bytes at offsets 0 to 196607 in 137 packets"},
      {"opc://127.0.0.1", 256, 128, 1,
       "a panel of 256 x 128 is 32768 LEDs: OPC carries at most 21845 LEDs (its 16-bit length "
       "counts 65535 colour bytes)"},
      {"tpm2:/dev/null", 256, 128, 1,
       "a panel of 256 x 128 is 32768 LEDs: tpm2 carries at most 21845 LEDs (its 16-bit length "
       "counts 65535 colour bytes)"},
      {"adalight:/dev/null", 256, 128, 1,
       "a panel of 256 x 128 is 32768 LEDs: Adalight carries at most 21845 LEDs (65535 colour "
       "bytes, as tpm2)"},
  };
  TSpeckwork window(nullptr);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Target);
    TLiveOutputWindow& dialog = Settings(window, c.Target);
    dialog.SpinEdit5->Value = c.PanelWidth;
    dialog.SpinEdit6->Value = c.PanelHeight;
    dialog.SpinEdit7->Value = c.PanelsAcross;
    dialog.SpinEdit8->Value = 1;
    Ok(dialog);
    EXPECT_FALSE(window.LiveOutputOn());
    EXPECT_TRUE(dialog.Showing());
    EXPECT_EQ(dialog.Label9->Caption(), c.Says);
    QTest::mouseClick(dialog.Button2, Qt::LeftButton);
  }
}

}  // namespace
