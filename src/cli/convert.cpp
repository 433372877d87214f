// speckwork-cli convert [OPTION]... INPUT... OUTPUT
#include <charconv>
#include <vector>

#include "animationinput.h"
#include "cellsamples.h"
#include "commands.h"
#include "help.h"
#include "numberedname.h"
#include "output.h"
#include "outputs.h"
#include "patternfiles.h"
#include "patterninput.h"
#include "status.h"
#include "wiringoptions.h"

namespace {

constexpr std::string_view kCommand = "convert";

// The options of every output, then those of the formats and of the pair.
std::vector<TOptionSpec> ConvertOptions() {
  std::vector<TOptionSpec> specs = {{"--help"},        {"--version"},    {"--to", true},
                                    {"--delay", true}, {"--loop", true}, {"--frame", true}};
  specs.insert(specs.end(), std::begin(ImageReadingOptions), std::end(ImageReadingOptions));
  const auto add = [&](const TOptionSpec& spec) {
    for (const TOptionSpec& known : specs) {
      if (known.Name == spec.Name) return;
    }
    specs.push_back(spec);
  };
  for (const TOutputFormat& format : OutputFormats()) {
    for (const TOptionSpec& spec : format.Options) add(spec);
  }
  for (const TOptionSpec& spec : PairOptions) add(spec);
  return specs;
}

// A format's own option given to an output that does not take it, as
// InvalidArgument.
TStatus MisplacedOption(const TArguments& arguments, std::span<const TOptionSpec> taken,
                        const std::string& output) {
  std::vector<std::string_view> ownOptions;
  for (const TOutputFormat& format : OutputFormats()) {
    for (const TOptionSpec& spec : format.Options) ownOptions.push_back(spec.Name);
  }
  for (const TOptionSpec& spec : PairOptions) ownOptions.push_back(spec.Name);
  for (const std::string_view name : ownOptions) {
    if (!arguments.Has(name)) continue;
    bool takes = false;
    for (const TOptionSpec& spec : taken) takes = takes || spec.Name == name;
    if (!takes) return InvalidArgument(std::string(name) + " does not apply to " + output);
  }
  return std::nullopt;
}

// Writes one frame in a single-frame format, or as a pair when `format` is null.
TStatus WriteFrame(const TOutputFormat* format, const TCellIndices& cells,
                   const TAnimation& animation, const TArguments& arguments,
                   const std::string& output) {
  if (format == nullptr) {
    return SavePatternPair(output, PatternBytesOf(cells, arguments.Has("--mono")));
  }
  std::string bytes;
  if (TStatus error = format->Write(TOutputRequest{cells, animation, arguments, output}, bytes)) {
    error->Path = output == "-" ? "standard output" : output;
    return error;
  }
  return output == "-" ? WriteStandardOutput(bytes) : SavePatternFile(output, bytes);
}

}  // namespace

