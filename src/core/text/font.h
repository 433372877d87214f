// Fonts for text on the dot field: found by name through fontconfig, as every
// desktop finds them, or given as a file, and read by FreeType. Bitmap fonts
// (BDF, PCF, TrueType/OpenType bitmap strikes) are drawn as their bitmaps;
// outline fonts are rendered at a pixel size without smoothing
// (FT_LOAD_TARGET_MONO), so every glyph is dots lit or dark. No Qt.
#pragma once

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

// One glyph as 1-bit dots, placed against the pen: its bitmap's top-left dot is
// Left dots right of the pen and Top dots above the baseline.
struct TGlyph {
  int Width = 0;
  int Height = 0;
  int Left = 0;
  int Top = 0;
  int Advance = 0;                // dots the pen moves right after the glyph
  std::vector<std::uint8_t> Ink;  // Width * Height, row-major, 1 for a lit dot

  friend bool operator==(const TGlyph&, const TGlyph&) = default;
};

// A font opened at one pixel size. Its glyphs are kept once rendered; a TFont is
// used from one thread at a time.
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

  // The glyph of `character`, or nullptr when the font has none for it.
  const TGlyph* Glyph(char32_t character) const;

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
