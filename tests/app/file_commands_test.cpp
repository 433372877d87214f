// Open, the overwrite saves and the save-as commands through the real window: the
// dialogs are answered by a hook, error boxes are collected, and every test works
// in a folder of its own that is removed afterwards.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QColor>
#include <QDeadlineTimer>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "app/Unit1.h"
#include "core/field/counts.h"
#include "core/formats/patterns.h"
#include "core/save/folderlock.h"
#include "core/save/patternfiles.h"
#include "dialog_answers.h"
#include "platform/Application.h"
#include "test_files.h"
#include "window_helpers.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRed = 0, kYellow = 3, kWhite = 6, kGrey = 7, kBlack = 8;
const char* const kSaved = "上書き保存しました。";

// A pattern with every palette index, different in every row and column.
TCellIndices SomePattern(int seed = 0) {
  TCellIndices cells{};
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x)
      cells[y * 32 + x] = static_cast<std::uint8_t>((x * 5 + y * 3 + y * y + seed) % 9);
  }
  return cells;
}

// A data file's bytes: rows top to bottom, in each row the groups of eight
// columns left to right, in each group the columns from right to left.
std::string DataOf(const TCellIndices& cells) {
  std::string data;
  for (int y = 0; y < 32; ++y) {
    for (int g = 0; g < 4; ++g) {
      for (int k = 7; k >= 0; --k) data += static_cast<char>(cells[y * 32 + 8 * g + k]);
    }
  }
  return data + '\n';
}

QColor QColorOf(TColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// The pixels of a canvas, row by row.
std::vector<TColor> PixelsOf(const TCanvas& canvas) {
  std::vector<TColor> pixels;
  for (int y = 0; y < canvas.Height(); ++y) {
    for (int x = 0; x < canvas.Width(); ++x) pixels.push_back(canvas.GetPixel(x, y));
  }
  return pixels;
}

// Pixels of the field that lie on grid lines.
const std::vector<QPoint> kGridPixels = {{8, 3},   {3, 8},   {127, 60}, {60, 127},
                                         {0, 200}, {200, 0}, {255, 9}};

class FileCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string name = (fs::temp_directory_path() / "speckwork-files-XXXXXX").string();
    ASSERT_NE(::mkdtemp(name.data()), nullptr);
    dir_ = name;
    // Anything written under a relative name lands here and is seen by Files().
    previousFolder_ = fs::current_path();
    fs::current_path(dir_);

    // Every dialog and question must have its answer queued by the test.
    dialogs_.OnlyQueued = true;

    window_.Timer1->Enabled = false;
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
  }

  void TearDown() override {
    EXPECT_TRUE(dialogs_.Names.empty()) << "a dialog answer was not used";
    EXPECT_TRUE(dialogs_.Replies.empty()) << "a question's answer was not used";
    fs::current_path(previousFolder_);
    std::error_code ignored;
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(dir_, ignored);
  }

  fs::path At(const std::string& relative) const { return dir_ / fs::path(relative); }

  // Every file (anything but a folder) under the test's folder, relative to it.
  std::set<std::string> Files() const {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
      if (!entry.is_directory()) files.insert(fs::relative(entry.path(), dir_).string());
    }
    return files;
  }

  void Trigger(TMenuItem* item) { item->Action()->trigger(); }
  void Confirm(const fs::path& name) { dialogs_.Names.push_back(name); }
  void Cancel() { dialogs_.Names.push_back(std::nullopt); }
  void Open(const fs::path& name) {
    Confirm(name);
    Trigger(window_.open1);
  }
  void SaveAs(TMenuItem* item, const fs::path& name) {
    Confirm(name);
    Trigger(item);
  }

  // Paints a cell with a left click after choosing the colour in the radio group.
  void Click(int x, int y, int index) {
    QTest::mouseClick(window_.RadioGroup1->Button(index), Qt::LeftButton);
    ASSERT_EQ(window_.RadioGroup1->ItemIndex(), index);
    QTest::mouseClick(window_.Image1, Qt::LeftButton, {}, QPoint(x * 8 + 4, y * 8 + 4));
    ASSERT_EQ(window_.SampleCell(x, y), Palette[index]);
  }

  void PaintField(const TCellIndices& cells) {
    for (int n = 0; n < 1024; ++n) window_.PaintCell(n % 32, n / 32, Palette[cells[n]]);
  }

  TCellSamples Samples() const { return SampleCells(*window_.Image1->Canvas); }

  // The palette index of every cell; fails when a cell holds no palette colour.
  TCellIndices FieldIndices() const {
    TCellIndices cells{};
    for (int n = 0; n < 1024; ++n) {
      const TColor c = window_.SampleCell(n % 32, n / 32);
      int index = 0;
      while (index < 9 && Palette[index] != c) ++index;
      EXPECT_LT(index, 9) << "cell " << n << " holds " << std::hex << c;
      cells[n] = static_cast<std::uint8_t>(index);
    }
    return cells;
  }

  ::testing::AssertionResult FieldShows(const TCellIndices& cells) const {
    for (int n = 0; n < 1024; ++n) {
      const TColor c = window_.SampleCell(n % 32, n / 32);
      if (c != Palette[cells[n]]) {
        return ::testing::AssertionFailure() << "cell (" << n % 32 << ", " << n / 32 << ") holds "
                                             << std::hex << c << ", expected " << Palette[cells[n]];
      }
    }
    return ::testing::AssertionSuccess();
  }

  ::testing::AssertionResult PreviewShows(const TCellIndices& cells) const {
    for (int n = 0; n < 1024; ++n) {
      const TColor c = window_.PaintBox1->Canvas->GetPixel(n % 32 + 4, n / 32 + 4);
      if (c != Palette[cells[n]]) {
        return ::testing::AssertionFailure()
               << "preview of cell (" << n % 32 << ", " << n / 32 << ") holds " << std::hex << c
               << ", expected " << Palette[cells[n]];
      }
    }
    return ::testing::AssertionSuccess();
  }

  void ScribbleOnGrid() {
    for (const QPoint& p : kGridPixels)
      window_.Image1->Canvas->SetPixel(p.x(), p.y(), Palette[kRed]);
  }
  ::testing::AssertionResult GridIsDrawn() const {
    const TColor grid = ColorToRGB(clAppWorkSpace);
    for (const QPoint& p : kGridPixels) {
      const TColor c = window_.Image1->Canvas->GetPixel(p.x(), p.y());
      if (c != grid)
        return ::testing::AssertionFailure()
               << "grid pixel " << p.x() << "," << p.y() << " holds " << std::hex << c;
    }
    return ::testing::AssertionSuccess();
  }

  // The physical count of the field as it stands, as the boxes must show it.
  void ExpectPhysicalCountOf(const TCellSamples& samples) {
    const TPhysicalCount count = CountPhysical(samples);
    EXPECT_EQ(window_.Edit11->Text(), PercentText(count.Red));
    EXPECT_EQ(window_.Edit12->Text(), PercentText(count.Green));
    EXPECT_EQ(window_.Edit13->Text(), PercentText(count.Blue));
    for (TEdit* box : {window_.Edit14, window_.Edit15, window_.Edit16, window_.Edit17})
      EXPECT_EQ(box->Text(), "");
    EXPECT_EQ(window_.Edit18->Text(), PercentText(count.Lit));
    EXPECT_EQ(window_.ProgressBar1->Position(), count.Lit * 100 / 1024);
    EXPECT_TRUE(window_.buturishoku1->Checked());
    EXPECT_TRUE(window_.buturishoku1->Action()->isChecked());
    EXPECT_FALSE(window_.N4->Checked());
  }

  std::string ReadError(const fs::path& path, const std::string& reason) const {
    return "読み込めませんでした: " + path.string() + "\n" + reason;
  }
  std::string SaveError(const fs::path& path, const std::string& reason) const {
    return "保存できませんでした: " + path.string() + "\n" + reason;
  }

  DialogAnswers dialogs_;  // made before the window, gone after it
  TSpeckwork window_{nullptr};
  fs::path dir_;
  fs::path previousFolder_;
};

