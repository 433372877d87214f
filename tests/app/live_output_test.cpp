// Live output from the window: the Frame menu's live output window, driven by its
// own controls, sends the field to a receiver of the test's own while the field
// is painted with real mouse events. The receiver decodes DDP from the protocol's
// published layout. Everything runs in a network namespace the test makes for
// itself, on its loopback only; the settings go to a private configuration folder.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAction>
#include <QCoreApplication>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/Unit1.h"
#include "app/Unit3.h"
#include "platform/Settings.h"
#include "private_network.h"
#include "test_files.h"
#include "window_helpers.h"

namespace fs = std::filesystem;

namespace {

constexpr int LedCount = 1024;
constexpr int ChannelCount = 3 * LedCount;
using Channels = std::vector<std::uint8_t>;

// The palette's colours as a display's red, green and blue elements take them.
constexpr std::array<std::array<int, 3>, 9> Rgb = {{{255, 0, 0},
                                                    {0, 238, 0},
                                                    {0, 0, 255},
                                                    {255, 255, 0},
                                                    {255, 0, 255},
                                                    {0, 255, 255},
                                                    {255, 255, 255},
                                                    {153, 153, 153},
                                                    {0, 0, 0}}};
constexpr int BlackIndex = 8;

// The private network and configuration folder, made once for the process
// before anything opens a socket or reads a setting. False when the namespace
// cannot be made (it needs root).
bool PrivateEnvironment() {
  static const bool made = [] {
    if (!MakePrivateNetworkAndConfig("/tmp/speckwork-live-config-XXXXXX")) return false;
    // Small TCP send buffers in this namespace alone, so a receiver that never
    // reads holds the sender back after a few frames rather than after megabytes.
    if (FILE* wmem = std::fopen("/proc/sys/net/ipv4/tcp_wmem", "w")) {
      std::fputs("4096 4096 4096", wmem);
      std::fclose(wmem);
    }
    return true;
  }();
  return made;
}

sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

int PortOf(int fd) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  return ntohs(address.sin_port);
}

// A DDP display on 127.0.0.1: each packet's 10-byte header holds the flags
// (version 1 in the top bits, push in bit 0), the sequence, the data type, the
// destination, the data's offset (32 bits) and length (16 bits), both big-endian.
// The frame is whole at a packet with the push flag.
class DdpDisplay {
 public:
  // A display of `channels` colour bytes: 1,024 LEDs unless told otherwise.
  explicit DdpDisplay(std::size_t channels = ChannelCount)
      : fd_(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)), building_(channels, 0) {
    const int size = 4 << 20;
    setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    sockaddr_in address = Loopback(0);
    bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    port_ = PortOf(fd_);
  }
  ~DdpDisplay() { close(fd_); }
  DdpDisplay(const DdpDisplay&) = delete;
  DdpDisplay& operator=(const DdpDisplay&) = delete;

  std::string Target() const { return "ddp://127.0.0.1:" + std::to_string(port_); }

  // Reads every packet waiting; false when one broke the layout.
  bool Receive() {
    std::uint8_t packet[2048];
    for (;;) {
      const ssize_t size = recv(fd_, packet, sizeof packet, 0);
      if (size < 0) return ok_;
      ++packets_;
      if (size < 10 || (packet[0] & 0xC0) != 0x40) {
        ok_ = false;
        continue;
      }
      const std::size_t offset =
          static_cast<std::size_t>(packet[4]) << 24 | packet[5] << 16 | packet[6] << 8 | packet[7];
      const std::size_t length = static_cast<std::size_t>(packet[8] << 8 | packet[9]);
      if (length != static_cast<std::size_t>(size) - 10 || offset + length > building_.size()) {
        ok_ = false;
        continue;
      }
      std::memcpy(building_.data() + offset, packet + 10, length);
      if (packet[0] & 0x01) frames_.push_back(building_);
    }
  }
  const std::vector<Channels>& Frames() const { return frames_; }
  int Packets() const { return packets_; }
  // Waits, processing the window's events, until a frame satisfies `wanted`.
  bool WaitForFrame(const std::function<bool(const Channels&)>& wanted, int timeoutMs = 10000) {
    return WaitUntil(
        [&] {
          Receive();
          return !frames_.empty() && wanted(frames_.back());
        },
        timeoutMs);
  }

 private:
  int fd_;
  int port_ = 0;
  bool ok_ = true;
  int packets_ = 0;
  Channels building_;
  std::vector<Channels> frames_;
};

// The LED that shows cell (x, y): the cell turned clockwise (column c, row r goes
// to 31 - r, c), then chained row by row, odd rows right to left with serpentine.
int LedOf(int x, int y, int rotate, bool serpentine) {
  int column = x, row = y;
  if (rotate == 90) column = 31 - y, row = x;
  if (serpentine && row % 2 == 1) column = 31 - column;
  return row * 32 + column;
}

std::array<int, 3> LedColour(const Channels& channels, int led) {
  const std::size_t at = static_cast<std::size_t>(3 * led);
  return {channels[at], channels[at + 1], channels[at + 2]};
}

// Lit LEDs of a frame, with every LED in the RGB order and at full brightness.
int LitLeds(const Channels& channels) {
  int lit = 0;
  for (int led = 0; led < LedCount; ++led) lit += LedColour(channels, led) != Rgb[BlackIndex];
  return lit;
}

QPoint CentreOf(int x, int y) { return QPoint(x * 8 + 4, y * 8 + 4); }

class LiveOutput : public testing::Test {
 protected:
  static void SetUpTestSuite() { available_ = PrivateEnvironment(); }

  void SetUp() override {
    if (!available_) GTEST_SKIP() << "a network namespace of the test's own needs root";
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
  }
  void TearDown() override {
    if (window_.LiveOutputOn()) TurnOff();
  }

