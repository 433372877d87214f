// A long seeded run of random user input against the real window: presses, moves
// and releases of every mouse button on and far off the field (releases that never
// come included), colour choices, every menu command but Exit, and file dialogs
// answered with good pairs, files that are no pattern, missing names, folders,
// names in missing folders, names too long, and cancel, the question whether
// frames not saved may go answered before open's dialog; and the Frame menu's
// commands, the frames window's strip, buttons and boxes, playback on a test
// clock, onion skin and the history. A model of the 1024 cells
// (and of the few working fields and boxes the commands touch) says what each
// event may change; after every event the whole window is compared with it.
//
// SPECKWORK_EVENT_SEED picks the run (decimal or 0x-hex), SPECKWORK_EVENT_COUNT its
// length. The sequence of events depends on the seed only, so a failure at event k
// is replayed by the same seed with a count of k + 1.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QRadioButton>
#include <QTest>
#include <QtMath>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "app/Unit1.h"
#include "app/Unit2.h"
#include "core/formats/patterns.h"
#include "core/frames/playback.h"
#include "core/save/patternfiles.h"
#include "platform/Application.h"
#include "platform/Clock.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kDefaultSeed = 0x5eedc0de2024ULL;
constexpr std::uint64_t kDefaultCount = 20000;
// What the default run does, on every machine, as root or not: its events (a
// digest of their descriptions) and its tally. A change to the test that changes
// the events changes these too; the long run's figures in docs/reliability.md
// must then be measured again.
constexpr char kDefaultRun[] =
    "events 1972826abc8daaff; press 2346, move 8571, release 1950, radio 1083, clear all 493, "
    "undo clear 511, square 211, round 222, physical count 356, visual count 344, open 1100, "
    "save 100, save as 78, mono save 83, mono save as 75, type 174, idle 264, add frame 166, "
    "duplicate frame 100, delete frame 171, previous frame 136, next frame 153, play 115, "
    "play tick 205, onion skin 67, undo 268, redo 152, frames window 43, strip click 111, "
    "strip drag 85, frame button 135, delay 83, loop count 49; saves written 238, "
    "saves refused 54";
constexpr char kSavedMessage[] = "上書き保存しました。";
constexpr char kOpenFailure[] = "読み込めませんでした: ";
constexpr char kSaveFailure[] = "保存できませんでした: ";

// ---- Run settings ------------------------------------------------------------

// An unsigned number from the environment; nullopt when unset, and a failure
// message in `error` when set but not a number.
std::optional<std::uint64_t> EnvNumber(const char* name, std::string& error) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const unsigned long long value = std::strtoull(text, &end, 0);
  if (errno != 0 || end == text || *end != '\0') {
    error = std::string(name) + " is not a number: " + text;
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(value);
}

// ---- Dice --------------------------------------------------------------------

// Draws from mt19937_64 with fixed arithmetic, so a seed gives the same events with
// every standard library (the library's distributions are not specified exactly).
class Dice {
 public:
  explicit Dice(std::uint64_t seed) : engine_(seed) {}
  std::uint64_t Below(std::uint64_t n) { return engine_() % n; }
  int Between(int low, int high) {
    return low + static_cast<int>(Below(static_cast<std::uint64_t>(high - low) + 1));
  }
  bool Chance(int percent) { return Below(100) < static_cast<std::uint64_t>(percent); }
  double Fraction() { return static_cast<double>(engine_() >> 11) * 0x1.0p-53; }
  template <class T>
  const T& Pick(const std::vector<T>& items) {
    return items[Below(items.size())];
  }

 private:
  std::mt19937_64 engine_;
};

// ---- Files -------------------------------------------------------------------

fs::path WithSuffix(fs::path base, const char* suffix) {
  base += suffix;
  return base;
}

// The row-major index of the n-th byte of a data file: rows top to bottom, groups
// of eight columns left to right, and inside a group the rightmost column first.
int RowMajorOfFileByte(int n) {
  const int row = n / 32;
  const int column = 8 * ((n % 32) / 8) + 7 - n % 8;
  return row * 32 + column;
}

TCellIndices MonoOf(const TCellIndices& cells) {
  TCellIndices mono{};
  for (int i = 0; i < CellCount; ++i) mono[i] = cells[i] == MonoIndex ? MonoIndex : BlackIndex;
  return mono;
}

// The data file a save of `cells` writes: one index per cell in file order and a
// line feed; monochrome keeps grey and writes everything else black.
std::string DataBytesOf(const TCellIndices& cells, bool mono) {
  const TCellIndices written = mono ? MonoOf(cells) : cells;
  std::string bytes(PatternDataSize, '\n');
  for (int n = 0; n < CellCount; ++n) bytes[n] = static_cast<char>(written[RowMajorOfFileByte(n)]);
  return bytes;
}

TCellSamples SamplesOf(const TCellIndices& cells) {
  TCellSamples samples{};
  for (int i = 0; i < CellCount; ++i) samples[i] = Palette[cells[i]];
  return samples;
}

// What opening a name must do, judged from the disk before the command runs.
enum class OpenOutcome { Pattern, NotAPattern, Unreadable, Missing };
struct OpenForecast {
  OpenOutcome Outcome = OpenOutcome::Unreadable;
  TCellIndices Cells{};
};

OpenForecast ForecastOpen(const fs::path& path) {
  OpenForecast forecast;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) forecast.Outcome = OpenOutcome::Missing;
  if (fd >= 0) ::close(fd);
  const std::optional<std::string> bytes = ReadRegularFile(path);
  if (!bytes) return forecast;
  forecast.Outcome = OpenOutcome::NotAPattern;
  if (bytes->size() < static_cast<std::size_t>(CellCount)) return forecast;
  for (int n = 0; n < CellCount; ++n) {
    const auto index = static_cast<std::uint8_t>((*bytes)[n]);
    if (index > BlackIndex) return forecast;
    forecast.Cells[RowMajorOfFileByte(n)] = index;
  }
  forecast.Outcome = OpenOutcome::Pattern;
  return forecast;
}

// Whether a pair can be saved under `base`: both files' folders exist, neither name
// is too long for the file system or stands for a folder or other non-file.
bool SaveCanSucceed(const fs::path& base) {
  for (const char* suffix : {".txt", ".dat"}) {
    const fs::path target = WithSuffix(base, suffix);
    if (target.filename().native().size() > 255) return false;
    std::error_code error;
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    if (!fs::is_directory(folder, error)) return false;
    const fs::file_status status = fs::status(target, error);
    if (fs::exists(status) && !fs::is_regular_file(status)) return false;
  }
  return true;
}

