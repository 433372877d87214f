// The main window's own commands, timed on the real window (offscreen unless
// QT_QPA_PLATFORM says otherwise), each beside its baseline:
//  - opening a pattern (read, paint 1024 cells, grid, count) against reading the
//    file and filling 1024 cell rectangles in a raw buffer, and beside them the
//    whole open command, which also puts the counts in their boxes;
//  - a drag of 10,000 moves over Image1, each move delivered as the window system
//    delivers it and followed by the repaint it causes, against the same events on
//    a minimal widget whose move handler only asks for a 7 x 7 repaint; and beside
//    it a fast drag whose every move paints a new cell;
//  - that fast drag with live output on, against the same drag with it off;
//  - a keystroke in the text window's text of 100 characters, scrolling, until
//    its preview is repainted, against the same keystroke in a bare text box
//    (the goal is one 60 Hz frame, 16 ms);
//  - with live output to a DDP receiver on loopback, the time from a click's
//    press reaching the window to the first packet of the frame it painted
//    (PaintToPacket: one long run, not repeated; its figures are counters).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/Identity.h"
#include "app/TextWindow.h"
#include "app/Unit1.h"
#include "core/field/counts.h"
#include "core/field/field.h"
#include "instructions.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"

// Qt's entry for simulated window-system mouse input (what QTest uses): the event
// travels the same way a real one does, from the window to the widget under it.
void qt_handleMouseEvent(QWindow* window, const QPointF& local, const QPointF& global,
                         Qt::MouseButtons state, Qt::MouseButton button, QEvent::Type type,
                         Qt::KeyboardModifiers mods, int timestamp);

namespace {

constexpr int DragMoves = 10000;

// Counts the paint events a widget receives.
class TPaintCounter : public QObject {
 public:
  explicit TPaintCounter(QWidget* widget) : QObject(widget) { widget->installEventFilter(this); }
  long Paints = 0;

 protected:
  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++Paints;
    return false;
  }
};

// The baseline for the drag: a field-sized window that asks for the cell under
// the pointer to be repainted and does nothing else.
class TMinimalField : public QWidget {
 public:
  TMinimalField() {
    setMouseTracking(true);
    resize(FieldPictureSize, FieldPictureSize);
  }

 protected:
  void mouseMoveEvent(QMouseEvent* event) override {
    const QPoint p = event->position().toPoint();
    update(p.x() / CellSize * CellSize + 1, p.y() / CellSize * CellSize + 1, 7, 7);
  }
};

TMinimalField* minimalField = nullptr;
TPaintCounter* fieldPaints = nullptr;
TPaintCounter* minimalPaints = nullptr;
int timestamp = 0;

