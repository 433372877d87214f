// Test lights from the live output window, checked on the wire: each is chosen
// through the window's own controls and arrives at a DDP receiver written here
// from the protocol's published layout, LED by LED, for four 16 x 16 serpentine
// panels wired from the bottom-left. The document is left as it was, and leaving
// the test sends the document's frame again. Everything runs in a network
// namespace the test makes for itself, on its loopback only.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QRadioButton>
#include <QTest>
#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/Unit1.h"
#include "app/Unit3.h"
#include "private_network.h"
#include "window_helpers.h"

namespace {

constexpr int Leds = 1024;
using Channels = std::vector<std::uint8_t>;
using Rgb = std::array<int, 3>;
constexpr Rgb Dark{0, 0, 0}, White{255, 255, 255}, Red{255, 0, 0}, Green{0, 238, 0},
    Blue{0, 0, 255}, Yellow{255, 255, 0};

// A DDP display on 127.0.0.1: each packet's 10-byte header holds the flags
// (version 1 in the top bits, push in bit 0), the sequence, the data type, the
// destination, the data's offset (32 bits) and length (16 bits), both big-endian;
// the frame is whole at a packet with the push flag.
class DdpDisplay {
 public:
  DdpDisplay()
      : fd_(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)), building_(3 * Leds) {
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
  ~DdpDisplay() { close(fd_); }
  DdpDisplay(const DdpDisplay&) = delete;
  DdpDisplay& operator=(const DdpDisplay&) = delete;

  std::string Target() const { return "ddp://127.0.0.1:" + std::to_string(port_); }
  // Reads every packet waiting; false once one broke the layout.
  bool Receive() {
    std::uint8_t packet[2048];
    for (;;) {
      const ssize_t size = recv(fd_, packet, sizeof packet, 0);
      if (size < 0) return ok_;
      ++packets_;
      const std::size_t offset =
          static_cast<std::size_t>(packet[4]) << 24 | packet[5] << 16 | packet[6] << 8 | packet[7];
      const std::size_t length = static_cast<std::size_t>(packet[8] << 8 | packet[9]);
      if (size < 10 || (packet[0] & 0xC0) != 0x40 ||
          length != static_cast<std::size_t>(size) - 10 || offset + length > building_.size()) {
        ok_ = false;
        continue;
      }
      std::memcpy(building_.data() + offset, packet + 10, length);
      if (packet[0] & 0x01) frames_.push_back(building_);
    }
  }
  const std::vector<Channels>& Frames() const { return frames_; }
  int Packets() const { return packets_; }
  // Processes the window's events until the last frame received shows `lit`
  // (every other LED dark), within the bound.
  bool WaitFor(const std::map<int, Rgb>& lit) {
    return WaitUntil(
        [&] {
          Receive();
          return !frames_.empty() && Lit(frames_.back()) == lit;
        },
        10000);
  }
  static std::map<int, Rgb> Lit(const Channels& frame) {
    std::map<int, Rgb> lit;
    for (int led = 0; led < Leds; ++led) {
      const Rgb rgb{frame[3 * led], frame[3 * led + 1], frame[3 * led + 2]};
      if (rgb != Dark) lit[led] = rgb;
    }
    return lit;
  }

 private:
  int fd_;
  int port_ = 0;
  bool ok_ = true;
  int packets_ = 0;
  Channels building_;
  std::vector<Channels> frames_;
};

// The LED at place (x, y) of the four panels: the panel counted from the
// bottom-left, rows of a panel from its bottom, every odd row right to left
// (without serpentine, every row left to right).
int FourPanelLedOf(int x, int y, bool serpentine = true) {
  const int panel = (1 - y / 16) * 2 + x / 16;
  const int line = 15 - y % 16;
  const int along = serpentine && line % 2 == 1 ? 15 - x % 16 : x % 16;
  return panel * 256 + line * 16 + along;
}

void TypeInto(TSpinEdit* box, int value) {
  box->setFocus();
  box->selectAll();
  QTest::keyClicks(box, QString::number(value));
  QTest::keyClick(box, Qt::Key_Return);
  ASSERT_EQ(box->Value(), value);
}
void Choose(TComboBox* box, int index) {
  box->setFocus();
  QTest::keyClick(box, Qt::Key_Home);
  for (int n = 0; n < index; ++n) QTest::keyClick(box, Qt::Key_Down);
  ASSERT_EQ(box->ItemIndex(), index);
}
void Toggle(TCheckBox* box) {
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

// The test lights in ComboBox5.
enum Item { Off, LedN, Chase, PanelFirsts, Corners, AllWhite };

class TestLights : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    static const bool made = MakePrivateNetworkAndConfig("/tmp/speckwork-lights-config-XXXXXX");
    available_ = made;
  }
  void SetUp() override {
    if (!available_) GTEST_SKIP() << "a network namespace of the test's own needs root";
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
  }

