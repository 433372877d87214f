/*
 * Reads the options that describe how LEDs are wired into a TWiring, for the commands that share
 * them. WiringOptionsOf does the main part and ends by checking the whole wiring, so callers first
 * set the turn, flips and serpentine they read themselves. Whether the frames fit is a separate,
 * later check, because it needs their size. Refusals travel as errors whose kind decides, in
 * ReportWiringRefusal, between a usage error and an input failure.
 */
#include "cli/wiringoptions.h"

#include "cli/status.h"
#include "core/listtext.h"

namespace {

// "AxB" (or "A,B" with `separator` ','): two whole numbers from `low` to `high`.
bool PairOf(const std::string& text, char separator, int low, int high, int& first, int& second) {
  // An 'x' pair may also be written with a capital: "16X8" splits into 16 and 8.
  const std::size_t at = text.find_first_of(separator == 'x' ? "xX" : ",");
  if (at == std::string::npos) return false;
  const std::optional<int> a = NumberIn(text.substr(0, at), low, high);
  const std::optional<int> b = NumberIn(text.substr(at + 1), low, high);
  if (!a || !b) return false;
  // Stored only once both halves are valid, so a refused pair leaves the caller's numbers
  // untouched.
  first = *a;
  second = *b;
  return true;
}

// Without the option `corner` keeps the value it came with, and that counts as success.
TStatus CornerOption(const TArguments& arguments, std::string_view name, TCorner& corner) {
  if (!arguments.Has(name)) return std::nullopt;
  const std::string text = arguments.Value(name);
  const std::optional<TCorner> known = CornerOf(text);
  if (!known) {
    return InvalidArgument("invalid " + std::string(name) + " '" + text +
                           "': " + ListText(CornerNames(), "or"));
  }
  corner = *known;
  return std::nullopt;
}

// Gives the kind that ReportWiringRefusal prints as a usage error, with no path.
TError Usage(std::string reason) { return InvalidArgument(std::move(reason)); }

}  // namespace

TResult<int> RotateOf(const TArguments& arguments) {
  if (!arguments.Has("--rotate")) return 0;
  const std::string text = arguments.Value("--rotate");
  const std::optional<int> turn = TurnOf(text);
  if (!turn) {
    return InvalidArgument("invalid --rotate '" + text + "': " + ListText(TurnNames(), "or") +
                           " (degrees clockwise)");
  }
  return *turn;
}

// Looks at the shared table only; an option that commands list for themselves, such as
// --serpentine, does not count.
bool HasWiringOptions(const TArguments& arguments) {
  for (const TOptionSpec& spec : WiringOptionSpecs) {
    if (arguments.Has(spec.Name)) return true;
  }
  return false;
}