// ---- Open ------------------------------------------------------------------------

class OpenInShape : public FileCommands, public ::testing::WithParamInterface<int> {};

TEST_P(OpenInShape, FieldPreviewGridAndPhysicalCount) {
  const bool round = GetParam() == 1;
  if (round) Trigger(window_.N6);
  ASSERT_EQ(window_.DotShape, GetParam());
  const TCellIndices pattern = SomePattern();
  const fs::path file = At("pat/heart.dat");
  WriteAll(file, DataOf(pattern));
  Trigger(window_.N4);
  ScribbleOnGrid();

  Open(file);

  EXPECT_TRUE(dialogs_.Errors.empty()) << dialogs_.Errors.front();
  EXPECT_EQ(dialogs_.Dialogs, std::vector<std::string>{"OpenDialog1"});
  EXPECT_TRUE(FieldShows(pattern));
  EXPECT_TRUE(PreviewShows(pattern));
  EXPECT_TRUE(GridIsDrawn());
  // Square dots fill the whole cell; round ones leave its corner as it was (black).
  for (int n = 0; n < 1024; ++n) {
    const int x = n % 32, y = n / 32;
    const TColor corner = window_.Image1->Canvas->GetPixel(x * 8 + 1, y * 8 + 1);
    ASSERT_EQ(corner, round ? Palette[kBlack] : Palette[pattern[n]]) << x << "," << y;
  }
  ExpectPhysicalCountOf(Samples());
  EXPECT_EQ(window_.CurrentFileName, file);
  EXPECT_EQ(window_.FileOpened, 1);
  // Reading writes nothing.
  EXPECT_EQ(Files(), std::set<std::string>{"pat/heart.dat"});
  EXPECT_EQ(ReadAll(file), DataOf(pattern));
}

INSTANTIATE_TEST_SUITE_P(Files, OpenInShape, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == 0 ? "Square" : "Round");
                         });

// Only the first 1024 bytes are read: what follows them does not matter.
TEST_F(FileCommands, OpenReadsTheFirst1024BytesOfLongerFiles) {
  const TCellIndices pattern = SomePattern(4);
  const std::string cells = DataOf(pattern).substr(0, 1024);
  const std::vector<std::pair<std::string, std::string>> files = {
      {"exact.dat", cells},
      {"linefeed.dat", cells + "\n"},
      {"junk.dat", cells + "\xff"},
      {"long.dat", cells + std::string(3000, '\xff')},
  };
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    PaintField(Uniform(kBlack));
    WriteAll(At(name), bytes);
    Open(At(name));
    EXPECT_TRUE(dialogs_.Errors.empty()) << dialogs_.Errors.front();
    EXPECT_TRUE(FieldShows(pattern));
    EXPECT_EQ(window_.CurrentFileName, At(name));
  }
}

// ---- Overwrite saves ---------------------------------------------------------------

TEST_F(FileCommands, OverwriteSavesBeforeAnyOpenDoNothing) {
  Click(3, 3, kWhite);
  const std::vector<TColor> preview = PixelsOf(*window_.PaintBox1->Canvas);
  Trigger(window_.save1);
  Trigger(window_.save3);
  EXPECT_TRUE(Files().empty());
  EXPECT_TRUE(dialogs_.Dialogs.empty());
  EXPECT_TRUE(dialogs_.Errors.empty()) << dialogs_.Errors.front();
  EXPECT_EQ(window_.Edit1->Text(), "Edit1");
  EXPECT_FALSE(window_.Timer1->Enabled());
  EXPECT_EQ(PixelsOf(*window_.PaintBox1->Canvas), preview);
}

class OverwriteSave : public FileCommands, public ::testing::WithParamInterface<bool> {};

// After an open, the pair of the opened file is written from the field as it now
// stands, the preview shows every cell in its own colour, and the message goes at
// the timer's next tick.
TEST_P(OverwriteSave, WritesTheOpenedPairAndShowsTheMessageUntilTheTick) {
  const bool colour = GetParam();
  const fs::path file = At("pat/heart.dat");
  WriteAll(file, DataOf(SomePattern()));
  Open(file);
  ASSERT_TRUE(dialogs_.Errors.empty()) << dialogs_.Errors.front();
  Click(1, 1, kGrey);
  Click(2, 1, kYellow);
  QTest::mouseClick(window_.Image1, Qt::RightButton, {}, QPoint(3 * 8 + 4, 4));
  const TCellIndices field = FieldIndices();
  window_.Timer1->setInterval(20);

  Trigger(colour ? window_.save1 : window_.save3);

  EXPECT_TRUE(dialogs_.Errors.empty()) << dialogs_.Errors.front();
  EXPECT_TRUE(dialogs_.Dialogs.size() == 1) << "an overwrite save asks for no name";
  EXPECT_EQ(Files(), (std::set<std::string>{"pat/heart.dat", "pat/heart.txt"}));
  const TPatternBytes expected =
      colour ? ColorPatternBytes(Samples()) : MonoPatternBytes(Samples());
  EXPECT_EQ(ReadAll(At("pat/heart.txt")), expected.Text);
  EXPECT_EQ(ReadAll(At("pat/heart.dat")), expected.Data);
  // The data bytes, worked out here independently of the writer.
  TCellIndices written = field;
  if (!colour) {
    for (std::uint8_t& index : written) index = index == kGrey ? kGrey : kBlack;
  }
  EXPECT_EQ(ReadAll(At("pat/heart.dat")), DataOf(written));
  EXPECT_TRUE(PreviewShows(field));
  EXPECT_EQ(window_.CurrentFileName, file);
  EXPECT_EQ(window_.FileOpened, 1);

  EXPECT_EQ(window_.Edit1->Text(), kSaved);
  EXPECT_TRUE(window_.Timer1->Enabled());
  EXPECT_TRUE(WaitUntil([&] { return window_.Edit1->Text().empty(); }));
  EXPECT_FALSE(window_.Timer1->Enabled());
}

