// The single-file output formats of `convert`, in one table: the name that
// `--to` takes and that the output's extension must have, the convert options
// that only this format takes, and its writer. Any other output name is the base
// of a pair. A new format is one more row of the table in outputs.cpp: its
// options join convert's command line, and are refused for other outputs, by
// themselves.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/options.h"
#include "cli/outputbudget.h"
#include "core/field/field.h"
#include "core/formats/outputstream.h"
#include "core/formats/patterns.h"
#include "core/frames/animation.h"

struct TOutputRequest {
  const TCellGrid& Cells;       // the frame a single-frame format writes
  const TAnimation& Animation;  // every frame, for the formats that hold them all
  const TArguments& Arguments;  // the convert command line
  std::string_view OutputName;  // as given; "-" for standard output
};

struct TOutputFormat {
  std::string_view Name;             // "png": the extension ".png" and "--to png"
  std::string_view Noun;             // "PNG": what its messages call one file
  std::vector<TOptionSpec> Options;  // the format's own options: {"--scale", true}, ...
  // Why the format's options do not go together, as InvalidArgument; nothing
  // when they do.
  TStatus (*Check)(const TArguments& arguments) = nullptr;
  // What the output costs (outputbudget.h), worked out before it is made.
  TOutputCost (*Cost)(const TOutputRequest& request) = nullptr;
  // Writes the output's bytes to `out` as they are made; an encoder's failure (a
  // lack of memory) as NotWritable.
  TStatus (*Write)(const TOutputRequest& request, TOutputStream& out) = nullptr;
  bool Animated = false;  // holds every frame of an animation (.gif, .h)
  bool AnySize = false;   // takes frames of any size; the others hold 32 x 32 dots
  // Why the frames cannot go to this output beyond their size, as
  // InvalidArgument (a usage error) or NotWritable; nothing when they can.
  TStatus (*CheckFrames)(const TOutputRequest& request) = nullptr;
};

std::span<const TOutputFormat> OutputFormats();

// The format `--to` names, or nullptr.
const TOutputFormat* FormatNamed(std::string_view name);
// The format the output's extension names, in any case ("out.PNG" is a PNG), or
// nullptr for a pair's base.
const TOutputFormat* FormatOfOutput(const std::filesystem::path& output);

// Why `output` cannot be an OUTPUT of convert, as InvalidArgument: a folder, a
// name ending in "/", or an extension of an image or document format that is not
// written; nothing for any other name and for "-".
TStatus RefusedOutput(const std::string& output);

// The options a pair takes, besides those of every output.
inline constexpr TOptionSpec PairOptions[] = {{"--mono"}};

// Why the request's frames cannot go to the output (`format` null for a pair):
// NotWritable for a pair, a data or a text file of another size than 32 x 32,
// which hold 32 x 32 dots, or --field, which draws the field's 32 x 32; the
// format's CheckFrames; nothing when they can.
TStatus OutputFramesProblem(const TOutputFormat* format, const TOutputRequest& request);

// What a pair of `cells` costs: its two files' bytes.
TOutputCost PairCost(const TCellGrid& cells, const TArguments& arguments);
