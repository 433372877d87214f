// The ways a file reaches the window besides the open dialog, and the keys of the
// file commands: a file dropped on the window (a real QDropEvent carrying
// QMimeData, delivered through the window as the windowing system delivers it)
// and a file named on the command line open exactly as the open command opens
// the same file; anything else dropped changes nothing; Ctrl+O, Ctrl+S and
// Ctrl+Shift+S run open, the colour overwrite save and the colour save as.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QAction>
#include <QCoreApplication>
#include <QDropEvent>
#include <QKeySequence>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/CommandLine.h"
#include "app/Unit1.h"
#include "core/field/counts.h"
#include "core/formats/patterns.h"
#include "dialog_answers.h"
#include "menu_table.h"
#include "platform/Application.h"
#include "test_files.h"
#include "window_helpers.h"

namespace {

namespace fs = std::filesystem;

// A data file whose cells run through every palette index.
std::string SomePatternData() {
  std::string data;
  for (int n = 0; n < 1024; ++n) data += static_cast<char>((n * 7 + n / 32) % 9);
  return data + '\n';
}

// What the window shows and keeps after opening: every pixel of the field and
// the preview, every box, the bar, the marks of the count items, the opened name.
struct WindowState {
  Picture Field;
  Picture Preview;
  std::vector<std::string> Boxes;
  int Bar = 0;
  bool PhysicalChecked = false;
  bool VisualChecked = false;
  fs::path CurrentFileName;
  int FileOpened = 0;
  friend bool operator==(const WindowState&, const WindowState&) = default;
};

WindowState StateOf(const TSpeckwork& window) {
  WindowState state;
  state.Field = Snapshot(*window.Image1->Canvas);
  state.Preview = Snapshot(*window.PaintBox1->Canvas);
  for (TEdit* box :
       {window.Edit1, window.Edit8, window.Edit9, window.Edit11, window.Edit12, window.Edit13,
        window.Edit14, window.Edit15, window.Edit16, window.Edit17, window.Edit18}) {
    state.Boxes.push_back(box->Text());
  }
  state.Bar = window.ProgressBar1->Position();
  state.PhysicalChecked = window.buturishoku1->Checked();
  state.VisualChecked = window.N4->Checked();
  state.CurrentFileName = window.CurrentFileName;
  state.FileOpened = window.FileOpened;
  return state;
}

// A window with its dialogs answered from a queue and its error boxes collected,
// working in a folder of its own.
class OpenWays : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string name = (fs::temp_directory_path() / "speckwork-open-XXXXXX").string();
    ASSERT_NE(::mkdtemp(name.data()), nullptr);
    dir_ = name;
  }

  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  // A shown window with the status timer stopped, so its tick changes no box.
  std::unique_ptr<TSpeckwork> NewWindow() {
    auto window = std::make_unique<TSpeckwork>(nullptr);
    window->Timer1->Enabled = false;
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    return window;
  }

  // Drags `data` over the window to `at` (window coordinates) and drops it there,
  // offering copy and move as file managers do. Returns whether the window took
  // the drop; the dropped file, if any, is opened once the drop has returned.
  bool Drop(TSpeckwork& window, QMimeData& data, QPoint at) {
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.windowHandle(), &enter);
    QDragMoveEvent move(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.windowHandle(), &move);
    QDropEvent drop(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.windowHandle(), &drop);
    lastDropAction_ = drop.dropAction();
    return enter.isAccepted() && drop.isAccepted();
  }

  // Runs the events posted so far, and any they post in turn, up to a bound.
  void Settle() {
    bool done = false;
    QTimer::singleShot(0, [&] { QTimer::singleShot(0, [&] { done = true; }); });
    EXPECT_TRUE(WaitUntil([&] { return done; }));
  }

  fs::path dir_;
  DialogAnswers dialogs_;
  Qt::DropAction lastDropAction_ = Qt::IgnoreAction;
};

struct FileCase {
  const char* Name;
  std::optional<std::string> Bytes;  // none: the file does not exist
  bool Reads;                        // read without an error box
};

void PrintTo(const FileCase& c, std::ostream* out) { *out << c.Name; }

