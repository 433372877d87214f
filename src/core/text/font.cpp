// TFont: one FreeType face at one pixel size, its glyphs rendered as 1-bit dots
// once and kept.
#include "core/text/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H

#include <algorithm>
#include <system_error>
#include <unordered_map>

#include "core/listtext.h"

namespace {

// A glyph bitmap's largest side kept: a hostile font's glyph cannot ask for
// more than a megabyte.
constexpr int kMaxGlyphSide = 1024;

int RoundedPixels(FT_Pos value) { return static_cast<int>((value + 32) >> 6); }

// The strike's pixel size: its ppem, rounded, or its height when a font sets no
// ppem.
int StrikeSize(const FT_Bitmap_Size& size) {
  const int ppem = RoundedPixels(size.y_ppem);
  return ppem > 0 ? ppem : size.height;
}

std::string SizesText(const std::vector<int>& sizes) {
  std::vector<std::string> words;
  for (const int size : sizes) words.push_back(std::to_string(size));
  return ListText(words, "and");
}

}  // namespace

struct TFont::TImpl {
  FT_Library Library = nullptr;
  FT_Face Face = nullptr;
  std::string Family;
  std::filesystem::path File;
  int PixelSize = 0;
  bool Scalable = false;
  int Ascent = 0;
  int LineHeight = 0;
  mutable std::unordered_map<char32_t, std::optional<TGlyph>> Glyphs;

  ~TImpl() {
    if (Face != nullptr) FT_Done_Face(Face);
    if (Library != nullptr) FT_Done_FreeType(Library);
  }

  std::optional<TGlyph> Render(char32_t character) const;
};

std::optional<TGlyph> TFont::TImpl::Render(char32_t character) const {
  const FT_UInt index = FT_Get_Char_Index(Face, character);
  if (index == 0) return std::nullopt;
  // Mono hinting and rendering: an outline becomes dots lit or dark, and a
  // bitmap strike of this size is taken as it is.
  if (FT_Load_Glyph(Face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) return std::nullopt;
  const FT_GlyphSlot slot = Face->glyph;
  const FT_Bitmap& bitmap = slot->bitmap;
  TGlyph glyph;
  glyph.Left = slot->bitmap_left;
  glyph.Top = slot->bitmap_top;
  glyph.Advance = RoundedPixels(slot->advance.x);
  glyph.Width = std::min(static_cast<int>(bitmap.width), kMaxGlyphSide);
  glyph.Height = std::min(static_cast<int>(bitmap.rows), kMaxGlyphSide);
  glyph.Ink.assign(static_cast<std::size_t>(glyph.Width) * static_cast<std::size_t>(glyph.Height),
                   0);
  if (glyph.Width == 0 || glyph.Height == 0 || bitmap.buffer == nullptr) {
    glyph.Width = glyph.Height = 0;
    glyph.Ink.clear();
    return glyph;
  }
  const int pitch = bitmap.pitch < 0 ? -bitmap.pitch : bitmap.pitch;
  const auto row = [&](int y) {
    const int stored = bitmap.pitch < 0 ? static_cast<int>(bitmap.rows) - 1 - y : y;
    return bitmap.buffer + static_cast<std::ptrdiff_t>(stored) * pitch;
  };
  // Grey strikes (8-bit, or 2 and 4 bits a dot) light a dot from half their
  // darkness; colour strikes from half their opacity.
  FT_Bitmap grey;
  FT_Bitmap_Init(&grey);
  const FT_Bitmap* source = &bitmap;
  if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY2 || bitmap.pixel_mode == FT_PIXEL_MODE_GRAY4) {
    if (FT_Bitmap_Convert(Library, &bitmap, &grey, 1) != 0) {
      FT_Bitmap_Done(Library, &grey);
      return std::nullopt;
    }
    source = &grey;
  }
  for (int y = 0; y < glyph.Height; ++y) {
    std::uint8_t* out = glyph.Ink.data() + static_cast<std::size_t>(y) * glyph.Width;
    for (int x = 0; x < glyph.Width; ++x) {
      bool lit = false;
      switch (source->pixel_mode) {
        case FT_PIXEL_MODE_MONO:
          lit = (row(y)[x >> 3] >> (7 - (x & 7)) & 1) != 0;
          break;
        case FT_PIXEL_MODE_GRAY2:
        case FT_PIXEL_MODE_GRAY4: {
          const unsigned char value = grey.buffer[static_cast<std::ptrdiff_t>(y) * grey.pitch + x];
          lit = 2 * value >= bitmap.num_grays;
          break;
        }
        case FT_PIXEL_MODE_GRAY:
          lit = 2 * row(y)[x] >= std::max<int>(bitmap.num_grays, 2);
          break;
        case FT_PIXEL_MODE_BGRA:
          lit = row(y)[4 * x + 3] >= 128;
          break;
        default:
          break;
      }
      out[x] = lit ? 1 : 0;
    }
  }
  FT_Bitmap_Done(Library, &grey);
  return glyph;
}

