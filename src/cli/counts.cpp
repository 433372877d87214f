// speckwork-cli counts [--json] INPUT
#include "counts.h"

#include <sstream>

#include "cellsamples.h"
#include "commands.h"
#include "help.h"
#include "options.h"
#include "output.h"
#include "patterninput.h"
#include "status.h"

namespace {

constexpr std::string_view kCommand = "counts";
constexpr TOptionSpec kOptions[] = {{"--help"}, {"--version"}, {"--json"}};
constexpr std::string_view kColorNames[7] = {"red",    "green", "blue", "yellow",
                                             "violet", "aqua",  "white"};

std::string CountsText(const TPhysicalCount& physical, const TVisualCount& visual) {
  std::ostringstream out;
  out << "physical red " << PercentText(physical.Red) << " green " << PercentText(physical.Green)
      << " blue " << PercentText(physical.Blue) << " lit " << PercentText(physical.Lit) << '\n';
  out << "visual";
  for (int i = 0; i < 7; ++i) out << ' ' << kColorNames[i] << ' ' << PercentText(visual.Colors[i]);
  out << " lit " << PercentText(visual.Total) << '\n';
  return out.str();
}

std::string CountsJson(const TPhysicalCount& physical, const TVisualCount& visual) {
  std::ostringstream out;
  out << "{\"physical\":{\"red\":" << physical.Red << ",\"green\":" << physical.Green
      << ",\"blue\":" << physical.Blue << ",\"lit\":" << physical.Lit << "},\"visual\":{";
  for (int i = 0; i < 7; ++i) out << '"' << kColorNames[i] << "\":" << visual.Colors[i] << ',';
  out << "\"lit\":" << visual.Total << "},\"occupancy\":" << OccupancyPosition(physical.Lit)
      << "}\n";
  return out.str();
}

}  // namespace

int RunCounts(std::span<const std::string> words) {
  TArguments arguments;
  if (auto error = ParseArguments(words, kOptions, arguments)) return ReportUsage(kCommand, *error);
  if (arguments.Has("--help")) return PrintStandardOutput(CountsHelp);
  if (arguments.Has("--version")) return PrintStandardOutput(VersionText);
  if (arguments.Operands.size() != 1) return ReportUsage(kCommand, "counts needs one INPUT");

  TCellIndices cells{};
  if (TFileResult error = ReadPatternInput(arguments.Operands[0], TImageReading{}, cells)) {
    return ReportFailure(ExitInput, error->Path.string(), error->Reason);
  }
  const TCellSamples samples = SamplesOfCells(cells);
  const TPhysicalCount physical = CountPhysical(samples);
  const TVisualCount visual = CountVisual(samples);
  const std::string report =
      arguments.Has("--json") ? CountsJson(physical, visual) : CountsText(physical, visual);
  return PrintStandardOutput(report);
}
