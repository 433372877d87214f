// The live output window's device page against the stand-in controller
// (tests/device/standin.py, run as a program of its own on port 80 of the
// loopback in a network namespace the test makes for itself): the device's
// information shown, the document's frames stored byte for byte as
// speckwork-cli writes the GIF and played, the panels set from the window's
// wiring, a preset saved, an old firmware refused with nothing written, the PIN
// in a request's body only, and a page closed during a slow answer that lets go
// within its bound.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/DevicePage.h"
#include "app/Unit1.h"
#include "app/Unit3.h"
#include "core/formats/patterns.h"
#include "private_network.h"
#include "test_files.h"
#include "window_helpers.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// The static local runs the setup once per process, so later calls return the first result instead
// of making a second namespace. False leads every test of the suite to skip.
bool PrivateEnvironment() {
  static const bool made = MakePrivateNetworkAndConfig("/tmp/speckwork-device-config-XXXXXX");
  return made;
}

// /json/info as the firmware writes it.
json InfoOf(const std::string& version, int width, int height) {
  // The LED count is worked out from the matrix so that the two agree: 32 by 16 gives a count of
  // 512, the figure the page is then expected to show.
  return {{"ver", version},
          {"vid", 2506180},
          {"name", "Shop sign"},
          {"arch", "esp32"},
          {"leds", {{"count", width * height}, {"matrix", {{"w", width}, {"h", height}}}}},
          {"fs", {{"u", 120}, {"t", 1408}}}};
}

// Reads in binary so that GIF bytes come through unchanged. A file that can't be opened gives an
// empty string, which State() takes to mean that no state has been written yet.
std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The stand-in, serving until the test ends; what it was sent and what it holds.
class StandIn {
 public:
  // Its records go in a folder of their own under `folder`.
  StandIn(const fs::path& folder, const json& info, const std::vector<std::string>& more = {})
      : record_(Made(folder / ("device" + std::to_string(++made_))) / "record") {
    QStringList arguments{QString::fromStdString(SPECKWORK_TEST_DATA_DIR "/../device/standin.py"),
                          QString::fromStdString(record_.string()),
                          "--port",
                          "80",
                          "--info",
                          QString::fromStdString(info.dump())};
    for (const std::string& word : more) arguments << QString::fromStdString(word);
    process_.start("/usr/bin/python3", arguments);
    // A started process is not yet a listening one, so the constructor also waits for its first
    // output. If either wait runs out, Started() stays false and the test stops before it clicks
    // anything.
    started_ = process_.waitForStarted(10000) && process_.waitForReadyRead(20000);
  }
  ~StandIn() {
    process_.closeWriteChannel();
    if (!process_.waitForFinished(10000)) {
      process_.kill();
      process_.waitForFinished(10000);
    }
  }
  bool Started() const { return started_; }

  // Every request: method, path, headers, body.
  std::vector<json> Requests() const {
    std::vector<json> requests;
    std::istringstream lines(Slurp(record_));
    for (std::string line; std::getline(lines, line);) {
      json request = json::parse(line);
      const std::string body = request["body"].get<std::string>();
      // The body travels in base64 because an upload is binary. Once decoded it may not be valid
      // UTF-8, and dumping the whole request would then throw; dump a part such as the headers
      // instead.
      request["body"] = FromBase64(body);
      requests.push_back(request);
    }
    return requests;
  }
  std::vector<std::string> Paths() const {
    std::vector<std::string> paths;
    for (const json& request : Requests()) {
      paths.push_back(request["method"].get<std::string>() + " " +
                      request["path"].get<std::string>());
    }
    return paths;
  }
  json State() const {
    const std::string text = Slurp(record_.string() + ".state");
    // With no state file yet this is an empty object, so looking up a key in the result gives
    // null, which counts as empty.
    return text.empty() ? json::object() : json::parse(text);
  }
  std::string File(const std::string& name) const {
    return Slurp(record_.string() + ".files/" + name);
  }

 private:
  // Collects six bits per character and writes a byte whenever eight are there. For "TW", 19 and
  // 22 make 19 * 64 + 22 = 1238 in twelve bits; shifted right by the four left over, that is 77,
  // the letter M.
  static std::string FromBase64(const std::string& text) {
    std::string out;
    int bits = 0;
    unsigned value = 0;
    for (const char c : text) {
      const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
      const std::size_t at = digits.find(c);
      // Padding and line ends are not digits and are skipped. Fewer than eight bits left at the
      // end are dropped, as they are just the filling of the last group.
      if (at == std::string::npos) continue;
      value = value << 6 | static_cast<unsigned>(at);
      bits += 6;
      if (bits >= 8) {
        bits -= 8;
        out += static_cast<char>(value >> bits & 0xFF);
      }
    }
    return out;
  }

