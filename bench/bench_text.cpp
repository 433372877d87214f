// Scrolling text against a minimal FreeType program, on the text tests' BDF
// font (tests/text_test_font.h), written to a temporary folder once: a
// 1,000-character text scrolled left a dot a frame, from the font file to the
// frames. The baseline opens the same face, renders every character with
// FT_LOAD_RENDER | FT_LOAD_TARGET_MONO into one strip of dots, and cuts the same
// frames out of it; both make the same cells (checked before timing).
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/text/font.h"
#include "core/text/textlayout.h"
#include "instructions.h"
#include "text_test_font.h"

namespace {

constexpr int kCharacters = 1000;

// The font, in a folder of its own removed when the program ends.
struct TFontFolder {
  std::filesystem::path Folder = std::filesystem::temp_directory_path() /
                                 ("speckwork-bench-text-" + std::to_string(::getpid()));
  std::filesystem::path File;
  TFontFolder() {
    std::filesystem::create_directories(Folder);
    File = WriteTestFont(Folder);
  }
  ~TFontFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(Folder, ignored);
  }
};

const std::filesystem::path& FontFile() {
  static const TFontFolder folder;
  return folder.File;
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

TAnimation OurFrames() {
  TResult<TFont> font = OpenFontFile(FontFile(), 8);
  TScrollingText options;
  options.Vertical = TVerticalAlign::Top;
  TResult<TAnimation> scrolled = ScrollingText(font.Value(), Message(), options);
  return scrolled.Ok() ? std::move(scrolled).Value() : TAnimation{};
}

// The minimal FreeType program: the line's glyphs into a strip, then the frames.
std::vector<TCellIndices> BaselineFrames() {
  FT_Library library;
  FT_Face face;
  FT_Init_FreeType(&library);
  FT_New_Face(library, FontFile().c_str(), 0, &face);
  FT_Select_Size(face, 0);
  const int ascent = static_cast<int>(face->size->metrics.ascender >> 6);
  const int height = static_cast<int>(face->size->metrics.height >> 6);
  int width = 0;
  for (const char c : Message()) {
    FT_Load_Char(face, static_cast<unsigned char>(c), FT_LOAD_DEFAULT);
    width += static_cast<int>(face->glyph->advance.x >> 6);
  }
  std::vector<std::uint8_t> strip(static_cast<std::size_t>(width) * height, 0);
  int pen = 0;
  for (const char c : Message()) {
    FT_Load_Char(face, static_cast<unsigned char>(c), FT_LOAD_RENDER | FT_LOAD_TARGET_MONO);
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
  for (auto _ : state) benchmark::DoNotOptimize(OurFrames());
  state.counters["frames"] = static_cast<double>(OurFrames().Frames.size());
}

void ScrollText_Baseline(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(BaselineFrames());
}

BENCHMARK(ScrollText)->Unit(benchmark::kMillisecond)->Apply(Iterated);
BENCHMARK(ScrollText_Baseline)->Unit(benchmark::kMillisecond)->Apply(Iterated);

}  // namespace

int main(int argc, char** argv) {
  // Both must make the same frames, or the comparison means nothing.
  std::vector<TCellIndices> ours;
  for (const TAnimationFrame& frame : OurFrames().Frames) ours.push_back(FieldViewOf(frame.Cells));
  if (ours != BaselineFrames() || ours.empty()) {
    std::fprintf(stderr, "bench_text: the scroll and the baseline make different frames\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
