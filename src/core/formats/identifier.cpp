/*
 * Turns arbitrary text into a name that C code can declare, by two routes of different strictness.
 * CIdentifierOf replaces bytes one for one and steers clear of the C keywords alone. HeaderNameOf
 * also collapses underscores and tests the result against C++ words and the names of the standard
 * integer headers, since its array name also becomes a macro prefix. Both work on plain bytes,
 * keep no state and fall back to "pattern" for empty input.
 */
#include "core/formats/identifier.h"

#include <algorithm>
#include <array>

namespace {

// Both public functions search this table. The size is written out, so it must grow with the list:
// a larger size than the list would leave empty entries at the end, and a smaller one does not
// compile.
constexpr std::array<std::string_view, 44> kKeywords = {
    "auto",           "break",        "case",     "char",     "const",      "continue",
    "default",        "do",           "double",   "else",     "enum",       "extern",
    "float",          "for",          "goto",     "if",       "inline",     "int",
    "long",           "register",     "restrict", "return",   "short",      "signed",
    "sizeof",         "static",       "struct",   "switch",   "typedef",    "union",
    "unsigned",       "void",         "volatile", "while",    "_Alignas",   "_Alignof",
    "_Atomic",        "_Bool",        "_Complex", "_Generic", "_Imaginary", "_Noreturn",
    "_Static_assert", "_Thread_local"};

// Words a header's array cannot be named, beyond the C89 keywords above: the
// keywords C23 and C++23 add (alternative tokens included), names <stdint.h> and
// <stddef.h> define that no family rule below covers, "main", the "PROGMEM" of
// --progmem, and "linux" and "unix", which GCC's GNU modes (its default)
// predefine as macros.
// clang-format off
constexpr std::string_view kHeaderWords[] = {
    "alignas", "alignof", "and", "and_eq", "asm", "bitand", "bitor", "bool", "catch", "char8_t",
    "char16_t", "char32_t", "class", "co_await", "co_return", "co_yield", "compl", "concept",
    "const_cast", "consteval", "constexpr", "constinit", "decltype", "delete", "dynamic_cast",
    "explicit", "export", "false", "friend", "mutable", "namespace", "new", "noexcept", "not",
    "not_eq", "nullptr", "operator", "or", "or_eq", "private", "protected", "public",
    "reinterpret_cast", "requires", "static_assert", "static_cast", "template", "this",
    "thread_local", "throw", "true", "try", "typeid", "typename", "typeof", "typeof_unqual",
    "using", "virtual", "wchar_t", "xor", "xor_eq", "size_t", "ptrdiff_t", "max_align_t",
    "nullptr_t", "NULL", "offsetof", "unreachable", "main", "PROGMEM", "linux", "unix"};
// clang-format on

bool IsWordByte(char c) {
  // Spelled-out ASCII ranges keep the answer independent of the locale and well defined for
  // negative char values, so each byte of a UTF-8 sequence counts as a non-word byte.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), IsDigit);
}

// "int", "int_least", "int_fast", "uint", ... followed by `tail`, as
// <stdint.h>'s families name their types ("_t") and macros ("_MAX", ...).
bool IsIntegerFamily(std::string_view stem) {
  if (stem.starts_with("u") || stem.starts_with("U")) stem.remove_prefix(1);
  const bool upper = stem.starts_with("INT");
  if (!upper && !stem.starts_with("int")) return false;
  stem.remove_prefix(3);
  // The case of "INT" fixes the case expected of the rest, so "INTptr" is no match.
  if (stem == (upper ? "PTR" : "ptr") || stem == (upper ? "MAX" : "max")) return true;
  for (const std::string_view width : {upper ? "_LEAST" : "_least", upper ? "_FAST" : "_fast"}) {
    if (stem.starts_with(width)) stem.remove_prefix(width.size());
  }
  // A bare "int" leaves nothing here and is rejected, while "uint_least16" has been cut down to
  // "16" and passes.
  return AllDigits(stem);
}

// A type <stdint.h> defines: int8_t, uint_least16_t, intptr_t, uintmax_t, ...
bool IsStdintType(std::string_view name) {
  return name.ends_with("_t") && IsIntegerFamily(name.substr(0, name.size() - 2));
}

// A macro <stdint.h> may define: INT8_MAX, UINT_FAST16_WIDTH, INTMAX_C,
// SIZE_MAX, WCHAR_MIN, ...
bool IsStdintMacro(std::string_view name) {
  const std::size_t cut = name.rfind('_');
  if (cut == std::string_view::npos) return false;
  const std::string_view stem = name.substr(0, cut);
  const std::string_view suffix = name.substr(cut + 1);
  if (suffix != "MAX" && suffix != "MIN" && suffix != "WIDTH" && suffix != "C") return false;
  for (const std::string_view other : {"PTRDIFF", "SIG_ATOMIC", "SIZE", "WCHAR", "WINT"}) {
    if (stem == other) return true;
  }
  // The family test also accepts lower case, so the first letter rules out names such as
  // "int8_MAX". Reading stem[0] is safe because an empty stem has already failed that test.
  return IsIntegerFamily(stem) && (stem[0] == 'I' || stem[0] == 'U');
}

bool ClashesInHeader(const std::string& name) {
  if (std::find(kKeywords.begin(), kKeywords.end(), name) != kKeywords.end() ||
      std::find(std::begin(kHeaderWords), std::end(kHeaderWords), name) != std::end(kHeaderWords) ||
      IsStdintType(name)) {
    return true;
  }
  // A harmless name can still turn into a standard macro once a suffix is added: "INT8" passes
  // alone, but "INT8_WIDTH" does not.
  for (const char* suffix : {"", "_WIDTH", "_HEIGHT", "_PROGMEM"}) {
    if (IsStdintMacro(name + suffix)) return true;
  }
  return false;
}

}  // namespace

std::string CIdentifierOf(std::string_view name) {
  std::string identifier;
  for (const char c : name) identifier += IsWordByte(c) ? c : '_';
  if (identifier.empty()) return "pattern";
  // "3x" becomes "pattern_3x", and "int" becomes "int_" below. Different inputs can share a
  // result, as "a-b" and "a_b" do.
  if (identifier[0] >= '0' && identifier[0] <= '9') identifier.insert(0, "pattern_");
  if (std::find(kKeywords.begin(), kKeywords.end(), identifier) != kKeywords.end()) {
    identifier += '_';
  }
  return identifier;
}

std::string HeaderNameOf(std::string_view text) {
  std::string name;
  for (const char c : text) {
    const char kept = IsWordByte(c) ? c : '_';
    // Skips leading underscores and all but the first of a run, so "__a--b" gives "a_b"; C++
    // reserves names containing a double underscore.
    if (kept == '_' && (name.empty() || name.back() == '_')) continue;
    name += kept;
  }
  // One pop is enough, since the loop never leaves two underscores together.
  if (!name.empty() && name.back() == '_') name.pop_back();
  if (name.empty()) return "pattern";
  if (IsDigit(name[0]) || ClashesInHeader(name)) name.insert(0, "pattern_");
  return name;
}
