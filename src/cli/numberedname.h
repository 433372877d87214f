// Numbered OUTPUT names: one printf-style number, "%d" or "%0Nd" (N zero-padded
// digits, N from 1 to 9), writes every frame to its own file, numbered from 1.
// Any other "%" is a plain character, so names that worked before still do.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

struct TNumberedName {
  std::string Before;  // the text before the number
  std::string After;
  int Width = 0;  // digits to pad to with zeros; 0 for "%d"
};

// The numbered name in `output`, nothing when it holds no number;
// InvalidArgument when it holds more than one.
TResult<std::optional<TNumberedName>> NumberedNameOf(std::string_view output);

// The name of frame `number` (1, 2, ...).
std::string NameOfFrame(const TNumberedName& name, int number);