int RunConvert(std::span<const std::string> words) {
  const std::vector<TOptionSpec> specs = ConvertOptions();
  const TResult<TArguments> parsed = ParseArguments(words, specs);
  if (!parsed.Ok()) return ReportUsage(kCommand, parsed.Error()->Reason);
  const TArguments& arguments = parsed.Value();
  if (arguments.Has("--help")) return PrintStandardOutput(ConvertHelp);
  if (arguments.Has("--version")) return PrintStandardOutput(VersionText);
  if (arguments.Operands.size() < 2) {
    return ReportUsage(kCommand, "convert needs INPUT... and OUTPUT");
  }
  const std::span<const std::string> inputs(arguments.Operands.data(),
                                            arguments.Operands.size() - 1);
  const std::string& output = arguments.Operands.back();
  // An empty name would write the hidden pair ".txt" and ".dat" into the current folder.
  if (output.empty()) return ReportUsage(kCommand, "OUTPUT is empty: it names no file");

  if (TStatus error = RefusedOutput(output)) return ReportUsage(kCommand, error->Reason);

  const TOutputFormat* format = nullptr;
  if (arguments.Has("--to")) {
    format = FormatNamed(arguments.Value("--to"));
    if (format == nullptr) {
      std::string names;
      for (const TOutputFormat& known : OutputFormats()) {
        names += (names.empty() ? "" : ", ") + std::string(known.Name);
      }
      return ReportUsage(kCommand, "invalid --to '" + arguments.Value("--to") + "': " + names);
    }
  } else if (output == "-") {
    return ReportUsage(kCommand,
                       "'-' as OUTPUT needs --to FORMAT (a pair never goes to standard output)");
  } else {
    format = FormatOfOutput(output);
  }
  const std::string described = format ? "a ." + std::string(format->Name) + " output" : "a pair";
  const std::span<const TOptionSpec> taken = format ? std::span<const TOptionSpec>(format->Options)
                                                    : std::span<const TOptionSpec>(PairOptions);
  if (TStatus error = MisplacedOption(arguments, taken, described)) {
    return ReportUsage(kCommand, error->Reason);
  }
  // An LED map that cannot be read is an input's failure, said before the options are checked.
  if (format && arguments.Has("--map")) {
    TWiring wiring;
    if (auto refusal = WiringOptionsOf(arguments, wiring); refusal && !refusal->File.empty()) {
      return ReportWiringRefusal(kCommand, *refusal);
    }
  }
  if (format && format->Check) {
    if (TStatus error = format->Check(arguments)) return ReportUsage(kCommand, error->Reason);
  }

  const TResult<TAnimationOptions> readOptions = AnimationOptionsOf(arguments);
  if (!readOptions.Ok()) return ReportUsage(kCommand, readOptions.Error()->Reason);
  const TAnimationOptions& animationOptions = readOptions.Value();
  std::optional<int> frameNumber;
  if (arguments.Has("--frame")) {
    frameNumber = NumberIn(arguments.Value("--frame"), 1, MaxAnimationFrames);
    if (!frameNumber) {
      return ReportUsage(
          kCommand, "invalid --frame '" + arguments.Value("--frame") + "': a frame number from 1");
    }
  }
  std::optional<TNumberedName> numbered;
  if (output != "-") {
    TResult<std::optional<TNumberedName>> named = NumberedNameOf(output);
    if (!named.Ok()) return ReportUsage(kCommand, named.Error()->Reason);
    numbered = std::move(named).Value();
  }
  const bool animated = format != nullptr && format->Animated;
  if (numbered && animated) {
    return ReportUsage(kCommand, "a ." + std::string(format->Name) +
                                     " output holds every frame; it takes no frame number");
  }
  if (numbered && frameNumber) {
    return ReportUsage(kCommand, "--frame and a numbered OUTPUT do not go together");
  }

  TAnimationInput input;
  if (TStatus error =
          ReadAnimationInputs(inputs, animationOptions.Reading, animationOptions.DelayMs, input)) {
    return ReportFailure(ExitInput, error->Path.string(), error->Reason);
  }
  TAnimation& animation = input.Animation;
  animation.LoopCount = animationOptions.LoopCount.value_or(input.GifLoopCount.value_or(0));
  const std::size_t frameCount = animation.Frames.size();
  if (frameNumber) {
    if (static_cast<std::size_t>(*frameNumber) > frameCount) {
      return ReportUsage(kCommand, "--frame " + std::to_string(*frameNumber) + ": the input has " +
                                       std::to_string(frameCount) +
                                       (frameCount == 1 ? " frame" : " frames"));
    }
    animation.Frames = {animation.Frames[static_cast<std::size_t>(*frameNumber - 1)]};
  }
  if (!animated && !numbered && animation.Frames.size() > 1) {
    return ReportUsage(kCommand,
                       "the input has " + std::to_string(frameCount) + " frames and " +
                           (format ? "a ." + std::string(format->Name) + " output" : "a pair") +
                           " holds one: choose one with --frame N, or number the OUTPUT "
                           "(f%03d.dat, heart-%02d) to write each to its own file");
  }

  if (numbered) {
    for (std::size_t n = 0; n < animation.Frames.size(); ++n) {
      const std::string name = NameOfFrame(*numbered, static_cast<int>(n + 1));
      if (TStatus error =
              WriteFrame(format, animation.Frames[n].Cells, animation, arguments, name)) {
        return ReportFailure(ExitOutput, error->Path.string(), error->Reason);
      }
    }
    return ExitSuccess;
  }
  if (TStatus error = WriteFrame(format, animation.Frames[0].Cells, animation, arguments, output)) {
    return ReportFailure(ExitOutput, error->Path.string(), error->Reason);
  }
  return ExitSuccess;
}
