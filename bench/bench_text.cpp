// Scrolling text against a minimal FreeType program, on the text tests' BDF
// font (tests/text_test_font.h), written to a temporary folder once: a
// 1,000-character text scrolled left a dot a frame, from the font file to the
// frames. The baseline opens the same face, renders every character with
// FT_LOAD_RENDER | FT_LOAD_TARGET_MONO into one strip of dots, and cuts the same
// frames out of it; both make the same cells (checked before timing).
// HostileText does the same with the hostile BDF font of the text tests: 2,000
// glyph boxes of 256 x 30 dots that do not move the pen, each character twice,
// so 4,000 boxes one over another, the most of them a text may draw.
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/text/font.h"
#include "core/text/textlayout.h"
#include "instructions.h"
#include "text_test_font.h"

namespace {

constexpr int kCharacters = 1000;

constexpr int kHostileGlyphs = 2000;

// The fonts, in a folder of their own removed when the program ends.
struct TFontFolder {
  std::filesystem::path Folder = std::filesystem::temp_directory_path() /
                                 ("speckwork-bench-text-" + std::to_string(::getpid()));
  std::filesystem::path File;
  std::filesystem::path Hostile;
  TFontFolder() {
    std::filesystem::create_directories(Folder);
    File = WriteTestFont(Folder);
    Hostile = Folder / "hostile.bdf";
    std::ofstream(Hostile, std::ios::binary) << HostileBdf(kHostileGlyphs, 256, 30, 0);
  }
  ~TFontFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(Folder, ignored);
  }
};

const TFontFolder& Fonts() {
  static const TFontFolder folder;
  return folder;
}
const std::filesystem::path& FontFile() { return Fonts().File; }

const std::string& HostileMessage() {
  static const std::string text = Kanji(kHostileGlyphs, 2);
  return text;
}

// A message of the font's characters, words and spaces, kCharacters long.
const std::string& Message() {
  static const std::string text = [] {
    const char* words[] = {"AB", "iAg", "#", "jig", "BiB"};
    std::string made;
    for (int n = 0; static_cast<int>(made.size()) < kCharacters; ++n) {
      made += words[n % 5];
      made += ' ';
    }
    made.resize(kCharacters);
    return made;
  }();
  return text;
}

TAnimation OurFrames(const std::filesystem::path& file, int size, const std::string& text) {
  TResult<TFont> font = OpenFontFile(file, size);
  TScrollingText options;
  options.Vertical = TVerticalAlign::Top;
  TResult<TAnimation> scrolled = ScrollingText(font.Value(), text, options);
  return scrolled.Ok() ? std::move(scrolled).Value() : TAnimation{};
}

// The code points of UTF-8 text, as the baseline has them.
std::u32string CodePoints(const std::string& text) {
  TResult<std::u32string> decoded = DecodeText(text);
  return decoded.Ok() ? decoded.Value() : std::u32string();
}

// The minimal FreeType program: the line's glyphs into a strip, then the frames.
// The strip starts at the pen's start: the fonts have no ink left of it.
std::vector<TCellIndices> BaselineFrames(const std::filesystem::path& file,
                                         const std::string& text) {
  FT_Library library;
  FT_Face face;
  FT_Init_FreeType(&library);
  FT_New_Face(library, file.c_str(), 0, &face);
  FT_Select_Size(face, 0);
  const int ascent = static_cast<int>(face->size->metrics.ascender >> 6);
  const int height = static_cast<int>(face->size->metrics.height >> 6);
  const std::u32string characters = CodePoints(text);
  int width = 0;
  int pen = 0;
  for (const char32_t c : characters) {
    FT_Load_Char(face, c, FT_LOAD_DEFAULT);
    width = std::max(
        width, pen + face->glyph->bitmap_left + static_cast<int>(face->glyph->metrics.width >> 6));
    pen += static_cast<int>(face->glyph->advance.x >> 6);
    width = std::max(width, pen);
  }
  std::vector<std::uint8_t> strip(static_cast<std::size_t>(width) * height, 0);
  pen = 0;
  for (const char32_t c : characters) {
    FT_Load_Char(face, c, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO);
    const FT_GlyphSlot glyph = face->glyph;
    for (unsigned y = 0; y < glyph->bitmap.rows; ++y) {
      const unsigned char* row = glyph->bitmap.buffer + y * glyph->bitmap.pitch;
      for (unsigned x = 0; x < glyph->bitmap.width; ++x) {
        if ((row[x >> 3] >> (7 - (x & 7)) & 1) == 0) continue;
        const int at = (ascent - glyph->bitmap_top + static_cast<int>(y)) * width + pen +
                       glyph->bitmap_left + static_cast<int>(x);
        strip[static_cast<std::size_t>(at)] = 1;
      }
    }
    pen += static_cast<int>(glyph->advance.x >> 6);
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  const int frames = FieldCells + width;
  std::vector<TCellIndices> out(static_cast<std::size_t>(frames));
  for (int n = 1; n <= frames; ++n) {
    TCellIndices& cells = out[static_cast<std::size_t>(n - 1)];
    cells.fill(BlackIndex);
    const int left = FieldCells - n;  // the strip's first dot in the field
    for (int y = 0; y < height; ++y) {
      for (int x = std::max(0, left); x < std::min(FieldCells, left + width); ++x) {
        if (strip[static_cast<std::size_t>(y * width + x - left)]) cells[y * FieldCells + x] = 6;
      }
    }
  }
  return out;
}

void ScrollText(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(OurFrames(FontFile(), 8, Message()));
  state.counters["frames"] = static_cast<double>(OurFrames(FontFile(), 8, Message()).Frames.size());
}

void ScrollText_Baseline(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(BaselineFrames(FontFile(), Message()));
}

void HostileText(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(OurFrames(Fonts().Hostile, 30, HostileMessage()));
}

void HostileText_Baseline(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(BaselineFrames(Fonts().Hostile, HostileMessage()));
}

BENCHMARK(ScrollText)->Unit(benchmark::kMillisecond)->Apply(Iterated);
BENCHMARK(ScrollText_Baseline)->Unit(benchmark::kMillisecond)->Apply(Iterated);
BENCHMARK(HostileText)->Unit(benchmark::kMillisecond)->Apply(Iterated);
BENCHMARK(HostileText_Baseline)->Unit(benchmark::kMillisecond)->Apply(Iterated);

// Both must make the same frames, or the comparison means nothing.
bool SameFrames(const std::filesystem::path& file, int size, const std::string& text) {
  std::vector<TCellIndices> ours;
  for (const TAnimationFrame& frame : OurFrames(file, size, text).Frames) {
    ours.push_back(FieldViewOf(frame.Cells));
  }
  return !ours.empty() && ours == BaselineFrames(file, text);
}

}  // namespace

int main(int argc, char** argv) {
  if (!SameFrames(FontFile(), 8, Message()) || !SameFrames(Fonts().Hostile, 30, HostileMessage())) {
    std::fprintf(stderr, "bench_text: the scroll and the baseline make different frames\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
