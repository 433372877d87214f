// speckwork-cli convert [OPTION]... INPUT OUTPUT
#include <vector>

#include "cellsamples.h"
#include "commands.h"
#include "help.h"
#include "output.h"
#include "outputs.h"
#include "patternfiles.h"
#include "patterninput.h"
#include "status.h"

namespace {

constexpr std::string_view kCommand = "convert";

// The options of every output, then those of the formats and of the pair.
std::vector<TOptionSpec> ConvertOptions() {
  std::vector<TOptionSpec> specs = {
      {"--help"}, {"--version"}, {"--nearest"}, {"--fit"}, {"--to", true}};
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

// A format's own option given to an output that does not take it.
std::optional<std::string> MisplacedOption(const TArguments& arguments,
                                           std::span<const TOptionSpec> taken,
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
    if (!takes) return std::string(name) + " does not apply to " + output;
  }
  return std::nullopt;
}

}  // namespace

int RunConvert(std::span<const std::string> words) {
  const std::vector<TOptionSpec> specs = ConvertOptions();
  TArguments arguments;
  if (auto error = ParseArguments(words, specs, arguments)) return ReportUsage(kCommand, *error);
  if (arguments.Has("--help")) return PrintStandardOutput(ConvertHelp);
  if (arguments.Has("--version")) return PrintStandardOutput(VersionText);
  if (arguments.Operands.size() != 2) {
    return ReportUsage(kCommand, "convert needs INPUT and OUTPUT");
  }
  const std::string& input = arguments.Operands[0];
  const std::string& output = arguments.Operands[1];
  // An empty name would write the hidden pair ".txt" and ".dat" into the current folder.
  if (output.empty()) return ReportUsage(kCommand, "OUTPUT is empty: it names no file");

  if (auto error = RefusedOutput(output)) return ReportUsage(kCommand, *error);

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
  if (auto error = MisplacedOption(arguments, taken, described))
    return ReportUsage(kCommand, *error);
  if (format && format->Check) {
    if (auto error = format->Check(arguments)) return ReportUsage(kCommand, *error);
  }

  TCellIndices cells{};
  const TImageReading reading{arguments.Has("--nearest"), arguments.Has("--fit")};
  if (TFileResult error = ReadPatternInput(input, reading, cells)) {
    return ReportFailure(ExitInput, error->Path.string(), error->Reason);
  }

  TFileResult error;
  if (format == nullptr) {
    error = SavePatternPair(output, PatternBytesOf(cells, arguments.Has("--mono")));
  } else {
    const std::string bytes = format->Write(TOutputRequest{cells, arguments, output});
    error = output == "-" ? WriteStandardOutput(bytes) : SavePatternFile(output, bytes);
  }
  if (error) return ReportFailure(ExitOutput, error->Path.string(), error->Reason);
  return ExitSuccess;
}
