// speckwork-cli text [OPTION]... TEXT OUTPUT
#include <vector>

#include "animationoutput.h"
#include "commands.h"
#include "help.h"
#include "output.h"
#include "status.h"
#include "textoptions.h"

namespace {

constexpr std::string_view kCommand = "text";

std::vector<TOptionSpec> TextCommandOptions() {
  std::vector<TOptionSpec> specs = {
      {"--help"}, {"--version"}, {"--list-fonts"}, {"--delay", true}, {"--loop", true}};
  specs.insert(specs.end(), std::begin(TextOptions), std::end(TextOptions));
  for (const TOptionSpec& spec : OutputOptions()) specs.push_back(spec);
  return specs;
}

}  // namespace

int RunText(std::span<const std::string> words) {
  const std::vector<TOptionSpec> specs = TextCommandOptions();
  TArguments arguments;
  if (auto error = ParseArguments(words, specs, arguments)) return ReportUsage(kCommand, *error);
  if (arguments.Has("--help")) return PrintStandardOutput(TextHelp);
  if (arguments.Has("--version")) return PrintStandardOutput(VersionText);
  if (arguments.Has("--list-fonts")) {
    if (!arguments.Operands.empty()) {
      return ReportUsage(kCommand, "--list-fonts takes no TEXT or OUTPUT");
    }
    return PrintStandardOutput(FontListText());
  }
  if (arguments.Operands.size() != 2) return ReportUsage(kCommand, "text needs TEXT and OUTPUT");
  TOutputChoice output;
  if (auto error = ChooseOutput(arguments, arguments.Operands[1], output)) {
    return ReportUsage(kCommand, *error);
  }
  TTextRequest request;
  if (auto error = TextRequestOf(arguments, request)) return ReportUsage(kCommand, *error);
  TAnimation animation;
  if (TStatus error = MakeTextAnimation(request, arguments.Operands[0], animation)) {
    return ReportFailure(ExitInput, error->Path.string(), error->Reason);
  }
  return WriteChosenOutput(kCommand, "the text", output, animation, arguments);
}
