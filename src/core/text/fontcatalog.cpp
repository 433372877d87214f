// The installed fonts, through fontconfig: the list, a family found by name,
// the families that have a character. Bitmap fonts are accepted even where the
// desktop's configuration rejects them (Debian's 70-no-bitmaps.conf), since
// they are the fonts a dot field wants most.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <system_error>
#include <tuple>
#include <utility>

#include "core/listtext.h"
#include "core/text/font.h"

namespace {

// Finds installed faces through fontconfig and opens one by file path or family name, or answers
// with the closest names when none fits. Queries pass through ListFonts, which uses one shared
// configuration built on first use; this fragment makes it admit faces whose scalable property is
// false. FontsMatching turns the patterns into sorted TFontInfo records, asking FreeType for
// bitmap sizes when told to. OpenFont narrows those records to a family, puts the plainest style
// first and takes a face that can give the pixel size. FamiliesWithCharacter keeps its own list
// for the life of the program.
constexpr char kAcceptBitmaps[] = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <selectfont>
    <acceptfont>
      <pattern><patelt name="scalable"><bool>false</bool></patelt></pattern>
    </acceptfont>
  </selectfont>
</fontconfig>
)";

// The configuration: the system's, with bitmap fonts accepted, built once and
// destroyed when the program ends (fontconfig keeps no memory of it then).
class TFontConfig {
 public:
  TFontConfig() : config_(FcInitLoadConfig()) {
    if (config_ == nullptr) return;
    // The rule has to be in place before the fonts are built: FcInitLoadConfig reads the
    // configuration but scans no fonts, and the accept and reject rules are applied during the
    // scan below.
    FcConfigParseAndLoadFromMemory(config_, reinterpret_cast<const FcChar8*>(kAcceptBitmaps),
                                   FcFalse);
    FcConfigBuildFonts(config_);
  }
  TFontConfig(const TFontConfig&) = delete;
  TFontConfig& operator=(const TFontConfig&) = delete;
  ~TFontConfig() {
    if (config_ != nullptr) FcConfigDestroy(config_);
  }
  FcConfig* Get() const { return config_; }

 private:
  FcConfig* config_;
};

// Built on the first call. The result is null when fontconfig could not load a configuration, and
// ListFonts then gives an empty list.
FcConfig* FontConfig() {
  static const TFontConfig config;
  return config.Get();
}

// A fontconfig list, destroyed when it goes.
struct TFontSet {
  FcFontSet* Set = nullptr;
  TFontSet() = default;
  // Leaves the source null, so that its destructor does not destroy the set that has just moved.
  // Copies are deleted for the same reason: two owners would destroy one set twice.
  TFontSet(TFontSet&& other) noexcept : Set(std::exchange(other.Set, nullptr)) {}
  TFontSet(const TFontSet&) = delete;
  TFontSet& operator=(const TFontSet&) = delete;
  ~TFontSet() {
    if (Set != nullptr) FcFontSetDestroy(Set);
  }
  std::span<FcPattern*> Fonts() const {
    return Set ? std::span<FcPattern*>(Set->fonts, static_cast<std::size_t>(Set->nfont))
               : std::span<FcPattern*>();
  }
};

TFontSet ListFonts(FcPattern* pattern, std::initializer_list<const char*> objects) {
  TFontSet list;
  FcConfig* config = FontConfig();
  if (config == nullptr) return list;
  FcObjectSet* set = FcObjectSetCreate();
  for (const char* object : objects) FcObjectSetAdd(set, object);
  // fontconfig returns patterns that hold just the objects asked for, and merges those that come
  // out equal. The object list therefore decides how many entries come back as well as what they
  // carry.
  list.Set = FcFontList(config, pattern, set);
  FcObjectSetDestroy(set);
  return list;
}

// The n-th value of a property, copied because the string fontconfig hands out belongs to the
// pattern. A missing value gives an empty string, which is how NamesOf finds the end of the names.
std::string StringOf(FcPattern* font, const char* object, int n = 0) {
  FcChar8* value = nullptr;
  if (FcPatternGetString(font, object, n, &value) != FcResultMatch || value == nullptr) return {};
  return reinterpret_cast<const char*>(value);
}

int IntegerOf(FcPattern* font, const char* object, int fallback) {
  int value = fallback;
  FcPatternGetInteger(font, object, 0, &value);
  return value;
}