INSTANTIATE_TEST_SUITE_P(Files, OverwriteSave, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Colour" : "Mono");
                         });

// Four cells painted with the mouse on a black field, saved both ways; every byte
// of both files is known.
TEST_F(FileCommands, OverwriteSavesOfASimpleFieldGiveTheseExactBytes) {
  const fs::path file = At("pat/heart.dat");
  WriteAll(file, DataOf(Uniform(kBlack)));
  Open(file);
  Click(0, 0, kRed);
  Click(7, 0, kYellow);
  Click(8, 0, kGrey);
  Click(31, 1, kWhite);

  // The golden pairs of this very field, shared with the format tests.
  const fs::path golden = SPECKWORK_TEST_DATA_DIR;
  const std::string colourText = ReadAll(golden / "example.txt");
  const std::string colourData = ReadAll(golden / "example.dat");
  const std::string monoText = ReadAll(golden / "example-mono.txt");
  const std::string monoData = ReadAll(golden / "example-mono.dat");
  ASSERT_EQ(colourData.size(), 1025u);

  Trigger(window_.save1);
  EXPECT_EQ(ReadAll(At("pat/heart.txt")), colourText);
  EXPECT_EQ(ReadAll(At("pat/heart.dat")), colourData);
  Trigger(window_.save3);
  EXPECT_EQ(ReadAll(At("pat/heart.txt")), monoText);
  EXPECT_EQ(ReadAll(At("pat/heart.dat")), monoData);
  EXPECT_TRUE(dialogs_.Errors.empty()) << dialogs_.Errors.front();
}

// A second save while the message is up does not restart the timer: the message
// goes at the first tick after the first save. The timer's own schedule shows
// it (a precise timer, an interval no stall of the machine reaches); the tick is
// then delivered by the test.
TEST_F(FileCommands, TwoSavesWithinOneIntervalAreClearedAtTheFirstTick) {
  constexpr int Interval = 60000;
  const fs::path file = At("pat/heart.dat");
  WriteAll(file, DataOf(SomePattern()));
  Open(file);
  window_.Timer1->Enabled = false;
  window_.Timer1->setTimerType(Qt::PreciseTimer);
  window_.Timer1->setInterval(Interval);
  const QTimer* ticker = window_.Timer1;

  Trigger(window_.save1);
  ASSERT_EQ(window_.Edit1->Text(), kSaved);
  ASSERT_TRUE(ticker->isActive());
  ASSERT_TRUE(WaitUntil([&] { return ticker->remainingTime() < Interval - 20; }));
  ASSERT_EQ(window_.Edit1->Text(), kSaved) << "the tick came early";
  const int left = ticker->remainingTime();

  Trigger(window_.save3);
  EXPECT_EQ(window_.Edit1->Text(), kSaved);
  EXPECT_TRUE(ticker->isActive());
  EXPECT_LE(ticker->remainingTime(), left) << "the second save restarted the timer";

  Tick(*window_.Timer1);
  EXPECT_TRUE(window_.Edit1->Text().empty());
  EXPECT_FALSE(window_.Timer1->Enabled());
  EXPECT_TRUE(dialogs_.Errors.empty()) << dialogs_.Errors.front();
}

struct BaseNameCase {
  const char* Name;
  const char* Opened;
  const char* Base;
};

void PrintTo(const BaseNameCase& c, std::ostream* out) { *out << c.Name; }

class OverwriteBaseName : public FileCommands,
                          public ::testing::WithParamInterface<BaseNameCase> {};

TEST_P(OverwriteBaseName, BothSavesWriteTheBasePair) {
  const fs::path opened = At(GetParam().Opened);
  const std::string base = GetParam().Base;
  WriteAll(opened, DataOf(SomePattern()));
  Open(opened);
  ASSERT_TRUE(dialogs_.Errors.empty()) << dialogs_.Errors.front();
  Click(9, 9, kWhite);
  const std::set<std::string> expectedFiles = {GetParam().Opened, base + ".txt", base + ".dat"};

  Trigger(window_.save1);
  EXPECT_EQ(Files(), expectedFiles);
  EXPECT_EQ(ReadAll(At(base + ".txt")), ColorPatternBytes(Samples()).Text);
  EXPECT_EQ(ReadAll(At(base + ".dat")), ColorPatternBytes(Samples()).Data);

  Trigger(window_.save3);
  EXPECT_EQ(Files(), expectedFiles);
  EXPECT_EQ(ReadAll(At(base + ".txt")), MonoPatternBytes(Samples()).Text);
  EXPECT_EQ(ReadAll(At(base + ".dat")), MonoPatternBytes(Samples()).Data);

  EXPECT_EQ(window_.Edit1->Text(), kSaved);
  EXPECT_EQ(window_.CurrentFileName, opened);
  EXPECT_TRUE(dialogs_.Errors.empty()) << dialogs_.Errors.front();
}

INSTANTIATE_TEST_SUITE_P(
    Files, OverwriteBaseName,
    ::testing::Values(BaseNameCase{"Extension", "pat/heart.dat", "pat/heart"},
                      BaseNameCase{"TwoDots", "pat/heart.old.dat", "pat/heart"},
                      BaseNameCase{"DotInFolder", "my.pat/heart.dat", "my.pat/heart"},
                      BaseNameCase{"NoExtension", "pat/heart", "pat/heart"},
                      BaseNameCase{"LeadingDot", "pat/.hidden.dat", "pat/.hidden"},
                      BaseNameCase{"DotInFolderNoExtension", "my.pat/heart", "my.pat/heart"}),
    [](const ::testing::TestParamInfo<BaseNameCase>& info) {
      return std::string(info.param.Name);
    });

// ---- Save as -----------------------------------------------------------------------------

struct SaveAsCase {
  const char* Name;
  bool Colour;
  const char* Chosen;
  const char* Text;
  const char* Data;
};

void PrintTo(const SaveAsCase& c, std::ostream* out) { *out << c.Name; }

class SaveAsName : public FileCommands, public ::testing::WithParamInterface<SaveAsCase> {};