TFont::TFont(std::unique_ptr<TImpl> impl) : impl_(std::move(impl)) {}
TFont::TFont(TFont&&) noexcept = default;
TFont& TFont::operator=(TFont&&) noexcept = default;
TFont::~TFont() = default;

const std::string& TFont::Family() const { return impl_->Family; }
const std::filesystem::path& TFont::File() const { return impl_->File; }
int TFont::PixelSize() const { return impl_->PixelSize; }
bool TFont::Scalable() const { return impl_->Scalable; }
int TFont::Ascent() const { return impl_->Ascent; }
int TFont::LineHeight() const { return impl_->LineHeight; }

const TGlyph* TFont::Glyph(char32_t character) const {
  auto found = impl_->Glyphs.find(character);
  if (found == impl_->Glyphs.end()) {
    found = impl_->Glyphs.emplace(character, impl_->Render(character)).first;
  }
  return found->second ? &*found->second : nullptr;
}

TResult<TFont> OpenFontFile(const std::filesystem::path& file, int pixelSize, int faceIndex) {
  std::error_code error;
  if (!std::filesystem::exists(file, error)) {
    return TError(file, TErrorKind::Missing, "no such font file");
  }
  if (pixelSize < 0 || pixelSize > MaxFontPixelSize) {
    return TError(file, TErrorKind::NotAPattern,
                  "invalid size " + std::to_string(pixelSize) + ": 1 to " +
                      std::to_string(MaxFontPixelSize) + " pixels");
  }
  auto impl = std::make_unique<TFont::TImpl>();
  if (FT_Init_FreeType(&impl->Library) != 0) {
    impl->Library = nullptr;
    return TError(file, TErrorKind::Failed, "FreeType could not start (out of memory)");
  }
  if (!std::filesystem::is_regular_file(file, error) ||
      FT_New_Face(impl->Library, file.c_str(), faceIndex, &impl->Face) != 0) {
    impl->Face = nullptr;
    return TError(file, TErrorKind::NotReadable, "not a font file FreeType reads");
  }
  FT_Face face = impl->Face;
  if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) {
    return TError(file, TErrorKind::NotReadable,
                  "the font has no Unicode character map, so no text can be found in it");
  }
  impl->File = file;
  impl->Family = face->family_name != nullptr ? face->family_name : file.filename().string();
  impl->Scalable = FT_IS_SCALABLE(face);

  std::vector<int> sizes;
  for (int i = 0; i < face->num_fixed_sizes; ++i)
    sizes.push_back(StrikeSize(face->available_sizes[i]));
  if (pixelSize == 0) {
    pixelSize =
        sizes.empty() ? DefaultScrollingSize : *std::min_element(sizes.begin(), sizes.end());
  }
  const auto strike = std::find(sizes.begin(), sizes.end(), pixelSize);
  if (impl->Scalable) {
    // A strike of exactly this size is drawn as its bitmaps, FreeType's default.
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize)) != 0) {
      return TError(file, TErrorKind::NotReadable,
                    "the font cannot be set to " + std::to_string(pixelSize) + " pixels");
    }
  } else if (strike == sizes.end()) {
    std::vector<int> sorted = sizes;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    return TError(file, TErrorKind::NotAPattern,
                  impl->Family + " has no bitmap of " + std::to_string(pixelSize) +
                      " pixels; its sizes: " + (sorted.empty() ? "none" : SizesText(sorted)));
  } else if (FT_Select_Size(face, static_cast<FT_Int>(strike - sizes.begin())) != 0) {
    return TError(file, TErrorKind::NotReadable,
                  "the font's " + std::to_string(pixelSize) + "-pixel bitmaps cannot be read");
  }
  impl->PixelSize = pixelSize;
  const FT_Size_Metrics& metrics = face->size->metrics;
  impl->Ascent = RoundedPixels(metrics.ascender);
  impl->LineHeight = std::max(RoundedPixels(metrics.height), 1);
  // Some bitmap fonts set no line metrics: a line is then its pixel size.
  if (metrics.height <= 0) {
    impl->LineHeight = pixelSize;
    impl->Ascent = pixelSize;
  }
  return TFont(std::move(impl));
}
