// The OUTPUT of the commands that make an animation (convert, text): the format
// chosen by --to or the name's extension, its own options, a frame chosen with
// --frame or every frame to a numbered name, and the writing, every file safely.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/numberedname.h"
#include "cli/options.h"
#include "cli/outputs.h"
#include "core/frames/animation.h"

struct TOutputChoice {
  std::string Output;                     // as given; "-" for standard output
  const TOutputFormat* Format = nullptr;  // nullptr: a pair
  std::optional<TNumberedName> Numbered;
  std::optional<int> FrameNumber;  // --frame
};

// The options of every output (--to, --frame), then those of the formats and of
// the pair, each once.
std::vector<TOptionSpec> OutputOptions();

// Reads OUTPUT and the output options, before any input is read. Refused as
// InvalidArgument when they are wrong or do not go together, or with the file's
// path and its reader's kind when an LED map a header names cannot be read.
TResult<TOutputChoice> ChooseOutput(const TArguments& arguments, const std::string& output);

// Reports a refusal of ChooseOutput as `command`'s usage error (status 2) or as
// the LED map's "speckwork-cli: FILE: reason" (status 3); returns the status.
int ReportOutputRefusal(std::string_view command, const TError& refusal);

// Writes `animation` as chosen: the --frame frame alone, every frame to its
// numbered file, or all of them to a format that holds every frame. Errors are
// reported for `command`, naming the animation as `source` ("the input");
// returns the exit status.
int WriteChosenOutput(std::string_view command, std::string_view source,
                      const TOutputChoice& choice, TAnimation& animation,
                      const TArguments& arguments);