  // The live output window as the Frame menu opens it.
  TLiveOutputWindow& Dialog() {
    window_.liveoutput1->Action()->trigger();
    EXPECT_NE(window_.LiveOutputWindow, nullptr);
    EXPECT_TRUE(window_.LiveOutputWindow->Showing());
    return *window_.LiveOutputWindow;
  }
  static void Ok(TLiveOutputWindow& dialog) { QTest::mouseClick(dialog.Button1, Qt::LeftButton); }
  // A click on a check box's mark.
  static void Toggle(TCheckBox* box) {
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
  }
  // Every setting as it is at first, with `target`.
  static void Defaults(TLiveOutputWindow& dialog, const std::string& target) {
    dialog.Edit1->Text = target;
    for (TCheckBox* box :
         {dialog.CheckBox2, dialog.CheckBox3, dialog.CheckBox4, dialog.CheckBox5, dialog.CheckBox6})
      box->Checked = false;
    dialog.ComboBox1->ItemIndex = 0;
    dialog.ComboBox2->ItemIndex = 0;
    dialog.SpinEdit1->Value = 255;
    dialog.Edit2->Text = std::string();
    dialog.SpinEdit2->Value = 115200;
    dialog.SpinEdit3->Value = 20;
    dialog.SpinEdit11->Value = 20;
    dialog.SpinEdit12->Value = 20;
    dialog.SpinEdit4->Value = 0;
    dialog.Edit4->Text = std::string(DefaultSourceName);
  }

  void TurnOn(const std::string& target) {
    TLiveOutputWindow& dialog = Dialog();
    Defaults(dialog, target);
    dialog.CheckBox1->Checked = true;
    Ok(dialog);
    ASSERT_TRUE(window_.LiveOutputOn()) << dialog.Label9->Caption();
    EXPECT_TRUE(window_.liveoutput1->Checked());
    EXPECT_FALSE(dialog.Showing());
  }
  void TurnOff() {
    TLiveOutputWindow& dialog = Dialog();
    Toggle(dialog.CheckBox1);
    ASSERT_FALSE(dialog.CheckBox1->Checked());
    Ok(dialog);
    EXPECT_FALSE(window_.LiveOutputOn());
    EXPECT_FALSE(window_.liveoutput1->Checked());
  }

  void Paint(int x, int y, int colour) {
    window_.RadioGroup1->Button(colour)->click();
    mouse_.Press(Qt::LeftButton, CentreOf(x, y));
    mouse_.Release(Qt::LeftButton, CentreOf(x, y));
  }

  static bool available_;
  TSpeckwork window_{nullptr};
  FieldMouse mouse_{window_};
};

bool LiveOutput::available_ = false;

// ---- A painted cell lights its LED ----------------------------------------------

struct WiringCase {
  const char* name;
  bool serpentine;
  int rotateItem;  // 0, 90, 180, 270
  int orderItem;   // RGB, RBG, GRB, ...
  int brightness;
  int x, y, colour;
  std::array<int, 3> bytes;  // at the LED, in the chain's order, dimmed
};

void PrintTo(const WiringCase& c, std::ostream* out) { *out << c.name; }

class LiveOutputWiring : public LiveOutput, public testing::WithParamInterface<WiringCase> {};