  // Returns its argument so that the constructor's initializer can create the folder and build the
  // record's path in one expression, before the process that writes there starts.
  static fs::path Made(const fs::path& folder) {
    fs::create_directories(folder);
    return folder;
  }

  static inline int made_ = 0;
  fs::path record_;
  QProcess process_;
  bool started_ = false;
};

class DevicePage : public testing::Test {
 protected:
  static void SetUpTestSuite() { available_ = PrivateEnvironment(); }

  void SetUp() override {
    if (!available_) GTEST_SKIP() << "a network namespace of the test's own needs root";
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
  }

  // The live output window with the device as its target, and its device page.
  TDevicePage& Page() {
    window_.liveoutput1->Action()->trigger();
    TLiveOutputWindow& live = *window_.LiveOutputWindow;
    live.Edit1->Text = std::string("ddp://127.0.0.1");
    QTest::mouseClick(live.Button3, Qt::LeftButton);
    EXPECT_NE(live.DevicePage, nullptr);
    EXPECT_TRUE(live.DevicePage->Showing());
    return *live.DevicePage;
  }
  // Clicks `button` and waits for the page to finish what it started.
  static void Run(TDevicePage& page, TButton* button) {
    QTest::mouseClick(button, Qt::LeftButton);
    // Waits for both signs, the work done and the button usable again, so that the next click is
    // not lost on a disabled button. A timeout reports the page's last message. The assertion
    // leaves this helper but not the test that called it.
    ASSERT_TRUE(WaitUntil([&] { return !page.Busy() && button->Enabled(); }, 30000))
        << page.Label13->Caption();
  }

  // Stays false unless the suite's setup succeeds, which makes skipping the default.
  static bool available_;
  // Declared before the window so that it is destroyed after it. A test's own StandIn, being a
  // local, ends before both.
  TemporaryFolder folder_;
  TSpeckwork window_{nullptr};
};

bool DevicePage::available_ = false;

TEST_F(DevicePage, ShowsTheDevicesNameFirmwareLedsAndSizeFromTheTargetsHost) {
  // Width and height differ here, so a page that swapped them would show 16 x 32 and fail.
  StandIn device(folder_.Path(), InfoOf("16.0.1", 32, 16));
  ASSERT_TRUE(device.Started());
  TDevicePage& page = Page();
  Run(page, page.Button1);
  EXPECT_EQ(page.Label4->Caption(), "Shop sign");
  EXPECT_EQ(page.Label6->Caption(), "16.0.1 (esp32)");
  EXPECT_EQ(page.Label8->Caption(), "512");
  EXPECT_EQ(page.Label10->Caption(), "32 x 16");
  EXPECT_NE(page.Label13->Caption().find("127.0.0.1: Shop sign: firmware 16.0.1 on esp32"),
            std::string::npos)
      << page.Label13->Caption();
  EXPECT_EQ(device.Paths(), std::vector<std::string>{"GET /json/info"});
}

