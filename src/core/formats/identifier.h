// Names in generated C text.
#pragma once

#include <string>
#include <string_view>

// A valid C identifier made from a file name: every byte other than a letter, a
// digit or "_" becomes "_"; a name that would start with a digit gets "pattern_"
// before it, an empty one is "pattern", and a C keyword gets a "_" after it.
std::string CIdentifierOf(std::string_view name);

// The name a firmware header gives its array (and, with "_WIDTH", "_HEIGHT" and
// "_PROGMEM", its macros) for any text, so that the header compiles as C99, C17,
// C23, C++17, C++20 and C++23 beside <stdint.h> and <stddef.h>: every byte other
// than a letter or a digit becomes "_", runs of "_" become one, a leading or
// trailing "_" goes (no reserved identifier), and a name that is then empty is
// "pattern". A name that starts with a digit, is a keyword of C23 or C++23 or
// "main", or is one the two headers may define (their types, "NULL", "offsetof",
// the INT8_MAX, SIZE_WIDTH, UINT8_C ... families, also as NAME_WIDTH) gets
// "pattern_" before it. A name that is one already is kept as it is.
std::string HeaderNameOf(std::string_view text);