TEST_P(LiveOutputWiring, APaintedCellLightsItsLedInItsColour) {
  const WiringCase& c = GetParam();
  DdpDisplay display;
  TLiveOutputWindow& dialog = Dialog();
  Defaults(dialog, display.Target());
  dialog.CheckBox2->Checked = c.serpentine;
  dialog.ComboBox1->ItemIndex = c.rotateItem;
  dialog.ComboBox2->ItemIndex = c.orderItem;
  dialog.SpinEdit1->Value = c.brightness;
  Toggle(dialog.CheckBox1);
  ASSERT_TRUE(dialog.CheckBox1->Checked());
  Ok(dialog);
  ASSERT_TRUE(window_.LiveOutputOn()) << dialog.Label9->Caption();

  // Turning on sends the field as it is: all dark.
  ASSERT_TRUE(display.WaitForFrame([](const Channels& f) { return LitLeds(f) == 0; }));
  Paint(c.x, c.y, c.colour);
  const int led = LedOf(c.x, c.y, c.rotateItem * 90, c.serpentine);
  ASSERT_TRUE(display.WaitForFrame([&](const Channels& f) { return LitLeds(f) > 0; }));
  EXPECT_TRUE(display.Receive()) << "a packet broke DDP's layout";
  const Channels& frame = display.Frames().back();
  EXPECT_EQ(LedColour(frame, led), c.bytes) << "LED " << led;
  EXPECT_EQ(LitLeds(frame), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LiveOutputWiring,
    testing::Values(WiringCase{"Plain", false, 0, 0, 255, 3, 0, 0, {255, 0, 0}},
                    WiringCase{"Serpentine", true, 0, 0, 255, 3, 1, 1, {0, 238, 0}},
                    WiringCase{"Turned", false, 1, 0, 255, 3, 0, 2, {0, 0, 255}},
                    // GRB at half: yellow's red and green, each 255 * 128 / 255.
                    WiringCase{"GrbDimmed", false, 0, 2, 128, 5, 2, 3, {128, 128, 0}},
                    // BGR: aqua's blue first.
                    WiringCase{"Bgr", false, 0, 5, 255, 31, 31, 5, {255, 255, 0}}),
    [](const testing::TestParamInfo<WiringCase>& info) { return info.param.name; });

// ---- Every change of the field, the latest last -----------------------------------

TEST_F(LiveOutput, FiftyPaintsInABurstEndWithTheLastStateReceivedLast) {
  DdpDisplay display;
  TurnOn(display.Target());
  ASSERT_TRUE(display.WaitForFrame([](const Channels& f) { return LitLeds(f) == 0; }));
  for (int n = 0; n < 50; ++n) {
    Paint(n % 32, n / 32, n % 7);
    QCoreApplication::processEvents();  // hands each state over as it comes
  }
  const auto last = [](const Channels& f) {
    return LitLeds(f) == 50 && LedColour(f, 49) == Rgb[49 % 7];
  };
  ASSERT_TRUE(display.WaitForFrame(last));
  // Once the output is off and its worker has ended, nothing can follow: the
  // last frame received is the last state.
  TurnOff();
  ASSERT_TRUE(WaitUntil([&] { return !window_.LiveOutputEnding(); }));
  EXPECT_TRUE(display.Receive());
  EXPECT_TRUE(last(display.Frames().back()));
  // Every frame shows the cells painted so far, in the order they were painted.
  int before = 0;
  for (const Channels& frame : display.Frames()) {
    const int lit = LitLeds(frame);
    EXPECT_GE(lit, before);
    for (int n = 0; n < lit; ++n) EXPECT_EQ(LedColour(frame, n), Rgb[n % 7]) << n;
    before = lit;
  }
  // The dark field, then at most one a paint (a frame sent again while idle
  // repeats the one before).
  std::size_t changes = 0;
  for (std::size_t n = 0; n < display.Frames().size(); ++n) {
    changes += n == 0 || display.Frames()[n] != display.Frames()[n - 1];
  }
  EXPECT_LE(changes, 51u);
}

// Receivers leave their realtime mode when a source falls silent (WLED after
// 2.5 s by default): while nothing is painted the field goes out again and again
// (within a second each time: the core's stream tests check the pace on a
// clock of their own).
TEST_F(LiveOutput, WhileNothingIsPaintedTheFieldGoesOutAgainAndAgain) {
  DdpDisplay display;
  TurnOn(display.Target());
  Paint(5, 7, 3);
  const auto painted = [](const Channels& f) {
    return LitLeds(f) == 1 && LedColour(f, LedOf(5, 7, 0, false)) == Rgb[3];
  };
  ASSERT_TRUE(display.WaitForFrame(painted));
  const std::size_t first = display.Frames().size() - 1;
  ASSERT_TRUE(WaitUntil(
      [&] {
        display.Receive();
        return display.Frames().size() >= first + 4;
      },
      20000))
      << display.Frames().size() - first - 1 << " frames again";
  for (std::size_t n = first; n < display.Frames().size(); ++n) {
    EXPECT_TRUE(painted(display.Frames()[n])) << n;
  }
  EXPECT_TRUE(display.Receive()) << "a packet broke DDP's layout";
}

TEST_F(LiveOutput, ClearUndoAndTheFramesEachSendTheFieldTheyShow) {
  DdpDisplay display;
  Paint(0, 0, 0);
  TurnOn(display.Target());
  const auto redAtFirst = [](const Channels& f) {
    return LitLeds(f) == 1 && LedColour(f, 0) == Rgb[0];
  };
  const auto dark = [](const Channels& f) { return LitLeds(f) == 0; };
  ASSERT_TRUE(display.WaitForFrame(redAtFirst));
  const struct {
    const char* name;
    TMenuItem* item;
    std::function<bool(const Channels&)> shows;
  } steps[] = {
      {"clear all", window_.N2, dark},
      {"undo clear", window_.N3, redAtFirst},
      {"add frame", window_.addframe1, dark},
      {"previous frame", window_.previousframe1, redAtFirst},
      {"next frame", window_.nextframe1, dark},
      {"undo", window_.undo1, redAtFirst},
      {"redo", window_.redo1, dark},
  };
  for (const auto& step : steps) {
    step.item->Action()->trigger();
    EXPECT_TRUE(display.WaitForFrame(step.shows)) << step.name;
  }
}

TEST_F(LiveOutput, PlaybackPlaysOnTheDisplay) {
  DdpDisplay display;
  Paint(0, 0, 0);
  window_.addframe1->Action()->trigger();
  Paint(1, 0, 2);
  window_.previousframe1->Action()->trigger();
  window_.SetFrameDelay(100);
  TurnOn(display.Target());
  using Shows = std::function<bool(const Channels&)>;
  const Shows first = [](const Channels& f) {
    return LitLeds(f) == 1 && LedColour(f, 0) == Rgb[0];
  };
  const Shows second = [](const Channels& f) {
    return LitLeds(f) == 1 && LedColour(f, 1) == Rgb[2];
  };
  ASSERT_TRUE(display.WaitForFrame(first));
  window_.play1->Action()->trigger();
  ASSERT_TRUE(window_.Playing);
  // The play goes round: the second frame, the first again, the second again.
  for (const Shows& wanted : {second, first, second}) EXPECT_TRUE(display.WaitForFrame(wanted));
  window_.play1->Action()->trigger();
}

TEST_F(LiveOutput, TurnedOffItSendsNothingMore) {
  DdpDisplay display;
  TurnOn(display.Target());
  Paint(4, 4, 6);
  ASSERT_TRUE(display.WaitForFrame([](const Channels& f) { return LitLeds(f) == 1; }));
  TurnOff();
  ASSERT_TRUE(WaitUntil([&] { return !window_.LiveOutputEnding(); }));
  display.Receive();
  const int packets = display.Packets();
  for (int n = 0; n < 10; ++n) Paint(n, 10, n % 7);
  window_.N2->Action()->trigger();
  // The window's queued work runs, and nothing arrives for a good while after: far
  // longer than the stream's frame interval (20 ms) and E1.31's keep-alive spacing
  // (850 ms), so a frame sent late, or a stream kept alive, would show.
  EXPECT_TRUE(HoldsFor(
      [&] {
        display.Receive();
        return display.Packets() == packets;
      },
      1500))
      << display.Packets() - packets << " packets after the output was turned off";
}

// ---- Targets that fail --------------------------------------------------------------

// A TCP port on loopback where nothing listens, or one that takes connections
// into its backlog and never reads them.
struct FailingTarget {
  explicit FailingTarget(bool listening) : fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    const int small = 2048;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address = Loopback(0);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    port = PortOf(fd);
    if (listening) {
      listen(fd, 4);
    } else {
      close(fd);
      fd = -1;
    }
  }
  ~FailingTarget() {
    if (fd >= 0) close(fd);
  }
  int fd;
  int port = 0;
};

class LiveOutputFailure : public LiveOutput, public testing::WithParamInterface<bool> {};