std::vector<std::string> NamesOf(FcPattern* font) {
  std::vector<std::string> names;
  for (int n = 0;; ++n) {
    std::string name = StringOf(font, FC_FAMILY, n);
    if (name.empty()) break;
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  return names;
}

// A name as compared: ASCII letters in lower case, without spaces, '-' or '_'.
std::string Folded(std::string_view name) {
  std::string folded;
  for (const char c : name) {
    if (c == ' ' || c == '-' || c == '_') continue;
    folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return folded;
}

// Levenshtein distance in bytes, with one row of the table kept instead of all of them. For "ab"
// against "b" the row starts as 0 1, becomes 1 1 after 'a' and 2 1 after 'b', so the distance is
// 1.
std::size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // The old value is saved before it is overwritten, since it is the diagonal neighbour of the
      // next column.
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The pixel sizes of the face's bitmap strikes, ascending, as FreeType reads them.
std::vector<int> BitmapSizesOf(FT_Library library, const std::filesystem::path& file, int index) {
  std::vector<int> sizes;
  FT_Face face = nullptr;
  // A file FreeType cannot open gives no sizes rather than an error, so one bad font does not
  // spoil the whole list.
  if (library == nullptr || FT_New_Face(library, file.c_str(), index, &face) != 0) return sizes;
  for (int i = 0; i < face->num_fixed_sizes; ++i) {
    const FT_Bitmap_Size& size = face->available_sizes[i];
    // y_ppem is in 26.6 fixed point, so adding 32, half a pixel, rounds to the nearest: 13.5
    // pixels is 864, and (864 + 32) >> 6 is 14. A strike that gives no ppem falls back to its
    // height.
    const int ppem = static_cast<int>((size.y_ppem + 32) >> 6);
    sizes.push_back(ppem > 0 ? ppem : size.height);
  }
  FT_Done_Face(face);
  std::sort(sizes.begin(), sizes.end());
  sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
  return sizes;
}

struct TLibrary {
  FT_Library Library = nullptr;
  TLibrary() {
    if (FT_Init_FreeType(&Library) != 0) Library = nullptr;
  }
  ~TLibrary() {
    if (Library != nullptr) FT_Done_FreeType(Library);
  }
};

// Every face `pattern` matches; with `sizes`, their bitmap sizes, which takes
// FreeType a look at each file.
std::vector<TFontInfo> FontsMatching(FcPattern* pattern, bool sizes) {
  TFontSet list = ListFonts(
      pattern, {FC_FAMILY, FC_STYLE, FC_FILE, FC_INDEX, FC_SCALABLE, FC_WEIGHT, FC_SLANT});
  // FreeType is started just when sizes are wanted; without them no font file is opened here.
  std::optional<TLibrary> library;
  if (sizes) library.emplace();
  std::vector<TFontInfo> fonts;
  for (FcPattern* font : list.Fonts()) {
    TFontInfo info;
    info.Names = NamesOf(font);
    // A face without a family name cannot be asked for, and front() below needs at least one name.
    if (info.Names.empty()) continue;
    info.Family = info.Names.front();
    info.Style = StringOf(font, FC_STYLE);
    info.File = StringOf(font, FC_FILE);
    info.FaceIndex = IntegerOf(font, FC_INDEX, 0);
    FcBool scalable = FcFalse;
    FcPatternGetBool(font, FC_SCALABLE, 0, &scalable);
    info.Scalable = scalable != FcFalse;
    if (library) info.BitmapSizes = BitmapSizesOf(library->Library, info.File, info.FaceIndex);
    fonts.push_back(std::move(info));
  }
  // File and face index settle ties between equal names, so the order does not hang on the order
  // fontconfig lists the faces in.
  std::sort(fonts.begin(), fonts.end(), [](const TFontInfo& a, const TFontInfo& b) {
    return std::tie(a.Family, a.Style, a.File, a.FaceIndex) <
           std::tie(b.Family, b.Style, b.File, b.FaceIndex);
  });
  return fonts;
}

// How far a face is from the plain one: regular weight, upright, then by name.
int StyleDistance(const TFontInfo& font) {
  const std::string style = Folded(font.Style);
  int distance = 0;
  for (const char* word : {"bold", "italic", "oblique", "light", "thin", "black", "heavy", "medium",
                           "condensed", "semi", "extra", "demi"}) {
    if (style.find(word) != std::string::npos) ++distance;
  }
  return distance;
}

// Anything with a slash is taken as a path even if nothing is there, so a mistyped path gets the
// file's error and not a list of font names. A bare name counts when it is a regular file in the
// current directory, and then wins over an installed family of that name.
bool LooksLikeFile(std::string_view name) {
  if (name.find('/') != std::string_view::npos) return true;
  std::error_code error;
  return std::filesystem::is_regular_file(std::filesystem::path(std::string(name)), error);
}

}  // namespace

std::vector<TFontInfo> InstalledFonts() {
  // An empty pattern sets no conditions, so it matches every face.
  FcPattern* all = FcPatternCreate();
  std::vector<TFontInfo> fonts = FontsMatching(all, true);
  FcPatternDestroy(all);
  return fonts;
}

std::vector<std::string> FamiliesWithCharacter(char32_t character) {
  // Every face's family and character set, listed once: a text refused on every
  // keystroke of a preview then costs a look-up per face, not a fontconfig list.
  static const TFontSet faces = [] {
    FcPattern* all = FcPatternCreate();
    TFontSet list = ListFonts(all, {FC_FAMILY, FC_CHARSET});
    FcPatternDestroy(all);
    return list;
  }();
  // The set joins the faces of one family and gives the names back sorted.
  std::set<std::string> families;
  for (FcPattern* font : faces.Fonts()) {
    // Borrowed from the pattern, so it is not destroyed here.
    FcCharSet* characters = nullptr;
    if (FcPatternGetCharSet(font, FC_CHARSET, 0, &characters) != FcResultMatch) continue;
    if (!FcCharSetHasChar(characters, static_cast<FcChar32>(character))) continue;
    const std::string family = StringOf(font, FC_FAMILY);
    if (!family.empty()) families.insert(family);
  }
  return {families.begin(), families.end()};
}

TResult<TFont> OpenFont(std::string_view nameOrFile, int pixelSize) {
  if (LooksLikeFile(nameOrFile)) {
    return OpenFontFile(std::filesystem::path(std::string(nameOrFile)), pixelSize);
  }
  const std::string wanted = Folded(nameOrFile);
  FcPattern* all = FcPatternCreate();
  // Sizes are left out, as they would open every installed file; they are read below for the
  // matching family alone.
  const std::vector<TFontInfo> fonts = FontsMatching(all, false);
  FcPatternDestroy(all);
  std::vector<TFontInfo> family;
  for (const TFontInfo& font : fonts) {
    for (const std::string& name : font.Names) {
      // Any of a face's names will do, and folding lets "noto-sans" find "Noto Sans". The break
      // keeps a face from being added twice.
      if (Folded(name) == wanted) {
        family.push_back(font);
        break;
      }
    }
  }
  if (wanted.empty() || family.empty()) {
    // The closest names: those that hold the name asked or are held in it
    // first, then by edit distance.
    std::map<std::string, std::size_t> distances;
    for (const TFontInfo& font : fonts) {
      for (const std::string& name : font.Names) {
        const std::string folded = Folded(name);
        std::size_t distance = EditDistance(folded, wanted);
        const bool holds = !wanted.empty() && (folded.find(wanted) != std::string::npos ||
                                               wanted.find(folded) != std::string::npos);
        // Being contained counts as at most one edit: "terminus" asked against "terminus(ttf)" is
        // 5 edits away but ranks as 1.
        if (holds) distance = std::min<std::size_t>(distance, 1);
        auto [place, added] = distances.emplace(name, distance);
        if (!added) place->second = std::min(place->second, distance);
      }
    }
    std::vector<std::pair<std::size_t, std::string>> ranked;
    for (const auto& [name, distance] : distances) ranked.emplace_back(distance, name);
    std::sort(ranked.begin(), ranked.end());
    std::vector<std::string> closest;
    for (std::size_t i = 0; i < ranked.size() && i < 3; ++i)
      closest.push_back("'" + ranked[i].second + "'");
    return TError(TErrorKind::Missing,
                  "no installed font is named '" + std::string(nameOrFile) + "'" +
                      (closest.empty() ? "" : "; the closest: " + ListText(closest, "or")));
  }
  TLibrary library;
  for (TFontInfo& font : family) {
    font.BitmapSizes = BitmapSizesOf(library.Library, font.File, font.FaceIndex);
  }
  // Stable, so faces equally far from plain keep the name order FontsMatching gave them.
  std::stable_sort(family.begin(), family.end(), [](const TFontInfo& a, const TFontInfo& b) {
    return StyleDistance(a) < StyleDistance(b);
  });
  // With no size asked for, the plainest face is taken and 0 is passed on, without a look at its
  // strikes.
  if (pixelSize == 0) return OpenFontFile(family.front().File, 0, family.front().FaceIndex);
  for (const TFontInfo& font : family) {
    // An outline face can take any size, while a bitmap face needs a strike of exactly this one. A
    // bold face can thus be opened when the regular one lacks the size.
    if (font.Scalable || std::find(font.BitmapSizes.begin(), font.BitmapSizes.end(), pixelSize) !=
                             font.BitmapSizes.end()) {
      return OpenFontFile(font.File, pixelSize, font.FaceIndex);
    }
  }
  std::set<int> sizes;
  for (const TFontInfo& font : family)
    sizes.insert(font.BitmapSizes.begin(), font.BitmapSizes.end());
  std::vector<std::string> words;
  for (const int size : sizes) words.push_back(std::to_string(size));
  return TError(TErrorKind::NotAPattern,
                family.front().Family + " has no bitmap of " + std::to_string(pixelSize) +
                    " pixels; its sizes: " + (words.empty() ? "none" : ListText(words, "and")));
}
