// The core operations, each beside a baseline that does the same work in the
// simplest direct way: raw pixel writes, a raw scan of the sample points, snprintf
// into one buffer, and the temporary-file, sync and rename steps by hand. Before
// timing, every pair is checked to produce the same result, so that a baseline
// can never be faster by doing less.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/field/counts.h"
#include "core/field/field.h"
#include "core/field/surface.h"
#include "core/formats/patterns.h"
#include "core/save/patternfiles.h"
#include "core/wiring/wiringpicture.h"
#include "instructions.h"

namespace {

// Counted in pixels, not bytes: row y of a raw buffer starts at pixels + y * Stride. CheckPaint
// compares such buffers with canvas.Bits() in one piece, so this must also be the canvas's own row
// length, without padding.
constexpr int Stride = FieldPictureSize;
// The raw writers store colours in the canvas's own pixel form, so that their buffers can be
// compared with it bit for bit. RawSample goes the other way with ColorOfStored.
constexpr std::uint32_t Stored(TColor color) { return TCanvas::StoredOf(color); }

// A field mixing every palette entry, black most often, as drawn patterns are.
std::array<std::uint8_t, CellCount> FieldIndices() {
  std::array<std::uint8_t, CellCount> indices{};
  // The fixed seed gives the same field in every run, so figures from different runs measure the
  // same work.
  std::uint32_t state = 12345;
  for (auto& index : indices) {
    state = state * 1103515245u + 12345u;
    // The high half of the state is used because the low bits of such a generator repeat after
    // short periods. Picks 0 to 8 stand as they are, and the seven picks 9 to 15 all become
    // BlackIndex.
    const unsigned pick = (state >> 16) % 16;
    index = static_cast<std::uint8_t>(pick < 9 ? pick : BlackIndex);
  }
  return indices;
}

// Filled once during static initialization, before main runs, and constant after that. Both
// ColorOfCell functions read it, so the painted field and the samples agree.
const std::array<std::uint8_t, CellCount> Indices = FieldIndices();

TColor ColorOfCell(int cell) { return Palette[Indices[static_cast<std::size_t>(cell)]]; }

// The colour of a cell in pass `turn` of a painting benchmark. Odd passes shift
// every cell to the next palette entry, so each pass changes every cell: painting
// a cell in the colour it already shows changes no pixel and is skipped, and that
// is not what these figures measure.
TColor ColorOfCell(int cell, int turn) {
  // The remainder wraps the last palette entry round to the first: with nine entries, index 8 in
  // an odd pass gives (8 + 1) % 9 = 0. Only the parity of `turn` counts, so pass 2 shows the
  // colours of pass 0 again.
  return Palette[(Indices[static_cast<std::size_t>(cell)] + turn % 2) % Palette.size()];
}

// Ends the process with status 1. The checks run before any benchmark, so no figures are printed
// for a pair that disagrees.
void Fail(const char* what) {
  std::fprintf(stderr, "bench_core: %s differs from its baseline\n", what);
  std::exit(1);
}

// ---- PaintCell ----------------------------------------------------------------------

void PaintAll(TCanvas& canvas, int dotShape, int turn) {
  // The cells are visited row by row, in the same order as in RawSquares and RawRounds. Shape 0 is
  // the square that RawSquares draws, shape 1 the round dot of RawRounds.
  for (int y = 0; y < FieldCells; ++y) {
    for (int x = 0; x < FieldCells; ++x)
      PaintCell(canvas, dotShape, x, y, ColorOfCell(y * FieldCells + x, turn));
  }
}

void RawSquares(std::uint32_t* pixels, int turn) {
  for (int y = 0; y < FieldCells; ++y) {
    for (int x = 0; x < FieldCells; ++x) {
      const std::uint32_t value = Stored(ColorOfCell(y * FieldCells + x, turn));
      // The square starts one pixel in from the cell's corner on both axes, which leaves the
      // cell's first row and column alone. Cell (2, 1) starts at pixel (2 * CellSize + 1, CellSize
      // + 1).
      std::uint32_t* row = pixels + (y * CellSize + 1) * Stride + x * CellSize + 1;
      // The side of 7 is written out here and not derived from CellSize. If PaintCell's square
      // changes, this has to follow, or CheckPaint stops the program.
      for (int r = 0; r < 7; ++r, row += Stride) {
        for (int c = 0; c < 7; ++c) row[c] = value;
      }
    }
  }
}

// The round dot's pixels per row of its 6 x 6 box, as [first, last) columns: the
// pixel centres inside the inscribed circle, worked out once.
struct TSpan {
  int First;
  int Last;
};
// Tests each pixel centre against a circle of radius 3 around the middle of the box. In row 0, dy
// is -2.5, so columns 1 to 4 pass (2.25 + 6.25 = 8.5) and column 0 does not (6.25 + 6.25 = 12.5),
// giving [1, 5). Row 5 mirrors it, and rows 1 to 4 get the full [0, 6).
std::array<TSpan, 6> RoundSpans() {
  std::array<TSpan, 6> spans{};
  for (int r = 0; r < 6; ++r) {
    // An empty span with its ends swapped, so that the first column found sets both ends through
    // min and max. A row without any hit would stay empty and draw nothing.
    spans[r] = TSpan{6, 0};
    for (int c = 0; c < 6; ++c) {
      const double dx = c + 0.5 - 3.0;
      const double dy = r + 0.5 - 3.0;
      if (dx * dx + dy * dy <= 9.0) {
        spans[r].First = std::min(spans[r].First, c);
        spans[r].Last = std::max(spans[r].Last, c + 1);
      }
    }
  }
  return spans;
}
const std::array<TSpan, 6> Spans = RoundSpans();

void RawRounds(std::uint32_t* pixels, int turn) {
  for (int y = 0; y < FieldCells; ++y) {
    for (int x = 0; x < FieldCells; ++x) {
      const std::uint32_t value = Stored(ColorOfCell(y * FieldCells + x, turn));
      // The 6 x 6 box starts two pixels in, one further than the square, and ends on the same last
      // pixel as the 7 x 7 one.
      std::uint32_t* row = pixels + (y * CellSize + 2) * Stride + x * CellSize + 2;
      for (int r = 0; r < 6; ++r, row += Stride) {
        // The box's corners outside the circle are not written, so they keep what was there
        // before. That is why CheckPaint starts each shape on a fresh canvas and buffer.
        for (int c = Spans[r].First; c < Spans[r].Last; ++c) row[c] = value;
      }
    }
  }
}

TCanvas FieldCanvas() {
  TCanvas canvas(FieldPictureSize, FieldPictureSize);
  DrawGridLines(canvas);  // leaves the pen 2 wide, as in the window
  return canvas;
}

void PaintCellSquare(benchmark::State& state) {
  TCanvas canvas = FieldCanvas();
  int turn = 0;
  for (auto _ : state) {
    // `turn` keeps counting across iterations, so each pass paints colours that differ from those
    // the pass before left.
    PaintAll(canvas, 0, turn++);
    benchmark::DoNotOptimize(canvas.Bits());
    benchmark::ClobberMemory();
  }
  // Makes the report give a rate in cells, which is comparable with the baseline's because both
  // paint CellCount cells an iteration.
  state.SetItemsProcessed(state.iterations() * CellCount);
}

void PaintCellSquare_Baseline(benchmark::State& state) {
  std::vector<std::uint32_t> pixels(Stride * Stride, Stored(clBlack));
  int turn = 0;
  for (auto _ : state) {
    RawSquares(pixels.data(), turn++);
    // Nothing reads these pixels afterwards. Letting the pointer escape and then declaring memory
    // clobbered makes the compiler carry out the writes of every pass instead of dropping them.
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * CellCount);
}

void PaintCellRound(benchmark::State& state) {
  TCanvas canvas = FieldCanvas();
  int turn = 0;
  for (auto _ : state) {
    PaintAll(canvas, 1, turn++);
    benchmark::DoNotOptimize(canvas.Bits());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * CellCount);
}

void PaintCellRound_Baseline(benchmark::State& state) {
  std::vector<std::uint32_t> pixels(Stride * Stride, Stored(clBlack));
  int turn = 0;
  for (auto _ : state) {
    RawRounds(pixels.data(), turn++);
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * CellCount);
}

// Both ways must leave the same pixels in every cell.
void CheckPaint() {
  for (int shape = 0; shape < 2; ++shape) {
    // A bare canvas, not FieldCanvas(): the raw buffer has no grid lines, and the comparison
    // covers every pixel. The pen width that DrawGridLines would have left is therefore set by
    // hand.
    TCanvas canvas(FieldPictureSize, FieldPictureSize);
    canvas.Pen.Width = 2;
    std::vector<std::uint32_t> pixels(Stride * Stride, Stored(clBlack));
    // Three passes cover the first painting, a repaint in shifted colours, and the return to the
    // first colours over the shifted ones.
    for (int turn = 0; turn < 3; ++turn) {
      PaintAll(canvas, shape, turn);
      shape == 0 ? RawSquares(pixels.data(), turn) : RawRounds(pixels.data(), turn);
      // The whole picture is compared, at 4 bytes a pixel, so a pixel painted outside a cell's dot
      // is caught as well as a wrong colour inside it.
      if (std::memcmp(pixels.data(), canvas.Bits(), pixels.size() * 4) != 0) {
        Fail(shape == 0 ? "PaintCell square" : "PaintCell round");
      }
    }
  }
}

// ---- Counts -----------------------------------------------------------------------

TCanvas PaintedField() {
  TCanvas canvas = FieldCanvas();
  PaintAll(canvas, 0, 0);
  return canvas;
}

std::vector<std::uint32_t> PixelsOf(const TCanvas& canvas) {
  // Copies the pixels, so the result stays valid when the canvas passed in is a temporary, as in
  // PixelsOf(PaintedField()).
  return std::vector<std::uint32_t>(canvas.Bits(), canvas.Bits() + Stride * Stride);
}

TColor RawSample(const std::uint32_t* pixels, int x, int y) {
  // One pixel stands for the whole cell. Offset (3, 3) lies inside both the square and the round
  // dot, and off the cell's first row and column.
  return TCanvas::ColorOfStored(pixels[(y * CellSize + 3) * Stride + x * CellSize + 3]);
}

TPhysicalCount RawPhysical(const std::uint32_t* pixels) {
  TPhysicalCount count;
  for (int y = 0; y < FieldCells; ++y) {
    for (int x = 0; x < FieldCells; ++x) {
      // The values have red in the lowest byte, then green, then blue, and plain green is 0xEE,
      // not 0xFF. A mixed colour counts once for each of its parts: a yellow cell adds one red,
      // one green and one lit, so the three parts can add up to more than Lit.
      switch (RawSample(pixels, x, y)) {
        case 0x000000FF:
          ++count.Red;
          break;
        case 0x0000EE00:
          ++count.Green;
          break;
        case 0x00FF0000:
          ++count.Blue;
          break;
        case 0x0000FFFF:
          ++count.Red;
          ++count.Green;
          break;
        case 0x00FF00FF:
          ++count.Red;
          ++count.Blue;
          break;
        case 0x00FFFF00:
          ++count.Green;
          ++count.Blue;
          break;
        case 0x00FFFFFF:
          ++count.Red;
          ++count.Green;
          ++count.Blue;
          break;
        case 0x00999999:
          // Inside the switch, `continue` goes on to the next cell and so skips ++count.Lit, where
          // `break` would reach it. Grey and black cells are therefore not lit.
          continue;
        case 0x00000000:
          continue;
        // A colour outside the list counts as lit but adds to no part.
        default:
          break;
      }
      ++count.Lit;
    }
  }
  return count;
}

TVisualCount RawVisual(const std::uint32_t* pixels) {
  TVisualCount count;
  for (int y = 0; y < FieldCells; ++y) {
    for (int x = 0; x < FieldCells; ++x) {
      // Each cell counts under one colour at most, mixed colours having their own places. The
      // order red, green, blue, yellow, magenta, cyan, white is the one RawColorPair uses for its
      // indices 0 to 6.
      switch (RawSample(pixels, x, y)) {
        case 0x000000FF:
          ++count.Colors[0];
          break;
        case 0x0000EE00:
          ++count.Colors[1];
          break;
        case 0x00FF0000:
          ++count.Colors[2];
          break;
        case 0x0000FFFF:
          ++count.Colors[3];
          break;
        case 0x00FF00FF:
          ++count.Colors[4];
          break;
        case 0x00FFFF00:
          ++count.Colors[5];
          break;
        case 0x00FFFFFF:
          ++count.Colors[6];
          break;
        default:
          // Grey, black and unlisted colours all skip the total, so Total is the sum of Colors.
          // RawPhysical differs here: it counts an unlisted colour as lit.
          continue;
      }
      ++count.Total;
    }
  }
  return count;
}

void CountPhysical(benchmark::State& state) {
  const TCanvas canvas = PaintedField();
  for (auto _ : state) {
    // The leading :: is needed: inside this function the bare name means the benchmark itself.
    // Taking the samples from the canvas is part of the timed work, as RawPhysical also reads the
    // pixels itself.
    TPhysicalCount count = ::CountPhysical(SampleCells(canvas));
    benchmark::DoNotOptimize(count);
  }
}

void CountPhysical_Baseline(benchmark::State& state) {
  const std::vector<std::uint32_t> pixels = PixelsOf(PaintedField());
  for (auto _ : state) {
    // Makes the compiler assume the pixels may have changed. Without it, the count over a constant
    // buffer could be worked out once and moved out of the loop.
    benchmark::DoNotOptimize(pixels.data());
    TPhysicalCount count = RawPhysical(pixels.data());
    benchmark::DoNotOptimize(count);
  }
}

void CountVisual(benchmark::State& state) {
  const TCanvas canvas = PaintedField();
  for (auto _ : state) {
    TVisualCount count = ::CountVisual(SampleCells(canvas));
    benchmark::DoNotOptimize(count);
  }
}

void CountVisual_Baseline(benchmark::State& state) {
  const std::vector<std::uint32_t> pixels = PixelsOf(PaintedField());
  for (auto _ : state) {
    benchmark::DoNotOptimize(pixels.data());
    TVisualCount count = RawVisual(pixels.data());
    benchmark::DoNotOptimize(count);
  }
}

void CheckCounts() {
  const TCanvas canvas = PaintedField();
  const std::vector<std::uint32_t> pixels = PixelsOf(canvas);
  const TPhysicalCount a = ::CountPhysical(SampleCells(canvas));
  const TPhysicalCount b = RawPhysical(pixels.data());
  // The results are compared before timing on the same painted field that the benchmarks use.
  if (a.Red != b.Red || a.Green != b.Green || a.Blue != b.Blue || a.Lit != b.Lit) {
    Fail("CountPhysical");
  }
  const TVisualCount c = ::CountVisual(SampleCells(canvas));
  const TVisualCount d = RawVisual(pixels.data());
  if (c.Colors != d.Colors || c.Total != d.Total) Fail("CountVisual");
}

// ---- Pattern bytes ------------------------------------------------------------------

TCellSamples FieldSamples() {
  TCellSamples samples{};
  // Takes the colours straight from the palette, without painting and sampling a canvas, so the
  // pattern benchmarks measure formatting alone.
  for (int n = 0; n < CellCount; ++n) samples[static_cast<std::size_t>(n)] = ColorOfCell(n);
  return samples;
}

// The text and data of a pair in one buffer, text first.
struct TRawPair {
  // The text grows from the front, while the data always fills the last PatternDataSize bytes.
  // Both can be written in one pass, row by row, without knowing the text's length first.
  char Bytes[8192];
  int TextSize;
  int DataSize;
};

// Masks and data indices straight from the samples, the text formatted by snprintf.
void RawColorPair(const TCellSamples& samples, TRawPair& out) {
  char* const text = out.Bytes;
  // Both the room for the text and the offset at which the data starts. SameBytes works out the
  // same value to find the data again, so the two must change together.
  const int capacity = sizeof out.Bytes - static_cast<int>(PatternDataSize);
  int n = std::snprintf(text, capacity, "{ ");
  char* data = out.Bytes + capacity;
  for (int y = 0; y < FieldCells; ++y) {
    // One mask per group of 8 cells and colour part, started afresh for each row.
    unsigned r[4] = {}, g[4] = {}, b[4] = {};
    for (int group = 0; group < 4; ++group) {
      // Bit k stands for the k-th cell from the group's left, but the data bytes are written from
      // k = 7 down, so each group of 8 is reversed there. A red cell at x = 9 is group 1, k = 1:
      // it sets r[1] to 0x2 and its byte is number 8 + 6 = 14 of the row.
      for (int k = 7; k >= 0; --k) {
        const TColor s = samples[y * FieldCells + 8 * group + k];
        // Black and any colour not listed keep index 8 and set no mask bit. Grey sets no bit
        // either but has its own index 7, so only the data tells it from black.
        char index = 8;
        switch (s) {
          case 0x000000FF:
            r[group] |= 1u << k;
            index = 0;
            break;
          case 0x0000EE00:
            g[group] |= 1u << k;
            index = 1;
            break;
          case 0x00FF0000:
            b[group] |= 1u << k;
            index = 2;
            break;
          case 0x0000FFFF:
            r[group] |= 1u << k;
            g[group] |= 1u << k;
            index = 3;
            break;
          case 0x00FF00FF:
            r[group] |= 1u << k;
            b[group] |= 1u << k;
            index = 4;
            break;
          case 0x00FFFF00:
            g[group] |= 1u << k;
            b[group] |= 1u << k;
            index = 5;
            break;
          case 0x00FFFFFF:
            r[group] |= 1u << k;
            g[group] |= 1u << k;
            b[group] |= 1u << k;
            index = 6;
            break;
          case 0x00999999:
            index = 7;
            break;
          default:
            break;
        }
        *data++ = index;
      }
    }
    // snprintf returns the length without the closing zero, so the next row overwrites that zero
    // and n ends as the exact text size. A row takes at most 74 characters, so 32 rows and the
    // opening two need at most 2,370, well within the buffer.
    n += std::snprintf(text + n, capacity - n,
                       "{{0x%x,0x%x,0x%x},{0x%x,0x%x,0x%x},{0x%x,0x%x,0x%x},{0x%x,0x%x,0x%x}}%s",
                       r[0], g[0], b[0], r[1], g[1], b[1], r[2], g[2], b[2], r[3], g[3], b[3],
                       y < FieldCells - 1 ? ",\r\n  " : " };\r\n");
  }
  *data = '\n';
  out.TextSize = n;
  out.DataSize = static_cast<int>(PatternDataSize);
}

void RawMonoPair(const TCellSamples& samples, TRawPair& out) {
  char* const text = out.Bytes;
  const int capacity = sizeof out.Bytes - static_cast<int>(PatternDataSize);
  int n = std::snprintf(text, capacity, "{ ");
  char* data = out.Bytes + capacity;
  for (int y = 0; y < FieldCells; ++y) {
    unsigned m[4] = {};
    for (int group = 0; group < 4; ++group) {
      for (int k = 7; k >= 0; --k) {
        // Only grey counts in the mono pattern: it sets the bit and writes 7, while every other
        // colour, lit or not, is treated like black and writes 8. Bits and bytes run in the same
        // order as in RawColorPair.
        const bool grey = samples[y * FieldCells + 8 * group + k] == 0x00999999;
        if (grey) m[group] |= 1u << k;
        *data++ = grey ? 7 : 8;
      }
    }
    // Rows follow each other on one line, with a line break after every fourth. The last row must
    // be tested first: row 31 also has y % 4 == 3 and would otherwise get a comma instead of the
    // closing brace.
    n += std::snprintf(text + n, capacity - n, "{0x%x,0x%x,0x%x,0x%x}%s", m[0], m[1], m[2], m[3],
                       y == FieldCells - 1 ? " };\r\n"
                       : y % 4 == 3        ? ",\r\n"
                                           : ",");
  }
  *data = '\n';
  out.TextSize = n;
  out.DataSize = static_cast<int>(PatternDataSize);
}

void ColorPatternBytes(benchmark::State& state) {
  const TCellSamples samples = FieldSamples();
  for (auto _ : state) {
    TPatternBytes bytes = ::ColorPatternBytes(samples);
    benchmark::DoNotOptimize(bytes);
  }
}

void ColorPatternBytes_Baseline(benchmark::State& state) {
  const TCellSamples samples = FieldSamples();
  // One buffer serves all iterations, so the baseline allocates nothing while timed.
  TRawPair pair;
  for (auto _ : state) {
    RawColorPair(samples, pair);
    benchmark::DoNotOptimize(pair);
    benchmark::ClobberMemory();
  }
}

void MonoPatternBytes(benchmark::State& state) {
  const TCellSamples samples = FieldSamples();
  for (auto _ : state) {
    TPatternBytes bytes = ::MonoPatternBytes(samples);
    benchmark::DoNotOptimize(bytes);
  }
}

void MonoPatternBytes_Baseline(benchmark::State& state) {
  const TCellSamples samples = FieldSamples();
  TRawPair pair;
  for (auto _ : state) {
    RawMonoPair(samples, pair);
    benchmark::DoNotOptimize(pair);
    benchmark::ClobberMemory();
  }
}

bool SameBytes(const TPatternBytes& bytes, const TRawPair& raw) {
  const int capacity = sizeof raw.Bytes - static_cast<int>(PatternDataSize);
  // The strings are built with explicit lengths because the colour data holds zero bytes, index 0
  // for red, at which a plain C string would end.
  return bytes.Text == std::string(raw.Bytes, static_cast<std::size_t>(raw.TextSize)) &&
         bytes.Data == std::string(raw.Bytes + capacity, static_cast<std::size_t>(raw.DataSize));
}

void CheckPatternBytes() {
  const TCellSamples samples = FieldSamples();
  static TRawPair raw;
  RawColorPair(samples, raw);
  if (!SameBytes(::ColorPatternBytes(samples), raw)) Fail("ColorPatternBytes");
  RawMonoPair(samples, raw);
  if (!SameBytes(::MonoPatternBytes(samples), raw)) Fail("MonoPatternBytes");
}

// ---- Safe save ------------------------------------------------------------------------

// Saves go to a folder under the current one, so to the disk the benchmark runs on.
const std::filesystem::path SaveFolder = std::filesystem::absolute("bench-save");

void SafeSavePair(benchmark::State& state) {
  // The bytes are made before the loop, so only the saving is timed.
  const TPatternBytes bytes = ::ColorPatternBytes(FieldSamples());
  const std::filesystem::path base = SaveFolder / "library";
  for (auto _ : state) {
    // The returned status is true when there is a problem. SkipWithError does not leave the loop
    // by itself, hence the `break`.
    if (SavePatternPair(base, bytes)) {
      state.SkipWithError("the pair could not be saved");
      break;
    }
  }
}

// A temporary file beside the target with the bytes, written and synced.
std::string WriteSynced(const std::filesystem::path& folder, const std::string& bytes,
                        mode_t mode) {
  // The file is made in the target's own folder so that the later rename stays within one file
  // system, where it replaces the target in one step. mkstemp writes the final name over the X's,
  // which is why the string must be modifiable.
  std::string name = (folder / ".hand-XXXXXX").native();
  const int fd = ::mkstemp(name.data());
  // The steps run in this order and stop at the first failure; a short write counts as one. fchmod
  // is needed because mkstemp creates the file for its owner only. The sync comes before the
  // caller's rename, so that the new name cannot end up on disk ahead of its content.
  if (fd < 0 || ::fchmod(fd, mode) != 0 ||
      ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
      ::fsync(fd) != 0 || ::close(fd) != 0) {
    std::perror("bench_core: by-hand save");
    std::exit(1);
  }
  return name;
}

void SafeSavePair_Baseline(benchmark::State& state) {
  const TPatternBytes bytes = ::ColorPatternBytes(FieldSamples());
  const std::string text = (SaveFolder / "by-hand.txt").native();
  const std::string data = (SaveFolder / "by-hand.dat").native();
  for (auto _ : state) {
    // The process's mask can only be read by setting another, so it is set to 0 and put back at
    // once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // The permissions an ordinarily created file would get: with a mask of 022, 0666 & ~022 is
    // 0644.
    const std::string textTemporary = WriteSynced(SaveFolder, bytes.Text, 0666 & ~mask);
    const std::string dataTemporary = WriteSynced(SaveFolder, bytes.Data, 0666 & ~mask);
    // Both files are complete and synced before the first rename, so a failure while writing
    // leaves the old pair as it was.
    if (::rename(textTemporary.c_str(), text.c_str()) != 0 ||
        ::rename(dataTemporary.c_str(), data.c_str()) != 0) {
      std::perror("bench_core: by-hand rename");
      std::exit(1);
    }
    // A rename changes the folder, not the file, so the folder is synced too, to bring the new
    // names to disk.
    const int folder = ::open(SaveFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::fsync(folder);
    ::close(folder);
  }
}

void CheckSave() {
  // Both save benchmarks write into this folder and neither creates it, so this check has to run
  // before them.
  std::filesystem::create_directories(SaveFolder);
  const TPatternBytes bytes = ::ColorPatternBytes(FieldSamples());
  if (SavePatternPair(SaveFolder / "library", bytes)) Fail("SavePatternPair");
}

// ---- The wiring picture ---------------------------------------------------------------
// The picture of the largest display, 256 x 256 places drawn without numbers,
// against the everyday one, a 32 x 32 panel with its 1024 numbers: the large
// picture must stay a small multiple of the small one, not 64 times it.

TWiring SerpentinePanel(int side) {
  // A single square panel of side * side places; the remaining fields keep their defaults.
  TWiring wiring;
  wiring.PanelWidth = side;
  wiring.PanelHeight = side;
  wiring.Serpentine = true;
  return wiring;
}

void WiringPictureLarge(benchmark::State& state) {
  const TWiring wiring = SerpentinePanel(256);
  // The picture is a temporary, so each iteration times both making it and destroying it.
  for (auto _ : state) benchmark::DoNotOptimize(WiringPicture(wiring, {256, 256}));
}

void WiringPictureLarge_Baseline(benchmark::State& state) {
  const TWiring wiring = SerpentinePanel(32);
  for (auto _ : state) benchmark::DoNotOptimize(WiringPicture(wiring));
}

}  // namespace

// Each benchmark is followed by its baseline, named after it with _Baseline added. A new pair also
// needs its check called in main.
BENCHMARK(PaintCellSquare)->Apply(Iterated);
BENCHMARK(PaintCellSquare_Baseline)->Apply(Iterated);
BENCHMARK(PaintCellRound)->Apply(Iterated);
BENCHMARK(PaintCellRound_Baseline)->Apply(Iterated);
BENCHMARK(CountPhysical)->Apply(Iterated);
BENCHMARK(CountPhysical_Baseline)->Apply(Iterated);
BENCHMARK(CountVisual)->Apply(Iterated);
BENCHMARK(CountVisual_Baseline)->Apply(Iterated);
BENCHMARK(ColorPatternBytes)->Apply(Iterated);
BENCHMARK(ColorPatternBytes_Baseline)->Apply(Iterated);
BENCHMARK(MonoPatternBytes)->Apply(Iterated);
BENCHMARK(MonoPatternBytes_Baseline)->Apply(Iterated);
// The time the disk takes is what matters here, not the processor's alone.
BENCHMARK(SafeSavePair)->UseRealTime()->Apply(Iterated);
BENCHMARK(SafeSavePair_Baseline)->UseRealTime()->Apply(Iterated);
// The unit only changes how the time is printed, not how it is measured.
BENCHMARK(WiringPictureLarge)->Unit(benchmark::kMillisecond)->Apply(Iterated);
BENCHMARK(WiringPictureLarge_Baseline)->Unit(benchmark::kMillisecond)->Apply(Iterated);

int main(int argc, char** argv) {
  // The checks come before the library reads its arguments, so they run in full even when only
  // some benchmarks are selected.
  CheckPaint();
  CheckCounts();
  CheckPatternBytes();
  CheckSave();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Deletes the folder with everything the checks and benchmarks saved in it, so it must come
  // after the last benchmark.
  std::filesystem::remove_all(SaveFolder);
  return 0;
}