// Where the run's files go: TMPDIR when set, else the memory-backed /dev/shm where
// there is one, since every save syncs its files and a disk makes that the run's
// slowest step; else the system's temporary folder.
fs::path ScratchFolder() {
  if (std::getenv("TMPDIR") == nullptr && ::access("/dev/shm", W_OK | X_OK) == 0) return "/dev/shm";
  return fs::temp_directory_path();
}

// ---- The model -----------------------------------------------------------------

// A frame of the model: its cells (stale for the current frame, whose cells are
// Model::Cells), its delay, and the identity its clear-all snapshot is kept by.
struct ModelFrame {
  TCellIndices Cells{};
  int DelayMs = DefaultFrameDelayMs;
  int Id = 0;
  friend bool operator==(const ModelFrame&, const ModelFrame&) = default;
};

// The frames as the history keeps them.
struct ModelState {
  std::vector<ModelFrame> Frames;
  int Current = 0;
  int LoopCount = 0;
};

// What the window must show and hold after each event.
struct Model {
  TCellIndices Cells{};     // every cell's palette index
  TCellIndices Snapshot{};  // what clear all took last; all red (0) before the first
  int PenDown = 0;
  int BrushIndex = 0;
  int DotShape = 0;
  int Radio = 0;
  int FileOpened = 0;
  fs::path CurrentFileName;
  std::string Column;                     // Edit8
  std::string Row;                        // Edit9
  std::array<std::string, 8> CountBoxes;  // Edit11..Edit17, Edit18
  int Bar = 0;
  bool PhysicalChecked = false;
  bool VisualChecked = false;
  std::string Status;         // Edit1
  bool TimerEnabled = false;  // Timer1, which empties Edit1 at its next tick
  // The frames; Cells and Snapshot above are the current frame's.
  std::vector<ModelFrame> Frames{ModelFrame{}};
  int Current = 0;
  int LoopCount = 0;
  int NextId = 1;
  std::map<int, TCellIndices> Snapshots;  // of the frames not shown
  bool Playing = false;
  bool Onion = false;
  std::int64_t PlayStart = 0;
  int PlayFirst = 0;
  std::vector<ModelState> Undo;
  std::vector<ModelState> Redo;
  std::optional<ModelState> Stroke;
  bool FramesWindowShown = false;

  ModelState State() const {
    ModelState state{Frames, Current, LoopCount};
    state.Frames[static_cast<std::size_t>(Current)].Cells = Cells;
    return state;
  }
  static bool Same(const ModelState& a, const ModelState& b) {
    return a.Frames == b.Frames && a.LoopCount == b.LoopCount;
  }
  void Record(const ModelState& before) {
    if (Same(before, State())) return;
    Undo.push_back(before);
    if (Undo.size() > HistorySteps) Undo.erase(Undo.begin());
    Redo.clear();
  }
  void Leave() {
    Frames[static_cast<std::size_t>(Current)].Cells = Cells;
    Snapshots[Frames[static_cast<std::size_t>(Current)].Id] = Snapshot;
  }
  void Enter(int index) {
    Current = index;
    Cells = Frames[static_cast<std::size_t>(index)].Cells;
    const auto found = Snapshots.find(Frames[static_cast<std::size_t>(index)].Id);
    Snapshot = found != Snapshots.end() ? found->second : TCellIndices{};
  }
  void Restore(const ModelState& state) {
    Snapshots[Frames[static_cast<std::size_t>(Current)].Id] = Snapshot;
    Frames = state.Frames;
    LoopCount = state.LoopCount;
    Enter(std::clamp(state.Current, 0, static_cast<int>(Frames.size()) - 1));
  }
  TAnimation Animation() const {
    TAnimation animation;
    for (const ModelFrame& frame : State().Frames)
      animation.Frames.push_back({frame.Cells, frame.DelayMs});
    animation.LoopCount = LoopCount;
    return animation;
  }
};

std::string PercentOf(int count) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3g", count / 10.24);
  return text;
}

bool LightsRedIndex(int index) { return index == 0 || index == 3 || index == 4 || index == 6; }
bool LightsGreenIndex(int index) { return index == 1 || index == 3 || index == 5 || index == 6; }
bool LightsBlueIndex(int index) { return index == 2 || index == 4 || index == 5 || index == 6; }

void ModelPhysicalCount(Model& model) {
  int red = 0, green = 0, blue = 0, lit = 0;
  for (const std::uint8_t index : model.Cells) {
    red += LightsRedIndex(index);
    green += LightsGreenIndex(index);
    blue += LightsBlueIndex(index);
    lit += index != MonoIndex && index != BlackIndex;
  }
  model.CountBoxes = {PercentOf(red), PercentOf(green), PercentOf(blue), "", "", "", "",
                      PercentOf(lit)};
  model.Bar = lit * 100 / CellCount;
  model.PhysicalChecked = true;
  model.VisualChecked = false;
}

void ModelVisualCount(Model& model) {
  std::array<int, 7> colors{};
  int total = 0;
  for (const std::uint8_t index : model.Cells) {
    if (index < 7) {
      ++colors[index];
      ++total;
    }
  }
  for (int i = 0; i < 7; ++i) model.CountBoxes[i] = PercentOf(colors[i]);
  model.CountBoxes[7] = PercentOf(total);
  model.Bar = total * 100 / CellCount;
  model.PhysicalChecked = false;
  model.VisualChecked = true;
}

// ---- The run -------------------------------------------------------------------

std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

const char* ButtonName(Qt::MouseButton button) {
  switch (button) {
    case Qt::LeftButton:
      return "left";
    case Qt::RightButton:
      return "right";
    case Qt::MiddleButton:
      return "middle";
    default:
      return "back";
  }
}

