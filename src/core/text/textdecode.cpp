// UTF-8 text into code points, refused with the byte where it goes wrong.
#include <cstdio>

#include "text/textlayout.h"

std::string CodePointText(char32_t character) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(character));
  return text;
}

std::string Utf8Of(char32_t c) {
  std::string utf8;
  if (c < 0x80) {
    utf8 += static_cast<char>(c);
  } else if (c < 0x800) {
    utf8 += static_cast<char>(0xC0 | (c >> 6));
    utf8 += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    utf8 += static_cast<char>(0xE0 | (c >> 12));
    utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    utf8 += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    utf8 += static_cast<char>(0xF0 | (c >> 18));
    utf8 += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    utf8 += static_cast<char>(0x80 | (c & 0x3F));
  }
  return utf8;
}

namespace {

bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

TError InvalidAt(std::size_t offset, std::string_view why) {
  return TError(TErrorKind::NotAPattern,
                "invalid UTF-8 at byte " + std::to_string(offset) + ": " + std::string(why));
}

}  // namespace

TResult<std::u32string> DecodeText(std::string_view utf8) {
  if (utf8.empty()) return TError(TErrorKind::NotAPattern, "the text is empty");
  if (utf8.size() > MaxTextBytes) {
    return TError(TErrorKind::NotAPattern, "the text has " + std::to_string(utf8.size()) +
                                               " bytes, more than the " +
                                               std::to_string(MaxTextBytes) + " a text may");
  }
  std::u32string text;
  text.reserve(utf8.size());
  std::size_t at = 0;
  while (at < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[at]);
    int length = 0;
    char32_t c = 0;
    char32_t least = 0;
    if (lead < 0x80) {
      length = 1;
      c = lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      c = lead & 0x1F;
      least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      c = lead & 0x0F;
      least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      c = lead & 0x07;
      least = 0x10000;
    } else {
      return InvalidAt(at, lead >= 0x80 && lead <= 0xBF ? "a continuation byte with no lead"
                                                        : "a byte that never occurs in UTF-8");
    }
    for (int i = 1; i < length; ++i) {
      if (at + i >= utf8.size()) return InvalidAt(at, "the sequence is cut short");
      const auto next = static_cast<unsigned char>(utf8[at + i]);
      if ((next & 0xC0) != 0x80) return InvalidAt(at, "the sequence is cut short");
      c = (c << 6) | (next & 0x3F);
    }
    if (c < least) return InvalidAt(at, "an overlong form");
    if (c >= 0xD800 && c <= 0xDFFF) return InvalidAt(at, "a surrogate");
    if (c > 0x10FFFF) return InvalidAt(at, "beyond U+10FFFF");
    if (c != U'\n' && IsControl(c)) {
      return TError(TErrorKind::NotAPattern, "control character " + CodePointText(c) + " at byte " +
                                                 std::to_string(at) +
                                                 ": only a line feed may stand in text");
    }
    text += c;
    at += static_cast<std::size_t>(length);
  }
  return text;
}