const FileCase FileCases[] = {
    {"pattern", SomePatternData(), true},
    {"bytes after the pattern", SomePatternData() + std::string(100, '\xff'), true},
    {"byte above 8", std::string(500, '\x02') + '\x09' + std::string(523, '\x02') + '\n', false},
    {"too short", std::string(1023, '\x01'), false},
    {"empty", std::string(), false},
    {"missing", std::nullopt, false},
};

class OpenWaysFile : public OpenWays, public ::testing::WithParamInterface<FileCase> {
 protected:
  // A field painted before the open, so a refused file shows it kept.
  void PaintSomething(TSpeckwork& window) {
    for (int n = 0; n < 1024; n += 3) window.PaintCell(n % 32, n / 32, Palette[n % 9]);
  }

  fs::path FileFor(const FileCase& c) {
    const fs::path file = dir_ / "pat" / "heart.dat";
    fs::create_directories(file.parent_path());
    if (c.Bytes) WriteAll(file, *c.Bytes);
    return file;
  }

  // The window after the open command opened `file` through its dialog.
  WindowState ByOpenCommand(const fs::path& file, std::vector<std::string>& errors) {
    auto window = NewWindow();
    PaintSomething(*window);
    dialogs_.Names.push_back(file);
    window->open1->Action()->trigger();
    EXPECT_EQ(dialogs_.Dialogs, std::vector<std::string>{"OpenDialog1"});
    dialogs_.Dialogs.clear();
    errors = std::move(dialogs_.Errors);
    dialogs_.Errors.clear();
    return StateOf(*window);
  }
};

TEST_P(OpenWaysFile, ADroppedFileOpensAsTheOpenCommandOpensIt) {
  const fs::path file = FileFor(GetParam());
  std::vector<std::string> commandErrors;
  const WindowState byCommand = ByOpenCommand(file, commandErrors);
  if (GetParam().Reads) {
    ASSERT_TRUE(commandErrors.empty()) << commandErrors.front();
  } else {
    ASSERT_EQ(commandErrors.size(), 1u) << "the open command reports the bad file";
  }

  // Dropped over the field, over a count box and over the menu bar.
  using Place = std::function<QPoint(TSpeckwork&)>;
  const std::vector<std::pair<const char*, Place>> places = {
      {"field", [](TSpeckwork& w) { return w.Image1->mapTo(&w, QPoint(100, 50)); }},
      {"count box", [](TSpeckwork& w) { return w.Edit11->mapTo(&w, QPoint(5, 5)); }},
      {"menu bar", [](TSpeckwork&) { return QPoint(150, 5); }},
  };
  for (const auto& [where, place] : places) {
    SCOPED_TRACE(where);
    auto window = NewWindow();
    PaintSomething(*window);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(file.string()))});
    ASSERT_TRUE(Drop(*window, data, place(*window)));
    EXPECT_EQ(lastDropAction_, Qt::CopyAction) << "a drop must never move the file away";
    // Open always ends with the count, which fills the occupancy box.
    EXPECT_TRUE(WaitUntil([&] { return !window->Edit18->Text().empty(); }));
    Settle();
    EXPECT_TRUE(StateOf(*window) == byCommand) << "the drop opened differently";
    EXPECT_EQ(dialogs_.Errors, commandErrors);
    EXPECT_TRUE(dialogs_.Dialogs.empty()) << "a drop asks for no name";
    dialogs_.Errors.clear();
  }
  if (GetParam().Bytes) {
    EXPECT_EQ(ReadAll(file), *GetParam().Bytes) << "opening wrote to the file";
  } else {
    EXPECT_FALSE(fs::exists(file));
  }
}