class EventRun {
 public:
  explicit EventRun(std::uint64_t seed) : dice_(seed) {
    SetErrorBoxHook([this](const std::string& message) { boxes_.push_back(message); });
    SetQuestionBoxHook([this](const std::string&) {
      ++questions_;
      return replaceAnswer_;
    });
    SetSaveQuestionBoxHook([this](const std::string&) {
      ++saveQuestions_;
      return saveAnswer_;
    });
    SetClockHook([this] { return now_; });
    TCommonDialog::SetHook([this](TCommonDialog& dialog) {
      ++dialogCalls_;
      dialogAsked_ = &dialog;
      if (!answer_) return false;
      dialog.FileName = *answer_;
      return true;
    });
    std::string folder = (ScratchFolder() / "speckwork-events-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = folder;
    MakeFiles();
    window_.show();
    if (!QTest::qWaitForWindowExposed(&window_)) throw std::runtime_error("window not exposed");
    model_.Cells.fill(BlackIndex);
    model_.Frames[0].Cells.fill(BlackIndex);
    // The status box and its timer start as the window set them; the timer's
    // first tick may already have come while the window was being shown.
    model_.Status = window_.Edit1->Text();
    model_.TimerEnabled = window_.Timer1->Enabled();
  }

  ~EventRun() {
    TCommonDialog::SetHook(nullptr);
    SetErrorBoxHook(nullptr);
    SetQuestionBoxHook(nullptr);
    SetSaveQuestionBoxHook(nullptr);
    SetClockHook(nullptr);
    std::error_code error;
    fs::remove_all(root_, error);
  }

  EventRun(const EventRun&) = delete;
  EventRun& operator=(const EventRun&) = delete;

  TSpeckwork& Window() { return window_; }
  const fs::path& Root() const { return root_; }
  std::vector<std::string>& Boxes() { return boxes_; }

  // Runs one random event and checks the whole window against the model; the
  // event's description goes to `description`, a failure's to the result.
  std::string Step(std::string& description) {
    boxes_.clear();
    expectedBox_.reset();
    dialogCalls_ = 0;
    expectedDialog_ = nullptr;
    questions_ = 0;
    saveQuestions_ = 0;
    expectedSaveQuestions_ = 0;
    std::string failure;
    try {
      failure = RandomEvent(description);
    } catch (const std::exception& exception) {
      return std::string("an exception escaped the event: ") + exception.what();
    } catch (...) {
      return "an exception escaped the event";
    }
    if (!failure.empty()) return failure;
    if (const std::string boxFailure = CheckBoxes(); !boxFailure.empty()) return boxFailure;
    const int wantedDialogs = expectedDialog_ ? 1 : 0;
    if (dialogCalls_ != wantedDialogs) {
      return "the command asked " + std::to_string(dialogCalls_) + " dialogs, expected " +
             std::to_string(wantedDialogs);
    }
    if (expectedDialog_ && dialogAsked_ != expectedDialog_)
      return "the command asked the wrong dialog";
    if (saveQuestions_ != expectedSaveQuestions_) {
      return "the command asked whether to save the frames " + std::to_string(saveQuestions_) +
             " times, expected " + std::to_string(expectedSaveQuestions_);
    }
    return Check();
  }

  // Compares the window with the model; empty when they agree.
  std::string Check() {
    for (int y = 0; y < FieldCells; ++y) {
      for (int x = 0; x < FieldCells; ++x) {
        const int wanted = model_.Cells[y * FieldCells + x];
        const TColor sample = window_.SampleCell(x, y);
        if (sample == Palette[wanted]) continue;
        int found = -1;
        for (int k = 0; k < static_cast<int>(Palette.size()); ++k) {
          if (Palette[k] == sample) found = k;
        }
        const std::string where = "cell (" + std::to_string(x) + ", " + std::to_string(y) + ")";
        if (found < 0) return where + " holds " + Hex(sample) + ", which is no palette colour";
        return where + " holds palette entry " + std::to_string(found) + ", expected " +
               std::to_string(wanted);
      }
    }
    if (window_.ClearedCells != model_.Snapshot)
      return "the clear-all snapshot differs from the model";
    if (window_.CurrentFrame != model_.Current)
      return "CurrentFrame is " + Text(window_.CurrentFrame) + ", expected " + Text(model_.Current);
    if (window_.CurrentAnimation() != model_.Animation())
      return "the frames, their delays or the loop count differ from the model";
    if (window_.Playing != model_.Playing) return "Playing differs from the model";
    if (window_.Image1->OverlayVisible() != (model_.Onion && !model_.Playing && model_.Current > 0))
      return "the onion skin is shown where it should not be, or not shown";
    if (window_.play1->Checked() != model_.Playing || window_.onionskin1->Checked() != model_.Onion)
      return "the play or onion skin check mark differs from the model";
    if (model_.FramesWindowShown !=
        (window_.FramesWindow != nullptr && window_.FramesWindow->Showing()))
      return "the frames window is shown where it should not be, or not shown";
    if (window_.FramesWindow != nullptr) {
      const TFramesWindow& frames = *window_.FramesWindow;
      if (frames.FrameStrip1->Count() != static_cast<int>(model_.Frames.size()) ||
          frames.FrameStrip1->ItemIndex() != model_.Current)
        return "the frame strip does not show the frames and the current one";
      if (frames.SpinEdit1->Value() !=
              model_.Frames[static_cast<std::size_t>(model_.Current)].DelayMs ||
          frames.SpinEdit2->Value() != model_.LoopCount)
        return "the delay or loop count box differs from the model";
    }
    auto differ = [](const char* what, const auto& got, const auto& wanted) {
      return std::string(what) + " is " + Text(got) + ", expected " + Text(wanted);
    };
    if (window_.PenDown != model_.PenDown)
      return differ("PenDown", window_.PenDown, model_.PenDown);
    if (window_.BrushIndex != model_.BrushIndex) {
      return differ("BrushIndex", window_.BrushIndex, model_.BrushIndex);
    }
    if (window_.DotShape != model_.DotShape)
      return differ("DotShape", window_.DotShape, model_.DotShape);
    if (window_.N5->Checked() != (model_.DotShape == 0) ||
        window_.N6->Checked() != (model_.DotShape == 1)) {
      return "the dot shape's check marks do not match DotShape " + std::to_string(model_.DotShape);
    }
    if (window_.RadioGroup1->ItemIndex() != model_.Radio) {
      return differ("RadioGroup1's ItemIndex", window_.RadioGroup1->ItemIndex(), model_.Radio);
    }
    if (window_.FileOpened != model_.FileOpened) {
      return differ("FileOpened", window_.FileOpened, model_.FileOpened);
    }
    if (window_.CurrentFileName != model_.CurrentFileName) {
      return differ("CurrentFileName", window_.CurrentFileName.string(),
                    model_.CurrentFileName.string());
    }
    if (window_.Edit8->Text() != model_.Column)
      return differ("Edit8", window_.Edit8->Text(), model_.Column);
    if (window_.Edit9->Text() != model_.Row)
      return differ("Edit9", window_.Edit9->Text(), model_.Row);
    TEdit* const boxes[] = {window_.Edit11, window_.Edit12, window_.Edit13, window_.Edit14,
                            window_.Edit15, window_.Edit16, window_.Edit17, window_.Edit18};
    for (int i = 0; i < 8; ++i) {
      const std::string text = boxes[i]->Text();
      if (text != model_.CountBoxes[i]) {
        return differ(i < 7 ? ("Edit1" + std::to_string(i + 1)).c_str() : "Edit18", text,
                      model_.CountBoxes[i]);
      }
    }
    if (window_.ProgressBar1->Position() != model_.Bar) {
      return differ("ProgressBar1's Position", window_.ProgressBar1->Position(), model_.Bar);
    }
    if (window_.buturishoku1->Checked() != model_.PhysicalChecked ||
        window_.N4->Checked() != model_.VisualChecked) {
      return "the count commands' check marks do not match the last count";
    }
    if (window_.Edit1->Text() != model_.Status)
      return differ("Edit1", window_.Edit1->Text(), model_.Status);
    if (window_.Timer1->Enabled() != model_.TimerEnabled) {
      return std::string("Timer1 is ") + (model_.TimerEnabled ? "disabled" : "enabled") +
             ", expected otherwise";
    }
    return {};
  }

  // How many events of each kind ran, for the closing line.
  std::string Tally() const {
    std::string text;
    for (std::size_t k = 0; k < tally_.size(); ++k) {
      if (tally_[k] == 0) continue;
      if (!text.empty()) text += ", ";
      text += std::string(kKindNames[k]) + " " + std::to_string(tally_[k]);
    }
    return text + "; saves written " + std::to_string(savesWritten_) + ", saves refused " +
           std::to_string(savesRefused_);
  }

 private:
  enum Kind {
    Press,
    Move,
    Release,
    Radio,
    Clear,
    Undo,
    Square,
    Round,
    Physical,
    Visual,
    Open,
    SaveOver,
    SaveAs,
    MonoSaveOver,
    MonoSaveAs,
    Type,
    Idle,
    AddFrame,
    DuplicateFrame,
    DeleteFrame,
    PreviousFrame,
    NextFrame,
    Play,
    PlayTick,
    Onion,
    HistoryUndo,
    HistoryRedo,
    FramesWindow,
    StripClick,
    StripDrag,
    FrameButton,
    Delay,
    Loop,
    KindCount
  };
  static constexpr const char* kKindNames[KindCount] = {
      "press",          "move",       "release",       "radio",           "clear all",
      "undo clear",     "square",     "round",         "physical count",  "visual count",
      "open",           "save",       "save as",       "mono save",       "mono save as",
      "type",           "idle",       "add frame",     "duplicate frame", "delete frame",
      "previous frame", "next frame", "play",          "play tick",       "onion skin",
      "undo",           "redo",       "frames window", "strip click",     "strip drag",
      "frame button",   "delay",      "loop count"};
  // Events out of 1000. Saves are kept rare: each writes and syncs two files.
  static constexpr int kWeights[KindCount] = {130, 480, 110, 60, 25, 25, 12, 12, 20, 20, 60,
                                              5,   5,   5,   5,  10, 16, 10, 6,  10, 8,  8,
                                              6,   12,  4,   14, 8,  3,  6,  4,  8,  4,  3};
  static constexpr int WeightTotal() {
    int total = 0;
    for (const int weight : kWeights) total += weight;
    return total;
  }

  static std::string Text(int value) { return std::to_string(value); }
  static std::string Text(const std::string& value) { return "\"" + value + "\""; }

  std::string CheckBoxes() const {
    if (expectedBox_) {
      if (boxes_.size() == 1 && boxes_[0].rfind(*expectedBox_, 0) == 0) return {};
      std::string text = "expected one error box starting \"" + *expectedBox_ + "\", got " +
                         std::to_string(boxes_.size());
      for (const std::string& box : boxes_) text += " [" + box + "]";
      return text;
    }
    if (boxes_.empty()) return {};
    std::string text = "unexpected error box";
    for (const std::string& box : boxes_) text += " [" + box + "]";
    return text;
  }

  // ---- Files on disk ----

  fs::path Under(const std::string& name) const { return root_ / name; }

  TCellIndices RandomCells() {
    TCellIndices cells{};
    for (std::uint8_t& cell : cells) cell = static_cast<std::uint8_t>(dice_.Below(9));
    return cells;
  }

  void WritePair(const fs::path& base, const TCellIndices& cells, bool mono) {
    const TCellSamples samples = SamplesOf(cells);
    if (SavePatternPair(base, mono ? MonoPatternBytes(samples) : ColorPatternBytes(samples))) {
      throw std::runtime_error("cannot write test pair " + base.string());
    }
  }

  void MakeFiles() {
    const std::string longBase(200, 'L');
    for (const char* folder : {"dirA", "sub.d", "blocked.txt", "blocked2.dat"}) {
      fs::create_directory(Under(folder));
    }
    // Pairs saved before the run.
    WritePair(Under("p1"), RandomCells(), false);
    WritePair(Under("p2"), RandomCells(), true);
    WritePair(Under("sub.d/q"), RandomCells(), false);
    WritePair(Under("日本語パターン"), RandomCells(), false);
    WritePair(Under(longBase), RandomCells(), false);
    // A data file with more after its 1024 indices: only those are read.
    std::string trailing = DataBytesOf(RandomCells(), false);
    trailing += std::string(975, '\xFF');
    WriteAll(Under("trail.long.dat"), trailing);
    // Files that are no pattern data file.
    const std::string good = DataBytesOf(RandomCells(), false);
    WriteAll(Under("empty.bin"), "");
    WriteAll(Under("one.bin"), "\x03");
    WriteAll(Under("b1023.bin"), good.substr(0, 1023));
    std::string nine = good;
    nine[dice_.Below(CellCount)] = 9;
    WriteAll(Under("nine.dat"), nine);
    std::string last = good;
    last[CellCount - 1] = '\xFF';
    WriteAll(Under("ff.dat"), last);
    WriteAll(Under("note.txt"), ColorPatternBytes(SamplesOf(RandomCells())).Text);

    for (const char* name :
         {"p1.dat",         "p2.dat",      "sub.d/q.dat",    "日本語パターン.dat",
          "trail.long.dat", "p1.dat.dat",  "dirA.dat",       "dirA/.dat",
          "sub.dat",        "absent.dat",  "absent.old.dat", "p1.txt",
          "p2.txt",         "sub.d/q.txt", "note.txt",       "empty.bin",
          "one.bin",        "b1023.bin",   "nine.dat",       "ff.dat",
          "dirA",           "sub.d",       "blocked.txt",    "gone/x.dat",
          "one.bin/x.dat"}) {
      openNames_.push_back(Under(name).string());
    }
    openNames_.push_back(Under(longBase + ".dat").string());
    openNames_.push_back(Under(std::string(300, 'N') + ".dat").string());

    for (const char* name : {"p1", "p2", "sub.d/q", "日本語パターン", "p1.dat", "dirA", "dirA/",
                             "sub.d", "absent", "blocked", "blocked2", "gone/p", "one.bin/p"}) {
      saveNames_.push_back(Under(name).string());
    }
    saveNames_.push_back(Under(longBase).string());
    saveNames_.push_back(Under(std::string(252, 'M')).string());
  }

  // ---- Events ----

  std::string RandomEvent(std::string& description) {
    int roll = static_cast<int>(dice_.Below(WeightTotal()));
    int kind = 0;
    while (roll >= kWeights[kind]) roll -= kWeights[kind++];
    ++tally_[static_cast<std::size_t>(kind)];
    description = kKindNames[kind];
    switch (kind) {
      case Press:
      case Move:
      case Release:
        return MouseEvent(static_cast<Kind>(kind), description);
      case Radio: {
        const int item = static_cast<int>(dice_.Below(8));
        description += " " + std::to_string(item);
        QTest::mouseClick(window_.RadioGroup1->Button(item), Qt::LeftButton);
        model_.Radio = item;
        return {};
      }
      case Clear:
        window_.N2->Action()->trigger();
        ModelCommand([&] {
          model_.Snapshot = model_.Cells;
          model_.Cells.fill(BlackIndex);
        });
        return {};
      case Undo:
        window_.N3->Action()->trigger();
        ModelCommand([&] { model_.Cells = model_.Snapshot; });
        return {};
      case Square:
      case Round:
        (kind == Square ? window_.N5 : window_.N6)->Action()->trigger();
        model_.Playing = false;
        model_.DotShape = kind == Square ? 0 : 1;
        model_.Snapshot = model_.Cells;
        return {};
      case Physical:
        window_.buturishoku1->Action()->trigger();
        model_.Playing = false;
        ModelPhysicalCount(model_);
        return {};
      case Visual:
        window_.N4->Action()->trigger();
        model_.Playing = false;
        ModelVisualCount(model_);
        return {};
      case Open: {
        std::string failure;
        ModelCommand([&] { failure = OpenEvent(description); });
        return failure;
      }
      case SaveOver:
      case SaveAs:
      case MonoSaveOver:
      case MonoSaveAs:
        model_.Playing = false;
        return SaveEvent(kind == MonoSaveOver || kind == MonoSaveAs,
                         kind == SaveOver || kind == MonoSaveOver, description);
      case Type:
        return TypeEvent(description);
      case Idle:
        return IdleEvent();
      default:
        return FrameEvent(static_cast<Kind>(kind), description);
    }
  }

  // Every command of the window stops playback first and is one step of the
  // history when it changed the frames.
  template <class Step>
  void ModelCommand(Step&& step) {
    model_.Playing = false;
    const ModelState before = model_.State();
    step();
    model_.Record(before);
  }

  void ModelSelect(int index) {
    ModelCommand([&] {
      if (index == model_.Current) return;
      model_.Leave();
      model_.Enter(index);
    });
  }

  void ModelInsert(const TCellIndices& cells, int delay) {
    ModelCommand([&] {
      model_.Leave();
      const auto at = model_.Frames.begin() + model_.Current + 1;
      model_.Frames.insert(at, ModelFrame{cells, delay, model_.NextId++});
      model_.Enter(model_.Current + 1);
    });
  }

  void ModelDelete() {
    ModelCommand([&] {
      if (model_.Frames.size() <= 1) return;
      model_.Leave();
      model_.Frames.erase(model_.Frames.begin() + model_.Current);
      model_.Enter(std::min(model_.Current, static_cast<int>(model_.Frames.size()) - 1));
    });
  }

  void ModelPlayTick() {
    if (!model_.Playing) return;
    TAnimation animation = model_.Animation();
    const TPlaybackPosition p =
        PlaybackPosition(animation, model_.PlayFirst, now_ - model_.PlayStart);
    if (p.Frame != model_.Current) {
      model_.Snapshots[model_.Frames[static_cast<std::size_t>(model_.Current)].Id] =
          model_.Snapshot;
      model_.Enter(p.Frame);
    }
    if (p.Finished) model_.Playing = false;
  }

  void ModelPlay() {
    if (model_.Playing) {
      model_.Playing = false;
      return;
    }
    // A stroke in progress ends where the play starts.
    if (model_.PenDown == 1) {
      model_.PenDown = 0;
      if (model_.Stroke) model_.Record(*model_.Stroke);
      model_.Stroke.reset();
    }
    model_.Leave();
    model_.Playing = true;
    model_.PlayStart = now_;
    model_.PlayFirst = model_.Current;
    ModelPlayTick();
  }

  std::string FrameEvent(Kind kind, std::string& description) {
    const int count = static_cast<int>(model_.Frames.size());
    switch (kind) {
      case AddFrame: {
        window_.addframe1->Action()->trigger();
        TCellIndices black{};
        black.fill(BlackIndex);
        ModelInsert(black, DefaultFrameDelayMs);
        return {};
      }
      case DuplicateFrame:
        window_.duplicateframe1->Action()->trigger();
        ModelInsert(model_.Cells, model_.Frames[static_cast<std::size_t>(model_.Current)].DelayMs);
        return {};
      case DeleteFrame:
        window_.deleteframe1->Action()->trigger();
        ModelDelete();
        return {};
      case PreviousFrame:
        window_.previousframe1->Action()->trigger();
        ModelSelect(model_.Current > 0 ? model_.Current - 1 : count - 1);
        return {};
      case NextFrame:
        window_.nextframe1->Action()->trigger();
        ModelSelect(model_.Current + 1 < count ? model_.Current + 1 : 0);
        return {};
      case Play:
        window_.play1->Action()->trigger();
        ModelPlay();
        return {};
      case PlayTick: {
        const int step = dice_.Chance(20) ? dice_.Between(0, 5000) : dice_.Between(0, 300);
        description += " +" + std::to_string(step) + " ms";
        now_ += step;
        window_.Timer2Timer(window_.Timer2);
        ModelPlayTick();
        return {};
      }
      case Onion:
        window_.onionskin1->Action()->trigger();
        model_.Playing = false;
        model_.Onion = !model_.Onion;
        return {};
      case HistoryUndo:
      case HistoryRedo: {
        (kind == HistoryUndo ? window_.undo1 : window_.redo1)->Action()->trigger();
        model_.Playing = false;
        auto& from = kind == HistoryUndo ? model_.Undo : model_.Redo;
        auto& to = kind == HistoryUndo ? model_.Redo : model_.Undo;
        if (from.empty()) return {};
        to.push_back(model_.State());
        const ModelState state = from.back();
        from.pop_back();
        model_.Restore(state);
        return {};
      }
      case FramesWindow:
        window_.frames1->Action()->trigger();
        model_.Playing = false;
        model_.FramesWindowShown = !model_.FramesWindowShown;
        return {};
      default:
        break;
    }
    // The rest work through the frames window, shown first when it is not.
    if (!model_.FramesWindowShown) {
      window_.frames1->Action()->trigger();
      model_.Playing = false;
      model_.FramesWindowShown = true;
    }
    TFramesWindow& frames = *window_.FramesWindow;
    TFrameStrip* strip = frames.FrameStrip1;
    switch (kind) {
      case StripClick: {
        const int index = static_cast<int>(dice_.Below(static_cast<std::uint64_t>(count)));
        description += " " + std::to_string(index);
        const QPoint center = strip->ItemRect(index).center();
        strip->ensureVisible(center.x(), center.y());  // as the user scrolls to it
        QTest::mouseClick(strip->View(), Qt::LeftButton, {}, strip->ItemRect(index).center());
        ModelSelect(index);
        return {};
      }
      case StripDrag: {
        const int from = static_cast<int>(dice_.Below(static_cast<std::uint64_t>(count)));
        const int to = static_cast<int>(dice_.Below(static_cast<std::uint64_t>(count)));
        description += " " + std::to_string(from) + " to " + std::to_string(to);
        const QPoint start = strip->ItemRect(from).center();
        const QPoint end = strip->ItemRect(to).center() + QPoint(0, 1);
        QTest::mousePress(strip->View(), Qt::LeftButton, {}, start);
        QTest::mouseMove(strip->View(), end);
        QTest::mouseRelease(strip->View(), Qt::LeftButton, {}, end);
        const bool dragged = (end - start).manhattanLength() >= QApplication::startDragDistance();
        if (!dragged) {
          ModelSelect(from);
        } else if (from != to) {
          ModelCommand([&] {
            model_.Leave();
            const ModelFrame moved = model_.Frames[static_cast<std::size_t>(from)];
            model_.Frames.erase(model_.Frames.begin() + from);
            model_.Frames.insert(model_.Frames.begin() + to, moved);
            model_.Enter(to);
          });
        }
        return {};
      }
      case FrameButton: {
        const int button = static_cast<int>(dice_.Below(4));
        description += " " + std::to_string(button + 1);
        TButton* const buttons[] = {frames.Button1, frames.Button2, frames.Button3, frames.Button4};
        QTest::mouseClick(buttons[button], Qt::LeftButton);
        if (button == 0) {
          TCellIndices black{};
          black.fill(BlackIndex);
          ModelInsert(black, DefaultFrameDelayMs);
        } else if (button == 1) {
          ModelInsert(model_.Cells,
                      model_.Frames[static_cast<std::size_t>(model_.Current)].DelayMs);
        } else if (button == 2) {
          ModelDelete();
        } else {
          ModelPlay();
        }
        return {};
      }
      case Delay: {
        const int value = dice_.Chance(50) ? dice_.Between(1, 200) * 10 : dice_.Between(10, 655350);
        description += " " + std::to_string(value);
        const int before = frames.SpinEdit1->Value();
        frames.SpinEdit1->setValue(value);
        // A value below the shortest delay is taken as the shortest, one between
        // steps as the step below it.
        const int taken = std::max(value, MinFrameDelayMs);
        const int aligned = taken - (taken - MinFrameDelayMs) % 10;
        if (value != before) {
          ModelCommand(
              [&] { model_.Frames[static_cast<std::size_t>(model_.Current)].DelayMs = aligned; });
        }
        return {};
      }
      case Loop: {
        const int value = dice_.Between(0, 5);
        description += " " + std::to_string(value);
        const int before = frames.SpinEdit2->Value();
        frames.SpinEdit2->setValue(value);
        if (value != before) ModelCommand([&] { model_.LoopCount = value; });
        return {};
      }
      default:
        return "unknown event";
    }
  }

  double Coordinate() {
    switch (dice_.Below(10)) {
      case 0:
      case 1:
      case 2:
      case 3:
      case 4:
        return dice_.Between(0, 256);  // on the picture
      case 5:
        return dice_.Between(-24, -1);  // just left of or above it
      case 6:
        return dice_.Between(248, 280);  // across the last cells and the edge
      case 7: {
        static const std::vector<int> edges = {-16, -9,  -8,  -7,  -1,  0,  7,
                                               8,   127, 128, 255, 256, 257};
        return dice_.Pick(edges);
      }
      case 8:
        return dice_.Between(-1000000, 1000000);  // far away while the pointer is held
      default:
        return dice_.Between(-16, 272) + dice_.Fraction();  // between pixels
    }
  }

  Qt::MouseButton RandomButton() {
    const auto roll = dice_.Below(20);
    if (roll < 10) return Qt::LeftButton;
    if (roll < 14) return Qt::RightButton;
    if (roll < 18) return Qt::MiddleButton;
    return Qt::BackButton;  // a button the field does not answer
  }

  void ModelMove(int x, int y) {
    const int column = x / CellSize;  // truncating, as the handler divides
    const int row = y / CellSize;
    model_.Column = std::to_string(column);
    model_.Row = std::to_string(row);
    if (model_.PenDown != 1 || x >= 256 || y >= 256) return;
    if (column < 0 || column >= FieldCells || row < 0 || row >= FieldCells) return;
    model_.Cells[row * FieldCells + column] = static_cast<std::uint8_t>(model_.BrushIndex);
  }

  std::string MouseEvent(Kind kind, std::string& description) {
    const QPointF position(Coordinate(), Coordinate());
    const int x = qFloor(position.x());
    const int y = qFloor(position.y());
    Qt::KeyboardModifiers modifiers;
    if (dice_.Chance(10)) modifiers |= Qt::ShiftModifier;
    if (dice_.Chance(5)) modifiers |= Qt::ControlModifier;
    const Qt::MouseButton button = kind == Move ? Qt::NoButton : RandomButton();
    if (kind == Press) held_ |= button;
    if (kind == Release) held_ &= ~Qt::MouseButtons(button);
    if (kind != Move) description += std::string(" ") + ButtonName(button);
    description += " at (" + Number(position.x()) + ", " + Number(position.y()) + ")";

    const QEvent::Type type = kind == Press  ? QEvent::MouseButtonPress
                              : kind == Move ? QEvent::MouseMove
                                             : QEvent::MouseButtonRelease;
    QMouseEvent event(type, position, window_.Image1->mapToGlobal(position), button, held_,
                      modifiers);
    QApplication::sendEvent(window_.Image1, &event);

    const bool answered =
        button == Qt::LeftButton || button == Qt::RightButton || button == Qt::MiddleButton;
    if (kind == Press && answered && model_.Playing) {
      model_.Playing = false;  // the press only stops the play
    } else if (kind == Press && answered) {
      if (!model_.Stroke) model_.Stroke = model_.State();
      model_.PenDown = 1;
      model_.BrushIndex = button == Qt::LeftButton ? model_.Radio : BlackIndex;
      ModelMove(x, y);
    } else if (kind == Move) {
      ModelMove(x, y);
    } else if (kind == Release && answered) {
      model_.PenDown = 0;
      if (model_.Stroke) model_.Record(*model_.Stroke);
      model_.Stroke.reset();
    }
    return {};
  }

  std::string OpenEvent(std::string& description) {
    // With frames not saved (two or more: this run saves no animation) open asks
    // first whether they may go; kept, it shows no dialog.
    if (model_.Frames.size() > 1) {
      expectedSaveQuestions_ = 1;
      saveAnswer_ = dice_.Chance(90) ? TSaveAnswer::Discard : TSaveAnswer::Cancel;
      if (saveAnswer_ == TSaveAnswer::Cancel) {
        description += " (frames kept)";
        window_.open1->Action()->trigger();
        return {};
      }
    }
    expectedDialog_ = window_.OpenDialog1;
    if (dice_.Chance(8)) {
      answer_.reset();
      description += " (cancelled)";
      window_.open1->Action()->trigger();
      return {};
    }
    const std::string name = dice_.Pick(openNames_);
    answer_ = name;
    description += " " + name;
    const OpenForecast forecast = ForecastOpen(name);
    window_.open1->Action()->trigger();

    if (forecast.Outcome == OpenOutcome::Pattern) {
      model_.Cells = forecast.Cells;
    } else {
      expectedBox_ = kOpenFailure + name;
    }
    // Only a file read, or one not there, names the pair an overwrite save writes.
    if (forecast.Outcome == OpenOutcome::Pattern || forecast.Outcome == OpenOutcome::Missing) {
      model_.FileOpened = 1;
      model_.CurrentFileName = name;
    }
    ModelPhysicalCount(model_);
    return {};
  }

  std::string SaveEvent(bool mono, bool overwrite, std::string& description) {
    fs::path base;
    if (overwrite) {
      if (model_.FileOpened == 0) {
        description += " (nothing opened)";
        (mono ? window_.save3 : window_.save1)->Action()->trigger();
        return {};
      }
      base = OverwriteBaseOf(model_.CurrentFileName);
    } else {
      expectedDialog_ = window_.SaveDialog1;
      if (dice_.Chance(10)) {
        answer_.reset();
        description += " (cancelled)";
        (mono ? window_.save4 : window_.save2)->Action()->trigger();
        return {};
      }
      answer_ = dice_.Pick(saveNames_);
      base = *answer_;
      replaceAnswer_ = dice_.Chance(70);
    }
    description += " " + base.string();

    const fs::path text = WithSuffix(base, ".txt");
    const fs::path data = WithSuffix(base, ".dat");
    const std::optional<std::string> oldText = ReadRegularFile(text);
    const std::optional<std::string> oldData = ReadRegularFile(data);
    std::error_code error;
    const bool textExisted = fs::exists(fs::symlink_status(text, error));
    const bool dataExisted = fs::exists(fs::symlink_status(data, error));
    const bool canSave = SaveCanSucceed(base);

    TMenuItem* item =
        overwrite ? (mono ? window_.save3 : window_.save1) : (mono ? window_.save4 : window_.save2);
    item->Action()->trigger();

    // Save as asks before replacing a file of the pair; the overwrite saves never ask.
    const bool asks = !overwrite && (textExisted || dataExisted);
    if (questions_ != (asks ? 1 : 0)) {
      return "the save asked " + std::to_string(questions_) + " questions, expected " +
             std::to_string(asks ? 1 : 0);
    }
    if (asks && !replaceAnswer_) {
      description += " (not replaced)";
      if (ReadRegularFile(text) != oldText || ReadRegularFile(data) != oldData ||
          fs::exists(fs::symlink_status(text, error)) != textExisted ||
          fs::exists(fs::symlink_status(data, error)) != dataExisted) {
        return "a save answered No changed the pair";
      }
      return {};
    }

    if (const std::string leftover = LeftoverIn(text.parent_path()); !leftover.empty()) {
      return "a temporary file was left behind: " + leftover;
    }
    if (!canSave) {
      ++savesRefused_;
      expectedBox_ = kSaveFailure + base.string();
      if (ReadRegularFile(text) != oldText || ReadRegularFile(data) != oldData) {
        return "a failed save changed the old pair";
      }
      if (fs::exists(fs::symlink_status(text, error)) != textExisted ||
          fs::exists(fs::symlink_status(data, error)) != dataExisted) {
        return "a failed save created or removed a file of the pair";
      }
      return {};
    }
    if (!boxes_.empty()) return CheckBoxes();  // a save that should have worked and did not
    ++savesWritten_;
    if (ReadRegularFile(data) != DataBytesOf(model_.Cells, mono))
      return "the saved data file differs from the field";
    TCellIndices cells{};
    if (const TStatus error = LoadPatternFile(data, cells)) {
      return "the saved data file does not read back: " + error->Reason;
    }
    if (cells != (mono ? MonoOf(model_.Cells) : model_.Cells)) {
      return "the saved data file reads back different from the field";
    }
    const TCellSamples samples = SamplesOf(model_.Cells);
    if (ReadRegularFile(text) !=
        (mono ? MonoPatternBytes(samples) : ColorPatternBytes(samples)).Text) {
      return "the saved text file differs from the field";
    }
    if (overwrite) {
      model_.Status = kSavedMessage;
      model_.TimerEnabled = true;
    }
    return {};
  }

  // The first temporary file of the pair writer in `folder`, if any.
  static std::string LeftoverIn(const fs::path& folder) {
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
      const std::string name = it->path().filename().string();
      if (name.find(".speckwork-") != std::string::npos) return it->path().string();
    }
    return {};
  }

