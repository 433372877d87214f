// TFont: one FreeType face at one pixel size: its glyphs' metrics read without
// rendering, and its glyphs rendered as 1-bit dots, the latest kept within a
// budget.
#include "core/text/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H

#include <algorithm>
#include <climits>
#include <optional>
#include <system_error>
#include <unordered_map>

#include "core/listtext.h"

namespace {

// Mono hinting and rendering: an outline becomes dots lit or dark, and a bitmap
// strike of this size is taken as it is.
constexpr FT_Int32 kLoadFlags = FT_LOAD_TARGET_MONO;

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
  // Keyed by glyph index, so at most one entry a glyph of the font; nothing for
  // a glyph FreeType cannot load.
  mutable std::unordered_map<FT_UInt, std::optional<TGlyphMetrics>> Metrics;
  mutable std::unordered_map<FT_UInt, TGlyph> Kept;
  mutable std::size_t KeptDots = 0;
  mutable std::size_t Rendered = 0;

  ~TImpl() {
    if (Face != nullptr) FT_Done_Face(Face);
    if (Library != nullptr) FT_Done_FreeType(Library);
  }

  const std::optional<TGlyphMetrics>& MetricsOf(FT_UInt index) const;
  std::optional<TGlyph> Render(FT_UInt index) const;
};

// The glyph loaded without FT_LOAD_RENDER: an outline is scaled and hinted, and
// FreeType sets the bitmap's size and place it would render (the renderer sets
// them by the same function); a bitmap glyph's metrics are read without its
// image (FT_LOAD_BITMAP_METRICS_ONLY).
const std::optional<TGlyphMetrics>& TFont::TImpl::MetricsOf(FT_UInt index) const {
  auto found = Metrics.find(index);
  if (found != Metrics.end()) return found->second;
  std::optional<TGlyphMetrics> read;
  if (FT_Load_Glyph(Face, index, kLoadFlags | FT_LOAD_BITMAP_METRICS_ONLY) == 0) {
    const FT_GlyphSlot slot = Face->glyph;
    read.emplace();
    read->Width = static_cast<int>(std::min<unsigned>(slot->bitmap.width, INT_MAX));
    read->Height = static_cast<int>(std::min<unsigned>(slot->bitmap.rows, INT_MAX));
    read->Left = slot->bitmap_left;
    read->Top = slot->bitmap_top;
    read->Advance = RoundedPixels(slot->advance.x);
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE) read->Points = slot->outline.n_points;
  }
  return Metrics.emplace(index, read).first->second;
}

std::optional<TGlyph> TFont::TImpl::Render(FT_UInt index) const {
  ++Rendered;
  if (FT_Load_Glyph(Face, index, FT_LOAD_RENDER | kLoadFlags) != 0) return std::nullopt;
  const FT_GlyphSlot slot = Face->glyph;
  const FT_Bitmap& bitmap = slot->bitmap;
  // Only a glyph whose metrics allowed it is rendered, so its bitmap is small.
  if (bitmap.width > static_cast<unsigned>(MaxGlyphSide) ||
      bitmap.rows > static_cast<unsigned>(MaxGlyphSide)) {
    return std::nullopt;
  }
  TGlyph glyph;
  glyph.Left = slot->bitmap_left;
  glyph.Top = slot->bitmap_top;
  glyph.Advance = RoundedPixels(slot->advance.x);
  glyph.Width = static_cast<int>(bitmap.width);
  glyph.Height = static_cast<int>(bitmap.rows);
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
  if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY2 || bitmap.pixel_mode == FT_PIXEL_MODE_GRAY4) {
    if (FT_Bitmap_Convert(Library, &bitmap, &grey, 1) != 0) {
      FT_Bitmap_Done(Library, &grey);
      return std::nullopt;
    }
  }
  // The sizes in locals: the dots written are bytes, which the compiler must
  // otherwise take to change the glyph's fields.
  const int width = glyph.Width;
  const int height = glyph.Height;
  const int greys = bitmap.num_grays;
  for (int y = 0; y < height; ++y) {
    std::uint8_t* out = glyph.Ink.data() + static_cast<std::size_t>(y) * width;
    const unsigned char* in = row(y);
    switch (bitmap.pixel_mode) {
      case FT_PIXEL_MODE_MONO: {
        int x = 0;
        for (; x + 8 <= width; x += 8) {
          const unsigned bits = in[x >> 3];
          for (int bit = 0; bit < 8; ++bit) out[x + bit] = (bits >> (7 - bit)) & 1;
        }
        for (; x < width; ++x) out[x] = (in[x >> 3] >> (7 - (x & 7))) & 1;
        break;
      }
      case FT_PIXEL_MODE_GRAY2:
      case FT_PIXEL_MODE_GRAY4: {
        // Converted to a byte a dot, of 0 to greys - 1.
        const unsigned char* values = grey.buffer + static_cast<std::ptrdiff_t>(y) * grey.pitch;
        for (int x = 0; x < width; ++x) out[x] = 2 * values[x] >= greys ? 1 : 0;
        break;
      }
      case FT_PIXEL_MODE_GRAY: {
        const int half = std::max(greys, 2);
        for (int x = 0; x < width; ++x) out[x] = 2 * in[x] >= half ? 1 : 0;
        break;
      }
      case FT_PIXEL_MODE_BGRA:
        for (int x = 0; x < width; ++x) out[x] = in[4 * x + 3] >= 128 ? 1 : 0;
        break;
      default:
        break;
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

const TGlyphMetrics* TFont::Metrics(char32_t character) const {
  const FT_UInt index = FT_Get_Char_Index(impl_->Face, character);
  if (index == 0) return nullptr;
  const std::optional<TGlyphMetrics>& metrics = impl_->MetricsOf(index);
  return metrics ? &*metrics : nullptr;
}

const TGlyph* TFont::Glyph(char32_t character) const {
  TImpl& impl = *impl_;
  const FT_UInt index = FT_Get_Char_Index(impl.Face, character);
  if (index == 0) return nullptr;
  const std::optional<TGlyphMetrics>& metrics = impl.MetricsOf(index);
  if (!metrics || metrics->Width > MaxGlyphSide || metrics->Height > MaxGlyphSide) return nullptr;
  if (const auto kept = impl.Kept.find(index); kept != impl.Kept.end()) return &kept->second;
  std::optional<TGlyph> rendered = impl.Render(index);
  if (!rendered) return nullptr;
  rendered->Points = metrics->Points;
  // Kept while they fit the budget; when the next does not, the kept ones go (one
  // glyph, MaxGlyphSide squared, is far below the budget).
  const std::size_t dots = rendered->Ink.size() + 1;
  if (impl.KeptDots + dots > MaxKeptGlyphDots) {
    impl.Kept.clear();
    impl.KeptDots = 0;
  }
  impl.KeptDots += dots;
  return &impl.Kept.emplace(index, std::move(*rendered)).first->second;
}

std::size_t TFont::RenderedGlyphs() const { return impl_->Rendered; }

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
