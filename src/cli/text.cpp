// speckwork-cli text [OPTION]... TEXT OUTPUT
#include <vector>

#include "cli/animationoutput.h"
#include "cli/commands.h"
#include "cli/help.h"
#include "cli/output.h"
#include "cli/status.h"
#include "cli/textoptions.h"

namespace {

constexpr std::string_view kCommand = "text";

std::vector<TOptionSpec> TextCommandOptions() {
  std::vector<TOptionSpec> specs = {{"--help"},        {"--version"},    {"--list-fonts"},
                                    {"--delay", true}, {"--loop", true}, {"--display", true}};
  specs.insert(specs.end(), std::begin(TextOptions), std::end(TextOptions));
  for (const TOptionSpec& spec : OutputOptions()) specs.push_back(spec);
  return specs;
}

}  // namespace

int RunText(std::span<const std::string> words) {
  const std::vector<TOptionSpec> specs = TextCommandOptions();
  const TResult<TArguments> parsed = ParseArguments(words, specs);
  if (!parsed.Ok()) return ReportUsage(kCommand, parsed.Error()->Reason);
  const TArguments& arguments = parsed.Value();
  // Answered before the operands are counted, so --help works without TEXT and OUTPUT; words that
  // ParseArguments refuses never get this far.
  if (arguments.Has("--help")) return PrintStandardOutput(TextHelp);
  if (arguments.Has("--version")) return PrintStandardOutput(VersionText);
  if (arguments.Has("--list-fonts")) {
    if (!arguments.Operands.empty()) {
      return ReportUsage(kCommand, "--list-fonts takes no TEXT or OUTPUT");
    }
    return PrintStandardOutput(FontListText());
  }
  if (arguments.Operands.size() != 2) return ReportUsage(kCommand, "text needs TEXT and OUTPUT");
  // A wrong OUTPUT is refused here, before the text options are read and a font is opened.
  const TResult<TOutputChoice> output = ChooseOutput(arguments, arguments.Operands[1]);
  if (!output.Ok()) return ReportOutputRefusal(kCommand, *output.Error());
  // No display is passed, so without --display the text gets FieldGridSize, the default in the
  // declaration.
  const TResult<TTextRequest> request = TextRequestOf(arguments);
  if (!request.Ok()) return ReportUsage(kCommand, request.Error()->Reason);
  TResult<TAnimation> made = MakeTextAnimation(request.Value(), arguments.Operands[0]);
  // Path holds what the error concerns and not always a file: a text that cannot be laid out is
  // reported as "speckwork-cli: text: reason", a font as "--font NAME" or its file.
  if (!made.Ok())
    return ReportFailure(ExitInput, made.Error()->Path.string(), made.Error()->Reason);
  return WriteChosenOutput(kCommand, "the text", output.Value(), made.Value(), arguments);
}