// `speckwork FILE` hands FILE to the same steps once the loop runs; only a file
// that is not there yet is taken without an error box.
TEST_P(OpenWaysFile, AFileNamedAtStartOpensAsTheOpenCommandOpensIt) {
  const fs::path file = FileFor(GetParam());
  std::vector<std::string> commandErrors;
  const WindowState byCommand = ByOpenCommand(file, commandErrors);

  auto window = NewWindow();
  PaintSomething(*window);
  const TResult<TStartRequest> parsed = ParseStartArguments({"speckwork", file.string()});
  ASSERT_TRUE(parsed.Ok());
  const TStartRequest& request = parsed.Value();
  ASSERT_EQ(request.Action, TStartAction::Run);
  ASSERT_EQ(request.File, file.string());
  TSpeckwork* target = window.get();
  Application->Queue([target, name = *request.File] { target->StartWithPatternFile(name); });
  Settle();
  EXPECT_TRUE(StateOf(*window) == byCommand);
  if (GetParam().Bytes) {
    EXPECT_EQ(dialogs_.Errors, commandErrors);
  } else {
    // `speckwork new.dat` starts a new pair: the name is taken with no error box.
    EXPECT_TRUE(dialogs_.Errors.empty()) << dialogs_.Errors.front();
  }
  EXPECT_TRUE(dialogs_.Dialogs.empty());
}