TEST_P(LiveOutputFailure, TheWindowStaysResponsiveAndTheStatusBoxSaysWhy) {
  const bool listening = GetParam();
  FailingTarget target(listening);
  TurnOn("opc://127.0.0.1:" + std::to_string(target.port));
  const auto reported = [&] { return window_.Edit1->Text().rfind("ライブ出力: ", 0) == 0; };
  // Painting goes on while the worker waits on the target: every press paints at
  // once, and timers tick.
  int painted = 0;
  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
  ticker.start(10);
  bool said = false;
  std::string status, statusWhole;  // the box's text and tooltip when it first said
  const bool done = WaitUntil(
      [&] {
        const int cell = painted++ % 1024;
        Paint(cell % 32, cell / 32, painted % 7);
        EXPECT_EQ(window_.SampleCell(cell % 32, cell / 32), Palette[painted % 7]);
        if (!said && reported()) {
          said = true;
          status = window_.Edit1->Text();
          statusWhole = window_.Edit1->toolTip().toStdString();
          EXPECT_EQ(window_.Edit1->cursorPosition(), 0);
          EXPECT_LE(window_.Edit1->fontMetrics().horizontalAdvance(window_.Edit1->text()),
                    window_.Edit1->width());
        }
        return said && ticks >= 3;
      },
      30000);
  ASSERT_TRUE(done) << "after " << painted << " paints and " << ticks << " ticks, "
                    << (said ? "a message" : "no message");
  EXPECT_TRUE(window_.LiveOutputOn());

  // The whole failure names the target and the reason; the status box shows its
  // start, cut after a whole character, and the whole as its tooltip.
  const std::string where = "opc://127.0.0.1:" + std::to_string(target.port);
  ASSERT_EQ(statusWhole.rfind("ライブ出力: " + where + ": ", 0), 0u) << statusWhole;
  const std::string failure = statusWhole.substr(std::string("ライブ出力: ").size());
  if (!listening) {
    EXPECT_NE(failure.find("Connection refused"), std::string::npos) << failure;
  }
  if (status != statusWhole) {
    const std::string ellipsis = "…";
    ASSERT_GT(status.size(), ellipsis.size());
    ASSERT_EQ(status.substr(status.size() - ellipsis.size()), ellipsis) << status;
    const std::string shownPart = status.substr(0, status.size() - ellipsis.size());
    EXPECT_EQ(statusWhole.rfind(shownPart, 0), 0u) << status;
    EXPECT_TRUE(QString::fromStdString(shownPart).isValidUtf16()) << status;
  }
  // The live output window shows all of it.
  ASSERT_NE(window_.LiveOutputWindow, nullptr);
  const TLiveOutputWindow& dialog = *window_.LiveOutputWindow;
  EXPECT_EQ(dialog.Label10->Caption().rfind("last failure: " + where + ": ", 0), 0u)
      << dialog.Label10->Caption();
  if (!listening) {
    EXPECT_NE(dialog.Label10->Caption().find("Connection refused"), std::string::npos);
    EXPECT_EQ(dialog.Label10->Caption(), "last failure: " + failure);
    EXPECT_EQ(dialog.Label10->toolTip().toStdString(), failure);
  }
  // It is there when the window is opened, and a new start clears it.
  TLiveOutputWindow& opened = Dialog();
  EXPECT_NE(opened.Label10->Caption().find(where), std::string::npos);
  EXPECT_TRUE(opened.Label10->isVisible());
  Defaults(opened, "opc://127.0.0.1:" + std::to_string(target.port));
  opened.CheckBox1->Checked = true;
  Ok(opened);
  EXPECT_EQ(opened.Label10->Caption(), "");
}

INSTANTIATE_TEST_SUITE_P(Targets, LiveOutputFailure, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "ListenerThatNeverReads" : "Refused";
                         });

// ---- The settings ---------------------------------------------------------------------

struct BadSettings {
  const char* name;
  std::string target;
  std::string universe;
  bool multicast;
  int baud;
  const char* says;  // part of the message
  bool sync = false;
};

void PrintTo(const BadSettings& c, std::ostream* out) { *out << c.name; }

class LiveOutputBadSettings : public LiveOutput, public testing::WithParamInterface<BadSettings> {};

TEST_P(LiveOutputBadSettings, AreRefusedWithAMessageAndChangeNothing) {
  const BadSettings& c = GetParam();
  TLiveOutputWindow& dialog = Dialog();
  Defaults(dialog, "ddp://127.0.0.1:4048");
  dialog.CheckBox1->Checked = false;
  Ok(dialog);  // remembered, and off

  TLiveOutputWindow& again = Dialog();
  again.Edit1->Text = c.target;
  again.Edit2->Text = c.universe;
  again.CheckBox5->Checked = c.multicast;
  again.CheckBox6->Checked = c.sync;
  again.SpinEdit2->Value = c.baud;
  again.CheckBox1->Checked = true;
  Ok(again);
  EXPECT_FALSE(window_.LiveOutputOn());
  EXPECT_FALSE(window_.liveoutput1->Checked());
  EXPECT_TRUE(again.Showing());
  EXPECT_NE(again.Label9->Caption().find(c.says), std::string::npos) << again.Label9->Caption();

  QTest::mouseClick(again.Button2, Qt::LeftButton);  // cancel
  EXPECT_FALSE(again.Showing());
  TLiveOutputWindow& reopened = Dialog();
  EXPECT_EQ(reopened.Edit1->Text(), "ddp://127.0.0.1:4048");
  EXPECT_EQ(reopened.Label9->Caption(), "");
  EXPECT_FALSE(reopened.CheckBox1->Checked());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LiveOutputBadSettings,
    testing::Values(BadSettings{"NoTarget", "", "", false, 115200, "no target"},
                    BadSettings{"UnknownProtocol", "udp://127.0.0.1", "", false, 115200,
                                "unknown protocol 'udp'"},
                    BadSettings{"BadPort", "ddp://127.0.0.1:70000", "", false, 115200,
                                "invalid port '70000'"},
                    BadSettings{"DeviceNotAPath", "tpm2:ttyACM0", "", false, 115200,
                                "a serial device is a path"},
                    BadSettings{"NoHost", "ddp://", "", false, 115200, "a host is needed"},
                    BadSettings{"UniverseTooHigh", "e131://127.0.0.1", "63999", false, 115200,
                                "E1.31 universes run from 1 to 63999"},
                    BadSettings{"UniverseNoNumber", "e131://127.0.0.1", "one", false, 115200,
                                "first universe 'one'"},
                    BadSettings{"UniverseOnDdp", "ddp://127.0.0.1", "1", false, 115200,
                                "a universe applies to e131 and artnet only"},
                    BadSettings{"MulticastOnArtNet", "artnet://127.0.0.1", "", true, 115200,
                                "multicast applies to e131 only"},
                    BadSettings{"SyncOnDdp", "ddp://127.0.0.1", "", false, 115200,
                                "sync applies to e131 and artnet only", true},
                    BadSettings{"OddBaud", "adalight:/dev/ttyACM0", "", false, 12345,
                                "unsupported baud rate 12345"}),
    [](const testing::TestParamInfo<BadSettings>& info) { return info.param.name; });