void WaitExposed(QWidget* widget) {
  QElapsedTimer clock;
  clock.start();
  while (!(widget->windowHandle() && widget->windowHandle()->isExposed())) {
    if (clock.elapsed() > 10000) {
      std::fprintf(stderr, "bench_window: the window was never shown\n");
      std::exit(1);
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  QCoreApplication::processEvents();
}

// The pointer positions of the drag in picture pixels: row after row across the
// field, one pixel per move, alternating direction. Eight moves in a row stay in
// one cell, as in a slow drag.
std::vector<QPoint> DragPath() {
  std::vector<QPoint> path;
  path.reserve(DragMoves);
  for (int i = 0; i < DragMoves; ++i) {
    const int row = i / 256;
    const int column = i % 256;
    path.emplace_back(row % 2 == 0 ? column : 255 - column, 2 + row * 6);
  }
  return path;
}
const std::vector<QPoint> Path = DragPath();

// A fast drag: every move lands in the next cell, through all 1024 cells in turn,
// so that every move paints a cell and shows a new column.
std::vector<QPoint> CellPath() {
  std::vector<QPoint> path;
  path.reserve(CellCount);
  for (int i = 0; i < CellCount; ++i) {
    const int row = i / FieldCells;
    const int column = i % FieldCells;
    path.emplace_back((row % 2 == 0 ? column : FieldCells - 1 - column) * CellSize + 4,
                      row * CellSize + 4);
  }
  return path;
}
const std::vector<QPoint> Cells = CellPath();
constexpr int CellStrokes = 10;  // 10,240 moves

void Send(QWindow* window, QPoint local, Qt::MouseButtons held, Qt::MouseButton button,
          QEvent::Type type) {
  timestamp += 16;
  qt_handleMouseEvent(window, local, window->mapToGlobal(QPointF(local)), held, button, type,
                      Qt::NoModifier, timestamp);
}

// Delivers what an event caused: the events it posted, then those that they
// posted in turn (a repaint request handled in the first pass may post the paint).
void Settle() {
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents();
}

// Press, the moves each followed by the repaint they cause, release. The left
// button paints the chosen colour (red), the right one black: strokes alternate
// between them, so that every stroke changes every cell it crosses. A cell
// painted in the colour it already shows asks for no repaint at all.
Qt::MouseButton nextButton = Qt::LeftButton;
void Stroke(QWidget* picture, const std::vector<QPoint>& path) {
  const Qt::MouseButton button = nextButton;
  nextButton = button == Qt::LeftButton ? Qt::RightButton : Qt::LeftButton;
  QWidget* top = picture->window();
  QWindow* window = top->windowHandle();
  const QPoint origin = picture->mapTo(top, QPoint(0, 0));
  Send(window, origin + path.front(), button, button, QEvent::MouseButtonPress);
  Settle();
  for (const QPoint& p : path) {
    Send(window, origin + p, button, Qt::NoButton, QEvent::MouseMove);
    Settle();
  }
  Send(window, origin + path.back(), Qt::NoButton, button, QEvent::MouseButtonRelease);
  Settle();
  timestamp += 1000;  // the next press is no double click
}

// Times `strokes` strokes along `path` per iteration and reports how many paints
// the picture received per move.
void TimeStrokes(benchmark::State& state, QWidget* picture, const TPaintCounter* counter,
                 const std::vector<QPoint>& path, int strokes) {
  const long before = counter->Paints;
  for (auto _ : state) {
    for (int i = 0; i < strokes; ++i) Stroke(picture, path);
  }
  const double moves = static_cast<double>(state.iterations()) * strokes * path.size();
  state.counters["paints_per_move"] = static_cast<double>(counter->Paints - before) / moves;
}

void DragImage1(benchmark::State& state) {
  TimeStrokes(state, Speckwork->Image1, fieldPaints, Path, 1);
}
void DragImage1_Baseline(benchmark::State& state) {
  TimeStrokes(state, minimalField, minimalPaints, Path, 1);
}
void DragNewCellEveryMove(benchmark::State& state) {
  TimeStrokes(state, Speckwork->Image1, fieldPaints, Cells, CellStrokes);
}
void DragNewCellEveryMove_Baseline(benchmark::State& state) {
  TimeStrokes(state, minimalField, minimalPaints, Cells, CellStrokes);
}
// The same fast drag with live output on: every move hands the field to the
// worker. The target is no serial device, so the worker fails and waits a second
// before each new try and no byte leaves the program; the drag pays on the GUI
// thread what it pays with a display that answers (the dots sampled and copied
// to the worker), which DragNewCellEveryMove is its baseline for.
void DragNewCellEveryMoveLiveOutput(benchmark::State& state) {
  TLiveSettings settings;
  settings.Target = ParseLiveTarget("tpm2:/dev/null").Value();
  Speckwork->StartLiveOutput(settings);
  TimeStrokes(state, Speckwork->Image1, fieldPaints, Cells, CellStrokes);
  Speckwork->StopLiveOutput();
}

// Paint to packet: a click every 30 ms on one cell, the left and the right button
// in turn, so each click changes the cell. The clicks come further apart than the
// worker's 20 ms deadlines, so none waits for one: the figure is the way from the
// event to the wire (the window's handling, the hand-over, the worker's wake, the
// frame made and sent), which a faster drag adds at most one interval to. The
// receiver is a socket here, read by this thread once the click is handled; every
// wait is bounded.
void PaintToPacket(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  constexpr int Clicks = 500;
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  TLiveSettings settings;
  settings.Target =
      ParseLiveTarget("ddp://127.0.0.1:" + std::to_string(ntohs(address.sin_port))).Value();
  Speckwork->StartLiveOutput(settings);
  QWidget* picture = Speckwork->Image1;
  QWindow* window = picture->window()->windowHandle();
  const QPoint at = picture->mapTo(picture->window(), QPoint(4 * CellSize + 4, 4 * CellSize + 4));
  std::uint8_t packet[2048];
  const auto drain = [&] {
    while (::recv(fd, packet, sizeof packet, 0) > 0) {
    }
  };
  std::vector<double> latencies;
  int lost = 0;
  for (auto _ : state) {
    Clock::time_point due = Clock::now();
    for (int n = 0; n < Clicks; ++n) {
      due += std::chrono::milliseconds(30);
      std::this_thread::sleep_until(due);
      drain();
      const Qt::MouseButton button = n % 2 == 0 ? Qt::LeftButton : Qt::RightButton;
      const Clock::time_point start = Clock::now();
      Send(window, at, button, button, QEvent::MouseButtonPress);
      Settle();
      Send(window, at, Qt::NoButton, button, QEvent::MouseButtonRelease);
      Settle();
      timestamp += 1000;  // the next press is no double click
      // The frame's first packet: the one at offset 0.
      bool seen = false;
      const Clock::time_point bound = start + std::chrono::seconds(1);
      while (!seen && Clock::now() < bound) {
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, 5) <= 0) continue;
        const ssize_t size = ::recv(fd, packet, sizeof packet, 0);
        seen = size >= 10 && (packet[4] | packet[5] | packet[6] | packet[7]) == 0;
      }
      if (!seen) {
        ++lost;
        continue;
      }
      latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
  }
  Speckwork->StopLiveOutput();
  ::close(fd);
  std::sort(latencies.begin(), latencies.end());
  const auto at_ = [&](double fraction) {
    return latencies.empty() ? 0.0
                             : latencies[static_cast<std::size_t>(
                                   fraction * static_cast<double>(latencies.size() - 1))];
  };
  state.counters["clicks"] = Clicks;
  state.counters["lost"] = lost;
  state.counters["p50_ms"] = at_(0.50);
  state.counters["p99_ms"] = at_(0.99);
  state.counters["max_ms"] = at_(1.0);
  if (lost > 0) state.SkipWithError("a click's frame never came");
}

// ---- Open ------------------------------------------------------------------------------

const std::filesystem::path OpenFolder = std::filesystem::absolute("bench-open");
std::array<std::filesystem::path, 2> OpenFiles;

// Two patterns to open in turn, so that every open changes the field.
void WritePatterns() {
  std::filesystem::create_directories(OpenFolder);
  for (int f = 0; f < 2; ++f) {
    std::string bytes(PatternDataSize, '\n');
    std::uint32_t state = 777u + static_cast<std::uint32_t>(f);
    for (int n = 0; n < CellCount; ++n) {
      state = state * 1103515245u + 12345u;
      bytes[static_cast<std::size_t>(n)] = static_cast<char>((state >> 16) % 9);
    }
    OpenFiles[f] = OpenFolder / (f == 0 ? "first.dat" : "second.dat");
    std::FILE* file = std::fopen(OpenFiles[f].c_str(), "wb");
    if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
        std::fclose(file) != 0) {
      std::perror("bench_window: writing a pattern");
      std::exit(1);
    }
  }
}

