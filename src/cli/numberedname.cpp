#include "cli/numberedname.h"

#include <cstdio>

namespace {

// The length of the number at `at` ("%d" 2, "%0Nd" 4), or 0.
std::size_t NumberAt(std::string_view text, std::size_t at, int& width) {
  const std::string_view rest = text.substr(at);
  if (rest.substr(0, 2) == "%d") {
    width = 0;
    return 2;
  }
  if (rest.size() >= 4 && rest[1] == '0' && rest[2] >= '1' && rest[2] <= '9' && rest[3] == 'd') {
    width = rest[2] - '0';
    return 4;
  }
  return 0;
}

}  // namespace

TResult<std::optional<TNumberedName>> NumberedNameOf(std::string_view output) {
  std::optional<TNumberedName> name;
  for (std::size_t i = 0; i < output.size(); ++i) {
    int width = 0;
    const std::size_t length = output[i] == '%' ? NumberAt(output, i, width) : 0;
    if (length == 0) continue;
    if (name) {
      return InvalidArgument("OUTPUT '" + std::string(output) +
                             "' holds more than one frame number");
    }
    name = TNumberedName{std::string(output.substr(0, i)), std::string(output.substr(i + length)),
                         width};
    i += length - 1;
  }
  return name;
}

std::string NameOfFrame(const TNumberedName& name, int number) {
  char digits[32];
  std::snprintf(digits, sizeof digits, "%0*d", name.Width, number);
  return name.Before + digits + name.After;
}
