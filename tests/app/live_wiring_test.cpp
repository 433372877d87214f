// The live output window's wiring column, driven through its real controls: the
// picture it shows is the one `speckwork-cli wiring` draws for the same wiring,
// pixel for pixel, drawn again as the controls change, and the window refuses
// the wirings `speckwork-cli send` refuses. Settings go to a private
// configuration folder; nothing here touches the network.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QImage>
#include <QProcess>
#include <QTest>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/Unit1.h"
#include "app/Unit3.h"
#include "core/pictures/pngread.h"
#include "test_files.h"
#include "window_helpers.h"

namespace fs = std::filesystem;

namespace {

// A configuration folder of this program's own, made before any setting is read.
class PrivateConfig : public testing::Environment {
 public:
  void SetUp() override {
    folder_ = std::make_unique<TemporaryFolder>();
    // GoogleTest sets environments up before the first test, so no window made in a test can read
    // a setting from elsewhere. The last argument, 1, replaces a value the variable already has,
    // and the speckwork-cli processes started later inherit it.
    setenv("XDG_CONFIG_HOME", folder_->Path().c_str(), 1);
  }
  void TearDown() override { folder_.reset(); }

 private:
  std::unique_ptr<TemporaryFolder> folder_;
};
// Registered while the program's static objects are built, ahead of main. GoogleTest takes
// ownership of the pointer, so nothing here deletes it, and the variable exists only to make the
// call happen.
[[maybe_unused]] testing::Environment* const config =
    testing::AddGlobalTestEnvironment(new PrivateConfig);

// speckwork-cli run with `arguments` in `folder`: its exit status and standard error.
struct CliRun {
  int Status = -1;
  std::string Error;
};
// Blocks for up to a minute while the program runs. The check inside is EXPECT_TRUE because
// GoogleTest's ASSERT macros need a function returning void; the caller judges the status itself.
CliRun RunCli(const std::vector<std::string>& arguments, const fs::path& folder) {
  QStringList list;
  for (const std::string& a : arguments) list << QString::fromStdString(a);
  QProcess cli;
  // Lets cases name files without a folder: m.json and w.png are looked up and written here.
  cli.setWorkingDirectory(QString::fromStdString(folder.string()));
  cli.start(QStringLiteral(SPECKWORK_CLI), list);
  EXPECT_TRUE(cli.waitForFinished(60000));
  return {cli.exitCode(), cli.readAllStandardError().toStdString()};
}

// The controls as a user works them: keys into a spin box or an edit box, the
// arrow keys through a drop-down list, a click on a check box's mark.
// A spin box takes a typed number at Enter.
void TypeInto(TSpinEdit* box, int value) {
  box->setFocus();
  // Without the selection the digits would join the old number instead of replacing it.
  box->selectAll();
  QTest::keyClicks(box, QString::number(value));
  QTest::keyClick(box, Qt::Key_Return);
  // Catches a number the box did not take as typed. A failure here returns from this helper only,
  // so the calling test goes on.
  ASSERT_EQ(box->Value(), value);
}
// Replaces the whole text, with no Enter and no check afterwards. Empty text sends no keys after
// the selection, so the old text stays selected and the caller has to press Backspace to clear the
// box.
void TypeInto(TEdit* box, const std::string& text) {
  box->setFocus();
  QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(box, QString::fromStdString(text));
}
// Home makes the start independent of the current choice, then each Down moves one item: index 2
// is Home, Down, Down.
void Choose(TComboBox* box, int index) {
  box->setFocus();
  QTest::keyClick(box, Qt::Key_Home);
  for (int n = 0; n < index; ++n) QTest::keyClick(box, Qt::Key_Down);
  ASSERT_EQ(box->ItemIndex(), index);
}
// Flips the box rather than setting it, so the result depends on the state it starts in. The cases
// below use it once per box, on a newly made window.
void Toggle(TCheckBox* box) {
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

constexpr int BottomLeft = 2;  // in the corner lists

// Set and Options have to describe the same wiring, one through the controls and one on the
// command line. Set also gets the test's folder, for a case that needs a file there.
struct PictureCase {
  const char* Name;
  std::function<void(TLiveOutputWindow&, const fs::path& folder)> Set;
  std::vector<std::string> Options;  // speckwork-cli wiring's for the same
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of its
// raw bytes.
void PrintTo(const PictureCase& c, std::ostream* out) { *out << c.Name; }

// A map of 40 x 32 places, LED n at place n but the first row's last place empty.
void WriteMap(const fs::path& folder) {
  std::string text = "{\"width\": 40, \"height\": 32, \"map\": [";
  for (int place = 0, led = 0; place < 40 * 32; ++place) {
    // The counter moves only when a place gets an LED. Places 0 to 38 hold LEDs 0 to 38, place 39
    // holds -1, place 40 holds LED 39, and the last place, 1279, holds LED 1278.
    text += (place ? "," : "") + std::to_string(place == 39 ? -1 : led++);
  }
  WriteAll(folder / "m.json", text + "]}");
}

class LiveWiringPicture : public testing::TestWithParam<PictureCase> {
 protected:
  TLiveOutputWindow& Dialog() {
    window_.liveoutput1->Action()->trigger();
    return *window_.LiveOutputWindow;
  }
  TSpeckwork window_{nullptr};
  TemporaryFolder folder_;
};

TEST_P(LiveWiringPicture, IsTheClisPictureForTheSameWiring) {
  const PictureCase& c = GetParam();
  TLiveOutputWindow& dialog = Dialog();
  ASSERT_TRUE(dialog.Showing());
  TWiringPage& page = *dialog.WiringPage;
  ASSERT_TRUE(page.Image1->Picture()) << page.Label20->Caption();
  // Held by value, not by reference: Set makes the page draw again, and the check further down
  // needs the picture as it was before.
  const TCanvas first = *page.Image1->Picture();
  c.Set(dialog, folder_.Path());
  ASSERT_TRUE(page.Image1->Picture()) << page.Label20->Caption();
  EXPECT_EQ(page.Label20->Caption(), "");
  const TCanvas& shown = *page.Image1->Picture();

  std::vector<std::string> arguments = {"wiring"};
  arguments.insert(arguments.end(), c.Options.begin(), c.Options.end());
  arguments.push_back("w.png");
  const CliRun run = RunCli(arguments, folder_.Path());
  ASSERT_EQ(run.Status, 0) << run.Error;
  TRgbaImage cli;
  // An empty status stands for success, hence ASSERT_FALSE. The callback returns an empty status
  // for whatever two numbers it is given, so it turns no picture down.
  ASSERT_FALSE(DecodePng(
      ReadAll(folder_.Path() / "w.png"), [](int, int) { return TStatus(); }, cli));
  // The sizes have to match before going on, because the pixel loop below uses the decoded file's
  // coordinates on the window's picture too.
  ASSERT_EQ(shown.Width(), cli.Width);
  ASSERT_EQ(shown.Height(), cli.Height);
  // The case without options leaves the controls alone, so its picture must keep its size. In the
  // others the size or some pixel must differ from the first picture, which shows that the
  // controls had an effect. Sizes are compared first, so std::equal runs only over pictures of
  // equal length.
  if (c.Options.empty()) {
    EXPECT_TRUE(first.Width() == shown.Width() && first.Height() == shown.Height());
  } else {
    EXPECT_FALSE(
        first.Width() == shown.Width() && first.Height() == shown.Height() &&
        std::equal(first.Bits(), first.Bits() + first.Width() * first.Height(), shown.Bits()))
        << "the picture did not change with the controls";
  }
  // What the view draws on screen, unscaled from its top-left, is that picture.
  const QImage screen = page.Image1->View()->grab().toImage();
  // The view may be larger than the picture; only the area the picture covers is compared.
  ASSERT_GE(screen.width(), shown.Width());
  ASSERT_GE(screen.height(), shown.Height());
  // Counting gives one failure with a total instead of a message for each wrong pixel.
  int differing = 0;
  for (int y = 0; y < cli.Height; ++y) {
    for (int x = 0; x < cli.Width; ++x) {
      const std::uint8_t* p = cli.At(x, y);
      // TColor keeps red in the lowest byte, then green, then blue: bytes 255, 128, 0 become 255 +
      // 128 * 256 = 33023. Alpha is left out.
      const TColor png = static_cast<TColor>(p[0]) | static_cast<TColor>(p[1]) << 8 |
                         static_cast<TColor>(p[2]) << 16;
      // Adds 1 when the canvas or the screen differs from the file, and still 1 when both do.
      differing += shown.GetPixel(x, y) != png || ColorOf(screen.pixel(x, y)) != png;
    }
  }
  EXPECT_EQ(differing, 0) << "pixels of " << cli.Width << " x " << cli.Height;
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, LiveWiringPicture,
    testing::Values(PictureCase{"OnePanel", [](TLiveOutputWindow&, const fs::path&) {}, {}},
                    PictureCase{"FourPanelsFromTheBottomLeft",
                                [](TLiveOutputWindow& d, const fs::path&) {
                                  // Two panels of 16 each way make 32 x 32, just enough for the
                                  // pattern. Until both panel counts are typed the display is too
                                  // small for it, so only the final state is compared.
                                  TypeInto(d.SpinEdit5, 16);
                                  TypeInto(d.SpinEdit6, 16);
                                  Choose(d.ComboBox3, BottomLeft);
                                  Toggle(d.CheckBox2);
                                  TypeInto(d.SpinEdit7, 2);
                                  TypeInto(d.SpinEdit8, 2);
                                  Choose(d.ComboBox4, BottomLeft);
                                },
                                {"--panel", "16x16", "--panels", "2x2", "--first-led",
                                 "bottom-left", "--first-panel", "bottom-left", "--serpentine"}},
                    PictureCase{"ColumnsOfAWidePanelWithThePatternInTheMiddle",
                                [](TLiveOutputWindow& d, const fs::path&) {
                                  // The height stays at 32. With the pattern placed at 16, there
                                  // are 16 + 32 + 16 = 64 columns, the same margin on both sides.
                                  TypeInto(d.SpinEdit5, 64);
                                  Toggle(d.CheckBox7);
                                  TypeInto(d.SpinEdit9, 16);
                                },
                                {"--panel", "64x32", "--columns", "--offset", "16,0"}},
                    PictureCase{"ACropTurnedOnASmallPanel",
                                [](TLiveOutputWindow& d, const fs::path&) {
                                  TypeInto(d.SpinEdit5, 16);
                                  TypeInto(d.SpinEdit6, 8);
                                  // The crop takes columns 4 to 11 and rows 8 to 23. Its size is
                                  // given before the turn: 8 x 16 turned by 90 degrees is 16 x 8,
                                  // which fills the panel.
                                  TypeInto(d.WiringPage->Edit6, "8x16+4+8");
                                  Choose(d.ComboBox1, 1);  // 90
                                },
                                {"--panel", "16x8", "--crop", "8x16+4+8", "--rotate", "90"}},
                    PictureCase{"AnLedMapWithThePatternAtItsPlace",
                                [](TLiveOutputWindow& d, const fs::path& folder) {
                                  // The file has to exist before its path goes into the box.
                                  WriteMap(folder);
                                  // The pattern then ends at 8 + 32 = 40, the map's full width.
                                  TypeInto(d.SpinEdit9, 8);
                                  // The full path, since only speckwork-cli runs inside the
                                  // folder.
                                  TypeInto(d.Edit3, (folder / "m.json").string());
                                },
                                {"--map", "m.json", "--offset", "8,0"}}),
    [](const testing::TestParamInfo<PictureCase>& info) { return std::string(info.param.Name); });

// The window refuses what send refuses for the same wiring, and takes what it
// takes: the reason is send's, the way out named as the window names it.
TEST(LiveWiringRefusals, AreSendsForTheSameWiring) {
  struct TCase {
    const char* Name;
    std::function<void(TLiveOutputWindow&, const fs::path& folder)> Set;
    std::vector<std::string> Options;
    const char* Says;  // the window's reason; nullptr where both take the wiring
  };
  const std::string mapOnly = "the map says where every LED is";
  const TCase cases[] = {
      {"MapAndSerpentine",
       [](TLiveOutputWindow& d, const fs::path& folder) {
         WriteMap(folder);
         TypeInto(d.Edit3, (folder / "m.json").string());
         Toggle(d.CheckBox2);
       },
       {"--map", "m.json", "--serpentine"},
       "an LED map and serpentine do not go together: the map says where every LED is"},
      {"MapAndPanels",
       [](TLiveOutputWindow& d, const fs::path& folder) {
         WriteMap(folder);
         TypeInto(d.Edit3, (folder / "m.json").string());
         TypeInto(d.SpinEdit8, 2);
       },
       {"--map", "m.json", "--panels", "1x2"},
       "an LED map and the panels do not go together: the map says where every LED is"},
      {"MapWithThePatternAtItsPlace",
       [](TLiveOutputWindow& d, const fs::path& folder) {
         WriteMap(folder);
         TypeInto(d.Edit3, (folder / "m.json").string());
         TypeInto(d.SpinEdit9, 8);
       },
       {"--map", "m.json", "--offset", "8,0"},
       nullptr},
      {"DisplaySmallerThanTheFrames",
       [](TLiveOutputWindow& d, const fs::path&) {
         TypeInto(d.SpinEdit5, 16);
         TypeInto(d.SpinEdit6, 16);
       },
       {"--panel", "16x16"},
       "the 32 x 32 pattern at (0, 0) runs off the display of 16 x 16 (crop（切り抜き） takes a "
       "part of every frame)"},
      {"CroppedToTheDisplay",
       [](TLiveOutputWindow& d, const fs::path&) {
         TypeInto(d.SpinEdit5, 16);
         TypeInto(d.SpinEdit6, 16);
         // 8 + 16 = 24 stays within the 32 dots of a frame each way, and the part taken is as
         // large as the display.
         TypeInto(d.WiringPage->Edit6, "16x16+8+8");
       },
       {"--panel", "16x16", "--crop", "16x16+8+8"},
       nullptr},
      {"ACropPastTheFrames",
       [](TLiveOutputWindow& d, const fs::path&) {
         TypeInto(d.SpinEdit5, 16);
         TypeInto(d.SpinEdit6, 16);
         // 20 + 16 = 36 passes the frame's 32 columns, though the crop's size would suit the
         // panel.
         TypeInto(d.WiringPage->Edit6, "16x16+20+0");
       },
       {"--panel", "16x16", "--crop", "16x16+20+0"},
       "the crop 16x16+20+0 reaches past the frames of 32 x 32 dots"},
  };
  // Every case gets its own window and folder, so controls set for one do not reach the next. The
  // trace adds the case's name to failures in the loop.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TemporaryFolder folder;
    TSpeckwork window(nullptr);
    window.liveoutput1->Action()->trigger();
    TLiveOutputWindow& dialog = *window.LiveOutputWindow;
    dialog.Edit1->Text = std::string("ddp://127.0.0.1");
    c.Set(dialog, folder.Path());
    std::vector<std::string> arguments = {"send", "--dry-run"};
    arguments.insert(arguments.end(), c.Options.begin(), c.Options.end());
    arguments.insert(arguments.end(),
                     {"ddp://127.0.0.1", std::string(SPECKWORK_TEST_DATA_DIR) + "/example.dat"});
    const CliRun send = RunCli(arguments, folder.Path());
    // Reads the controls as they stand, without pressing the window's button, so a refusal comes
    // back as a value.
    const TResult<TLiveSettings> read = dialog.ReadSettings();
    if (c.Says == nullptr) {
      EXPECT_EQ(send.Status, 0) << send.Error;
      EXPECT_TRUE(read.Ok()) << read.Error()->Reason;
      EXPECT_TRUE(dialog.WiringPage->Image1->Picture());
    } else {
      // Status 2 is how send reports a wiring it refuses, as distinct from 0 for one it takes.
      EXPECT_EQ(send.Status, 2) << send.Error;
      ASSERT_FALSE(read.Ok());
      const std::string reason = read.Error()->Reason;
      // Only the beginning has to match Says; the whole reason is compared with send's message
      // below.
      EXPECT_EQ(reason.rfind(c.Says, 0), 0u) << reason;
      // send says the same, naming its options where the window has its boxes.
      std::string sent = send.Error.substr(0, send.Error.find('\n'));
      const std::string cropOption = "--crop WxH+X+Y";
      // Puts the window's name for the box where send names its option, so that the two sentences
      // can be compared whole. Messages without the option stay as they are.
      if (const std::size_t at = sent.find(cropOption); at != std::string::npos) {
        sent.replace(at, cropOption.size(), "crop（切り抜き）");
      }
      // The one case where the wording differs beyond the crop: send says "--panels" and the
      // window "the panels". Options[2] is read only for map cases, which all have a third entry.
      if (c.Options[0] == "--map" && c.Options[2] == "--panels") {
        EXPECT_EQ(sent, "speckwork-cli: --map and --panels do not go together: " + mapOnly);
      } else {
        EXPECT_EQ(sent, "speckwork-cli: " + reason);
      }
      // The picture says why there is none, in the same words.
      EXPECT_FALSE(dialog.WiringPage->Image1->Picture());
      EXPECT_EQ(dialog.WiringPage->Label20->Caption(), reason);
    }
    QTest::mouseClick(dialog.Button2, Qt::LeftButton);
  }
}

// The crop is remembered with the other settings, and OK sends with it.
TEST(LiveWiringRefusals, TheCropIsRememberedForTheNextRun) {
  {
    // The inner scope destroys the first window before the second is made, so the crop can reach
    // the second only through the saved settings.
    TSpeckwork first(nullptr);
    first.liveoutput1->Action()->trigger();
    TLiveOutputWindow& dialog = *first.LiveOutputWindow;
    dialog.Edit1->Text = std::string("ddp://127.0.0.1");
    TypeInto(dialog.WiringPage->Edit6, "16x16+8+8");
    // With this box unticked, the button stores the settings without starting live output.
    dialog.CheckBox1->Checked = false;
    QTest::mouseClick(dialog.Button1, Qt::LeftButton);
    EXPECT_FALSE(dialog.Showing()) << dialog.Label9->Caption();
  }
  TSpeckwork second(nullptr);
  second.liveoutput1->Action()->trigger();
  EXPECT_EQ(second.LiveOutputWindow->WiringPage->Edit6->Text(), "16x16+8+8");
  const TResult<std::optional<TCrop>> crop = second.LiveOutputWindow->WiringPage->Crop();
  ASSERT_TRUE(crop.Ok());
  // The text reads as width x height + X + Y, so 16x16+8+8 is a size of 16 by 16 at (8, 8).
  EXPECT_EQ(crop.Value(), (TCrop{{16, 16}, 8, 8}));
  TypeInto(second.LiveOutputWindow->WiringPage->Edit6, "");
  // The empty text above only selected the old crop; this key deletes it. The click that follows
  // saves the empty box, so that windows made later in this program do not start with the crop.
  QTest::keyClick(second.LiveOutputWindow->WiringPage->Edit6, Qt::Key_Backspace);
  QTest::mouseClick(second.LiveOutputWindow->Button1, Qt::LeftButton);
}

}  // namespace
