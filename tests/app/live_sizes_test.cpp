// Live output of documents of other sizes than 32 x 32, checked on the wire: the
// current frame goes out whole, at the document's size, through the live output
// window's wiring, crop and pattern place, byte for byte as `speckwork-cli send
// --dry-run` makes the same frame with the same options, and again when the
// frame changes where the field's 32 x 32 view does not show it. The receiver
// decodes DDP from the protocol's published layout, on the loopback of a network
// namespace the test makes for itself; the settings go to a private folder.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAction>
#include <QProcess>
#include <QTest>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/Unit1.h"
#include "app/Unit3.h"
#include "core/frames/animationfiles.h"
#include "display_size_helpers.h"
#include "private_network.h"
#include "test_files.h"
#include "window_helpers.h"

namespace fs = std::filesystem;

namespace {

using Channels = std::vector<std::uint8_t>;

// Puts a DDP packet's data (10-byte header: flags with version 1 in the top bits
// and push in bit 0, sequence, type, destination, then the data's offset in 32
// bits and its length in 16, big-endian) into `building`; false when the packet
// breaks the layout. True in `pushed` when it ends a frame.
bool TakeDdpPacket(const std::uint8_t* packet, std::size_t size, Channels& building, bool& pushed) {
  pushed = false;
  if (size < 10 || (packet[0] & 0xC0) != 0x40) return false;
  const std::size_t offset =
      static_cast<std::size_t>(packet[4]) << 24 | packet[5] << 16 | packet[6] << 8 | packet[7];
  const std::size_t length = static_cast<std::size_t>(packet[8] << 8 | packet[9]);
  if (length + 10 != size) return false;
  if (building.size() < offset + length) building.resize(offset + length, 0);
  std::memcpy(building.data() + offset, packet + 10, length);
  pushed = (packet[0] & 0x01) != 0;
  return true;
}

class DdpDisplay {
 public:
  DdpDisplay() : fd_(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)) {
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

  // Processes the window's events until the last whole frame is `wanted`.
  bool WaitFor(const Channels& wanted) {
    return WaitUntil(
        [&] {
          std::uint8_t packet[2048];
          ssize_t size;
          while ((size = recv(fd_, packet, sizeof packet, 0)) >= 0) {
            bool pushed = false;
            if (!TakeDdpPacket(packet, static_cast<std::size_t>(size), building_, pushed)) {
              broken_ = true;
            } else if (pushed) {
              last_ = building_;
            }
          }
          return last_ == wanted;
        },
        10000);
  }
  const Channels& Last() const { return last_; }
  bool Broken() const { return broken_; }

 private:
  int fd_;
  int port_ = 0;
  bool broken_ = false;
  Channels building_;
  Channels last_;
};

// The colour bytes of the first frame `speckwork-cli send --dry-run` prints for
// `frame` with `options`: its packets read back from the hex dump.
Channels DryRunBytes(const TCellGrid& frame, const std::vector<std::string>& options,
                     const fs::path& folder) {
  const fs::path gif = folder / "frame.gif";
  TAnimation animation;
  animation.Frames.push_back({frame, DefaultFrameDelayMs});
  EXPECT_FALSE(SaveAnimationFile(gif, animation));
  QStringList arguments{"send", "--dry-run"};
  for (const std::string& option : options) arguments << QString::fromStdString(option);
  arguments << "ddp://127.0.0.1" << QString::fromStdString(gif.string());
  QProcess cli;
  cli.start(QStringLiteral(SPECKWORK_CLI), arguments);
  EXPECT_TRUE(cli.waitForFinished(60000));
  EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
  std::istringstream dump(cli.readAllStandardOutput().toStdString());
  Channels frameBytes;
  std::vector<std::uint8_t> packet;
  bool inFirstFrame = false;
  auto endPacket = [&] {
    bool pushed = false;
    if (inFirstFrame && !packet.empty()) {
      EXPECT_TRUE(TakeDdpPacket(packet.data(), packet.size(), frameBytes, pushed));
    }
    packet.clear();
  };
  std::string line;
  while (std::getline(dump, line)) {
    if (line.rfind("frame ", 0) == 0 || line.find(',') != std::string::npos) {
      endPacket();
      inFirstFrame = line.rfind("frame 1,", 0) == 0;
      continue;
    }
    std::istringstream hex(line);
    std::string address;
    hex >> address;
    unsigned value = 0;
    while (hex >> std::hex >> value) packet.push_back(static_cast<std::uint8_t>(value));
  }
  endPacket();
  EXPECT_FALSE(frameBytes.empty());
  return frameBytes;
}

// A frame whose every dot tells its place, in every palette index.
TCellGrid Numbered(TGridSize size) {
  TCellGrid cells(size, BlackIndex);
  for (int y = 0; y < size.Height; ++y) {
    for (int x = 0; x < size.Width; ++x)
      cells.At(x, y) = static_cast<std::uint8_t>((x + 3 * y) % 9);
  }
  return cells;
}

void TypeInto(TSpinEdit* box, int value) {
  box->setFocus();
  box->selectAll();
  QTest::keyClicks(box, QString::number(value));
  QTest::keyClick(box, Qt::Key_Return);
  ASSERT_EQ(box->Value(), value);
}
void TypeInto(TEdit* box, const std::string& text) {
  box->setFocus();
  QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
  if (text.empty()) {
    QTest::keyClick(box, Qt::Key_Backspace);
  } else {
    QTest::keyClicks(box, QString::fromStdString(text));
  }
  ASSERT_EQ(box->Text(), text);
}
void Choose(TComboBox* box, int index) {
  box->setFocus();
  QTest::keyClick(box, Qt::Key_Home);
  for (int n = 0; n < index; ++n) QTest::keyClick(box, Qt::Key_Down);
  ASSERT_EQ(box->ItemIndex(), index);
}
void Tick(TCheckBox* box, bool ticked) {
  if (box->Checked() != ticked) {
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
  }
  ASSERT_EQ(box->Checked(), ticked);
}

// The corners in the window's lists, in their order.
enum Corner { TopLeft, TopRight, BottomLeft, BottomRight };

struct SizeCase {
  const char* Name;
  TGridSize Document;
  // The live output window's wiring, crop and budget as its controls set them.
  TGridSize Panel;
  int FirstLed;
  bool Serpentine;
  TGridSize Panels;
  int OffsetX, OffsetY;
  std::string Crop;
  int BudgetMa;
  std::vector<std::string> Options;  // the same for send
  // A dot the field's view does not show (or, on a display smaller than the
  // field, one it does), changed after the first frame went out.
  int ChangedX, ChangedY;
};

void PrintTo(const SizeCase& c, std::ostream* out) { *out << c.Name; }

const SizeCase SizeCases[] = {
    {"APanelOf16x16",
     {16, 16},
     {16, 16},
     TopLeft,
     true,
     {1, 1},
     0,
     0,
     "",
     0,
     {"--panel", "16x16", "--serpentine"},
     15,
     15},
    {"ADisplayOf64x32InTwoPanelsWithABudget",
     {64, 32},
     {32, 32},
     BottomLeft,
     true,
     {2, 1},
     0,
     0,
     "",
     3000,
     {"--panel", "32x32", "--panels", "2x1", "--first-led", "bottom-left", "--serpentine",
      "--budget-ma", "3000"},
     63,
     31},
    {"APartOf64x32CroppedAndPlacedOnAPanel",
     {64, 32},
     {32, 32},
     TopLeft,
     false,
     {1, 1},
     0,
     8,
     "32x16+16+8",
     0,
     {"--panel", "32x32", "--crop", "32x16+16+8", "--offset", "0,8"},
     40,
     20},
};

class LiveSizes : public ::testing::TestWithParam<SizeCase> {
 protected:
  static void SetUpTestSuite() {
    available_ = MakePrivateNetworkAndConfig("/tmp/speckwork-sizes-config-XXXXXX");
  }
  void SetUp() override {
    if (!available_) GTEST_SKIP() << "a network namespace of the test's own needs root";
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
  }