std::filesystem::path nextOpen;

// Between two opens, untimed, the window repaints the field and the preview, as it
// does after every open. The baselines get the same repaint, so that every open
// starts with the caches in the same state.
void RepaintBetweenOpens() {
  Speckwork->Image1->update();
  Speckwork->PaintBox1->update();
  Settle();
}

// What an open does to the field: read the file, paint its 1024 cells on the
// field's picture and the preview (each change handed to the view for repainting),
// draw the grid and count the dots, with the window's own operations.
void OpenPattern(benchmark::State& state) {
  int turn = 0;
  for (auto _ : state) {
    PauseMeasuring(state);
    RepaintBetweenOpens();
    const std::filesystem::path& path = OpenFiles[turn++ & 1];
    ResumeMeasuring(state);
    const TStatus loaded = Speckwork->ReadPattern(path);
    Speckwork->DrawGridLines();
    TPhysicalCount count = CountPhysical(SampleCells(*Speckwork->Image1->Canvas));
    benchmark::DoNotOptimize(loaded);
    benchmark::DoNotOptimize(count);
  }
}

// The open command as the menu runs it, the file named without a dialog: besides
// the steps above it shows the counts in the eight count boxes and the bar.
// It opens a pattern into a window of one frame, as the window starts: the frames
// another benchmark added (the change of frame's) go first, since with more than
// one the open would ask whether they may go.
void OpenCommand(benchmark::State& state) {
  CALLGRIND_TOGGLE_COLLECT;
  while (Speckwork->Animation.Frames.size() > 1)
    Speckwork->deleteframe1Click(Speckwork->deleteframe1);
  CALLGRIND_TOGGLE_COLLECT;
  TCommonDialog::SetHook([](TCommonDialog& dialog) {
    dialog.FileName = nextOpen.string();
    return true;
  });
  int turn = 0;
  for (auto _ : state) {
    PauseMeasuring(state);
    RepaintBetweenOpens();
    nextOpen = OpenFiles[turn++ & 1];
    ResumeMeasuring(state);
    Speckwork->open1Click(Speckwork->open1);
  }
  TCommonDialog::SetHook(nullptr);
}

