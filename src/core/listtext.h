// A list of names as a message says it: "a", "a or b", "a, b or c".
#pragma once

#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>

// The items joined by ", ", the last two by " `word` " ("or", "and").
template <class TItems>
std::string ListText(const TItems& items, std::string_view word) {
  std::string text;
  const std::size_t count = std::size(items);
  std::size_t index = 0;
  for (const auto& item : items) {
    // Appended piece by piece: GCC 12 warns, wrongly, of an overlapping copy in
    // `" " + std::string(word)` once it is inlined here.
    if (index > 0 && index + 1 == count) {
      text += ' ';
      text += word;
      text += ' ';
    } else if (index > 0) {
      text += ", ";
    }
    text += item;
    ++index;
  }
  return text;
}
