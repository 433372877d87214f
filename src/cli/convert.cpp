// speckwork-cli convert [OPTION]... INPUT... OUTPUT
#include <vector>

#include "cli/animationinput.h"
#include "cli/animationoutput.h"
#include "cli/commands.h"
#include "cli/help.h"
#include "cli/output.h"
#include "cli/status.h"
#include "cli/wiringoptions.h"

namespace {

constexpr std::string_view kCommand = "convert";

// The options of every output, then those of the formats and of the pair.
std::vector<TOptionSpec> ConvertOptions() {
  std::vector<TOptionSpec> specs = {
      {"--help"}, {"--version"}, {"--delay", true}, {"--loop", true}, CropOption};
  specs.insert(specs.end(), std::begin(ImageReadingOptions), std::end(ImageReadingOptions));
  for (const TOptionSpec& spec : OutputOptions()) specs.push_back(spec);
  return specs;
}

}  // namespace

int RunConvert(std::span<const std::string> words) {
  const std::vector<TOptionSpec> specs = ConvertOptions();
  const TResult<TArguments> parsed = ParseArguments(words, specs);
  if (!parsed.Ok()) return ReportUsage(kCommand, parsed.Error()->Reason);
  const TArguments& arguments = parsed.Value();
  if (arguments.Has("--help")) return PrintStandardOutput(ConvertHelp());
  if (arguments.Has("--version")) return PrintStandardOutput(VersionText);
  if (arguments.Operands.size() < 2) {
    return ReportUsage(kCommand, "convert needs INPUT... and OUTPUT");
  }
  const std::span<const std::string> inputs(arguments.Operands.data(),
                                            arguments.Operands.size() - 1);
  const TResult<TOutputChoice> chosen = ChooseOutput(arguments, arguments.Operands.back());
  if (!chosen.Ok()) return ReportOutputRefusal(kCommand, *chosen.Error());
  const TOutputChoice& output = chosen.Value();
  const TResult<TAnimationOptions> readOptions = AnimationOptionsOf(arguments);
  if (!readOptions.Ok()) return ReportUsage(kCommand, readOptions.Error()->Reason);
  const TAnimationOptions& animationOptions = readOptions.Value();

  TAnimationInput input;
  if (TStatus error =
          ReadAnimationInputs(inputs, animationOptions.Reading, animationOptions.DelayMs, input)) {
    return ReportFailure(ExitInput, error->Path.string(), error->Reason);
  }
  TAnimation& animation = input.Animation;
  if (TStatus refused = CropFrames(animationOptions, animation)) {
    return ReportUsage(kCommand, refused->Reason);
  }
  animation.LoopCount = animationOptions.LoopCount.value_or(input.GifLoopCount.value_or(0));
  return WriteChosenOutput(kCommand, "the input", output, animation, arguments);
}
