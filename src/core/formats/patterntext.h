// Reading the pattern text file back: the colour and the monochrome form as the
// window writes them, also after line ends or spacing were changed (a checkout that
// turned CR LF into LF, an editor that re-indented). Whitespace may stand between
// any two tokens; the tokens themselves must be those of the form.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "core/field/field.h"
#include "core/formats/patterns.h"

enum class TTextForm {
  Color,  // a red, a green and a blue mask per group
  Mono,   // one mask per group, set for grey
};

// The masks of a text file: [row][group][element], element 0 red, 1 green, 2 blue.
// The monochrome form uses element 0 only; the others stay 0.
struct TPatternMasks {
  TTextForm Form = TTextForm::Color;
  std::array<std::array<std::array<std::uint8_t, 3>, 4>, FieldCells> Masks{};
  friend bool operator==(const TPatternMasks&, const TPatternMasks&) = default;
};

// Parses a text file of either form into `masks`. A leading UTF-8 byte-order mark
// is skipped; a text in UTF-16 (either byte order) is refused as such. Anything
// else is refused as NotAPattern with a reason that starts "line L, column C: " at
// the first byte that does not fit (lines and columns count from 1 after any
// byte-order mark, columns in bytes). On error `masks` is left as it was.
TStatus ParsePatternText(std::string_view text, TPatternMasks& masks);

// True when `bytes` start the way a text file does (a "{" after whitespace, or a
// UTF-8 or UTF-16 byte-order mark), which no pattern data file does: its bytes
// are 0 to 8.
bool StartsAsText(std::string_view bytes);

// The cells the masks describe. Colour form: each dot takes the palette colour
// that lights exactly its set elements, black when none (grey cannot be told from
// black there). Monochrome form: grey for a set bit, black otherwise.
TCellIndices CellsOfMasks(const TPatternMasks& masks);

// ParsePatternText and CellsOfMasks in one; `cells` is left as it was on error.
TStatus DecodePatternText(std::string_view text, TCellIndices& cells);