void OpenPattern_Baseline(benchmark::State& state) {
  std::vector<std::uint32_t> pixels(FieldPictureSize * FieldPictureSize, 0xFF000000u);
  std::array<unsigned char, PatternDataSize> bytes{};
  int turn = 0;
  for (auto _ : state) {
    PauseMeasuring(state);
    RepaintBetweenOpens();
    const std::filesystem::path& path = OpenFiles[turn++ & 1];
    ResumeMeasuring(state);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const ssize_t got = ::read(fd, bytes.data(), bytes.size());
    ::close(fd);
    if (got < CellCount) {
      state.SkipWithError("short read");
      break;
    }
    for (int n = 0; n < CellCount; ++n) {
      const std::uint32_t value = TCanvas::StoredOf(Palette[bytes[n] % 9]);
      const TRect cell = CellRectOf(FileCellColumn(n), FileCellRow(n));
      for (int y = cell.Top; y < cell.Bottom; ++y) {
        std::uint32_t* row = pixels.data() + y * FieldPictureSize;
        for (int x = cell.Left; x < cell.Right; ++x) row[x] = value;
      }
    }
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
  }
}

// Changing the current frame: the field's cells kept with the frame left and the
// next frame's 1024 cells painted with the grid, as the next-frame command does.
// Its baseline is the open baseline: a read and a fill of 1024 cells.
void FrameChange(benchmark::State& state) {
  CALLGRIND_TOGGLE_COLLECT;  // the two frames are made uncounted, as they are untimed
  if (Speckwork->Animation.Frames.size() < 2) {
    TStatus first = Speckwork->ReadPattern(OpenFiles[0]);
    Speckwork->addframe1Click(Speckwork->addframe1);
    TStatus second = Speckwork->ReadPattern(OpenFiles[1]);
    if (first || second) {
      CALLGRIND_TOGGLE_COLLECT;
      state.SkipWithError("the benchmark's patterns could not be read");
      return;
    }
  }
  CALLGRIND_TOGGLE_COLLECT;
  for (auto _ : state) {
    PauseMeasuring(state);
    RepaintBetweenOpens();
    ResumeMeasuring(state);
    Speckwork->nextframe1Click(Speckwork->nextframe1);
  }
}

// ---- The text window's preview ---------------------------------------------------

// A shop's message of 100 characters, Japanese and Latin, in the default
// scrolling font.
std::string HundredCharacters() {
  const std::u32string piece = U"営業中 OPEN 10:00-19:00 本日のおすすめ ";
  std::u32string text;
  while (text.size() < 100) text += piece;
  text.resize(100);
  std::string utf8;
  for (const char32_t c : text) utf8 += Utf8Of(c);
  return utf8;
}