// The whole chosen name is the base; the name last opened, the status box and the
// timer stay as they were, so an overwrite save still writes the opened pair.
TEST_P(SaveAsName, WritesUnderTheWholeNameAndKeepsTheOpenedName) {
  const SaveAsCase& c = GetParam();
  const fs::path opened = At("pat/heart.dat");
  WriteAll(opened, DataOf(SomePattern()));
  Open(opened);
  Click(4, 4, kRed);
  const std::vector<TColor> field = PixelsOf(*window_.Image1->Canvas);

  SaveAs(c.Colour ? window_.save2 : window_.save4, At(c.Chosen));

  EXPECT_TRUE(dialogs_.Errors.empty()) << dialogs_.Errors.front();
  EXPECT_EQ(dialogs_.Dialogs, (std::vector<std::string>{"OpenDialog1", "SaveDialog1"}));
  EXPECT_EQ(Files(), (std::set<std::string>{"pat/heart.dat", c.Text, c.Data}));
  const TPatternBytes expected =
      c.Colour ? ColorPatternBytes(Samples()) : MonoPatternBytes(Samples());
  EXPECT_EQ(ReadAll(At(c.Text)), expected.Text);
  EXPECT_EQ(ReadAll(At(c.Data)), expected.Data);
  EXPECT_TRUE(PreviewShows(FieldIndices()));
  EXPECT_EQ(PixelsOf(*window_.Image1->Canvas), field);
  EXPECT_EQ(window_.CurrentFileName, opened);
  EXPECT_EQ(window_.FileOpened, 1);
  EXPECT_EQ(window_.Edit1->Text(), "Edit1");
  EXPECT_FALSE(window_.Timer1->Enabled());

  Click(5, 5, kWhite);
  Trigger(window_.save1);
  EXPECT_EQ(Files(), (std::set<std::string>{"pat/heart.dat", "pat/heart.txt", c.Text, c.Data}));
  EXPECT_EQ(ReadAll(At("pat/heart.dat")), ColorPatternBytes(Samples()).Data);
  EXPECT_EQ(ReadAll(At(c.Text)), expected.Text);
  EXPECT_EQ(ReadAll(At(c.Data)), expected.Data);
}

INSTANTIATE_TEST_SUITE_P(
    Files, SaveAsName,
    ::testing::Values(SaveAsCase{"ColourPlain", true, "pat/star", "pat/star.txt", "pat/star.dat"},
                      SaveAsCase{"ColourTypedExtension", true, "pat/star.dat", "pat/star.dat.txt",
                                 "pat/star.dat.dat"},
                      SaveAsCase{"MonoPlain", false, "pat/star", "pat/star.txt", "pat/star.dat"},
                      SaveAsCase{"MonoTypedExtension", false, "pat/star.dat", "pat/star.dat.txt",
                                 "pat/star.dat.dat"}),
    [](const ::testing::TestParamInfo<SaveAsCase>& info) { return std::string(info.param.Name); });

TEST_F(FileCommands, SaveAsWorksBeforeAnyOpen) {
  Click(0, 31, kWhite);
  SaveAs(window_.save2, At("first"));
  EXPECT_EQ(Files(), (std::set<std::string>{"first.dat", "first.txt"}));
  EXPECT_EQ(ReadAll(At("first.dat")), ColorPatternBytes(Samples()).Data);
  EXPECT_EQ(window_.FileOpened, 0);
  EXPECT_TRUE(window_.CurrentFileName.empty());
  // Still nothing opened: the overwrite save does nothing.
  Trigger(window_.save1);
  EXPECT_EQ(Files(), (std::set<std::string>{"first.dat", "first.txt"}));
  EXPECT_EQ(window_.Edit1->Text(), "Edit1");
}

// ---- Save as over an existing pair -----------------------------------------------------

struct ReplaceCase {
  const char* Name;
  std::vector<std::string> Existing;  // files of pat/star there before the save
  const char* Question;               // nullptr: no question is asked
  bool Yes;
};

void PrintTo(const ReplaceCase& c, std::ostream* out) { *out << c.Name; }

class SaveAsOverAPair : public FileCommands, public ::testing::WithParamInterface<ReplaceCase> {};

// Save as asks before replacing, naming the files there; Yes writes the pair, No
// writes nothing and changes nothing, as a cancelled dialog.
TEST_P(SaveAsOverAPair, AsksFirstAndNoChangesNothing) {
  const ReplaceCase& c = GetParam();
  const fs::path opened = At("pat/heart.dat");
  WriteAll(opened, DataOf(SomePattern()));
  Open(opened);
  for (TMenuItem* item : {window_.save2, window_.save4}) {
    SCOPED_TRACE(item->Caption());
    fs::remove(At("pat/star.txt"));
    fs::remove(At("pat/star.dat"));
    for (const std::string& name : c.Existing) WriteAll(At(name), "old " + name);
    Click(7, 7, item == window_.save2 ? kRed : kYellow);
    const std::set<std::string> files = Files();
    const std::vector<TColor> preview = PixelsOf(*window_.PaintBox1->Canvas);
    dialogs_.Questions.clear();
    if (c.Question) dialogs_.Replies.push_back(c.Yes);

    SaveAs(item, At("pat/star"));

    EXPECT_EQ(dialogs_.Questions,
              c.Question ? std::vector<std::string>{c.Question} : std::vector<std::string>{});
    EXPECT_TRUE(dialogs_.Errors.empty()) << dialogs_.Errors.front();
    if (!c.Question || c.Yes) {
      const TPatternBytes expected =
          item == window_.save2 ? ColorPatternBytes(Samples()) : MonoPatternBytes(Samples());
      EXPECT_EQ(ReadAll(At("pat/star.txt")), expected.Text);
      EXPECT_EQ(ReadAll(At("pat/star.dat")), expected.Data);
      EXPECT_TRUE(PreviewShows(FieldIndices()));
    } else {
      EXPECT_EQ(Files(), files);
      for (const std::string& name : c.Existing) EXPECT_EQ(ReadAll(At(name)), "old " + name);
      EXPECT_EQ(PixelsOf(*window_.PaintBox1->Canvas), preview);
    }
    EXPECT_EQ(window_.CurrentFileName, opened);
    EXPECT_EQ(window_.FileOpened, 1);
    EXPECT_EQ(window_.Edit1->Text(), "Edit1");
    EXPECT_FALSE(window_.Timer1->Enabled());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, SaveAsOverAPair,
    ::testing::Values(
        ReplaceCase{"NeitherExists", {}, nullptr, false},
        ReplaceCase{"BothYes",
                    {"pat/star.txt", "pat/star.dat"},
                    "star.txt と star.dat は既にあります。置き換えますか？",
                    true},
        ReplaceCase{"BothNo",
                    {"pat/star.txt", "pat/star.dat"},
                    "star.txt と star.dat は既にあります。置き換えますか？",
                    false},
        ReplaceCase{
            "TextOnlyNo", {"pat/star.txt"}, "star.txt は既にあります。置き換えますか？", false},
        ReplaceCase{
            "DataOnlyYes", {"pat/star.dat"}, "star.dat は既にあります。置き換えますか？", true}),
    [](const ::testing::TestParamInfo<ReplaceCase>& info) { return std::string(info.param.Name); });

// The overwrite saves replace without asking.
TEST_F(FileCommands, OverwriteSavesNeverAsk) {
  const fs::path opened = At("pat/heart.dat");
  WriteAll(opened, DataOf(SomePattern()));
  WriteAll(At("pat/heart.txt"), "old text");
  Open(opened);
  Trigger(window_.save1);
  Trigger(window_.save3);
  EXPECT_TRUE(dialogs_.Questions.empty());
  EXPECT_EQ(ReadAll(At("pat/heart.txt")), MonoPatternBytes(Samples()).Text);
}

// Answers the real question box once it is up: `act` gets the box. Gives up (and
// closes the box) after a bound, so a test never hangs on it.
void WhenTheQuestionBoxIsUp(std::function<void(QMessageBox&)> act, bool& seen) {
  auto* poll = new QTimer;
  auto started = std::make_shared<QDeadlineTimer>(5000);
  QObject::connect(poll, &QTimer::timeout, [poll, act, started, &seen] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) {
      if (!started->hasExpired()) return;
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* other = qobject_cast<QMessageBox*>(widget)) other->reject();
      }
    } else {
      seen = true;
      act(*box);
    }
    poll->stop();
    poll->deleteLater();
  });
  poll->start(10);
}