TEST_F(DevicePage, StoresTheFramesAsSpeckworkCliWritesTheGifAndPlaysThem) {
  const std::string pin = "4711";
  StandIn device(folder_.Path(), InfoOf("16.0.1", 32, 32), {"--pin", pin});
  ASSERT_TRUE(device.Started());
  ThreeFrames(window_);
  PaintAll(window_, SomeCells(5));
  // The same frames through speckwork-cli, from data files of the test's own.
  const TAnimation animation = window_.CurrentAnimation();
  std::string command = "timeout 120 " SPECKWORK_CLI " convert";
  int frame = 0;
  for (const TCellIndices& cells : FrameCells(window_)) {
    std::string data(1024, '\0');
    for (int n = 0; n < 1024; ++n) {
      // A data file holds one byte per cell, the palette index itself, in the file's own cell
      // order. The two helpers turn position n in the file into a row and a column, and the row
      // times 32 plus the column finds the cell in the frame.
      data[n] = static_cast<char>(cells[FileCellRow(n) * 32 + FileCellColumn(n)]);
    }
    command += " " + folder_.Write("f" + std::to_string(frame++) + ".dat", data + "\n").string();
  }
  // The command takes one delay for the whole animation, so the byte comparison relies on the
  // frames sharing the first one's delay.
  command += " --delay " + std::to_string(animation.Frames[0].DelayMs) + " --loop " +
             std::to_string(animation.LoopCount) + " " + (folder_.Path() / "cli.gif").string();
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const std::string expected = ReadAll(folder_.Path() / "cli.gif");

  TDevicePage& page = Page();
  page.Edit2->Text = pin;
  Run(page, page.Button2);
  EXPECT_EQ(page.Label13->Caption(), "127.0.0.1: speckwork.gif stored (" +
                                         std::to_string(expected.size()) + " bytes) and playing");
  EXPECT_EQ(device.File("speckwork.gif"), expected);
  // Compares the last post because the page also posts to the state before the upload, as the list
  // of paths below shows.
  EXPECT_EQ(device.State()["state_posts"].back(),
            json::parse(R"({"seg":{"id":0,"fx":53,"frz":false,"n":"speckwork.gif"}})"));
  // The order counts as much as the requests: the firmware is checked first, and the file is
  // stored before the device is told to play it.
  EXPECT_EQ(device.Paths(), (std::vector<std::string>{"GET /json/info", "POST /json/state",
                                                      "POST /upload", "POST /json/state"}));
  // The PIN went in one request's body, and nowhere else: no URL, header,
  // setting or caption.
  for (const json& request : device.Requests()) {
    const std::string body = request["body"];
    EXPECT_EQ(request["path"].get<std::string>().find(pin), std::string::npos);
    EXPECT_EQ(request["headers"].dump().find(pin), std::string::npos);
    // An upload's body is not JSON, so a body is parsed only once the PIN is found in it. Equality
    // then demands that the PIN be its one member, with nothing else sent alongside.
    if (body.find(pin) != std::string::npos) {
      EXPECT_EQ(json::parse(body), json({{"pin", pin}}));
    }
  }
  for (const fs::directory_entry& file :
       fs::recursive_directory_iterator(std::getenv("XDG_CONFIG_HOME"))) {
    if (file.is_regular_file()) {
      EXPECT_EQ(ReadAll(file.path()).find(pin), std::string::npos) << file.path();
    }
  }
  for (TLabel* label : {page.Label4, page.Label6, page.Label8, page.Label10, page.Label13}) {
    EXPECT_EQ(label->Caption().find(pin), std::string::npos);
  }
}

TEST_F(DevicePage, SetsThePanelsFromTheWindowsWiring) {
  // Displays of the field's 32 x 32, which live output takes as they are.
  struct TCase {
    // Sizes are in LEDs, and panel size times panel count must give 32 both ways: 16 * 2 by 16 * 2
    // in the first case, 32 * 1 by 16 * 2 in the second.
    int PanelWidth;
    int PanelHeight;
    int PanelsAcross;
    int PanelsDown;
    bool Serpentine;
    int FirstLedItem;  // the corner's item: top-left, top-right, bottom-left, bottom-right
    // The expected list runs row by row from the left, with x and y as each panel's offset. The
    // corner sets b and r: top-left leaves both false, bottom-right makes both true. Serpentine
    // becomes s.
    const char* Panels;
  };
  const TCase cases[] = {
      {16, 16, 2, 2, true, 0,
       R"([{"b":false,"r":false,"v":false,"s":true,"x":0,"y":0,"w":16,"h":16},
           {"b":false,"r":false,"v":false,"s":true,"x":16,"y":0,"w":16,"h":16},
           {"b":false,"r":false,"v":false,"s":true,"x":0,"y":16,"w":16,"h":16},
           {"b":false,"r":false,"v":false,"s":true,"x":16,"y":16,"w":16,"h":16}])"},
      {32, 16, 1, 2, false, 3,
       R"([{"b":true,"r":true,"v":false,"s":false,"x":0,"y":0,"w":32,"h":16},
           {"b":true,"r":true,"v":false,"s":false,"x":0,"y":16,"w":32,"h":16}])"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Panels);
    StandIn device(folder_.Path(), InfoOf("16.0.1", 32, 32));
    ASSERT_TRUE(device.Started());
    TDevicePage& page = Page();
    TLiveOutputWindow& live = *window_.LiveOutputWindow;
    live.SpinEdit5->Value = c.PanelWidth;
    live.SpinEdit6->Value = c.PanelHeight;
    live.SpinEdit7->Value = c.PanelsAcross;
    live.SpinEdit8->Value = c.PanelsDown;
    live.CheckBox2->Checked = c.Serpentine;
    live.ComboBox3->ItemIndex = c.FirstLedItem;
    Run(page, page.Button3);
    const json panels = json::parse(c.Panels);
    EXPECT_NE(page.Label13->Caption().find(std::to_string(panels.size()) + " panels set"),
              std::string::npos)
        << page.Label13->Caption();
    // Held as a copy, since State() returns a temporary that is gone at the end of the statement.
    const json matrix = device.State()["cfg"]["hw"]["led"]["matrix"];
    EXPECT_EQ(matrix["mpc"], panels.size());
    EXPECT_EQ(matrix["panels"], json::parse(c.Panels));
  }
}

