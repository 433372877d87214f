// The animated GIF codec against minimal giflib programs, on one animation of
// 1,000 frames of 32 x 32 dots: a still scene with a sprite that moves a dot a
// frame and a lamp that blinks, the kind of animation a dot display shows, in
// all nine palette colours.
//   - reading the GIF into frames of palette indices, against DGifSlurp alone;
//   - writing the animation as a GIF, against a writer of whole frames.
// Each also reports the minor page faults an iteration costs ("faults").
// Run with --write-gifs FOLDER it writes ours.gif (EncodeGif) and whole.gif (the
// whole-frame writer) there instead, for scripts/bench.sh to compare sizes with
// gifsicle -O2.
#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>

#include "core/frames/animation.h"
#include "instructions.h"

namespace {

constexpr int kFrames = 1000;

TAnimation MovingSprite() {
  TAnimation animation;
  TCellIndices scene;
  for (int n = 0; n < CellCount; ++n) {
    const int x = n % FieldCells, y = n / FieldCells;
    // A ground line, a sky of blue stars on black, a house.
    scene[n] = y >= 28 ? 1 : (x * 7 + y * 13) % 37 == 0 ? 2 : BlackIndex;
    if (x >= 20 && x < 28 && y >= 20 && y < 28) scene[n] = (x + y) % 2 ? 0 : 3;
    // A grey moon: the scene shows all nine palette colours, so every GIF
    // compared needs the same 16-entry table.
    if ((x - 26) * (x - 26) + (y - 4) * (y - 4) <= 6) scene[n] = MonoIndex;
  }
  for (int f = 0; f < kFrames; ++f) {
    TCellIndices cells = scene;
    const int left = f % 26, top = 8 + (f / 26) % 14;
    for (int y = top; y < top + 6; ++y) {
      for (int x = left; x < left + 6; ++x) cells[y * FieldCells + x] = (x + y + f) % 7;
    }
    if (f % 10 < 5) cells[3 * FieldCells + 30] = 6;  // the lamp
    animation.Frames.push_back({cells, 50 + 10 * (f % 3)});
  }
  return animation;
}

int AppendToString(GifFileType* gif, const GifByteType* data, int length) {
  static_cast<std::string*>(gif->UserData)
      ->append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
  return length;
}

// The baseline writer: the same screen, table, loop and control blocks, every
// frame whole.
std::string WholeFrames(const TAnimation& animation) {
  std::string out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, AppendToString, &error);
  EGifSetGifVersion(gif, true);
  GifColorType colors[16] = {};
  for (int i = 0; i <= BlackIndex; ++i) {
    colors[i] = GifColorType{static_cast<GifByteType>(Palette[i] & 0xFF),
                             static_cast<GifByteType>(Palette[i] >> 8 & 0xFF),
                             static_cast<GifByteType>(Palette[i] >> 16 & 0xFF)};
  }
  ColorMapObject* map = GifMakeMapObject(16, colors);
  EGifPutScreenDesc(gif, FieldCells, FieldCells, 8, BlackIndex, map);
  GifFreeMapObject(map);
  const GifByteType name[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
  const GifByteType loop[3] = {1, 0, 0};
  EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE);
  EGifPutExtensionBlock(gif, sizeof name, name);
  EGifPutExtensionBlock(gif, sizeof loop, loop);
  EGifPutExtensionTrailer(gif);
  GifPixelType row[FieldCells];
  for (const TAnimationFrame& frame : animation.Frames) {
    GraphicsControlBlock control{DISPOSE_DO_NOT, false, frame.DelayMs / 10, NO_TRANSPARENT_COLOR};
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension);
    EGifPutImageDesc(gif, 0, 0, FieldCells, FieldCells, false, nullptr);
    for (int y = 0; y < FieldCells; ++y) {
      std::memcpy(row, frame.Cells.data() + y * FieldCells, FieldCells);
      EGifPutLine(gif, row, FieldCells);
    }
  }
  EGifCloseFile(gif, &error);
  return out;
}

int ReadFromView(GifFileType* gif, GifByteType* buffer, int length) {
  auto* rest = static_cast<std::string_view*>(gif->UserData);
  const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(length), rest->size());
  std::memcpy(buffer, rest->data(), count);
  rest->remove_prefix(count);
  return static_cast<int>(count);
}

