// What an input is, told by its content and never by its name.
#pragma once

#include <string_view>

enum class TInputKind {
  Data,  // a pattern data file (or something to be refused as one)
  Text,  // a pattern text file: "{" after optional whitespace, or a byte-order mark
  Png,   // a PNG image: the PNG signature
  Gif,   // a GIF image: "GIF87a" or "GIF89a", read as frames of an animation
};

TInputKind KindOfInput(std::string_view bytes);
