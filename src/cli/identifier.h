// Names in generated C text.
#pragma once

#include <string>
#include <string_view>

// A valid C identifier made from a file name: every byte other than a letter, a
// digit or "_" becomes "_"; a name that would start with a digit gets "pattern_"
// before it, an empty one is "pattern", and a C keyword gets a "_" after it.
std::string CIdentifierOf(std::string_view name);