INSTANTIATE_TEST_SUITE_P(Files, OpenWaysFile, ::testing::ValuesIn(FileCases),
                         [](const ::testing::TestParamInfo<FileCase>& info) {
                           std::string name;
                           for (const char c : std::string(info.param.Name))
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

// Of several dropped files the first local one opens.
TEST_F(OpenWays, OfSeveralDroppedFilesTheFirstLocalOneOpens) {
  const fs::path first = dir_ / "first.dat";
  const fs::path second = dir_ / "second.dat";
  WriteAll(first, SomePatternData());
  WriteAll(second, std::string(1024, '\x06') + '\n');
  auto window = NewWindow();
  QMimeData data;
  data.setUrls({QUrl("https://example.org/third.dat"),
                QUrl::fromLocalFile(QString::fromStdString(first.string())),
                QUrl::fromLocalFile(QString::fromStdString(second.string()))});
  ASSERT_TRUE(Drop(*window, data, QPoint(100, 100)));
  EXPECT_TRUE(WaitUntil([&] { return window->FileOpened == 1; }));
  Settle();
  EXPECT_EQ(window->CurrentFileName, first);
  EXPECT_TRUE(dialogs_.Errors.empty()) << dialogs_.Errors.front();
}

struct OtherDrop {
  const char* Name;
  std::function<void(QMimeData&)> Fill;
};

void PrintTo(const OtherDrop& c, std::ostream* out) { *out << c.Name; }

class OtherDrops : public OpenWays, public ::testing::WithParamInterface<OtherDrop> {};

// Text, web addresses and the like are refused and change nothing, over the
// field and over an edit box alike; no dialog, no error box.
TEST_P(OtherDrops, AreRefusedAndChangeNothing) {
  auto window = NewWindow();
  for (int n = 0; n < 1024; n += 5) window->PaintCell(n % 32, n / 32, Palette[n % 9]);
  const WindowState before = StateOf(*window);
  for (const QPoint at : {window->Image1->mapTo(window.get(), QPoint(40, 40)),
                          window->Edit1->mapTo(window.get(), QPoint(10, 10))}) {
    QMimeData data;
    GetParam().Fill(data);
    EXPECT_FALSE(Drop(*window, data, at));
    Settle();
    EXPECT_TRUE(StateOf(*window) == before);
  }
  EXPECT_TRUE(dialogs_.Dialogs.empty());
  EXPECT_TRUE(dialogs_.Errors.empty()) << dialogs_.Errors.front();
}

INSTANTIATE_TEST_SUITE_P(
    Drops, OtherDrops,
    ::testing::Values(
        OtherDrop{"Text", [](QMimeData& d) { d.setText("/tmp/heart.dat"); }},
        OtherDrop{"WebAddress",
                  [](QMimeData& d) { d.setUrls({QUrl("http://example.org/heart.dat")}); }},
        OtherDrop{"WebAddressAndText",
                  [](QMimeData& d) {
                    d.setUrls({QUrl("https://example.org/heart.dat")});
                    d.setText("https://example.org/heart.dat");
                  }},
        OtherDrop{"Html", [](QMimeData& d) { d.setHtml("<b>heart.dat</b>"); }},
        OtherDrop{"Image", [](QMimeData& d) { d.setData("image/png", QByteArray("\x89PNG", 4)); }},
        OtherDrop{"Nothing", [](QMimeData&) {}}),
    [](const ::testing::TestParamInfo<OtherDrop>& info) { return std::string(info.param.Name); });

// ---- Keys ------------------------------------------------------------------------

class Keys : public OpenWays {
 protected:
  void SetUp() override {
    OpenWays::SetUp();
    window_ = NewWindow();
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  }
  void TearDown() override {
    window_.reset();
    OpenWays::TearDown();
  }
  std::unique_ptr<TSpeckwork> window_;
};

// Every item shows the first of its keys, in portable text, beside its caption.
TEST_F(Keys, TheItemsShowTheirKeysAndKeepTheirCaptions) {
  for (const MenuRow& menu : WindowMenus()) {
    for (const MenuItemRow& row : menu.Items) {
      if (std::string(row.Caption) == "-") continue;
      const TMenuItem* item = (*window_).*row.Item;
      const std::string shown = row.Keys.empty() ? "" : row.Keys.front();
      EXPECT_EQ(item->Caption(), row.Caption);
      EXPECT_EQ(item->ShortCut(), shown) << row.Caption;
      EXPECT_EQ(item->Action()->shortcut().toString(QKeySequence::PortableText).toStdString(),
                shown)
          << row.Caption;
    }
  }
}

TEST_F(Keys, CtrlOOpensThroughTheOpenDialog) {
  const fs::path file = dir_ / "heart.dat";
  WriteAll(file, SomePatternData());
  dialogs_.Names.push_back(file);
  QTest::keyClick(window_.get(), Qt::Key_O, Qt::ControlModifier);
  EXPECT_TRUE(WaitUntil([&] { return window_->FileOpened == 1; }));
  EXPECT_EQ(dialogs_.Dialogs, std::vector<std::string>{"OpenDialog1"});
  EXPECT_EQ(window_->CurrentFileName, file);
  EXPECT_EQ(window_->Edit18->Text(),
            PercentText(CountPhysical(SampleCells(*window_->Image1->Canvas)).Lit));
  EXPECT_TRUE(dialogs_.Errors.empty()) << dialogs_.Errors.front();
}

TEST_F(Keys, CtrlSSavesInColourOverTheOpenedPair) {
  const fs::path file = dir_ / "heart.dat";
  WriteAll(file, std::string(1024, '\x08') + '\n');
  window_->OpenPatternFile(file);
  window_->PaintCell(3, 4, Palette[5]);
  QTest::keyClick(window_.get(), Qt::Key_S, Qt::ControlModifier);
  const TPatternBytes expected = ColorPatternBytes(SampleCells(*window_->Image1->Canvas));
  EXPECT_TRUE(WaitUntil([&] { return ReadAll(dir_ / "heart.txt") == expected.Text; }));
  EXPECT_EQ(ReadAll(dir_ / "heart.dat"), expected.Data);
  EXPECT_EQ(window_->Edit1->Text(), "上書き保存しました。");
  EXPECT_TRUE(dialogs_.Dialogs.empty()) << "the overwrite save asks for no name";
  EXPECT_TRUE(dialogs_.Errors.empty()) << dialogs_.Errors.front();
}

TEST_F(Keys, CtrlShiftSSavesInColourUnderANewName) {
  window_->PaintCell(0, 0, Palette[0]);
  window_->PaintCell(7, 0, Palette[7]);
  dialogs_.Names.push_back(dir_ / "star");
  QTest::keyClick(window_.get(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
  const TPatternBytes expected = ColorPatternBytes(SampleCells(*window_->Image1->Canvas));
  EXPECT_TRUE(WaitUntil([&] { return ReadAll(dir_ / "star.dat") == expected.Data; }));
  EXPECT_EQ(ReadAll(dir_ / "star.txt"), expected.Text);
  EXPECT_EQ(dialogs_.Dialogs, std::vector<std::string>{"SaveDialog1"});
  EXPECT_EQ(window_->FileOpened, 0);
  EXPECT_TRUE(dialogs_.Errors.empty()) << dialogs_.Errors.front();
}

// ---- Command line ---------------------------------------------------------------

struct ArgumentsCase {
  std::vector<std::string> Arguments;
  TStartAction Early;                  // before Qt has taken its options
  std::optional<TStartAction> Action;  // once it has; none: the line is refused
  std::optional<std::string> File;     // to open, when the action is Run
};

TEST(CommandLine, HelpVersionAndTheFileToOpen) {
  using enum TStartAction;
  const ArgumentsCase cases[] = {
      {{"speckwork"}, Run, Run, std::nullopt},
      {{"speckwork", "heart.dat"}, Run, Run, "heart.dat"},
      {{"speckwork", "a.dat", "b.dat"}, Run, Run, "a.dat"},
      {{"speckwork", "--help"}, Help, Help, std::nullopt},
      {{"speckwork", "-h"}, Help, Help, std::nullopt},
      {{"speckwork", "--version"}, Version, Version, std::nullopt},
      {{"speckwork", "heart.dat", "--version"}, Version, Version, std::nullopt},
      {{"speckwork", "--version", "--help"}, Version, Version, std::nullopt},
      {{"speckwork", "--", "--help"}, Run, Run, "--help"},
      {{"speckwork", "--", "-x.dat", "b.dat"}, Run, Run, "-x.dat"},
      {{"speckwork", "-"}, Run, Run, "-"},
      {{"speckwork", "--bogus", "heart.dat"}, Run, std::nullopt, std::nullopt},
      {{"speckwork", "-x"}, Run, std::nullopt, std::nullopt},
      {{"speckwork", "héart ファイル.dat"}, Run, Run, "héart ファイル.dat"},
  };
  for (const ArgumentsCase& c : cases) {
    std::string line;
    for (const std::string& a : c.Arguments) line += a + " ";
    SCOPED_TRACE(line);
    EXPECT_EQ(InformationRequest(c.Arguments), c.Early);
    const TResult<TStartRequest> parsed = ParseStartArguments(c.Arguments);
    if (!c.Action) {
      ASSERT_FALSE(parsed.Ok());
      EXPECT_EQ(parsed.Error()->Kind, TErrorKind::InvalidArgument);
      EXPECT_NE(parsed.Error()->Reason.find(c.Arguments[1]), std::string::npos);
      continue;
    }
    ASSERT_TRUE(parsed.Ok()) << parsed.Error()->Reason;
    EXPECT_EQ(parsed.Value().Action, *c.Action);
    if (c.Action == Run) {
      EXPECT_EQ(parsed.Value().File, c.File);
    }
  }
  EXPECT_EQ(HelpText().rfind("Usage: speckwork [OPTION]... [FILE]\n", 0), 0u);
  EXPECT_EQ(VersionText(), std::string("speckwork ") + SPECKWORK_VERSION + "\n");
}

// The help is where a new user looks for the keys: it names GIF files and every
// key of the Frame menu as the menu has it.
TEST(CommandLine, HelpNamesGifFilesAndTheFrameMenusKeys) {
  const std::string help = HelpText();
  EXPECT_NE(help.find("GIF (.gif)"), std::string::npos) << help;
  EXPECT_NE(help.find("an animated GIF as the frames"), std::string::npos) << help;
  TSpeckwork window(nullptr);
  const auto frameMenu =
      std::find_if(WindowMenus().begin(), WindowMenus().end(),
                   [](const MenuRow& menu) { return menu.Menu == &TSpeckwork::Frame1; });
  ASSERT_NE(frameMenu, WindowMenus().end());
  std::size_t listed = 0;
  int keys = 0;
  for (const MenuItemRow& row : frameMenu->Items) {
    listed += row.Keys.size();
    const TMenuItem* item = window.*row.Item;
    for (const QKeySequence& sequence : item->Action()->shortcuts()) {
      std::string key = sequence.toString(QKeySequence::PortableText).toStdString();
      if (key == "Return" || key == "Enter") key = "Enter";
      if (key == "PgUp") key = "Page Up";
      if (key == "PgDown") key = "Page Down";
      EXPECT_NE(help.find(key), std::string::npos)
          << item->Action()->text().toStdString() << ": " << key;
      ++keys;
    }
  }
  EXPECT_EQ(keys, static_cast<int>(listed));
  EXPECT_GE(keys, 13);
  // The keys as the window takes them, shown in the menu.
  EXPECT_NE(help.find(", or Page Up previous, . or Page Down next"), std::string::npos);
}

}  // namespace
