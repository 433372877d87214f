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
    if (index > 0) text += index + 1 == count ? " " + std::string(word) + " " : ", ";
    text += item;
    ++index;
  }
  return text;
}