// ---- E1.31 from the window ------------------------------------------------------------

// An E1.31 receiver on 127.0.0.1 that keeps every packet.
class E131Display {
 public:
  E131Display() : fd_(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)) {
    const int size = 4 << 20;
    setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    sockaddr_in address = Loopback(0);
    bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    port_ = PortOf(fd_);
  }
  ~E131Display() { close(fd_); }
  E131Display(const E131Display&) = delete;
  E131Display& operator=(const E131Display&) = delete;

  std::string Target() const { return "e131://127.0.0.1:" + std::to_string(port_); }
  const std::vector<Channels>& Receive() {
    std::uint8_t packet[2048];
    ssize_t size;
    while ((size = recv(fd_, packet, sizeof packet, 0)) > 0) {
      packets_.emplace_back(packet, packet + size);
    }
    return packets_;
  }

 private:
  int fd_;
  int port_ = 0;
  std::vector<Channels> packets_;
};

TEST_F(LiveOutput, E131KeepsTheFrameAliveAndAnnouncesItsUniversesUnderTheInstallationsCid) {
  TStoredSettings("LiveOutput").WriteString("Cid", std::string());  // as installed
  E131Display display;
  TurnOn(display.Target());
  Paint(3, 0, 6);
  // Universe 1 with the white dot, unchanged, arrives again and again while
  // nothing is painted: three sends, then the keep-alive; and the universes are
  // announced (root vector 8, universes 1 to 7).
  const auto whiteDot = [](const Channels& p) {
    return p.size() == 126 + 510 && p[21] == 0x04 && p[113] == 0 && p[114] == 1 &&
           p[126 + 9] == 255;
  };
  const auto count = [&](const std::function<bool(const Channels&)>& which) {
    int n = 0;
    for (const Channels& p : display.Receive()) n += which(p);
    return n;
  };
  const auto announcement = [](const Channels& p) { return p.size() == 134 && p[21] == 0x08; };
  ASSERT_TRUE(WaitUntil([&] { return count(whiteDot) >= 5 && count(announcement) >= 1; }, 10000))
      << count(whiteDot) << " frames, " << count(announcement) << " announcements";
  const std::vector<Channels>& packets = display.Receive();
  const auto found = std::find_if(packets.begin(), packets.end(), announcement);
  const Channels& a = *found;
  for (int u = 0; u < 7; ++u) EXPECT_EQ(a[120 + 2 * u] << 8 | a[121 + 2 * u], u + 1);

  // Every packet under the CID kept with the settings, the same in the next run.
  const TResult<TCid> keptCid = ParseCid(TStoredSettings("LiveOutput").ReadString("Cid", ""));
  ASSERT_EQ(keptCid.Error(), std::nullopt);
  const TCid kept = keptCid.Value();
  for (const Channels& p : packets) {
    ASSERT_EQ(Channels(p.begin() + 22, p.begin() + 38), Channels(kept.begin(), kept.end()));
  }
  const TResult<TLiveSettings> again = Dialog().ReadSettings();
  ASSERT_EQ(again.Error(), std::nullopt);
  EXPECT_EQ(again.Value().Cid, kept);
  {
    TSpeckwork next(nullptr);
    next.liveoutput1->Action()->trigger();
    const TResult<TLiveSettings> nextRun = next.LiveOutputWindow->ReadSettings();
    ASSERT_EQ(nextRun.Error(), std::nullopt);
    EXPECT_EQ(nextRun.Value().Cid, kept);
  }
  QTest::mouseClick(window_.LiveOutputWindow->Button2, Qt::LeftButton);
  // Another installation (nothing kept yet) gets one of its own.
  TStoredSettings("LiveOutput").WriteString("Cid", std::string());
  const TResult<TLiveSettings> other = Dialog().ReadSettings();
  ASSERT_EQ(other.Error(), std::nullopt);
  EXPECT_NE(other.Value().Cid, kept);
  QTest::mouseClick(window_.LiveOutputWindow->Button2, Qt::LeftButton);
}

// The source name typed in the window is what E1.31 receivers get, cut after the
// last whole character that fits its 63 bytes, and it is remembered.
TEST_F(LiveOutput, TheSourceNameGoesOutCutAfterAWholeCharacterAndIsRemembered) {
  std::string name;
  for (int n = 0; n < 40; ++n) name += "\u00e9";  // 80 bytes
  E131Display display;
  TLiveOutputWindow& dialog = Dialog();
  Defaults(dialog, display.Target());
  dialog.Edit4->Text = name;
  dialog.CheckBox1->Checked = true;
  Ok(dialog);
  ASSERT_TRUE(window_.LiveOutputOn()) << dialog.Label9->Caption();
  ASSERT_TRUE(WaitUntil([&] { return !display.Receive().empty(); }));
  Channels field(name.begin(), name.begin() + 62);  // 31 whole characters
  field.resize(64, 0);
  for (const Channels& p : display.Receive()) {
    ASSERT_GE(p.size(), 108u);
    EXPECT_EQ(Channels(p.begin() + 44, p.begin() + 108), field);
  }
  TurnOff();
  TSpeckwork next(nullptr);
  next.liveoutput1->Action()->trigger();
  EXPECT_EQ(next.LiveOutputWindow->Edit4->Text(), name);
  QTest::mouseClick(next.LiveOutputWindow->Button2, Qt::LeftButton);
}

