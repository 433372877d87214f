// speckwork-cli counts [OPTION]... INPUT...
#include "core/field/counts.h"

#include <string>
#include <vector>

#include "cli/animationinput.h"
#include "cli/commands.h"
#include "cli/help.h"
#include "cli/options.h"
#include "cli/output.h"
#include "cli/status.h"
#include "core/live/ledframe.h"
#include "core/live/livesettings.h"

namespace {

constexpr std::string_view kCommand = "counts";
// Its own options, then those that say how an image is read.
std::vector<TOptionSpec> CountsOptions() {
  std::vector<TOptionSpec> specs = {{"--help"}, {"--version"}, {"--json"}, {"--element-ma", true}};
  specs.insert(specs.end(), std::begin(ImageReadingOptions), std::end(ImageReadingOptions));
  return specs;
}
constexpr std::string_view kColorNames[7] = {"red",    "green", "blue", "yellow",
                                             "violet", "aqua",  "white"};

// Percentages of the frames' dots, as "%.3g" gives them.
struct TPercents {
  double CellsPerPercent = DefaultCellsPerPercent;
  std::string operator()(int count) const { return PercentText(count, CellsPerPercent); }
};

std::string CountsText(const TPhysicalCount& physical, const TVisualCount& visual,
                       const TPercents& percent) {
  std::string out = "physical red " + percent(physical.Red) + " green " + percent(physical.Green) +
                    " blue " + percent(physical.Blue) + " lit " + percent(physical.Lit) +
                    "\nvisual";
  for (int i = 0; i < 7; ++i) {
    out += ' ';
    out += kColorNames[i];
    out += ' ';
    out += percent(visual.Colors[i]);
  }
  out += " lit " + percent(visual.Total) + "\n";
  return out;
}

std::string CountsJson(const TPhysicalCount& physical, const TVisualCount& visual, int dots) {
  std::string out = "{\"physical\":{\"red\":" + std::to_string(physical.Red) +
                    ",\"green\":" + std::to_string(physical.Green) +
                    ",\"blue\":" + std::to_string(physical.Blue) +
                    ",\"lit\":" + std::to_string(physical.Lit) + "},\"visual\":{";
  for (int i = 0; i < 7; ++i) {
    out += '"';
    out += kColorNames[i];
    out += "\":" + std::to_string(visual.Colors[i]) + ',';
  }
  out += "\"lit\":" + std::to_string(visual.Total) +
         "},\"occupancy\":" + std::to_string(OccupancyPosition(physical.Lit, dots)) + "}\n";
  return out;
}

// The frame that draws the most, the one a power supply must carry (the first
// of equals): its index and what it draws at full brightness, from the bytes
// `send` sends for it to a display of the frames' size, one LED a dot. Made a
// frame at a time: only the figure is kept.
struct TPeakFrame {
  std::size_t Index = 0;
  int CurrentMa = 0;
};
TPeakFrame PeakFrameOf(const TAnimation& animation, const TElementCurrents& elementMa) {
  TLedOptions options;
  options.ElementMa = elementMa;
  const TGridSize size = AnimationSize(animation);
  options.Wiring.PanelWidth = size.Width;
  options.Wiring.PanelHeight = size.Height;
  TPeakFrame peak;
  for (std::size_t n = 0; n < animation.Frames.size(); ++n) {
    const int ma = LedFrameOf(animation.Frames[n].Cells, options).SentMa;
    if (n == 0 || ma > peak.CurrentMa) peak = {n, ma};
  }
  return peak;
}

std::string AnimationText(const TAnimation& animation, const std::vector<TPhysicalCount>& physical,
                          const std::vector<TVisualCount>& visual, const TPeakFrame& frame,
                          const TPercents& percent) {
  std::string text;
  for (std::size_t n = 0; n < physical.size(); ++n) {
    text += "frame " + std::to_string(n + 1) + " (" + std::to_string(animation.Frames[n].DelayMs) +
            " ms)\n";
    text += CountsText(physical[n], visual[n], percent);
  }
  const TPhysicalCount peak = PeakOfEachElement(physical);
  text += "peak physical red " + percent(peak.Red) + " green " + percent(peak.Green) + " blue " +
          percent(peak.Blue) + " lit " + percent(peak.Lit) + "\n";
  text += "peak frame " + std::to_string(frame.Index + 1) + ": lit elements " +
          std::to_string(LitElementsOf(physical[frame.Index])) + "\npeak current " +
          std::to_string(frame.CurrentMa) + " mA\n";
  return text;
}

std::string AnimationJson(const std::vector<TPhysicalCount>& physical,
                          const std::vector<TVisualCount>& visual, const TPeakFrame& frame,
                          int dots) {
  std::string text = "{\"frames\":[";
  for (std::size_t n = 0; n < physical.size(); ++n) {
    std::string counts = CountsJson(physical[n], visual[n], dots);
    counts.pop_back();  // its line feed
    text += (n > 0 ? "," : "") + counts;
  }
  const TPhysicalCount peak = PeakOfEachElement(physical);
  text += "],\"peak\":{\"red\":" + std::to_string(peak.Red) +
          ",\"green\":" + std::to_string(peak.Green) + ",\"blue\":" + std::to_string(peak.Blue) +
          ",\"lit\":" + std::to_string(peak.Lit) +
          "},\"peak_frame\":{\"frame\":" + std::to_string(frame.Index + 1) +
          ",\"lit_elements\":" + std::to_string(LitElementsOf(physical[frame.Index])) +
          ",\"current_ma\":" + std::to_string(frame.CurrentMa) + "}}\n";
  return text;
}

}  // namespace

