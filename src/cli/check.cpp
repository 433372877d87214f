// speckwork-cli check [--strict] BASE
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "cli/cellsamples.h"
#include "cli/commands.h"
#include "cli/help.h"
#include "cli/inputbytes.h"
#include "cli/options.h"
#include "cli/output.h"
#include "cli/status.h"
#include "core/formats/patterntext.h"
#include "core/save/patternfiles.h"

namespace {

constexpr std::string_view kCommand = "check";
constexpr TOptionSpec kOptions[] = {{"--help"}, {"--version"}, {"--strict"}};

// "{0x81,0x80,0x0}" in the colour form, "0x81" in the monochrome one.
std::string GroupText(const TPatternMasks& masks, int y, int g) {
  const auto& group = masks.Masks[y][g];
  char text[32];
  if (masks.Form == TTextForm::Mono) {
    std::snprintf(text, sizeof text, "0x%x", group[0]);
  } else {
    std::snprintf(text, sizeof text, "{0x%x,0x%x,0x%x}", group[0], group[1], group[2]);
  }
  return text;
}

// The line and column of byte `at` of `text`, counting from 1.
std::string PlaceOf(std::string_view text, std::size_t at) {
  std::size_t line = 1;
  std::size_t lineStart = 0;
  for (std::size_t i = 0; i < at; ++i) {
    if (text[i] == '\n') {
      ++line;
      lineStart = i + 1;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(at - lineStart + 1);
}

// "check heart.dat" for the pair heart.txt + heart.dat: InvalidArgument with the
// message that says so, when BASE ends in .dat or .txt and BASE.dat is not there.
TStatus FileNameForBase(const std::string& base, const std::string& dataName) {
  std::string extension = std::filesystem::path(base).extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::error_code ignored;
  if ((extension != ".dat" && extension != ".txt") ||
      std::filesystem::exists(std::filesystem::symlink_status(dataName, ignored))) {
    return std::nullopt;
  }
  const std::string stem = base.substr(0, base.size() - extension.size());
  return InvalidArgument(
      "check takes the BASE name of a pair, without .dat or .txt: 'speckwork-cli check " + stem +
      "'");
}

}  // namespace

int RunCheck(std::span<const std::string> words) {
  const TResult<TArguments> parsed = ParseArguments(words, kOptions);
  if (!parsed.Ok()) return ReportUsage(kCommand, parsed.Error()->Reason);
  const TArguments& arguments = parsed.Value();
  if (arguments.Has("--help")) return PrintStandardOutput(CheckHelp);
  if (arguments.Has("--version")) return PrintStandardOutput(VersionText);
  if (arguments.Operands.size() != 1) return ReportUsage(kCommand, "check needs one BASE");
  const std::string base = arguments.Operands[0];
  const std::string textName = base + ".txt";
  const std::string dataName = base + ".dat";
  if (TStatus error = FileNameForBase(base, dataName)) return ReportUsage(kCommand, error->Reason);

  TCellIndices cells{};
  if (TStatus error = LoadPatternFile(dataName, cells)) {
    return ReportFailure(ExitInput, error->Path.string(), error->Reason);
  }
  std::string text;
  if (TStatus error = ReadInputBytes(textName, text)) {
    return ReportFailure(ExitInput, error->Path.string(), error->Reason);
  }
  TPatternMasks found;
  if (TStatus error = ParsePatternText(text, found)) {
    return ReportFailure(ExitInput, textName, error->Reason);
  }

  const std::string saved = PatternBytesOf(cells, found.Form == TTextForm::Mono).Text;
  TPatternMasks expected;
  // The text was just made by the writer, so it parses; were it ever refused, the
  // comparison below would go wrong, so a refusal is told as the fault it is.
  if (TStatus error = ParsePatternText(saved, expected)) {
    return ReportFailure(ExitInput, textName,
                         "the written text reads back refused: " + error->Reason);
  }
  for (int y = 0; y < FieldCells; ++y) {
    for (int g = 0; g < 4; ++g) {
      if (found.Masks[y][g] == expected.Masks[y][g]) continue;
      return PrintStandardOutput(textName + ": row " + std::to_string(y) + ", group " +
                                     std::to_string(g) + " (columns " + std::to_string(8 * g) +
                                     " to " + std::to_string(8 * g + 7) + ") differs from " +
                                     dataName + ": the text has " + GroupText(found, y, g) +
                                     ", the data file gives " + GroupText(expected, y, g) + '\n',
                                 ExitDifferent);
    }
  }
  if (arguments.Has("--strict") && text != saved) {
    std::size_t at = 0;
    while (at < text.size() && at < saved.size() && text[at] == saved[at]) ++at;
    return PrintStandardOutput(textName + ": " + PlaceOf(text, at) +
                                   ": the masks agree but the bytes differ from what the window "
                                   "saves for " +
                                   dataName + " (line ends or spacing)\n",
                               ExitDifferent);
  }
  return ExitSuccess;
}