TEST_F(DevicePage, SavesAPresetThatPlaysTheGif) {
  StandIn device(folder_.Path(), InfoOf("16.0.1", 32, 32));
  ASSERT_TRUE(device.Started());
  TDevicePage& page = Page();
  page.Edit3->Text = std::string("logo.gif");
  page.SpinEdit1->Value = 7;
  page.Edit4->Text = std::string("Logo");
  // The number from the spin box becomes a text key in the device's presets, "7" here, and the
  // preset holds the same kind of segment that playing a stored GIF posts.
  Run(page, page.Button4);
  EXPECT_EQ(page.Label13->Caption(), "127.0.0.1: preset 7 'Logo' plays logo.gif");
  EXPECT_EQ(
      device.State()["presets"]["7"],
      json::parse(R"({"n":"Logo","on":true,"seg":{"id":0,"fx":53,"frz":false,"n":"logo.gif"}})"));
}

TEST_F(DevicePage, AnOldFirmwareIsRefusedWithTheReasonAndNothingIsWritten) {
  StandIn device(folder_.Path(), InfoOf("0.15.1", 32, 32));
  ASSERT_TRUE(device.Started());
  TDevicePage& page = Page();
  // With a name given, a refusal of the preset button can be put down to the firmware alone.
  page.Edit4->Text = std::string("Logo");
  for (TButton* button : {page.Button2, page.Button4}) {
    Run(page, button);
    EXPECT_NE(page.Label13->Caption().find(
                  "127.0.0.1: the image effect plays GIFs from firmware 16 on, and this device "
                  "runs 0.15.1"),
              std::string::npos)
        << page.Label13->Caption();
    // The refusal comes after the information was read, so the page still shows the version it
    // objects to.
    EXPECT_EQ(page.Label6->Caption(), "0.15.1 (esp32)");
  }
  // Two buttons, two reads: each press asks the device again, and neither goes on to a post or an
  // upload.
  EXPECT_EQ(device.Paths(), (std::vector<std::string>{"GET /json/info", "GET /json/info"}));
  EXPECT_TRUE(device.State()["state_posts"].empty());
}

TEST_F(DevicePage, ClosedDuringASlowAnswerItLetsGoWithinItsBound) {
  StandIn device(folder_.Path(), InfoOf("16.0.1", 32, 32), {"--slow", "60"});
  ASSERT_TRUE(device.Started());
  TDevicePage& page = Page();
  // Clicked directly rather than through Run, which would wait for the very answer that this test
  // interrupts.
  QTest::mouseClick(page.Button1, Qt::LeftButton);
  ASSERT_TRUE(page.Busy());
  // The close has to fall while the answer is pending, so the test first waits until the request
  // has reached the device.
  ASSERT_TRUE(WaitUntil([&] { return device.Paths().size() == 1; }, 10000));
  QElapsedTimer clock;
  clock.start();
  page.close();
  EXPECT_FALSE(page.Showing());
  // The page hides at once, but its worker may need longer to let go, so the object must outlive
  // the closing until it is no longer busy.
  ASSERT_TRUE(WaitUntil([&] { return !page.Busy(); }, 10000));
  EXPECT_LT(clock.elapsed(), 10000);
  EXPECT_TRUE(WaitUntil([&] { return page.Label13->Caption() == "127.0.0.1: cancelled"; }))
      << page.Label13->Caption();

  // A window that goes while its page waits on the device goes within the
  // worker's bound, not the answer's.
  auto* other = new TSpeckwork(nullptr);
  other->liveoutput1->Action()->trigger();
  other->LiveOutputWindow->Edit1->Text = std::string("ddp://127.0.0.1");
  QTest::mouseClick(other->LiveOutputWindow->Button3, Qt::LeftButton);
  TDevicePage& waiting = *other->LiveOutputWindow->DevicePage;
  QTest::mouseClick(waiting.Button1, Qt::LeftButton);
  ASSERT_TRUE(waiting.Busy());
  // The record still holds the first window's request, so the second window's makes two.
  ASSERT_TRUE(WaitUntil([&] { return device.Paths().size() == 2; }, 10000));
  clock.restart();
  // The destructor itself is what is timed, as it has to end the pending request before it
  // returns. The page reference taken above is dangling from here on.
  delete other;
  EXPECT_LT(clock.elapsed(), 10000);
}

}  // namespace
