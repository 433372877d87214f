// Fonts for text on the dot field: found by name through fontconfig, as every
// desktop finds them, or given as a file, and read by FreeType. Bitmap fonts
// (BDF, PCF, TrueType/OpenType bitmap strikes) are drawn as their bitmaps;
// outline fonts are rendered at a pixel size without smoothing
// (FT_LOAD_TARGET_MONO), so every glyph is dots lit or dark. A glyph's size and
// place are read from its metrics before anything is rendered, so a font whose
// glyphs are far larger than any display costs no bitmap. No Qt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

// The fonts chosen when none is named (docs/text.md says why): an 8-pixel
// Japanese bitmap font for standing text, four lines of which fill the field,
// and a 16-pixel one, taller and easier to read while it moves, for scrolling.
inline constexpr std::string_view DefaultStandingFont = "Misaki Gothic";
inline constexpr int DefaultStandingSize = 8;
inline constexpr std::string_view DefaultScrollingFont = "Unifont";
inline constexpr int DefaultScrollingSize = 16;
// The largest pixel size a font is opened at: far above the field's 32 dots,
// low enough that one glyph's bitmap stays small.
inline constexpr int MaxFontPixelSize = 256;
// The largest glyph rendered, in dots a side: the largest display a frame can
// be. A font's size does not bound its glyphs (an outline may reach far outside
// its em square, and a bitmap font sets each glyph's box itself), so a glyph
// whose box is wider or higher than this is refused from its metrics and never
// rendered.
inline constexpr int MaxGlyphSide = 256;
// The most dots of rendered glyphs a font keeps for the next text (4 MiB, a byte
// a dot): a preview that lays text out on every keystroke renders each glyph
// once, and a font of many large glyphs cannot make it keep more.
inline constexpr std::size_t MaxKeptGlyphDots = std::size_t{4} << 20;

// Where a glyph's dots go, read from the font without rendering it: its box of
// Width x Height dots has its top-left dot Left dots right of the pen and Top
// dots above the baseline.
struct TGlyphMetrics {
  int Width = 0;
  int Height = 0;
  int Left = 0;
  int Top = 0;
  int Advance = 0;  // dots the pen moves right after the glyph
  // The outline's points (0 for a bitmap glyph): FreeType's work to load and
  // render the glyph grows with them, whatever its box.
  int Points = 0;

  friend bool operator==(const TGlyphMetrics&, const TGlyphMetrics&) = default;
};

// One glyph as 1-bit dots in its box.
struct TGlyph : TGlyphMetrics {
  std::vector<std::uint8_t> Ink;  // Width * Height, row-major, 1 for a lit dot

  friend bool operator==(const TGlyph&, const TGlyph&) = default;
};

// A font opened at one pixel size. Its glyphs' metrics are kept once read (a few
// bytes a glyph of the font), and its rendered glyphs up to MaxKeptGlyphDots; a
// TFont is used from one thread at a time.
class TFont {
 public:
  TFont(TFont&&) noexcept;
  TFont& operator=(TFont&&) noexcept;
  ~TFont();

  const std::string& Family() const;  // the family name FreeType reads from the file
  const std::filesystem::path& File() const;
  int PixelSize() const;
  bool Scalable() const;   // an outline font, rendered at any size
  int Ascent() const;      // dots from a line's top to its baseline
  int LineHeight() const;  // dots from one line's top to the next line's

  // The metrics of `character`'s glyph, or nullptr when the font has none for it.
  // Nothing is rendered; the metrics are those the rendered glyph has.
  const TGlyphMetrics* Metrics(char32_t character) const;
  // The glyph of `character` rendered, or nullptr when the font has none for it,
  // FreeType cannot render it, or its box is more than MaxGlyphSide a side (which
  // is never rendered). The glyph stays valid until the next call of Glyph.
  const TGlyph* Glyph(char32_t character) const;
  // How many glyphs FreeType has rendered for this font since it was opened.
  std::size_t RenderedGlyphs() const;

 private:
  struct TImpl;
  explicit TFont(std::unique_ptr<TImpl> impl);
  friend TResult<TFont> OpenFontFile(const std::filesystem::path& file, int pixelSize,
                                     int faceIndex);
  std::unique_ptr<TImpl> impl_;
};

// Opens face `faceIndex` of the font file at `pixelSize` (0: a bitmap font's
// first size, an outline font's DefaultScrollingSize). Errors, with the file as
// Path: Missing (no such file), NotReadable (FreeType reads no font from it, or it
// has no Unicode character map), and NotAPattern for a size a bitmap-only font has
// no bitmap for, listing its sizes, or a size outside 1 to MaxFontPixelSize.
TResult<TFont> OpenFontFile(const std::filesystem::path& file, int pixelSize, int faceIndex = 0);

// Opens the font `nameOrFile`: a file when it names one (or holds a '/'),
// otherwise the installed family of that name (any of its names, ignoring case,
// spaces, '-' and '_'), the regular face preferred and, for bitmap fonts, the
// face that has `pixelSize`. Errors as OpenFontFile, and Missing for an unknown
// family, naming the closest installed ones.
TResult<TFont> OpenFont(std::string_view nameOrFile, int pixelSize);

// An installed font face as fontconfig lists it, bitmap fonts included (which a
// desktop's configuration often hides from other programs).
struct TFontInfo {
  std::string Family;              // its first family name
  std::vector<std::string> Names;  // every family name, the first included
  std::string Style;
  std::filesystem::path File;
  int FaceIndex = 0;  // the face in a collection file
  bool Scalable = false;
  std::vector<int> BitmapSizes;  // pixel sizes it has bitmaps for, ascending
};

// Every installed face, sorted by family, style and file. FreeType opens each
// face for its sizes: tens of milliseconds on a desktop, so a window lists them
// once, not on every keystroke.
std::vector<TFontInfo> InstalledFonts();

// The families of the installed fonts that have `character`, sorted, each once.
// The faces' character sets are listed at the first call and kept for the
// program's run, so each later call is a look-up per face.
std::vector<std::string> FamiliesWithCharacter(char32_t character);
