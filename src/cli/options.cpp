#include "cli/options.h"

#include <algorithm>
#include <charconv>

TResult<TArguments> ParseArguments(std::span<const std::string> words,
                                   std::span<const TOptionSpec> specs) {
  TArguments arguments;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (optionsEnded || word == "-" || word.empty() || word[0] != '-') {
      arguments.Operands.push_back(word);
      continue;
    }
    if (word == "--") {
      optionsEnded = true;
      continue;
    }
    std::string name = word == "-h" ? "--help" : word;
    std::optional<std::string> value;
    if (const std::size_t equals = name.find('=');
        name.rfind("--", 0) == 0 && equals != std::string::npos) {
      value = name.substr(equals + 1);
      name.resize(equals);
    }
    const auto spec = std::find_if(specs.begin(), specs.end(),
                                   [&](const TOptionSpec& s) { return s.Name == name; });
    if (spec == specs.end()) return InvalidArgument("unrecognized option '" + name + "'");
    if (spec->TakesValue && !value) {
      if (i + 1 >= words.size()) {
        return InvalidArgument("option '" + name + "' requires an argument");
      }
      value = words[++i];
    }
    if (!spec->TakesValue && value) {
      return InvalidArgument("option '" + name + "' doesn't allow an argument");
    }
    arguments.Options[name] = value.value_or(std::string());
  }
  return arguments;
}

std::optional<int> NumberIn(const std::string& text, int low, int high) {
  int value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc() || result.ptr != text.data() + text.size() || value < low ||
      value > high) {
    return std::nullopt;
  }
  return value;
}