// The real box: Yes and No, No the default, so Enter, Escape and closing it all
// answer No; only Yes answers yes.
TEST_F(FileCommands, RealQuestionBoxDefaultsToNo) {
  SetQuestionBoxHook(nullptr);
  struct Way {
    const char* Name;
    std::function<void(QMessageBox&)> Act;
    bool Yes;
  };
  const Way ways[] = {
      {"Enter", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); }, false},
      {"Escape", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }, false},
      {"Close", [](QMessageBox& box) { box.close(); }, false},
      {"No", [](QMessageBox& box) { box.button(QMessageBox::No)->click(); }, false},
      {"Yes", [](QMessageBox& box) { box.button(QMessageBox::Yes)->click(); }, true},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.Name);
    bool seen = false;
    std::string text;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    WhenTheQuestionBoxIsUp(
        [&](QMessageBox& box) {
          text = box.text().toStdString();
          defaultButton = box.standardButton(box.defaultButton());
          way.Act(box);
        },
        seen);
    EXPECT_EQ(AskQuestionBox("star.txt は既にあります。置き換えますか？"), way.Yes);
    EXPECT_TRUE(seen) << "no question box came up";
    EXPECT_EQ(text, "star.txt は既にあります。置き換えますか？");
    EXPECT_EQ(defaultButton, QMessageBox::No);
  }
}

// Closing the real box that save as shows writes nothing.
TEST_F(FileCommands, ClosingTheRealQuestionBoxWritesNothing) {
  SetQuestionBoxHook(nullptr);
  WriteAll(At("pat/star.txt"), "old text");
  WriteAll(At("pat/star.dat"), "old data");
  Click(1, 1, kWhite);
  bool seen = false;
  WhenTheQuestionBoxIsUp([](QMessageBox& box) { box.close(); }, seen);
  SaveAs(window_.save2, At("pat/star"));
  EXPECT_TRUE(seen);
  EXPECT_EQ(Files(), (std::set<std::string>{"pat/star.dat", "pat/star.txt"}));
  EXPECT_EQ(ReadAll(At("pat/star.txt")), "old text");
  EXPECT_EQ(ReadAll(At("pat/star.dat")), "old data");
  EXPECT_TRUE(dialogs_.Errors.empty()) << dialogs_.Errors.front();
}

// ---- Cancelled dialogs ------------------------------------------------------------------------

// After confirmed uses of both dialogs, a cancel must not fall back on the names
// they offered last time.
TEST_F(FileCommands, CancelledDialogsDoNothing) {
  const fs::path opened = At("pat/heart.dat");
  WriteAll(opened, DataOf(SomePattern()));
  Open(opened);
  SaveAs(window_.save2, At("pat/star"));
  fs::remove(At("pat/star.txt"));
  fs::remove(At("pat/star.dat"));
  Click(6, 6, kWhite);
  ASSERT_NE(SomePattern()[6 * 32 + 6], kWhite);
  Trigger(window_.N4);
  ScribbleOnGrid();
  const std::vector<TColor> field = PixelsOf(*window_.Image1->Canvas);
  const std::vector<TColor> preview = PixelsOf(*window_.PaintBox1->Canvas);
  const std::string edit18 = window_.Edit18->Text();
  const std::set<std::string> files = Files();

  for (TMenuItem* item : {window_.open1, window_.save2, window_.save4}) {
    SCOPED_TRACE(item->Caption());
    Cancel();
    Trigger(item);
    EXPECT_EQ(PixelsOf(*window_.Image1->Canvas), field);
    EXPECT_EQ(PixelsOf(*window_.PaintBox1->Canvas), preview);
    EXPECT_EQ(Files(), files);
    EXPECT_EQ(window_.CurrentFileName, opened);
    EXPECT_EQ(window_.FileOpened, 1);
    EXPECT_TRUE(window_.N4->Checked()) << "the count ran";
    EXPECT_EQ(window_.Edit18->Text(), edit18);
    EXPECT_EQ(window_.Edit1->Text(), "Edit1");
    EXPECT_FALSE(window_.Timer1->Enabled());
  }
  EXPECT_EQ(dialogs_.Dialogs.size(), 5u);
  EXPECT_TRUE(dialogs_.Errors.empty()) << dialogs_.Errors.front();
}

TEST_F(FileCommands, CancelledFirstOpenLeavesNothingOpened) {
  Cancel();
  Trigger(window_.open1);
  EXPECT_EQ(window_.FileOpened, 0);
  EXPECT_TRUE(window_.CurrentFileName.empty());
  EXPECT_FALSE(window_.buturishoku1->Checked());
  EXPECT_EQ(window_.Edit11->Text(), "");
  Trigger(window_.save1);
  Trigger(window_.save3);
  EXPECT_TRUE(Files().empty());
  EXPECT_EQ(window_.Edit1->Text(), "Edit1");
  EXPECT_TRUE(dialogs_.Errors.empty()) << dialogs_.Errors.front();
}

// ---- Open failures
// ---------------------------------------------------------------------------------

struct UnreadableCase {
  const char* Name;
  const char* File;
  std::function<void(const fs::path&)> Make;
  const char* Reason;
  bool Arms;  // whether the name becomes the one the overwrite saves write over
};

void PrintTo(const UnreadableCase& c, std::ostream* out) { *out << c.Name; }