  // The window opened from the Frame menu, set to the four panels and the display.
  TLiveOutputWindow& Dialog(bool sending) {
    window_.liveoutput1->Action()->trigger();
    TLiveOutputWindow& d = *window_.LiveOutputWindow;
    d.Edit1->Text = display_.Target();
    if (d.SpinEdit5->Value() != 16) {
      TypeInto(d.SpinEdit5, 16);
      TypeInto(d.SpinEdit6, 16);
      Choose(d.ComboBox3, 2);  // bottom-left
      Toggle(d.CheckBox2);     // serpentine
      TypeInto(d.SpinEdit7, 2);
      TypeInto(d.SpinEdit8, 2);
      Choose(d.ComboBox4, 2);
      TypeInto(d.SpinEdit4, 0);  // no budget
    }
    d.CheckBox1->Checked = sending;
    return d;
  }
  // The field's cell (x, y) painted in `colour` through the field itself.
  void Paint(int x, int y, int colour) {
    window_.RadioGroup1->Button(colour)->click();
    mouse_.Press(Qt::LeftButton, QPoint(x * 8 + 4, y * 8 + 4));
    mouse_.Release(Qt::LeftButton, QPoint(x * 8 + 4, y * 8 + 4));
  }

  static bool available_;
  DdpDisplay display_;
  TSpeckwork window_{nullptr};
  FieldMouse mouse_{window_};
};

bool TestLights::available_ = false;

