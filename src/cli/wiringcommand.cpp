// speckwork-cli wiring [OPTION]... OUTPUT
#include <filesystem>

#include "cli/commands.h"
#include "cli/help.h"
#include "cli/options.h"
#include "cli/output.h"
#include "cli/status.h"
#include "cli/wiringoptions.h"
#include "core/pictures/pngwrite.h"
#include "core/save/patternfiles.h"
#include "core/wiring/ledmap.h"
#include "core/wiring/wiringpicture.h"

namespace {

constexpr std::string_view kCommand = "wiring";

std::vector<TOptionSpec> WiringCommandOptions() {
  std::vector<TOptionSpec> specs = {{"--help"},       {"--version"},      {"--ledmap", true},
                                    {"--serpentine"}, {"--rotate", true}, {"--flip-x"},
                                    {"--flip-y"},     CropOption};
  specs.insert(specs.end(), std::begin(WiringOptionSpecs), std::end(WiringOptionSpecs));
  return specs;
}

// Lowers A to Z only, whatever the locale, so "A.PNG" gives ".png". "-" has no extension, and
// neither has a file named just ".png", since std::filesystem takes a leading dot as part of the
// name.
std::string LowerExtension(const std::string& name) {
  std::string extension = std::filesystem::path(name).extension().string();
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return extension;
}

TStatus Write(const std::string& output, const std::string& bytes) {
  if (output == "-") return WriteStandardOutput(bytes);
  return SaveFileSafely(output, bytes);
}

}  // namespace

// Every option is read and checked before the first byte is written, so a refused command line
// leaves no output behind.
int RunWiring(std::span<const std::string> words) {
  const TResult<TArguments> parsed = ParseArguments(words, WiringCommandOptions());
  if (!parsed.Ok()) return ReportUsage(kCommand, parsed.Error()->Reason);
  const TArguments& arguments = parsed.Value();
  if (arguments.Has("--help")) return PrintStandardOutput(WiringHelp());
  if (arguments.Has("--version")) return PrintStandardOutput(VersionText);
  const bool ledmap = arguments.Has("--ledmap");
  if (arguments.Operands.size() > 1) return ReportUsage(kCommand, "wiring takes one OUTPUT");
  // OUTPUT may be left out only when --ledmap gives the command something else to write.
  if (arguments.Operands.empty() && !ledmap) {
    return ReportUsage(kCommand, "wiring needs an OUTPUT (a .png, a .txt or '-'), or --ledmap");
  }
  // From here on an empty `output` stands for no OUTPUT, and the writing below is skipped for it.
  const std::string output = arguments.Operands.empty() ? std::string() : arguments.Operands[0];
  const std::string extension = LowerExtension(output);
  const bool picture = extension == ".png";
  if (!output.empty() && output != "-" && !picture && extension != ".txt") {
    return ReportUsage(kCommand, "invalid OUTPUT '" + output +
                                     "': a .png picture, a .txt table, or '-' for the table on "
                                     "standard output");
  }
  const std::string mapOutput = arguments.Value("--ledmap");
  // The table and the map would run into each other on one stream. A picture cannot clash this
  // way, as it needs a name ending in .png.
  if (ledmap && (mapOutput.empty() || (mapOutput == "-" && output == "-"))) {
    return ReportUsage(kCommand, mapOutput.empty()
                                     ? "--ledmap needs a file name"
                                     : "the table and --ledmap cannot both go to standard output");
  }

  TWiring wiring;
  wiring.Serpentine = arguments.Has("--serpentine");
  wiring.FlipX = arguments.Has("--flip-x");
  wiring.FlipY = arguments.Has("--flip-y");
  const TResult<int> rotate = RotateOf(arguments);
  if (!rotate.Ok()) return ReportUsage(kCommand, rotate.Error()->Reason);
  wiring.Rotate = rotate.Value();
  // The turn, flips and serpentine have to be set by now, because this call also checks the
  // finished wiring.
  if (TStatus refusal = WiringOptionsOf(arguments, wiring)) {
    return ReportWiringRefusal(kCommand, *refusal);
  }
  // The frames placed: the window's 32 x 32, or what --crop takes of them.
  const TResult<std::optional<TCrop>> crop = CropOptionOf(arguments);
  if (!crop.Ok()) return ReportUsage(kCommand, crop.Error()->Reason);
  // The pattern is used to check the place and to draw the picture. It does not size the panel, as
  // it does for a show file: the panel keeps its default unless --panel is given.
  const TGridSize pattern = crop.Value() ? crop.Value()->Size : FieldGridSize;
  if (TStatus refusal = FramesPlaceProblem(wiring, pattern)) {
    return ReportWiringRefusal(kCommand, *refusal);
  }

  if (!output.empty()) {
    std::string bytes;
    if (picture) {
      if (TStatus error = EncodePng(WiringPicture(wiring, pattern), bytes)) {
        return ReportFailure(ExitOutput, output, error->Reason);
      }
    } else {
      // The table is made from the wiring alone, so --crop changes the picture but not the table;
      // it can still cause the refusal above.
      bytes = WiringTable(wiring);
    }
    if (TStatus error = Write(output, bytes)) {
      // An error that names no path, as one from standard output may, is reported under the name
      // the user gave.
      return ReportFailure(ExitOutput, error->Path.empty() ? output : error->Path.string(),
                           error->Reason);
    }
  }
  // Written after OUTPUT, so when this fails the table or picture is already in place.
  if (ledmap) {
    if (TStatus error = Write(mapOutput, LedMapText(LedMapOf(wiring)))) {
      return ReportFailure(ExitOutput, error->Path.empty() ? mapOutput : error->Path.string(),
                           error->Reason);
    }
  }
  return ExitSuccess;
}