TEST_F(LiveOutput, TheSettingsAreRememberedForTheNextRunButNotTheOutputItself) {
  {
    TSpeckwork first(nullptr);
    first.liveoutput1->Action()->trigger();
    TLiveOutputWindow& dialog = *first.LiveOutputWindow;
    dialog.Edit1->Text = std::string("e131://127.0.0.1:5569");
    dialog.CheckBox2->Checked = true;
    dialog.ComboBox1->ItemIndex = 3;
    dialog.CheckBox3->Checked = true;
    dialog.CheckBox4->Checked = true;
    dialog.ComboBox2->ItemIndex = 4;
    dialog.SpinEdit1->Value = 77;
    dialog.Edit2->Text = std::string("7");
    dialog.CheckBox5->Checked = true;
    dialog.CheckBox6->Checked = true;
    dialog.SpinEdit2->Value = 500000;
    dialog.SpinEdit3->Value = 16;
    dialog.SpinEdit11->Value = 11;
    dialog.SpinEdit12->Value = 15;
    dialog.SpinEdit4->Value = 4000;
    dialog.CheckBox1->Checked = true;
    Ok(dialog);
    ASSERT_TRUE(first.LiveOutputOn()) << dialog.Label9->Caption();
  }
  // Kept in the private configuration folder, nowhere else.
  const fs::path folder = std::getenv("XDG_CONFIG_HOME");
  bool stored = false;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    stored = stored || entry.path().extension() == ".conf";
  }
  EXPECT_TRUE(stored);

  TSpeckwork second(nullptr);
  EXPECT_FALSE(second.LiveOutputOn());
  EXPECT_FALSE(second.liveoutput1->Checked());
  second.liveoutput1->Action()->trigger();
  const TLiveOutputWindow& dialog = *second.LiveOutputWindow;
  EXPECT_FALSE(dialog.CheckBox1->Checked());
  EXPECT_EQ(dialog.Edit1->Text(), "e131://127.0.0.1:5569");
  EXPECT_TRUE(dialog.CheckBox2->Checked());
  EXPECT_EQ(dialog.ComboBox1->Text(), "270");
  EXPECT_TRUE(dialog.CheckBox3->Checked());
  EXPECT_TRUE(dialog.CheckBox4->Checked());
  EXPECT_EQ(dialog.ComboBox2->Text(), "BRG");
  EXPECT_EQ(dialog.SpinEdit1->Value(), 77);
  EXPECT_EQ(dialog.Edit2->Text(), "7");
  EXPECT_TRUE(dialog.CheckBox5->Checked());
  EXPECT_TRUE(dialog.CheckBox6->Checked());
  EXPECT_EQ(dialog.SpinEdit2->Value(), 500000);
  EXPECT_EQ(dialog.SpinEdit3->Value(), 16);
  EXPECT_EQ(dialog.SpinEdit11->Value(), 11);
  EXPECT_EQ(dialog.SpinEdit12->Value(), 15);
  EXPECT_EQ(dialog.SpinEdit4->Value(), 4000);
  const TResult<TLiveSettings> read = dialog.ReadSettings();
  ASSERT_EQ(read.Error(), std::nullopt);
  const TLiveSettings& settings = read.Value();
  EXPECT_EQ(settings.Target.Protocol, TLiveProtocol::E131);
  EXPECT_EQ(settings.Target.Port, 5569);
  EXPECT_EQ(settings.FirstUniverse, 7);
  EXPECT_EQ(settings.Led.Wiring.Rotate, 270);
  EXPECT_EQ(settings.Led.Order, TColorOrder::Brg);
  EXPECT_EQ(settings.Led.ElementMa, (TElementCurrents{16, 11, 15}));
  EXPECT_EQ(settings.Led.BudgetMa, 4000);
  EXPECT_TRUE(settings.Sync);
}