TEST_F(TestLights, EachLightsItsLedsOnTheWireAndLeavingSendsTheDocumentAgain) {
  // The document's frame goes out first, with one red dot.
  Paint(3, 20, 0);
  const std::map<int, Rgb> document = {{FourPanelLedOf(3, 20), Red}};
  {
    TLiveOutputWindow& d = Dialog(true);
    QTest::mouseClick(d.Button1, Qt::LeftButton);
    ASSERT_TRUE(window_.LiveOutputOn()) << d.Label9->Caption();
  }
  ASSERT_TRUE(display_.WaitFor(document));
  const TCellIndices cells = window_.FieldCellIndices();
  TLiveOutputWindow& d = Dialog(true);
  TWiringPage& page = *d.WiringPage;

  // LED n, as typed.
  TypeInto(page.SpinEdit13, 300);
  Choose(page.ComboBox5, LedN);
  EXPECT_TRUE(display_.WaitFor({{300, White}})) << page.Label25->Caption();
  TypeInto(page.SpinEdit13, 1023);
  EXPECT_TRUE(display_.WaitFor({{1023, White}}));
  // One past the chain is refused, and the document's frame is sent meanwhile.
  TypeInto(page.SpinEdit13, 1024);
  EXPECT_EQ(page.Label25->Caption(), "LED 1024: the chain's LEDs are 0 to 1023");
  EXPECT_TRUE(display_.WaitFor(document));

  // Each panel's first LED, its own colour a panel in the chain's order.
  Choose(page.ComboBox5, PanelFirsts);
  EXPECT_TRUE(display_.WaitFor({{0, Red}, {256, Green}, {512, Blue}, {768, Yellow}}));

  // The display's corners, and again as the wiring changes under them.
  Choose(page.ComboBox5, Corners);
  EXPECT_TRUE(display_.WaitFor({{FourPanelLedOf(0, 0), Red},
                                {FourPanelLedOf(31, 0), Green},
                                {FourPanelLedOf(0, 31), Blue},
                                {FourPanelLedOf(31, 31), Yellow}}));
  Toggle(d.CheckBox2);  // serpentine off
  EXPECT_TRUE(display_.WaitFor({{FourPanelLedOf(0, 0, false), Red},
                                {FourPanelLedOf(31, 0, false), Green},
                                {FourPanelLedOf(0, 31, false), Blue},
                                {FourPanelLedOf(31, 31, false), Yellow}}));
  EXPECT_NE(FourPanelLedOf(0, 0, false), FourPanelLedOf(0, 0));
  Toggle(d.CheckBox2);

  // All white, at the budget: 1,024 LEDs of three 20 mA elements draw 61,440 mA
  // at full; 1,500 mA allows level 1500 * 255 / 61440 = 6 on every byte.
  TypeInto(d.SpinEdit4, 1500);
  Choose(page.ComboBox5, AllWhite);
  std::map<int, Rgb> dimmed;
  for (int led = 0; led < Leds; ++led) dimmed[led] = {6, 6, 6};
  EXPECT_TRUE(display_.WaitFor(dimmed));
  TypeInto(d.SpinEdit4, 0);
  EXPECT_TRUE(display_.WaitFor([] {
    std::map<int, Rgb> all;
    for (int led = 0; led < Leds; ++led) all[led] = White;
    return all;
  }()));

  // The chase, one LED after another, a step each tick of its pace.
  TypeInto(page.SpinEdit14, 5000);  // the test ticks it itself
  Choose(page.ComboBox5, Chase);
  EXPECT_TRUE(display_.WaitFor({{0, White}}));
  for (int led = 1; led <= 4; ++led) {
    Tick(*page.Timer1);
    EXPECT_TRUE(display_.WaitFor({{led, White}})) << led;
  }

  // Leaving the test: the document's frame again, and the document as it was.
  Choose(page.ComboBox5, Off);
  EXPECT_TRUE(display_.WaitFor(document));
  EXPECT_FALSE(page.Timer1->Enabled());
  EXPECT_EQ(window_.FieldCellIndices(), cells);
  EXPECT_TRUE(window_.LiveOutputOn());
  EXPECT_TRUE(display_.Receive()) << "a packet broke DDP's layout";
  QTest::mouseClick(d.Button2, Qt::LeftButton);
}

// With live output off, a test light still goes to the window's target; Cancel
// leaves it, and nothing more is sent.
TEST_F(TestLights, WithTheOutputOffCancelEndsTheTestAndNothingMoreIsSent) {
  TLiveOutputWindow& d = Dialog(false);
  TWiringPage& page = *d.WiringPage;
  Choose(page.ComboBox5, Corners);
  ASSERT_TRUE(display_.WaitFor({{FourPanelLedOf(0, 0), Red},
                                {FourPanelLedOf(31, 0), Green},
                                {FourPanelLedOf(0, 31), Blue},
                                {FourPanelLedOf(31, 31), Yellow}}));
  EXPECT_FALSE(window_.LiveOutputOn());
  QTest::mouseClick(d.Button2, Qt::LeftButton);
  EXPECT_FALSE(d.Showing());
  EXPECT_EQ(page.ComboBox5->ItemIndex(), Off);
  ASSERT_TRUE(WaitUntil([&] { return !window_.LiveOutputEnding(); }));
  display_.Receive();
  const int packets = display_.Packets();
  // Far longer than the keep-alive spacing (850 ms): a stream still alive would show.
  EXPECT_TRUE(HoldsFor(
      [&] {
        display_.Receive();
        return display_.Packets() == packets;
      },
      1500));
  EXPECT_FALSE(window_.LiveOutputOn());
}

}  // namespace