// Runs `action` with the file rights of an unprivileged user, so that a file
// without read right cannot be read even where the tests run as root. Only this
// thread's file-system identity changes, and only during the action.
void AsUnprivileged(const std::function<void()>& action) {
  const bool root = ::geteuid() == 0;
  if (root) {
    ::setfsgid(65534);
    ::setfsuid(65534);
  }
  action();
  if (root) {
    ::setfsuid(0);
    ::setfsgid(0);
  }
}

// Why the unprivileged user cannot reach `folder` (a private TMPDIR, a folder
// above it closed to others); empty when it can.
std::string UnreachableAsUnprivileged(const fs::path& folder) {
  std::string reason;
  AsUnprivileged([&] {
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0) reason = std::strerror(errno);
  });
  return reason;
}

#define SKIP_WHERE_UNPRIVILEGED_CANNOT_REACH(folder)                                          \
  if (const std::string why = UnreachableAsUnprivileged(folder); !why.empty()) {              \
    GTEST_SKIP() << "the unprivileged user cannot reach " << (folder).string() << " (" << why \
                 << "); set TMPDIR to a folder open to all";                                  \
  }

void MakeUnreadable(const fs::path& file) {
  WriteAll(file, DataOf(SomePattern(6)));
  fs::permissions(file, fs::perms::none);
  // The folders stay open to everyone, so only the file's own right is missing.
  fs::permissions(file.parent_path(), fs::perms::all, fs::perm_options::replace);
  fs::permissions(file.parent_path().parent_path(), fs::perms::all, fs::perm_options::replace);
}

class UnreadableFile : public FileCommands, public ::testing::WithParamInterface<UnreadableCase> {};

// A file that cannot be read is reported, the field stays as it was, and the grid
// and the count still run. Only a file that is not there names the pair for the
// overwrite saves; any other leaves the name opened before, so a file the user
// never saw is never replaced by an overwrite save.
TEST_P(UnreadableFile, IsReportedAndArmsTheOverwriteSavesOnlyWhenMissing) {
  SKIP_WHERE_UNPRIVILEGED_CANNOT_REACH(dir_);
  const UnreadableCase& c = GetParam();
  const fs::path before = At("pat/heart.dat");
  WriteAll(before, DataOf(SomePattern()));
  Open(before);
  ASSERT_TRUE(dialogs_.Errors.empty()) << dialogs_.Errors.front();
  const fs::path file = At(c.File);
  c.Make(file);
  // Only the file's own rights matter, not those of the test's folders.
  fs::permissions(dir_, fs::perms::all);
  fs::permissions(At("pat"), fs::perms::all);
  Click(2, 2, kWhite);
  Click(3, 2, kRed);
  Trigger(window_.N4);
  const TCellIndices field = FieldIndices();
  const std::vector<TColor> preview = PixelsOf(*window_.PaintBox1->Canvas);
  ScribbleOnGrid();

  AsUnprivileged([&] { Open(file); });

  EXPECT_EQ(dialogs_.Errors, std::vector<std::string>{ReadError(file, c.Reason)});
  EXPECT_EQ(window_.FileOpened, 1);
  EXPECT_EQ(window_.CurrentFileName, c.Arms ? file : before);
  EXPECT_TRUE(FieldShows(field));
  EXPECT_EQ(PixelsOf(*window_.PaintBox1->Canvas), preview);
  EXPECT_TRUE(GridIsDrawn());
  ExpectPhysicalCountOf(Samples());
}

INSTANTIATE_TEST_SUITE_P(
    Files, UnreadableFile,
    ::testing::Values(UnreadableCase{"Missing", "pat/gone.dat", [](const fs::path&) {},
                                     "No such file or directory", true},
                      UnreadableCase{"MissingFolder", "nowhere/gone.dat", [](const fs::path&) {},
                                     "No such file or directory", true},
                      UnreadableCase{"Folder", "pat/folder.dat",
                                     [](const fs::path& p) { fs::create_directory(p); },
                                     "Is a directory", false},
                      UnreadableCase{"NoReadRight", "pat/locked.dat", MakeUnreadable,
                                     "Permission denied", false}),
    [](const ::testing::TestParamInfo<UnreadableCase>& info) {
      return std::string(info.param.Name);
    });

// The overwrite save that follows writes the pair under the missing file's base.
TEST_F(FileCommands, OverwriteSaveAfterAMissingFileWritesItsPair) {
  const fs::path file = At("pat/gone.dat");
  fs::create_directories(At("pat"));
  Click(0, 0, kWhite);
  Open(file);
  ASSERT_EQ(dialogs_.Errors.size(), 1u);
  Trigger(window_.save1);
  EXPECT_EQ(dialogs_.Errors.size(), 1u);
  EXPECT_EQ(Files(), (std::set<std::string>{"pat/gone.dat", "pat/gone.txt"}));
  EXPECT_EQ(ReadAll(file), ColorPatternBytes(Samples()).Data);
  EXPECT_EQ(window_.Edit1->Text(), kSaved);
}

// A data file without read right, opened first: nothing is opened, so neither
// overwrite save replaces the file whose contents the user never saw.
TEST_F(FileCommands, UnreadableFirstOpenArmsNoOverwriteSave) {
  SKIP_WHERE_UNPRIVILEGED_CANNOT_REACH(dir_);
  const fs::path file = At("pat/heart.dat");
  MakeUnreadable(file);
  AsUnprivileged([&] { Open(file); });
  EXPECT_EQ(dialogs_.Errors, std::vector<std::string>{ReadError(file, "Permission denied")});
  EXPECT_EQ(window_.FileOpened, 0);
  EXPECT_TRUE(window_.CurrentFileName.empty());
  Click(5, 5, kWhite);
  Trigger(window_.save1);
  Trigger(window_.save3);
  EXPECT_EQ(Files(), std::set<std::string>{"pat/heart.dat"});
  EXPECT_EQ(ReadAll(file), DataOf(SomePattern(6)));
  EXPECT_EQ(fs::status(file).permissions(), fs::perms::none);
  EXPECT_EQ(window_.Edit1->Text(), "Edit1");
  EXPECT_EQ(dialogs_.Errors.size(), 1u);
}

// An empty name, as "speckwork ''" hands it over, is reported and names no pair:
// the overwrite saves that follow write no hidden ".txt" and ".dat".
TEST_F(FileCommands, EmptyNameArmsNoOverwriteSave) {
  window_.OpenPatternFile("");
  EXPECT_EQ(dialogs_.Errors, std::vector<std::string>{ReadError("", "No such file or directory")});
  EXPECT_EQ(window_.FileOpened, 0);
  Click(5, 5, kWhite);
  Trigger(window_.save1);
  Trigger(window_.save3);
  EXPECT_EQ(Files(), std::set<std::string>{});
  EXPECT_EQ(window_.Edit1->Text(), "Edit1");
  EXPECT_EQ(dialogs_.Errors.size(), 1u);
}