// The baseline reader: giflib decodes every frame's pixels, nothing more.
int Slurp(const std::string& bytes) {
  std::string_view rest = bytes;
  int error = 0;
  GifFileType* gif = DGifOpen(&rest, ReadFromView, &error);
  if (gif == nullptr || DGifSlurp(gif) != GIF_OK) std::abort();
  const int frames = gif->ImageCount;
  DGifCloseFile(gif, &error);
  return frames;
}

const TAnimation& Animation() {
  static const TAnimation animation = MovingSprite();
  return animation;
}

const std::string& WholeGif() {
  static const std::string bytes = WholeFrames(Animation());
  return bytes;
}

const std::string& OurGif() {
  static const std::string bytes = [] {
    std::string out;
    if (EncodeGif(Animation(), out)) std::abort();
    return out;
  }();
  return bytes;
}

long MinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// The page faults an iteration costs on average, beside the time: fresh memory
// the kernel must map is where a short run loses its time.
class TFaultCounter {
 public:
  explicit TFaultCounter(benchmark::State& state) : state_(state), start_(MinorFaults()) {}
  ~TFaultCounter() {
    state_.counters["faults"] = benchmark::Counter(static_cast<double>(MinorFaults() - start_),
                                                   benchmark::Counter::kAvgIterations);
  }

 private:
  benchmark::State& state_;
  long start_;
};

void GifRead(benchmark::State& state) {
  const TFaultCounter faults(state);
  for (auto _ : state) {
    TAnimation read;
    if (DecodeGifAnimation(WholeGif(), read)) std::abort();
    benchmark::DoNotOptimize(read.Frames.data());
  }
}

void GifRead_Baseline(benchmark::State& state) {
  const TFaultCounter faults(state);
  for (auto _ : state) benchmark::DoNotOptimize(Slurp(WholeGif()));
}

void GifReadOurs(benchmark::State& state) {
  const TFaultCounter faults(state);
  for (auto _ : state) {
    TAnimation read;
    if (DecodeGifAnimation(OurGif(), read)) std::abort();
    benchmark::DoNotOptimize(read.Frames.data());
  }
}

void GifReadOurs_Baseline(benchmark::State& state) {
  const TFaultCounter faults(state);
  for (auto _ : state) benchmark::DoNotOptimize(Slurp(OurGif()));
}

void GifWrite(benchmark::State& state) {
  const TFaultCounter faults(state);
  for (auto _ : state) {
    std::string out;
    if (EncodeGif(Animation(), out)) std::abort();
    benchmark::DoNotOptimize(out.data());
  }
}

void GifWrite_Baseline(benchmark::State& state) {
  const TFaultCounter faults(state);
  for (auto _ : state) benchmark::DoNotOptimize(WholeFrames(Animation()).data());
}

// Both GIFs must hold the animation, or the comparison means nothing.
void CheckGifs() {
  TAnimation fromWhole, fromOurs;
  if (DecodeGifAnimation(WholeGif(), fromWhole) || DecodeGifAnimation(OurGif(), fromOurs) ||
      fromWhole != Animation() || fromOurs != Animation()) {
    std::fprintf(stderr, "bench_gif: a GIF does not read back as the animation\n");
    std::exit(1);
  }
}

}  // namespace

BENCHMARK(GifRead)->Unit(benchmark::kMillisecond)->Apply(Iterated);
BENCHMARK(GifRead_Baseline)->Unit(benchmark::kMillisecond)->Apply(Iterated);
BENCHMARK(GifReadOurs)->Unit(benchmark::kMillisecond)->Apply(Iterated);
BENCHMARK(GifReadOurs_Baseline)->Unit(benchmark::kMillisecond)->Apply(Iterated);
BENCHMARK(GifWrite)->Unit(benchmark::kMillisecond)->Apply(Iterated);
BENCHMARK(GifWrite_Baseline)->Unit(benchmark::kMillisecond)->Apply(Iterated);

int main(int argc, char** argv) {
  CheckGifs();
  if (argc == 3 && std::string_view(argv[1]) == "--write-gifs") {
    const std::string folder = argv[2];
    std::ofstream(folder + "/ours.gif", std::ios::binary) << OurGif();
    std::ofstream(folder + "/whole.gif", std::ios::binary) << WholeGif();
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