// The element current an earlier run kept, one number for all three elements,
// reads into all three boxes; three alike are kept as that one number again,
// and a value no run writes is the default.
TEST_F(LiveOutput, AnEarlierRunsOneElementCurrentStillReads) {
  struct TCase {
    const char* Name;
    std::function<void(TStoredSettings&)> Kept;
    TElementCurrents Reads;
  };
  const TCase cases[] = {
      {"OneNumber", [](TStoredSettings& s) { s.WriteInteger("ElementMa", 18); }, SameCurrents(18)},
      {"OneNumberAsText", [](TStoredSettings& s) { s.WriteString("ElementMa", "12"); },
       SameCurrents(12)},
      {"EachElement",
       [](TStoredSettings& s) { s.WriteString("ElementMa", "16,11,15"); },
       {16, 11, 15}},
      {"Unreadable", [](TStoredSettings& s) { s.WriteString("ElementMa", "16,11"); },
       SameCurrents(DefaultElementMa)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TStoredSettings stored("LiveOutput");
    c.Kept(stored);
    TSpeckwork run(nullptr);
    run.liveoutput1->Action()->trigger();
    TLiveOutputWindow& dialog = *run.LiveOutputWindow;
    EXPECT_EQ(dialog.SpinEdit3->Value(), c.Reads.Red);
    EXPECT_EQ(dialog.SpinEdit11->Value(), c.Reads.Green);
    EXPECT_EQ(dialog.SpinEdit12->Value(), c.Reads.Blue);
    dialog.Edit1->Text = std::string("ddp://127.0.0.1");
    const TResult<TLiveSettings> read = dialog.ReadSettings();
    ASSERT_TRUE(read.Ok()) << read.Error()->Reason;
    EXPECT_EQ(read.Value().Led.ElementMa, c.Reads);
    QTest::mouseClick(dialog.Button2, Qt::LeftButton);
  }
  // Kept again from the window: three alike as the one number an earlier run reads.
  TSpeckwork run(nullptr);
  run.liveoutput1->Action()->trigger();
  TLiveOutputWindow& dialog = *run.LiveOutputWindow;
  dialog.Edit1->Text = std::string("ddp://127.0.0.1");
  dialog.CheckBox1->Checked = false;
  dialog.SpinEdit3->Value = 17;
  dialog.SpinEdit11->Value = 17;
  dialog.SpinEdit12->Value = 17;
  Ok(dialog);
  EXPECT_EQ(TStoredSettings("LiveOutput").ReadInteger("ElementMa", 0), 17);
  TStoredSettings("LiveOutput").WriteInteger("ElementMa", DefaultElementMa);
}

// With sync ticked every frame's seven universes name universe 1 as their
// synchronization address and are followed by its synchronization packet (root
// vector 8, framing vector 1, 49 bytes), each with the next sequence number.
TEST_F(LiveOutput, SyncFollowsEachFrameOfE131WithItsSynchronizationPacket) {
  E131Display display;
  TLiveOutputWindow& dialog = Dialog();
  Defaults(dialog, display.Target());
  Toggle(dialog.CheckBox6);
  ASSERT_TRUE(dialog.CheckBox6->Checked());
  dialog.CheckBox1->Checked = true;
  Ok(dialog);
  ASSERT_TRUE(window_.LiveOutputOn()) << dialog.Label9->Caption();
  Paint(3, 0, 6);
  const auto isSync = [](const Channels& p) {
    return p.size() == 49 && p[21] == 0x08 && p[43] == 0x01;
  };
  const auto syncs = [&] {
    const std::vector<Channels>& packets = display.Receive();
    return std::count_if(packets.begin(), packets.end(), isSync);
  };
  // The paint's frame and the repeats that keep it alive.
  ASSERT_TRUE(WaitUntil([&] { return syncs() >= 3; }, 10000)) << syncs();
  const std::vector<Channels>& packets = display.Receive();
  std::vector<int> universes;  // the data packets' universes since the last sync
  int sequence = -1;
  for (const Channels& p : packets) {
    if (p.size() > 126 && p[21] == 0x04) {
      EXPECT_EQ(p[109] << 8 | p[110], 1);  // the synchronization address
      universes.push_back(p[113] << 8 | p[114]);
    } else if (isSync(p)) {
      EXPECT_EQ(universes, (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
      EXPECT_EQ(p[45] << 8 | p[46], 1);
      if (sequence >= 0) {
        EXPECT_EQ(p[44], (sequence + 1) & 0xFF);
      }
      sequence = p[44];
      universes.clear();
    }
  }
}

// ---- The display's wiring, in the window ----------------------------------------

// Puts the wiring column back as it is at first and remembers it, so the tests
// after this one start from today's one panel, whatever happened here.
struct TWiringColumnReset {
  ~TWiringColumnReset() {
    TStoredSettings stored("LiveOutput");
    for (const char* key : {"PanelWidth", "PanelHeight"}) stored.WriteInteger(key, 32);
    for (const char* key : {"PanelsAcross", "PanelsDown"}) stored.WriteInteger(key, 1);
    for (const char* key : {"OffsetX", "OffsetY"}) stored.WriteInteger(key, 0);
    for (const char* key : {"FirstLed", "FirstPanel"}) stored.WriteString(key, "top-left");
    for (const char* key : {"Columns", "PanelColumns", "PanelSerpentine", "Serpentine"}) {
      stored.WriteBool(key, false);
    }
    stored.WriteString("LedMap", std::string());
  }
};

// Four 16 x 16 serpentine panels from the bottom-left, the bottom-left panel
// first and the panels in rows: the LED of cell (x, y), worked out on its own.
int FourPanelLedOf(int x, int y) {
  const int panel = (1 - y / 16) * 2 + x / 16;
  const int line = 15 - y % 16;  // rows of a panel counted from its bottom
  const int along = line % 2 == 1 ? 15 - x % 16 : x % 16;
  return panel * 256 + line * 16 + along;
}

TEST_F(LiveOutput, ThePanelsSetInTheWindowLightTheirLedsAndAreRemembered) {
  const TWiringColumnReset reset;
  DdpDisplay display;
  {
    TLiveOutputWindow& dialog = Dialog();
    Defaults(dialog, display.Target());
    dialog.SpinEdit5->Value = 16;
    dialog.SpinEdit6->Value = 16;
    dialog.ComboBox3->ItemIndex = 2;  // bottom-left
    dialog.CheckBox2->Checked = true;
    dialog.SpinEdit7->Value = 2;
    dialog.SpinEdit8->Value = 2;
    dialog.ComboBox4->ItemIndex = 2;
    Toggle(dialog.CheckBox1);
    Ok(dialog);
    ASSERT_TRUE(window_.LiveOutputOn()) << dialog.Label9->Caption();
  }
  ASSERT_TRUE(display.WaitForFrame([](const Channels& f) { return LitLeds(f) == 0; }));
  Paint(3, 20, 0);  // red
  EXPECT_EQ(FourPanelLedOf(3, 20), 188);
  ASSERT_TRUE(display.WaitForFrame([&](const Channels& f) { return LitLeds(f) == 1; }));
  EXPECT_EQ(LedColour(display.Frames().back(), 188), Rgb[0]);
  Paint(20, 2, 1);  // green
  ASSERT_TRUE(display.WaitForFrame([&](const Channels& f) { return LitLeds(f) == 2; }));
  EXPECT_EQ(LedColour(display.Frames().back(), FourPanelLedOf(20, 2)), Rgb[1]);
  EXPECT_EQ(LedColour(display.Frames().back(), 188), Rgb[0]);
  TurnOff();

  // Another run finds the wiring as it was left.
  TSpeckwork second(nullptr);
  second.liveoutput1->Action()->trigger();
  TLiveOutputWindow& again = *second.LiveOutputWindow;
  EXPECT_EQ(again.SpinEdit5->Value(), 16);
  EXPECT_EQ(again.SpinEdit6->Value(), 16);
  EXPECT_EQ(again.ComboBox3->Text(), "bottom-left");
  EXPECT_FALSE(again.CheckBox7->Checked());
  EXPECT_EQ(again.SpinEdit7->Value(), 2);
  EXPECT_EQ(again.SpinEdit8->Value(), 2);
  EXPECT_EQ(again.ComboBox4->Text(), "bottom-left");
  EXPECT_FALSE(again.CheckBox8->Checked());
  EXPECT_FALSE(again.CheckBox9->Checked());
  const TResult<TLiveSettings> read = again.ReadSettings();
  ASSERT_TRUE(read.Ok()) << read.Error()->Reason;
  const TLiveSettings& settings = read.Value();
  EXPECT_EQ(settings.Led.Wiring.PanelWidth, 16);
  EXPECT_EQ(settings.Led.Wiring.First, TCorner::BottomLeft);
  EXPECT_EQ(settings.Led.Wiring.Panels.First, TCorner::BottomLeft);
  EXPECT_TRUE(settings.Led.Wiring.Serpentine);
  QTest::mouseClick(again.Button2, Qt::LeftButton);
}

TEST_F(LiveOutput, APatternOnALargerPanelAndAnLedMapAreRememberedAndAWrongMapIsNamed) {
  const TWiringColumnReset reset;
  DdpDisplay display(3 * 64 * 32);
  {
    TLiveOutputWindow& dialog = Dialog();
    Defaults(dialog, display.Target());
    dialog.SpinEdit5->Value = 64;
    dialog.SpinEdit9->Value = 16;
    dialog.CheckBox7->Checked = true;  // the LEDs in columns: LED 32 * x + y
    Toggle(dialog.CheckBox1);
    Ok(dialog);
    ASSERT_TRUE(window_.LiveOutputOn()) << dialog.Label9->Caption();
  }
  ASSERT_TRUE(display.WaitForFrame([](const Channels& f) { return LitLeds(f) == 0; }));
  Paint(1, 2, 6);  // white, at place (17, 2) of the panel
  ASSERT_TRUE(display.WaitForFrame([&](const Channels& f) {
    return f.size() == 3 * 64 * 32 && LedColour(f, 17 * 32 + 2) == Rgb[6];
  }));
  TurnOff();

  // A map that cannot be used is named and changes nothing; a good one is kept.
  TemporaryFolder folder;
  const std::string bad = (folder.Path() / "bad.json").string();
  WriteAll(bad, "{\"width\": 64, \"height\": 32, \"map\": [0, 0]}");
  TLiveOutputWindow& dialog = Dialog();
  EXPECT_EQ(dialog.SpinEdit5->Value(), 64);
  EXPECT_EQ(dialog.SpinEdit9->Value(), 16);
  EXPECT_TRUE(dialog.CheckBox7->Checked());
  dialog.Edit3->Text = bad;
  dialog.CheckBox1->Checked = true;
  Ok(dialog);
  EXPECT_FALSE(window_.LiveOutputOn());
  EXPECT_EQ(dialog.Label9->Caption().rfind(
                "LED map '" + bad + "': line 1, column 36: \"map\" has 2 places", 0),
            0u)
      << dialog.Label9->Caption();
  EXPECT_TRUE(dialog.Showing());
  // So is a panel the pattern does not fit on, naming the window's crop as the
  // way out, as send names --crop.
  dialog.Edit3->Text = std::string();
  dialog.SpinEdit5->Value = 40;
  Ok(dialog);
  EXPECT_FALSE(window_.LiveOutputOn());
  EXPECT_EQ(dialog.Label9->Caption(),
            "the 32 x 32 pattern at (16, 0) runs off the display of 40 x 32 (crop（切り抜き） "
            "takes a part of every frame)");
  dialog.SpinEdit5->Value = 64;

  std::string text = "{\"width\": 64, \"height\": 32, \"map\": [";
  for (int place = 0; place < 64 * 32; ++place) text += (place ? "," : "") + std::to_string(place);
  const std::string good = (folder.Path() / "ledmap.json").string();
  WriteAll(good, text + "]}");
  dialog.Edit3->Text = good;
  // The map says where every LED is: serpentine beside it is refused, as send
  // refuses it, in the same words.
  dialog.CheckBox2->Checked = true;
  dialog.CheckBox1->Checked = true;
  Ok(dialog);
  EXPECT_FALSE(window_.LiveOutputOn());
  EXPECT_TRUE(dialog.Showing());
  EXPECT_EQ(dialog.Label9->Caption(),
            "an LED map and serpentine do not go together: the map says where every LED is");
  // Nor do the panels: the 64 LEDs across and the columns are still set.
  dialog.CheckBox2->Checked = false;
  Ok(dialog);
  EXPECT_FALSE(window_.LiveOutputOn());
  EXPECT_TRUE(dialog.Showing());
  EXPECT_EQ(dialog.Label9->Caption(),
            "an LED map and the panels do not go together: the map says where every LED is");
  // The panels as they are at first: the map alone wires the display, the
  // pattern at its place on it.
  dialog.SpinEdit5->Value = 32;
  dialog.CheckBox7->Checked = false;
  dialog.CheckBox1->Checked = false;
  Ok(dialog);
  EXPECT_FALSE(dialog.Showing());
  TSpeckwork second(nullptr);
  second.liveoutput1->Action()->trigger();
  EXPECT_EQ(second.LiveOutputWindow->Edit3->Text(), good);
  const TResult<TLiveSettings> read = second.LiveOutputWindow->ReadSettings();
  ASSERT_TRUE(read.Ok()) << read.Error()->Reason;
  const TLiveSettings& settings = read.Value();
  ASSERT_TRUE(settings.Led.Wiring.Map);
  EXPECT_EQ(settings.Led.Wiring.Map->Width, 64);
  EXPECT_EQ(LedCountOf(settings.Led.Wiring), 64 * 32);
  QTest::mouseClick(second.LiveOutputWindow->Button2, Qt::LeftButton);
}

}  // namespace