// A key typed at the start of the text and taken back at the next iteration, so
// every keystroke changes the text, and the scroll's first frame that the
// preview shows, and the text stays 100 characters long, give or take one.
// Delivered to the box with the focus as the window system's are.
bool typedLast = false;
void Keystroke(QWidget* box) {
  const int key = typedLast ? Qt::Key_Backspace : Qt::Key_W;
  const QString text = typedLast ? QString(QChar(8)) : QStringLiteral("W");
  typedLast = !typedLast;
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QCoreApplication::sendEvent(box, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QCoreApplication::sendEvent(box, &release);
}

void MoveCursorToStart(QPlainTextEdit* box) {
  QTextCursor cursor = box->textCursor();
  cursor.movePosition(QTextCursor::Start);
  box->setTextCursor(cursor);
}

// From the key to the preview repainted: the text laid out and every frame of
// its scroll made, the first frame shown and painted.
void TextPreviewKeystroke(benchmark::State& state) {
  Speckwork->text1Click(Speckwork->text1);
  TTextWindow& window = *Speckwork->TextWindow;
  window.ComboBox3->ItemIndex = 1;  // scrolling left, in the default scrolling font
  // Each key waits for its frames, so that the figure is all of their making.
  window.PreviewWait = std::chrono::minutes(1);
  window.Memo1->Text = HundredCharacters();
  window.Recompose();
  if (window.Frames().Frames.empty()) {
    state.SkipWithError(("no frames: " + window.Label11->Caption()).c_str());
    return;
  }
  WaitExposed(&window);
  window.Memo1->setFocus();
  MoveCursorToStart(window.Memo1);
  TPaintCounter paints(window.Image1);
  const long before = paints.Paints;
  for (auto _ : state) {
    Keystroke(window.Memo1);
    Settle();
  }
  window.Timer1->Enabled = false;
  state.counters["frames"] = static_cast<double>(window.Frames().Frames.size());
  state.counters["paints_per_key"] =
      static_cast<double>(paints.Paints - before) / static_cast<double>(state.iterations());
  window.Hide();
}

// The same keystrokes in a bare text box of the same size and text.
void TextPreviewKeystroke_Baseline(benchmark::State& state) {
  QPlainTextEdit box;
  box.resize(284, 64);
  box.setPlainText(QString::fromStdString(HundredCharacters()));
  box.show();
  WaitExposed(&box);
  box.setFocus();
  MoveCursorToStart(&box);
  for (auto _ : state) {
    Keystroke(&box);
    Settle();
  }
}

}  // namespace

BENCHMARK(OpenPattern)->Apply(Iterated);
BENCHMARK(OpenPattern_Baseline)->Apply(Iterated);
BENCHMARK(OpenCommand)->Apply(Iterated);
BENCHMARK(FrameChange)->Apply(Iterated);
BENCHMARK(DragImage1)->Unit(benchmark::kMillisecond)->Apply(Iterated);
BENCHMARK(DragImage1_Baseline)->Unit(benchmark::kMillisecond)->Apply(Iterated);
BENCHMARK(DragNewCellEveryMove)->Unit(benchmark::kMillisecond)->Apply(Iterated);
BENCHMARK(DragNewCellEveryMove_Baseline)->Unit(benchmark::kMillisecond)->Apply(Iterated);
BENCHMARK(DragNewCellEveryMoveLiveOutput)->Unit(benchmark::kMillisecond)->Apply(Iterated);
BENCHMARK(TextPreviewKeystroke)->Unit(benchmark::kMillisecond)->Apply(Iterated);
BENCHMARK(TextPreviewKeystroke_Baseline)->Unit(benchmark::kMillisecond)->Apply(Iterated);
BENCHMARK(PaintToPacket)->Iterations(1)->Repetitions(1)->UseRealTime()->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  SetErrorBoxHook([](const std::string& message) {
    std::fprintf(stderr, "bench_window: error box: %s\n", message.c_str());
    std::exit(1);
  });
  // A benchmark never waits for an answer nobody gives: a question is a fault of
  // the benchmark's own set-up, said and ended at once.
  SetQuestionBoxHook([](const std::string& message) -> bool {
    std::fprintf(stderr, "bench_window: question box: %s\n", message.c_str());
    std::exit(1);
  });
  SetSaveQuestionBoxHook([](const std::string& message) -> TSaveAnswer {
    std::fprintf(stderr, "bench_window: save question: %s\n", message.c_str());
    std::exit(1);
  });
  Application->Initialize(argc, argv, SpeckworkInfo());
  Application->CreateForm(Speckwork);
  Speckwork->show();
  minimalField = new TMinimalField;
  minimalField->move(400, 0);
  minimalField->show();
  WaitExposed(Speckwork);
  WaitExposed(minimalField);
  fieldPaints = new TPaintCounter(Speckwork->Image1);
  minimalPaints = new TPaintCounter(minimalField);
  WritePatterns();

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(OpenFolder);
  delete minimalField;
  delete Speckwork;
  Speckwork = nullptr;
  return 0;
}