  static bool available_;
  TemporaryFolder folder_;
  DdpDisplay display_;
  TSpeckwork window_{nullptr};
};

bool LiveSizes::available_ = false;

TEST_P(LiveSizes, TheWholeFrameGoesOutAsSendSendsIt) {
  const SizeCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(TypeDisplaySize(window_, c.Document));
  TCellGrid frame = Numbered(c.Document);
  window_.PutCells(frame);

  window_.liveoutput1->Action()->trigger();
  TLiveOutputWindow& d = *window_.LiveOutputWindow;
  d.Edit1->Text = display_.Target();
  TypeInto(d.SpinEdit5, c.Panel.Width);
  TypeInto(d.SpinEdit6, c.Panel.Height);
  Choose(d.ComboBox3, c.FirstLed);
  Tick(d.CheckBox2, c.Serpentine);
  TypeInto(d.SpinEdit7, c.Panels.Width);
  TypeInto(d.SpinEdit8, c.Panels.Height);
  TypeInto(d.SpinEdit9, c.OffsetX);
  TypeInto(d.SpinEdit10, c.OffsetY);
  TypeInto(d.WiringPage->Edit6, c.Crop);
  TypeInto(d.SpinEdit4, c.BudgetMa);
  Tick(d.CheckBox1, true);
  QTest::mouseClick(d.Button1, Qt::LeftButton);
  ASSERT_TRUE(window_.LiveOutputOn()) << d.Label9->Caption();

  const Channels sent = DryRunBytes(frame, c.Options, folder_.Path());
  EXPECT_TRUE(display_.WaitFor(sent))
      << "received " << display_.Last().size() << " bytes, send " << sent.size();

  // Changed where the field may not show it: the new frame goes out.
  frame.At(c.ChangedX, c.ChangedY) = frame.At(c.ChangedX, c.ChangedY) == 0 ? 6 : 0;
  window_.PutCells(frame);
  const Channels changed = DryRunBytes(frame, c.Options, folder_.Path());
  ASSERT_NE(changed, sent);
  EXPECT_TRUE(display_.WaitFor(changed));
  EXPECT_FALSE(display_.Broken()) << "a packet broke DDP's layout";

  window_.liveoutput1->Action()->trigger();
  Tick(d.CheckBox1, false);
  QTest::mouseClick(d.Button1, Qt::LeftButton);
  EXPECT_FALSE(window_.LiveOutputOn());
}

INSTANTIATE_TEST_SUITE_P(LiveSizes, LiveSizes, ::testing::ValuesIn(SizeCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The documented mapping of a 16 x 16 serpentine panel wired from the top-left:
// the LED of dot (x, y) is y * 16 + x, every odd row right to left, three bytes
// in RGB order, as the palette lights them.
TEST_F(LiveSizes, APanelOf16x16GetsEachDotAtItsLed) {
  ASSERT_NO_FATAL_FAILURE(TypeDisplaySize(window_, {16, 16}));
  const TCellGrid frame = Numbered({16, 16});
  window_.PutCells(frame);
  window_.liveoutput1->Action()->trigger();
  TLiveOutputWindow& d = *window_.LiveOutputWindow;
  d.Edit1->Text = display_.Target();
  TypeInto(d.SpinEdit5, 16);
  TypeInto(d.SpinEdit6, 16);
  Choose(d.ComboBox3, TopLeft);
  Tick(d.CheckBox2, true);
  TypeInto(d.SpinEdit7, 1);
  TypeInto(d.SpinEdit8, 1);
  TypeInto(d.SpinEdit9, 0);
  TypeInto(d.SpinEdit10, 0);
  TypeInto(d.WiringPage->Edit6, "");
  TypeInto(d.SpinEdit4, 0);
  Tick(d.CheckBox1, true);
  QTest::mouseClick(d.Button1, Qt::LeftButton);
  ASSERT_TRUE(window_.LiveOutputOn()) << d.Label9->Caption();

  // Red, green, blue, yellow, violet, aqua, white, grey, black.
  const std::uint8_t rgb[9][3] = {{255, 0, 0},     {0, 238, 0},     {0, 0, 255},
                                  {255, 255, 0},   {255, 0, 255},   {0, 255, 255},
                                  {255, 255, 255}, {153, 153, 153}, {0, 0, 0}};
  Channels wanted(3 * 256, 0);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const int led = y * 16 + (y % 2 == 1 ? 15 - x : x);
      for (int e = 0; e < 3; ++e) wanted[3 * led + e] = rgb[frame.At(x, y)][e];
    }
  }
  EXPECT_TRUE(display_.WaitFor(wanted)) << "received " << display_.Last().size() << " bytes";
}

}  // namespace
