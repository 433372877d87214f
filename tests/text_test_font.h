// A small BDF font that the text tests, the text fuzz target and the text
// benchmark write themselves, so that what FreeType reads from it is known dot
// for dot: 8 pixels, ascent 6, descent 2, a few glyphs of different widths, one
// with a descender, one that fills the whole line box and one that reaches a
// dot above it. And a hostile one, of glyph boxes of any size.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/text/textlayout.h"

struct TTestGlyph {
  char32_t Code;
  int Advance;                    // DWIDTH
  int Left;                       // BBX x offset
  int Bottom;                     // BBX y offset: the bitmap's bottom row against the baseline
  std::vector<std::string> Rows;  // top to bottom, '#' lit
};

inline const std::vector<TTestGlyph>& TestGlyphs() {
  static const std::vector<TTestGlyph> glyphs = {
      {U' ', 3, 0, 0, {"."}},
      {U'A', 4, 0, 0, {".#.", "#.#", "###", "#.#", "#.#"}},
      {U'B', 4, 0, 0, {"##.", "#.#", "##.", "#.#", "##."}},
      {U'i', 2, 0, 0, {"#", ".", "#", "#", "#"}},
      {U'g', 4, 0, -2, {".##", "#.#", ".##", "..#", "##."}},
      {U'#', 4, 0, -2, {"####", "####", "####", "####", "####", "####", "####", "####"}},
      {U'j', 3, -1, -2, {"..#", "...", "..#", "..#", "#.#", ".#."}},
      // Its ring stands above the ascent, so a text with it is 9 dots high.
      {U'\u00C5', 4, 0, 0, {".#.", "...", ".#.", "#.#", "###", "#.#", "#.#"}},
      // A wide glyph, as a kanji of the font's size is.
      {U'\u4E2D',
       8,
       0,
       -1,
       {"...#....", "#######.", "#..#..#.", "#..#..#.", "#######.", "...#....", "...#...."}},
  };
  return glyphs;
}

inline std::string TestBdf() {
  std::string bdf =
      "STARTFONT 2.1\nFONT -speckwork-SpeckTest-Medium-R-Normal--8-80-75-75-C-40-ISO10646-1\n"
      "SIZE 8 75 75\nFONTBOUNDINGBOX 8 9 -1 -2\nSTARTPROPERTIES 7\nFAMILY_NAME \"SpeckTest\"\n"
      "WEIGHT_NAME \"Medium\"\nPIXEL_SIZE 8\nFONT_ASCENT 6\nFONT_DESCENT 2\n"
      "CHARSET_REGISTRY \"ISO10646\"\nCHARSET_ENCODING \"1\"\nENDPROPERTIES\n";
  bdf += "CHARS " + std::to_string(TestGlyphs().size()) + "\n";
  for (const TTestGlyph& glyph : TestGlyphs()) {
    char line[64];
    std::snprintf(line, sizeof line, "STARTCHAR U+%04X\nENCODING %u\n",
                  static_cast<unsigned>(glyph.Code), static_cast<unsigned>(glyph.Code));
    bdf += line;
    const int width = static_cast<int>(glyph.Rows[0].size());
    const int height = static_cast<int>(glyph.Rows.size());
    bdf += "SWIDTH " + std::to_string(glyph.Advance * 125) + " 0\nDWIDTH " +
           std::to_string(glyph.Advance) + " 0\nBBX " + std::to_string(width) + " " +
           std::to_string(height) + " " + std::to_string(glyph.Left) + " " +
           std::to_string(glyph.Bottom) + "\nBITMAP\n";
    for (const std::string& row : glyph.Rows) {
      unsigned bits = 0;
      const int bytes = (width + 7) / 8;
      for (int x = 0; x < width; ++x) {
        if (row[static_cast<std::size_t>(x)] == '#') bits |= 1u << (bytes * 8 - 1 - x);
      }
      std::snprintf(line, sizeof line, "%0*X\n", bytes * 2, bits);
      bdf += line;
    }
    bdf += "ENDCHAR\n";
  }
  bdf += "ENDFONT\n";
  return bdf;
}

// Writes the font as `folder`/specktest.bdf and returns its path.
inline std::filesystem::path WriteTestFont(const std::filesystem::path& folder) {
  const std::filesystem::path path = folder / "specktest.bdf";
  std::ofstream(path, std::ios::binary) << TestBdf();
  return path;
}

// A font one dot high, for the smallest displays: "." a lit dot and " " a dark
// one, each advancing the pen one dot; ascent 1, no descent. Written as
// `folder`/speckdot.bdf, opened at 1 pixel.
inline std::filesystem::path WriteDotFont(const std::filesystem::path& folder) {
  const std::filesystem::path path = folder / "speckdot.bdf";
  std::ofstream(path, std::ios::binary)
      << "STARTFONT 2.1\nFONT -speckwork-SpeckDot-Medium-R-Normal--1-10-75-75-C-10-ISO10646-1\n"
         "SIZE 1 75 75\nFONTBOUNDINGBOX 1 1 0 0\nSTARTPROPERTIES 6\nFAMILY_NAME \"SpeckDot\"\n"
         "PIXEL_SIZE 1\nFONT_ASCENT 1\nFONT_DESCENT 0\nCHARSET_REGISTRY \"ISO10646\"\n"
         "CHARSET_ENCODING \"1\"\nENDPROPERTIES\nCHARS 2\n"
         "STARTCHAR space\nENCODING 32\nSWIDTH 1000 0\nDWIDTH 1 0\nBBX 1 1 0 0\nBITMAP\n00\n"
         "ENDCHAR\n"
         "STARTCHAR period\nENCODING 46\nSWIDTH 1000 0\nDWIDTH 1 0\nBBX 1 1 0 0\nBITMAP\n80\n"
         "ENDCHAR\nENDFONT\n";
  return path;
}

// A BDF font of a kind a hostile file can be: `count` glyphs from U+4E00, each a
// box of width x height dots, none lit (a BDF may leave its bitmap rows out),
// that moves the pen `advance` dots. Nothing but the file bounds the boxes, and
// FreeType renders any box it is asked to.
inline std::string HostileBdf(int count, int width, int height, int advance) {
  const std::string box = std::to_string(width) + " " + std::to_string(height);
  std::string bdf =
      "STARTFONT 2.1\nFONT -speckwork-HostileBdf-Medium-R-Normal--30-300-75-75-C-0-ISO10646-1\n"
      "SIZE 30 75 75\nFONTBOUNDINGBOX " +
      box +
      " 0 0\nSTARTPROPERTIES 6\nFAMILY_NAME \"HostileBdf\"\nPIXEL_SIZE 30\nFONT_ASCENT 30\n"
      "FONT_DESCENT 0\nCHARSET_REGISTRY \"ISO10646\"\nCHARSET_ENCODING \"1\"\nENDPROPERTIES\n"
      "CHARS " +
      std::to_string(count) + "\n";
  for (int n = 0; n < count; ++n) {
    bdf += "STARTCHAR g" + std::to_string(n) + "\nENCODING " + std::to_string(0x4E00 + n) +
           "\nSWIDTH 0 0\nDWIDTH " + std::to_string(advance) + " 0\nBBX " + box +
           " 0 0\nBITMAP\nENDCHAR\n";
  }
  return bdf + "ENDFONT\n";
}

// `count` characters from U+4E00, each `times` over.
inline std::string Kanji(int count, int times) {
  std::string text;
  for (int time = 0; time < times; ++time) {
    for (int n = 0; n < count; ++n) text += Utf8Of(static_cast<char32_t>(0x4E00 + n));
  }
  return text;
}