  // The user replaces the status box's text: the box is an ordinary edit box. A
  // failed save must then leave the typed text, and a save that worked replace it.
  std::string TypeEvent(std::string& description) {
    static const std::vector<std::string> texts = {"", "memo", "pattern 7"};
    const std::string& text = dice_.Pick(texts);
    description += " \"" + text + "\"";
    window_.Edit1->selectAll();
    QTest::keyClick(window_.Edit1, Qt::Key_Backspace);
    QTest::keyClicks(window_.Edit1, QString::fromStdString(text));
    model_.Status = text;
    return {};
  }

  // Lets the window repaint and its timer tick, as an idle moment does. A tick
  // empties Edit1 and disables the timer; nothing else may change.
  std::string IdleEvent() {
    QCoreApplication::processEvents();
    const bool enabled = window_.Timer1->Enabled();
    if (enabled == model_.TimerEnabled) return {};
    if (enabled) return "Timer1 enabled itself while idle";
    model_.TimerEnabled = false;
    model_.Status.clear();
    return {};
  }

  Dice dice_;
  TSpeckwork window_{nullptr};
  Model model_;
  fs::path root_;
  std::vector<std::string> openNames_;
  std::vector<std::string> saveNames_;
  Qt::MouseButtons held_;
  std::vector<std::string> boxes_;
  std::optional<std::string> expectedBox_;
  std::optional<std::string> answer_;
  int dialogCalls_ = 0;
  const TCommonDialog* dialogAsked_ = nullptr;
  const TCommonDialog* expectedDialog_ = nullptr;  // none: the command asks no dialog
  int questions_ = 0;
  bool replaceAnswer_ = true;
  int saveQuestions_ = 0;
  int expectedSaveQuestions_ = 0;
  TSaveAnswer saveAnswer_ = TSaveAnswer::Cancel;
  std::array<std::uint64_t, KindCount> tally_{};
  std::uint64_t savesWritten_ = 0;
  std::uint64_t savesRefused_ = 0;
  std::int64_t now_ = 1000000;  // the test clock playback reads
};