TStatus WiringOptionsOf(const TArguments& arguments, TWiring& wiring, const TLedLimit& limit) {
  const std::string side = std::to_string(MaxPanelSide);
  // PairOf runs only when the option is given; otherwise the panel keeps the size the caller put
  // there.
  if (arguments.Has("--panel") && !PairOf(arguments.Value("--panel"), 'x', 1, MaxPanelSide,
                                          wiring.PanelWidth, wiring.PanelHeight)) {
    return Usage("invalid --panel '" + arguments.Value("--panel") +
                 "': its LEDs across and down, as 16x16, each 1 to " + side);
  }
  if (arguments.Has("--panels") && !PairOf(arguments.Value("--panels"), 'x', 1, MaxPanelsAlong,
                                           wiring.PanelsAcross, wiring.PanelsDown)) {
    return Usage("invalid --panels '" + arguments.Value("--panels") +
                 "': the panels across and down, as 2x2, each 1 to " +
                 std::to_string(MaxPanelsAlong));
  }
  if (TStatus error = CornerOption(arguments, "--first-led", wiring.First)) return error;
  if (TStatus error = CornerOption(arguments, "--first-panel", wiring.Panels.First)) return error;
  // These three follow the presence of their options, so a value set by the caller before does not
  // survive.
  wiring.Columns = arguments.Has("--columns");
  wiring.Panels.Columns = arguments.Has("--panel-columns");
  wiring.Panels.Serpentine = arguments.Has("--panel-serpentine");
  // Unlike the sizes above, an offset may be 0: "16,0" sets OffsetX to 16 and OffsetY to 0.
  if (arguments.Has("--offset") &&
      !PairOf(arguments.Value("--offset"), ',', 0, MaxOffset, wiring.OffsetX, wiring.OffsetY)) {
    return Usage("invalid --offset '" + arguments.Value("--offset") +
                 "': the place of the pattern's top-left dot, as 16,0, each 0 to " +
                 std::to_string(MaxOffset));
  }
  if (arguments.Has("--map")) {
    // What counts is that an option is present, not its value: even --panels 1x1 is refused beside
    // a map. The clash is found before the file is opened.
    for (const TOptionSpec& spec : WiringOptionSpecs) {
      if (spec.Name == "--map" || spec.Name == "--offset" || !arguments.Has(spec.Name)) continue;
      return Usage("--map and " + std::string(spec.Name) +
                   " do not go together: the map says where every LED is");
    }
    const std::string file = arguments.Value("--map");
    TResult<TLedMap> map = ReadLedMapFile(file, MaxLedCount);
    if (!map.Ok()) {
      // An input's failure, whatever the reader said: the file is named.
      const TErrorKind kind = map.Error()->Kind == TErrorKind::InvalidArgument
                                  ? TErrorKind::NotAPattern
                                  : map.Error()->Kind;
      // With the kind InvalidArgument, ReportWiringRefusal would show the usage hint and drop the
      // file's name; the changed kind leads to ExitInput with the path.
      return TError(file, kind, map.Error()->Reason);
    }
    wiring.Map = map.Value();
  }
  // --serpentine is each command's own option, but the wiring's rules on it
  // (none beside a map) hold in all of them.
  TWiring given = wiring;
  // Set on a copy, so the check sees --serpentine while the caller's own field stays as it was.
  given.Serpentine = given.Serpentine || arguments.Has("--serpentine");
  if (TStatus problem = DisplayProblem(given, limit)) return problem;
  return std::nullopt;
}

TStatus FramesPlaceProblem(const TWiring& wiring, TGridSize pattern) {
  return FramesPlaceProblem(wiring, pattern, "--crop WxH+X+Y");
}

// There are three results: an error, a crop, or success holding an empty optional when --crop is
// absent. Callers test Ok() first and then the optional.
TResult<std::optional<TCrop>> CropOptionOf(const TArguments& arguments) {
  if (!arguments.Has(CropOption.Name)) return std::optional<TCrop>();
  const std::string text = arguments.Value(CropOption.Name);
  const TResult<TCrop> crop = CropOf(text);
  if (!crop.Ok()) return InvalidArgument("invalid --crop '" + text + "': " + crop.Error()->Reason);
  return std::optional<TCrop>(crop.Value());
}

// The exit status follows the kind: ExitUsage for a wrong option, ExitInput for a map file that
// could not be used.
int ReportWiringRefusal(std::string_view command, const TError& refusal) {
  if (refusal.Kind == TErrorKind::InvalidArgument) return ReportUsage(command, refusal.Reason);
  return ReportFailure(ExitInput, refusal.Path.string(), refusal.Reason);
}

// `otherwise` is returned unchecked when there is no --order, so each caller chooses its own
// default.
TResult<TColorOrder> ColorOrderOptionOf(const TArguments& arguments, TColorOrder otherwise) {
  if (!arguments.Has("--order")) return otherwise;
  const std::string text = arguments.Value("--order");
  const std::optional<TColorOrder> order = ColorOrderOf(text);
  if (!order) {
    return InvalidArgument("invalid --order '" + text + "': " + ListText(ColorOrderNames(), "or"));
  }
  return *order;
}
