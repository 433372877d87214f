// The OUTPUT of the commands that make an animation (convert, text): the format
// chosen by --to or the name's extension, its own options, a frame chosen with
// --frame or every frame to a numbered name, and the writing, every file safely.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "animation.h"
#include "numberedname.h"
#include "options.h"
#include "outputs.h"

struct TOutputChoice {
  std::string Output;                     // as given; "-" for standard output
  const TOutputFormat* Format = nullptr;  // nullptr: a pair
  std::optional<TNumberedName> Numbered;
  std::optional<int> FrameNumber;  // --frame
};

// The options of every output (--to, --frame), then those of the formats and of
// the pair, each once.
std::vector<TOptionSpec> OutputOptions();

// Reads OUTPUT and the output options, before any input is read; the usage
// error's message when they are wrong or do not go together.
std::optional<std::string> ChooseOutput(const TArguments& arguments, const std::string& output,
                                        TOutputChoice& choice);

// Writes `animation` as chosen: the --frame frame alone, every frame to its
// numbered file, or all of them to a format that holds every frame. Errors are
// reported for `command`, naming the animation as `source` ("the input");
// returns the exit status.
int WriteChosenOutput(std::string_view command, std::string_view source,
                      const TOutputChoice& choice, TAnimation& animation,
                      const TArguments& arguments);