int RunCounts(std::span<const std::string> words) {
  const std::vector<TOptionSpec> specs = CountsOptions();
  const TResult<TArguments> parsed = ParseArguments(words, specs);
  if (!parsed.Ok()) return ReportUsage(kCommand, parsed.Error()->Reason);
  const TArguments& arguments = parsed.Value();
  if (arguments.Has("--help")) return PrintStandardOutput(CountsHelp);
  if (arguments.Has("--version")) return PrintStandardOutput(VersionText);
  if (arguments.Operands.empty()) return ReportUsage(kCommand, "counts needs INPUT...");
  TElementCurrents elementMa;
  if (arguments.Has("--element-ma")) {
    const std::string text = arguments.Value("--element-ma");
    const TResult<TElementCurrents> currents = ParseElementCurrents(text);
    if (!currents.Ok()) {
      return ReportUsage(kCommand,
                         "invalid --element-ma '" + text + "': " + currents.Error()->Reason);
    }
    elementMa = currents.Value();
  }

  const TResult<TImageReading> reading = ImageReadingOf(arguments);
  if (!reading.Ok()) return ReportUsage(kCommand, reading.Error()->Reason);
  TAnimationInput input;
  if (TStatus error =
          ReadAnimationInputs(arguments.Operands, reading.Value(), DefaultFrameDelayMs, input)) {
    return ReportFailure(ExitInput, error->Path.string(), error->Reason);
  }
  const TAnimation& animation = input.Animation;
  std::vector<TPhysicalCount> physical;
  std::vector<TVisualCount> visual;
  for (const TAnimationFrame& frame : animation.Frames) {
    physical.push_back(CountPhysicalOf(frame.Cells));
    visual.push_back(CountVisualOf(frame.Cells));
  }
  const int dots = static_cast<int>(AnimationSize(animation).Dots());
  const TPercents percent{CellsPerPercentOf(AnimationSize(animation).Dots())};
  const bool json = arguments.Has("--json");
  std::string report;
  if (physical.size() == 1) {
    report = json ? CountsJson(physical[0], visual[0], dots)
                  : CountsText(physical[0], visual[0], percent);
  } else {
    const TPeakFrame peak = PeakFrameOf(animation, elementMa);
    report = json ? AnimationJson(physical, visual, peak, dots)
                  : AnimationText(animation, physical, visual, peak, percent);
  }
  return PrintStandardOutput(report);
}
