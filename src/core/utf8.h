// Reading UTF-8 one character at a time, strictly: the one reader behind text
// layout and E1.31's source names, so both refuse the same bytes for the same
// reason.
#pragma once

#include <cstddef>
#include <string_view>

struct TUtf8Character {
  char32_t CodePoint = 0;
  std::size_t Length = 1;         // its bytes
  const char* Problem = nullptr;  // why the bytes at `at` are no UTF-8; nullptr when they are
};

// The character whose bytes start at `at` (less than bytes.size()). Refused: a
// continuation byte with no lead, a byte that never occurs in UTF-8, a sequence
// cut short, an overlong form, a surrogate, a code point beyond U+10FFFF.
TUtf8Character ReadUtf8(std::string_view bytes, std::size_t at);
