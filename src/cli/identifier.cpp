#include "identifier.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::array<std::string_view, 44> kKeywords = {
    "auto",           "break",        "case",     "char",     "const",      "continue",
    "default",        "do",           "double",   "else",     "enum",       "extern",
    "float",          "for",          "goto",     "if",       "inline",     "int",
    "long",           "register",     "restrict", "return",   "short",      "signed",
    "sizeof",         "static",       "struct",   "switch",   "typedef",    "union",
    "unsigned",       "void",         "volatile", "while",    "_Alignas",   "_Alignof",
    "_Atomic",        "_Bool",        "_Complex", "_Generic", "_Imaginary", "_Noreturn",
    "_Static_assert", "_Thread_local"};

bool IsWordByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

std::string CIdentifierOf(std::string_view name) {
  std::string identifier;
  for (const char c : name) identifier += IsWordByte(c) ? c : '_';
  if (identifier.empty()) return "pattern";
  if (identifier[0] >= '0' && identifier[0] <= '9') identifier.insert(0, "pattern_");
  if (std::find(kKeywords.begin(), kKeywords.end(), identifier) != kKeywords.end()) {
    identifier += '_';
  }
  return identifier;
}