// A digest (64-bit FNV-1a) of the events' descriptions, with the run's own folder
// written "ROOT", so that runs anywhere compare.
class EventDigest {
 public:
  explicit EventDigest(const fs::path& root) : root_(root.string()) {}
  void Add(std::string description) {
    for (std::size_t at = 0; (at = description.find(root_, at)) != std::string::npos;) {
      description.replace(at, root_.size(), "ROOT");
    }
    for (const char c : description + '\n') {
      hash_ = (hash_ ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
    }
  }
  std::string Text() const {
    char text[20];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash_));
    return text;
  }

 private:
  std::string root_;
  std::uint64_t hash_ = 0xcbf29ce484222325ULL;
};

// ---- Tests ---------------------------------------------------------------------

TEST(RandomEvents, EveryEventChangesOnlyWhatItShould) {
  std::string error;
  const std::uint64_t seed = EnvNumber("SPECKWORK_EVENT_SEED", error).value_or(kDefaultSeed);
  const std::uint64_t count = EnvNumber("SPECKWORK_EVENT_COUNT", error).value_or(kDefaultCount);
  ASSERT_TRUE(error.empty()) << error;

  EventRun run(seed);
  const std::string start = run.Check();
  ASSERT_TRUE(start.empty()) << "before the first event (seed " << seed << "): " << start;

  constexpr std::size_t kRecent = 12;
  std::deque<std::string> recent;
  const auto begin = std::chrono::steady_clock::now();
  EventDigest digest(run.Root());
  for (std::uint64_t index = 0; index < count; ++index) {
    std::string description;
    const std::string failure = run.Step(description);
    digest.Add(description);
    recent.push_back("#" + std::to_string(index) + " " + description);
    if (recent.size() > kRecent) recent.pop_front();
    if (!failure.empty()) {
      std::string last;
      for (const std::string& event : recent) last += "\n  " + event;
      FAIL() << "seed " << seed << ", event #" << index << " (" << description << "): " << failure
             << "\nlast events:" << last << "\nreplay with SPECKWORK_EVENT_SEED=" << seed
             << " SPECKWORK_EVENT_COUNT=" << index + 1;
    }
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  const std::string summary = "events " + digest.Text() + "; " + run.Tally();
  std::printf("random events: %llu events, seed %llu, %.1f s, no findings\n  %s\n",
              static_cast<unsigned long long>(count), static_cast<unsigned long long>(seed),
              seconds, summary.c_str());
  if (seed == kDefaultSeed && count == kDefaultCount) {
    EXPECT_EQ(summary, kDefaultRun) << "the default run's events differ from those it gives "
                                       "everywhere else";
  }
}

// The checks themselves must notice what they are there for: a cell painted behind
// the model's back, a colour outside the palette, and an error box nobody expected.
TEST(RandomEvents, TheChecksNoticeWhatTheyLookFor) {
  EventRun run(1);
  ASSERT_EQ(run.Check(), "");

  run.Window().PaintCell(5, 7, Palette[2]);
  EXPECT_EQ(run.Check(), "cell (5, 7) holds palette entry 2, expected 8");
  run.Window().PaintCell(5, 7, Palette[BlackIndex]);
  ASSERT_EQ(run.Check(), "");

  run.Window().PaintCell(31, 0, 0x00123456);
  EXPECT_EQ(run.Check(), "cell (31, 0) holds 0x00123456, which is no palette colour");
  run.Window().PaintCell(31, 0, Palette[BlackIndex]);
  ASSERT_EQ(run.Check(), "");

  run.Window().PenDown = 1;
  EXPECT_EQ(run.Check(), "PenDown is 1, expected 0");
  run.Window().PenDown = 0;

  std::string description;
  bool flagged = false;
  // Any event will do; the box shown during it is not one the event explains.
  TCommonDialog::SetHook([](TCommonDialog&) {
    ShowErrorBox("boom");
    return false;
  });
  for (int i = 0; i < 200 && !flagged; ++i) {
    const std::string failure = run.Step(description);
    flagged = failure.find("[boom]") != std::string::npos;
  }
  EXPECT_TRUE(flagged) << "an error box shown from a dialog went unnoticed";
}

}  // namespace
