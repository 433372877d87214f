// UTF-8 text into code points, refused with the byte where it goes wrong.
#include <cstdio>

#include "core/text/textlayout.h"
#include "core/utf8.h"

// Turns UTF-8 into code points and code points back into UTF-8 or a "U+" name for messages.
// DecodeText checks the size, then reads one character at a time and stops at the first fault, so
// a caller gets the whole text or an error with a byte offset.
std::string CodePointText(char32_t character) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(character));
  return text;
}

// Picks the length from the code point's range and spreads its bits over the bytes, six to a
// continuation byte. U+55B6 takes three: E5 96 B6.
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
  // A code point takes at least one byte, so the byte count is enough room.
  text.reserve(utf8.size());
  std::size_t at = 0;
  while (at < utf8.size()) {
    const TUtf8Character read = ReadUtf8(utf8, at);
    // The problem is tested first, as the code point and length are used just for a good read.
    if (read.Problem != nullptr) return InvalidAt(at, read.Problem);
    const char32_t c = read.CodePoint;
    if (c != U'\n' && IsControl(c)) {
      return TError(TErrorKind::NotAPattern, "control character " + CodePointText(c) + " at byte " +
                                                 std::to_string(at) +
                                                 ": only a line feed may stand in text");
    }
    text += c;
    at += read.Length;
  }
  return text;
}
