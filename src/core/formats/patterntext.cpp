#include "core/formats/patterntext.h"

#include <cstdio>
#include <string>

namespace {

// Thrown inside the parser only; ParsePatternText turns it into a TError.
struct TTextRefusal {
  std::string Reason;
};

// A cursor over the text that knows its line and column.
class TTextCursor {
 public:
  explicit TTextCursor(std::string_view text) : text_(text) {}

  void SkipSpace() {
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (c == '\n') {
        ++line_;
        lineStart_ = at_ + 1;
      } else if (c != ' ' && c != '\t' && c != '\r' && c != '\v' && c != '\f') {
        return;
      }
      ++at_;
    }
  }
  bool AtEnd() const { return at_ >= text_.size(); }
  char Peek() const { return text_[at_]; }
  void Advance() { ++at_; }

  // The place of the next byte, "line L, column C".
  std::string Place() const {
    return "line " + std::to_string(line_) + ", column " + std::to_string(at_ - lineStart_ + 1);
  }
  // What stands at the cursor, for a refusal.
  std::string Found() const {
    if (AtEnd()) return "the end of the text";
    const unsigned char c = static_cast<unsigned char>(Peek());
    if (c > ' ' && c < 0x7F) return std::string("\"") + static_cast<char>(c) + "\"";
    char hex[16];
    std::snprintf(hex, sizeof hex, "byte 0x%02x", c);
    return hex;
  }
  [[noreturn]] void Refuse(const std::string& expected) const {
    throw TTextRefusal{Place() + ": expected " + expected + ", found " + Found()};
  }

  // Skips whitespace, then takes `c` or refuses with `expected`.
  void Take(char c, const char* expected) {
    SkipSpace();
    if (AtEnd() || Peek() != c) Refuse(expected);
    Advance();
  }

  // A mask written "0x" and hexadecimal digits, 0x0 to 0xff.
  std::uint8_t Mask() {
    SkipSpace();
    const std::string place = Place();
    if (AtEnd() || Peek() != '0') Refuse("a mask such as 0x1f");
    Advance();
    if (AtEnd() || (Peek() != 'x' && Peek() != 'X')) Refuse("\"x\" of a mask such as 0x1f");
    Advance();
    unsigned value = 0;
    int digits = 0;
    std::string written = "0x";
    while (!AtEnd()) {
      const int digit = DigitOf(Peek());
      if (digit < 0) break;
      if (value <= 0xFF) value = value * 16 + static_cast<unsigned>(digit);
      written += Peek();
      ++digits;
      Advance();
    }
    if (digits == 0) Refuse("a hexadecimal digit");
    if (value > 0xFF) throw TTextRefusal{place + ": the mask " + written + " is above 0xff"};
    return static_cast<std::uint8_t>(value);
  }

 private:
  static int DigitOf(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  std::string_view text_;
  std::size_t at_ = 0;
  std::size_t line_ = 1;
  std::size_t lineStart_ = 0;
};

// After one of `count` items: a comma before the next, nothing after the last.
void TakeSeparator(TTextCursor& cursor, int item, int count) {
  if (item < count - 1) cursor.Take(',', "\",\"");
}

TPatternMasks Parse(std::string_view text) {
  TTextCursor cursor(text);
  TPatternMasks masks;
  cursor.Take('{', "\"{\" to open the pattern");
  cursor.Take('{', "\"{\" to open row 0");
  cursor.SkipSpace();
  masks.Form = !cursor.AtEnd() && cursor.Peek() == '{' ? TTextForm::Color : TTextForm::Mono;
  for (int y = 0; y < FieldCells; ++y) {
    if (y > 0) cursor.Take('{', ("\"{\" to open row " + std::to_string(y)).c_str());
    for (int g = 0; g < 4; ++g) {
      if (masks.Form == TTextForm::Color) {
        cursor.Take('{', "\"{\" to open a group");
        for (int e = 0; e < 3; ++e) {
          masks.Masks[y][g][e] = cursor.Mask();
          TakeSeparator(cursor, e, 3);
        }
        cursor.Take('}', "\"}\" after the third mask of a group");
      } else {
        masks.Masks[y][g][0] = cursor.Mask();
      }
      if (g < 3) cursor.Take(',', "\",\"");
    }
    cursor.Take('}', ("\"}\" to close row " + std::to_string(y)).c_str());
    if (y < FieldCells - 1) cursor.Take(',', "\",\" between rows");
  }
  cursor.Take('}', "\"}\" to close the pattern after 32 rows");
  cursor.Take(';', "\";\"");
  cursor.SkipSpace();
  if (!cursor.AtEnd()) cursor.Refuse("the end of the text after \";\"");
  return masks;
}

// The palette index lighting exactly these elements (bit 0 red, 1 green, 2 blue).
constexpr std::array<std::uint8_t, 8> kIndexOfElements = {
    BlackIndex,   0 /* red */,    1 /* green */, 3 /* yellow */,
    2 /* blue */, 4 /* violet */, 5 /* aqua */,  6 /* white */};

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// The byte order of a text in UTF-16, told by its byte-order mark or by a NUL
// beside the opening "{"; nothing for any other text.
const char* Utf16Order(std::string_view text) {
  const std::string_view start = text.substr(0, 2);
  if (start == std::string_view("\xFF\xFE", 2) || start == std::string_view("{\0", 2)) {
    return "little-endian";
  }
  if (start == std::string_view("\xFE\xFF", 2) || start == std::string_view("\0{", 2)) {
    return "big-endian";
  }
  return nullptr;
}

}  // namespace

bool StartsAsText(std::string_view bytes) {
  if (bytes.substr(0, kUtf8Mark.size()) == kUtf8Mark) return true;
  if (Utf16Order(bytes)) return true;
  const std::size_t first = bytes.find_first_not_of(" \t\r\n\v\f");
  return first != std::string_view::npos && bytes[first] == '{';
}

TStatus ParsePatternText(std::string_view text, TPatternMasks& masks) {
  // Editors that save "UTF-8 with BOM" put the mark first; the text after it is
  // what they show, so lines and columns count from there.
  if (text.substr(0, kUtf8Mark.size()) == kUtf8Mark) text.remove_prefix(kUtf8Mark.size());
  if (const char* order = Utf16Order(text)) {
    return TError{{},
                  TErrorKind::NotAPattern,
                  std::string("line 1, column 1: the text is in UTF-16 (") + order +
                      "); a pattern text file is ASCII or UTF-8"};
  }
  try {
    masks = Parse(text);
  } catch (const TTextRefusal& refusal) {
    return TError{{}, TErrorKind::NotAPattern, refusal.Reason};
  }
  return std::nullopt;
}

TCellIndices CellsOfMasks(const TPatternMasks& masks) {
  TCellIndices cells{};
  for (int y = 0; y < FieldCells; ++y) {
    for (int x = 0; x < FieldCells; ++x) {
      const auto& group = masks.Masks[y][x / 8];
      const int bit = x % 8;
      std::uint8_t index = BlackIndex;
      if (masks.Form == TTextForm::Mono) {
        if (group[0] >> bit & 1) index = MonoIndex;
      } else {
        const int elements =
            (group[0] >> bit & 1) | (group[1] >> bit & 1) << 1 | (group[2] >> bit & 1) << 2;
        index = kIndexOfElements[elements];
      }
      cells[y * FieldCells + x] = index;
    }
  }
  return cells;
}

TStatus DecodePatternText(std::string_view text, TCellIndices& cells) {
  TPatternMasks masks;
  if (TStatus error = ParsePatternText(text, masks)) return error;
  cells = CellsOfMasks(masks);
  return std::nullopt;
}
