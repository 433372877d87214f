// Command-line options in the GNU style, from a table per command: "--name",
// "--name VALUE" or "--name=VALUE" for options that take a value, options and
// operands in any order, "--" ending the options and "-" an operand (standard
// input or output). "-h" stands for "--help".
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

struct TOptionSpec {
  std::string_view Name;  // with its dashes: "--scale"
  bool TakesValue = false;
};

struct TArguments {
  std::map<std::string, std::string, std::less<>> Options;  // name → value ("" for a flag)
  std::vector<std::string> Operands;

  bool Has(std::string_view name) const { return Options.find(name) != Options.end(); }
  // The option's value, or `fallback` when it was not given.
  std::string Value(std::string_view name, std::string fallback = {}) const {
    const auto found = Options.find(name);
    return found == Options.end() ? fallback : found->second;
  }
};

// Parses `words` (the command line after the command's name) by `specs`. An
// unknown option, a missing value or a value given to a flag is InvalidArgument
// with the usage error's message.
TResult<TArguments> ParseArguments(std::span<const std::string> words,
                                   std::span<const TOptionSpec> specs);

// The whole number `text` from `low` to `high`; nothing for any other text.
std::optional<int> NumberIn(const std::string& text, int low, int high);