// Another save of the same user holds the folder's own lock: the save gives up
// after its bounded wait and says so in the error box, instead of freezing the
// window.
TEST_F(FileCommands, SaveIntoAFolderAnotherSaveHoldsSaysSo) {
  const fs::path file = At("pat/heart.dat");
  WriteAll(file, DataOf(SomePattern()));
  Open(file);
  fs::create_directories(At("locks"));
  window_.SaveHooks.LockPlace = At("locks");
  window_.SaveHooks.LockWait = std::chrono::milliseconds(200);
  // The other save: the same user's, in this process, on its own descriptors.
  TSaveRun otherRun(window_.SaveHooks);
  TFolderLocks otherSave(otherRun);
  TDescriptor folder(::open(At("pat").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(folder.Open());
  ASSERT_FALSE(otherSave.Take({{folder.Get(), At("pat/heart.txt")}}));
  window_.Edit1->Text = "before";
  Click(12, 12, kRed);

  Trigger(window_.save1);

  EXPECT_EQ(dialogs_.Errors, std::vector<std::string>{
                                 SaveError(At("pat/heart.txt"), "Another save holds the folder")});
  EXPECT_EQ(window_.Edit1->Text(), "before");
  EXPECT_EQ(ReadAll(file), DataOf(SomePattern()));
}

// A folder named like a data file is not opened: the overwrite saves that follow
// do nothing and the folder stays.
TEST_F(FileCommands, OverwriteSaveAfterOpeningAFolderDoesNothing) {
  const fs::path folder = At("pat/folder.dat");
  fs::create_directories(folder);
  Open(folder);
  ASSERT_EQ(dialogs_.Errors.size(), 1u);
  Trigger(window_.save1);
  EXPECT_EQ(dialogs_.Errors.size(), 1u);
  EXPECT_TRUE(Files().empty());
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(window_.Edit1->Text(), "Edit1");
  EXPECT_FALSE(window_.Timer1->Enabled());
}

// A file that is not a pattern is refused whole: the field, the preview and the
// opened name stay as they were, so the overwrite save that follows writes the
// pair opened before and leaves the refused file alone. The box shows the
// decoder's reason; every reason the decoder gives is the format tests' business.
TEST_F(FileCommands, NotAPatternIsRefusedAndTheOpenedNameIsKept) {
  const fs::path good = At("pat/heart.dat");
  WriteAll(good, DataOf(SomePattern()));
  Open(good);
  ASSERT_TRUE(dialogs_.Errors.empty()) << dialogs_.Errors.front();
  const fs::path bad = At("pat/bad.dat");
  std::string badBytes = DataOf(Uniform(kBlack));
  badBytes[17] = '\x09';
  WriteAll(bad, badBytes);
  Click(10, 10, kWhite);
  Trigger(window_.N4);
  const std::vector<TColor> field = PixelsOf(*window_.Image1->Canvas);
  const std::vector<TColor> preview = PixelsOf(*window_.PaintBox1->Canvas);

  Open(bad);

  ASSERT_EQ(dialogs_.Errors.size(), 1u);
  EXPECT_EQ(dialogs_.Errors[0], "読み込めませんでした: " + bad.string() +
                                    "\nbyte 17 holds 9; a palette index is 0 to 8");
  EXPECT_EQ(PixelsOf(*window_.Image1->Canvas), field);
  EXPECT_EQ(PixelsOf(*window_.PaintBox1->Canvas), preview);
  EXPECT_EQ(window_.CurrentFileName, good);
  EXPECT_EQ(window_.FileOpened, 1);
  ExpectPhysicalCountOf(Samples());

  Trigger(window_.save1);
  EXPECT_EQ(dialogs_.Errors.size(), 1u);
  EXPECT_EQ(ReadAll(bad), badBytes);
  EXPECT_EQ(ReadAll(good), ColorPatternBytes(Samples()).Data);
  EXPECT_EQ(ReadAll(At("pat/heart.txt")), ColorPatternBytes(Samples()).Text);
  EXPECT_EQ(window_.Edit1->Text(), kSaved);
}

// Refused as the first open, such a file leaves nothing opened: the overwrite
// saves still do nothing.
TEST_F(FileCommands, NotAPatternAsTheFirstOpenLeavesNothingOpened) {
  const fs::path bad = At("pat/star.txt");
  const std::string text = ColorPatternBytes(TCellSamples{}).Text;
  WriteAll(bad, text);
  Open(bad);
  ASSERT_EQ(dialogs_.Errors.size(), 1u);
  EXPECT_EQ(window_.FileOpened, 0);
  EXPECT_TRUE(window_.CurrentFileName.empty());
  Trigger(window_.save1);
  Trigger(window_.save3);
  EXPECT_EQ(Files(), std::set<std::string>{"pat/star.txt"});
  EXPECT_EQ(ReadAll(bad), text);
  EXPECT_EQ(window_.Edit1->Text(), "Edit1");
}

// ---- Failed saves
// ----------------------------------------------------------------------------------

struct FailedSaveCase {
  const char* Name;
  bool Colour;
  std::function<void(const fs::path& folder)> Break;  // folder: where pat/ lies
  const char* Failing;                                // the file the error names
  const char* Reason;
  std::set<std::string> Left;  // the files still there, unchanged
  TWriteHook Write = nullptr;  // how the save writes the new contents, when not as usual
};

void PrintTo(const FailedSaveCase& c, std::ostream* out) { *out << c.Name; }

class FailedOverwriteSave : public FileCommands,
                            public ::testing::WithParamInterface<FailedSaveCase> {};

// A save that fails says so and which file; it shows no success message, leaves
// the timer and the preview alone, and the old pair as it was.
TEST_P(FailedOverwriteSave, ReportsTheFileAndKeepsTheOldPair) {
  const FailedSaveCase& c = GetParam();
  const fs::path file = At("pat/heart.dat");
  WriteAll(file, DataOf(SomePattern()));
  Open(file);
  Trigger(window_.save1);
  ASSERT_EQ(Files(), (std::set<std::string>{"pat/heart.dat", "pat/heart.txt"}));
  const std::string oldText = ReadAll(At("pat/heart.txt"));
  const std::string oldData = ReadAll(At("pat/heart.dat"));
  window_.Timer1->Enabled = false;
  window_.Edit1->Text = "before";
  Click(12, 12, kRed);
  ASSERT_NE(ColorPatternBytes(Samples()).Data, oldData);
  const std::vector<TColor> preview = PixelsOf(*window_.PaintBox1->Canvas);
  c.Break(dir_);
  window_.SaveHooks.Write = c.Write;

  Trigger(c.Colour ? window_.save1 : window_.save3);

  EXPECT_EQ(dialogs_.Errors, std::vector<std::string>{SaveError(At(c.Failing), c.Reason)});
  EXPECT_EQ(window_.Edit1->Text(), "before");
  EXPECT_FALSE(window_.Timer1->Enabled());
  EXPECT_EQ(PixelsOf(*window_.PaintBox1->Canvas), preview);
  EXPECT_EQ(Files(), c.Left) << "no temporary file may remain";
  if (c.Left.count("pat/heart.txt")) {
    EXPECT_EQ(ReadAll(At("pat/heart.txt")), oldText);
  }
  if (c.Left.count("pat/heart.dat")) {
    EXPECT_EQ(ReadAll(At("pat/heart.dat")), oldData);
  }
  EXPECT_EQ(window_.CurrentFileName, file);
}

INSTANTIATE_TEST_SUITE_P(
    Files, FailedOverwriteSave,
    ::testing::Values(FailedSaveCase{"FolderRemoved",
                                     true,
                                     [](const fs::path& d) { fs::remove_all(d / "pat"); },
                                     "pat/heart.txt",
                                     "No such file or directory",
                                     {}},
                      FailedSaveCase{"FolderReplacedByAFile",
                                     false,
                                     [](const fs::path& d) {
                                       fs::remove_all(d / "pat");
                                       WriteAll(d / "pat", "not a folder");
                                     },
                                     "pat/heart.txt",
                                     "Not a directory",
                                     {"pat"}},
                      FailedSaveCase{"TextIsAFolder",
                                     false,
                                     [](const fs::path& d) {
                                       fs::remove(d / "pat/heart.txt");
                                       fs::create_directory(d / "pat/heart.txt");
                                     },
                                     "pat/heart.txt",
                                     "Is a directory",
                                     {"pat/heart.dat"}},
                      FailedSaveCase{"DataIsAFolder",
                                     true,
                                     [](const fs::path& d) {
                                       fs::remove(d / "pat/heart.dat");
                                       fs::create_directory(d / "pat/heart.dat");
                                     },
                                     "pat/heart.dat",
                                     "Is a directory",
                                     {"pat/heart.txt"}},
                      FailedSaveCase{"DiskFull",
                                     true,
                                     [](const fs::path&) {},
                                     "pat/heart.dat",
                                     "No space left on device",
                                     {"pat/heart.dat", "pat/heart.txt"},
                                     [](const fs::path& target, int, const std::string&) {
                                       return target.extension() == ".dat" ? ENOSPC : 0;
                                     }}),
    [](const ::testing::TestParamInfo<FailedSaveCase>& info) {
      return std::string(info.param.Name);
    });

// ---- Round trips, names and the preview
// ----------------------------------------------------------

TEST_F(FileCommands, ColourSaveThenOpenKeepsEveryCell) {
  TCellIndices pattern = SomePattern(2);
  PaintField(pattern);
  // A colour that is in no palette entry is written as a dark dot.
  window_.PaintCell(30, 30, 0x00123456);
  SaveAs(window_.save2, At("trip"));
  Trigger(window_.N2);
  ASSERT_TRUE(FieldShows(Uniform(kBlack)));

  Open(At("trip.dat"));

  pattern[30 * 32 + 30] = kBlack;
  EXPECT_TRUE(dialogs_.Errors.empty()) << dialogs_.Errors.front();
  EXPECT_TRUE(FieldShows(pattern));
  EXPECT_TRUE(PreviewShows(pattern));
}

TEST_F(FileCommands, MonoSaveThenOpenKeepsGreyAndBlackensTheRest) {
  const TCellIndices pattern = SomePattern(5);
  PaintField(pattern);
  SaveAs(window_.save4, At("trip"));
  PaintField(Uniform(kWhite));

  Open(At("trip.dat"));

  TCellIndices expected = pattern;
  int grey = 0;
  for (std::uint8_t& index : expected) {
    grey += index == kGrey;
    index = index == kGrey ? kGrey : kBlack;
  }
  ASSERT_GT(grey, 0);
  EXPECT_TRUE(dialogs_.Errors.empty()) << dialogs_.Errors.front();
  EXPECT_TRUE(FieldShows(expected));
  EXPECT_TRUE(PreviewShows(expected));
}

TEST_F(FileCommands, JapaneseFileNamesWork) {
  const fs::path opened = At("パターン/ハート.dat");
  WriteAll(opened, DataOf(SomePattern(1)));
  Open(opened);
  EXPECT_TRUE(dialogs_.Errors.empty()) << dialogs_.Errors.front();
  EXPECT_TRUE(FieldShows(SomePattern(1)));
  EXPECT_EQ(window_.CurrentFileName, opened);

  Click(8, 8, kWhite);
  Trigger(window_.save1);
  SaveAs(window_.save4, At("パターン/星"));
  EXPECT_EQ(Files(), (std::set<std::string>{"パターン/ハート.dat", "パターン/ハート.txt",
                                            "パターン/星.dat", "パターン/星.txt"}));
  EXPECT_EQ(ReadAll(At("パターン/ハート.dat")), ColorPatternBytes(Samples()).Data);
  EXPECT_EQ(ReadAll(At("パターン/星.txt")), MonoPatternBytes(Samples()).Text);

  const fs::path missing = At("パターン/無い.dat");
  Open(missing);
  EXPECT_EQ(dialogs_.Errors,
            std::vector<std::string>{ReadError(missing, "No such file or directory")});
}

// What open drew on the preview stays when the window repaints, and is what the
// screen shows.
TEST_F(FileCommands, PreviewKeepsWhatWasDrawnWhenTheWindowRepaints) {
  const TCellIndices pattern = SomePattern(3);
  WriteAll(At("p.dat"), DataOf(pattern));
  Open(At("p.dat"));
  const std::vector<TColor> preview = PixelsOf(*window_.PaintBox1->Canvas);

  window_.repaint();
  (void)window_.grab();
  window_.hide();
  window_.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
  EXPECT_EQ(PixelsOf(*window_.PaintBox1->Canvas), preview);
  EXPECT_TRUE(PreviewShows(pattern));

  const QImage shown = window_.PaintBox1->grab().toImage();
  ASSERT_EQ(shown.size(), QSize(40, 40));
  for (int n = 0; n < 1024; ++n) {
    const int x = n % 32, y = n / 32;
    ASSERT_EQ(shown.pixelColor(x + 4, y + 4).rgb(), QColorOf(Palette[pattern[n]]).rgb())
        << x << "," << y;
  }
  // The same pixels appear where the preview sits in a picture of the whole window.
  const QImage whole = window_.grab().toImage();
  const QPoint origin = window_.PaintBox1->mapTo(&window_, QPoint(0, 0));
  for (int n = 0; n < 1024; n += 37) {
    const int x = n % 32, y = n / 32;
    EXPECT_EQ(whole.pixelColor(origin + QPoint(x + 4, y + 4)).rgb(),
              QColorOf(Palette[pattern[n]]).rgb())
        << x << "," << y;
  }
}

}  // namespace
