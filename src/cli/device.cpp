// speckwork-cli device ACTION [OPTION]... HOST ...
#include "core/device/device.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "cli/commands.h"
#include "cli/help.h"
#include "cli/options.h"
#include "cli/output.h"
#include "cli/status.h"
#include "cli/wiringoptions.h"
#include "core/pictures/inputfile.h"
#include "core/pictures/pngwrite.h"
#include "core/save/patternfiles.h"
#include "core/wiring/ledmap.h"

namespace {

constexpr std::string_view kCommand = "device";
// The command's own options, whichever action they belong to, since ParseArguments runs before the
// action is known; the second field is true where RunDevice reads a value. An option added here
// must also be listed in its action's Options below, or the loop in RunDevice refuses it.
constexpr TOptionSpec kOptions[] = {
    {"--help"},     {"--version"},    {"--pin", true}, {"--timeout", true}, {"--play"},
    {"--as", true}, {"--name", true}, {"--ledmap"},    {"--serpentine"},
};

std::vector<TOptionSpec> DeviceOptions() {
  std::vector<TOptionSpec> specs(std::begin(kOptions), std::end(kOptions));
  specs.insert(specs.end(), std::begin(WiringOptionSpecs), std::end(WiringOptionSpecs));
  return specs;
}

// Each action with the operands it takes after HOST and the options that go with it.
struct TAction {
  std::string_view Name;
  std::size_t LeastOperands;  // after HOST
  std::size_t MostOperands;
  std::string_view Operands;  // for the usage error
  // Leaves out --timeout, which goes with every action, and the wiring options, which RunDevice
  // lets through for setup alone.
  std::vector<std::string_view> Options;
};
// RunDevice looks the action up here, then picks its branch by name, and look has no test of its
// own: a new row needs a branch before that last one, or it would run as look. A playlist takes N
// and 1 to 100 entries, hence 2 to 101 operands.
const TAction kActions[] = {
    {"info", 0, 0, "", {}},
    {"upload", 1, 1, "FILE", {"--pin", "--play", "--as"}},
    {"play", 1, 1, "FILE.gif", {}},
    {"setup", 0, 0, "", {"--pin", "--ledmap", "--serpentine"}},
    {"preset", 2, 2, "N FILE.gif", {"--name"}},
    {"playlist", 2, 100 + 1, "N PRESET:SECONDS...", {"--name"}},
    {"presets", 0, 0, "", {}},
    {"look", 1, 1, "OUTPUT.png", {}},
};

std::string ActionNames() {
  std::string names;
  for (const TAction& action : kActions) {
    if (!names.empty()) names += ", ";
    names += action.Name;
  }
  return names;
}

// Gives ExitTarget whatever the error's kind; the message names the error's path when it has one
// and the host otherwise. Faults of a local file must be sorted out by the caller first, as upload
// does.
int Refused(const std::string& host, const TError& error) {
  if (error.Kind == TErrorKind::InvalidArgument && error.Path.empty()) {
    return ReportFailure(ExitTarget, host, error.Reason);
  }
  return ReportFailure(ExitTarget, error.Path.empty() ? host : error.Path.string(), error.Reason);
}

// The PIN as given: "-" reads one line from standard input, so that it shows in
// no process list.
TResult<std::string> PinOf(const TArguments& arguments) {
  // Empty stands for no PIN given, which is no error; an empty value after --pin is refused below.
  if (!arguments.Has("--pin")) return std::string();
  std::string pin = arguments.Value("--pin");
  if (pin == "-") {
    pin.clear();
    // Reads byte by byte from the descriptor, so nothing past the line feed is consumed. The bound
    // of 64 lies above the 16 accepted, so a line of 20 characters arrives whole and is refused
    // rather than cut to a PIN of 16.
    char c = 0;
    while (pin.size() < 64 && ::read(STDIN_FILENO, &c, 1) == 1 && c != '\n') pin += c;
    // A line ending in CR LF leaves its CR behind, which is no part of the PIN: six bytes read for
    // a PIN of five become five.
    if (!pin.empty() && pin.back() == '\r') pin.pop_back();
  }
  if (pin.empty() || pin.size() > 16) {
    return InvalidArgument("invalid --pin: the device's settings PIN, 1 to 16 characters");
  }
  return pin;
}

// The name a file has on the device: --as, or the last part of its path.
std::string DeviceNameOf(const std::string& path) {
  // Looks at the path only; upload tests --as itself before calling this. 'art/logo.gif' gives
  // 'logo.gif', and a path ending in '/' gives an empty name.
  return std::filesystem::path(path).filename().string();
}

std::string Plural(std::size_t count, std::string_view one) {
  return std::to_string(count) + " " + std::string(one) + (count == 1 ? "" : "s");
}

}  // namespace

// Works in stages, each returning its own exit status: the command line, then local values and
// files, then ReadDeviceInfo, then the branch of the action. A new check that needs no device
// belongs before ReadDeviceInfo, so that a mistake costs no request.
int RunDevice(std::span<const std::string> words) {
  const TResult<TArguments> parsed = ParseArguments(words, DeviceOptions());
  if (!parsed.Ok()) return ReportUsage(kCommand, parsed.Error()->Reason);
  const TArguments& arguments = parsed.Value();
  // Answered before the operands are looked at, since neither needs an action or a HOST.
  if (arguments.Has("--help")) return PrintStandardOutput(DeviceHelp());
  if (arguments.Has("--version")) return PrintStandardOutput(VersionText);
  if (arguments.Operands.empty()) {
    return ReportUsage(kCommand, "device needs an action: " + ActionNames());
  }
  const std::string& actionName = arguments.Operands[0];
  const TAction* action = nullptr;
  for (const TAction& known : kActions) {
    if (known.Name == actionName) action = &known;
  }
  if (action == nullptr) {
    return ReportUsage(kCommand, "unknown action '" + actionName + "': " + ActionNames());
  }
  // Built ahead of the count check because the missing --name error further down extends it:
  // 'device preset takes a HOST and N FILE.gif, and --name NAME'.
  const std::string usage =
      "device " + std::string(action->Name) + " takes a HOST" +
      (action->Operands.empty() ? "" : " and " + std::string(action->Operands));
  // The 2 are the action and HOST: 'upload sign.local logo.gif' has 3 operands, 2 + 1. The
  // indexing of Operands[1] and rest below relies on this check.
  if (arguments.Operands.size() < 2 + action->LeastOperands ||
      arguments.Operands.size() > 2 + action->MostOperands) {
    return ReportUsage(kCommand, usage);
  }
  // ParseArguments accepted the options of all actions together; here each given one must belong
  // to this action, so 'device info --play' is a usage error.
  for (const auto& option : arguments.Options) {
    const std::string& name = option.first;
    if (name == "--timeout") continue;
    const bool wiring = std::any_of(std::begin(WiringOptionSpecs), std::end(WiringOptionSpecs),
                                    [&](const TOptionSpec& spec) { return spec.Name == name; });
    if (wiring && action->Name == "setup") continue;
    if (std::find(action->Options.begin(), action->Options.end(), name) == action->Options.end()) {
      return ReportUsage(kCommand, name + " does not go with device " + std::string(action->Name));
    }
  }
  const TResult<std::string> host = DeviceHostOf(arguments.Operands[1]);
  if (!host.Ok()) {
    return ReportUsage(kCommand,
                       "invalid HOST '" + arguments.Operands[1] + "': " + host.Error()->Reason);
  }
  THttpLimits limits;
  if (arguments.Has("--timeout")) {
    const std::optional<int> seconds = NumberIn(arguments.Value("--timeout"), 1, 300);
    if (!seconds) {
      return ReportUsage(kCommand, "invalid --timeout '" + arguments.Value("--timeout") +
                                       "': the seconds a request may take, 1 to 300");
    }
    // --timeout can only lower the other two limits: with 3 s to connect and 5 s of stall, a value
    // of 2 brings both to 2 s and a value of 60 leaves them. Total is set first because Connect is
    // compared with it.
    limits.Total = std::chrono::seconds(*seconds);
    limits.Connect = std::min<std::chrono::milliseconds>(limits.Connect, limits.Total);
    limits.Stall = std::min<std::chrono::seconds>(limits.Stall, std::chrono::seconds(*seconds));
  }
  // Comes after the checks of action, options, HOST and --timeout, so that a mistake there is
  // reported without waiting for a line on standard input.
  const TResult<std::string> pin = PinOf(arguments);
  if (!pin.Ok()) return ReportUsage(kCommand, pin.Error()->Reason);
  const TDeviceAccess access{THttpClient(host.Value(), limits), pin.Value(),
                             "give it with --pin PIN (or --pin - to type it)"};
  const std::string& where = host.Value();
  // Starts after the action and HOST: rest[0] is FILE, N or OUTPUT.png, and is absent for info,
  // setup and presets.
  const std::vector<std::string> rest(arguments.Operands.begin() + 2, arguments.Operands.end());
  const std::string_view name = action->Name;

  // Arguments the device is not needed for are checked before it is asked.
  TWiring wiring;
  // Left empty unless --ledmap is given; the setup branch below chooses between the LED map and
  // the panels by it.
  std::string ledmapText;
  if (name == "setup") {
    if (arguments.Has("--offset")) {
      return ReportUsage(kCommand,
                         "--offset places the pattern on the display; the device's panels do not "
                         "depend on it");
    }
    // Also reads the file of --map, so a map that is refused ends the command before the device is
    // asked.
    if (TStatus refusal = WiringOptionsOf(arguments, wiring)) {
      return ReportWiringRefusal(kCommand, *refusal);
    }
    wiring.Serpentine = arguments.Has("--serpentine");
    if (wiring.Map && !arguments.Has("--ledmap")) {
      return ReportUsage(kCommand, "an LED map goes to the device as its ledmap.json: --ledmap");
    }
    if (arguments.Has("--ledmap")) {
      // A map given with --map is written out itself; otherwise one is worked out from the panel
      // options.
      ledmapText = LedMapText(wiring.Map ? *wiring.Map : LedMapOf(wiring));
    }
  }
  std::vector<TPlaylistEntry> entries;
  int presetId = 0;
  if (name == "preset" || name == "playlist") {
    const std::optional<int> id = NumberIn(rest[0], FirstPresetId, LastPresetId);
    if (!id) {
      return ReportUsage(kCommand, "invalid N '" + rest[0] + "': a preset's ID, " +
                                       std::to_string(FirstPresetId) + " to " +
                                       std::to_string(LastPresetId));
    }
    presetId = *id;
    if (!arguments.Has("--name")) return ReportUsage(kCommand, usage + ", and --name NAME");
    // The ID is already in range here, so what is left to refuse is the name, as the message says.
    if (TStatus problem = PresetProblem(presetId, arguments.Value("--name"))) {
      return ReportUsage(kCommand, "invalid --name: " + problem->Reason);
    }
    // rest[0] is N, so the entries start at 1: '10 3:20 4:5.5' gives two. For preset the condition
    // is false at once and entries stays empty.
    for (std::size_t i = 1; name == "playlist" && i < rest.size(); ++i) {
      const TResult<TPlaylistEntry> entry = PlaylistEntryOf(rest[i]);
      if (!entry.Ok()) return ReportUsage(kCommand, entry.Error()->Reason);
      entries.push_back(entry.Value());
    }
  }
  std::string fileBytes;
  std::string deviceName;
  if (name == "upload") {
    deviceName = arguments.Has("--as") ? arguments.Value("--as") : DeviceNameOf(rest[0]);
    // Checked before the file is read, so a name the device cannot take is a usage error even
    // where FILE is missing.
    if (TStatus problem = DeviceFileNameProblem(deviceName)) {
      return ReportUsage(kCommand, "invalid name on the device '" + deviceName +
                                       "': " + problem->Reason + " (--as NAME gives another)");
    }
    if (TStatus error = ReadInputFile(rest[0], fileBytes)) {
      return ReportFailure(ExitInput, rest[0], error->Reason);
    }
  } else if (name == "play" || name == "preset") {
    // FILE.gif is the last operand of both: rest[0] for play, rest[1] after N for preset. Only its
    // name matters, as the GIF is already on the device and no local file is opened.
    deviceName = DeviceNameOf(rest.back());
    if (TStatus problem = DeviceFileNameProblem(deviceName)) {
      return ReportUsage(kCommand, "invalid GIF '" + rest.back() + "': " + problem->Reason);
    }
  }

  // The first request, made for every action; its answer is passed on to the later calls that
  // depend on what the device is.
  TResult<TDeviceInfo> info = ReadDeviceInfo(access);
  if (!info.Ok()) return Refused(where, *info.Error());
  const TDeviceInfo& device = info.Value();

  if (name == "info") return PrintStandardOutput(DeviceWords(device) + "\n");
  if (name == "upload") {
    if (TStatus error = UploadFile(access, device, deviceName, fileBytes)) {
      // This kind blames FILE and not the device, so it has to be caught before Refused turns it
      // into ExitTarget.
      if (error->Kind == TErrorKind::NotAPattern) {
        return ReportFailure(ExitInput, rest[0], error->Reason);
      }
      return Refused(where, *error);
    }
    // Runs only after a successful upload. When PlayImage fails the command fails too, but nothing
    // here takes the stored file away again.
    if (arguments.Has("--play")) {
      if (TStatus error = PlayImage(access, device, deviceName)) return Refused(where, *error);
    }
    return ExitSuccess;
  }
  if (name == "play") {
    if (TStatus error = PlayImage(access, device, deviceName)) return Refused(where, *error);
    return ExitSuccess;
  }
  if (name == "setup") {
    if (!ledmapText.empty()) {
      if (TStatus error = UploadFile(access, device, "ledmap.json", ledmapText)) {
        return Refused(where, *error);
      }
      if (TStatus error = LoadLedMap(access)) return Refused(where, *error);
      return ExitSuccess;
    }
    // Panels the device cannot hold are a usage error, found before SetPanels writes anything.
    const TResult<std::vector<TDevicePanel>> panels = DevicePanelsOf(wiring);
    if (!panels.Ok()) return ReportUsage(kCommand, panels.Error()->Reason);
    if (TStatus error = SetPanels(access, panels.Value())) return Refused(where, *error);
    PrintStandardError(std::string(ProgramName) + ": " + where + ": " +
                       Plural(panels.Value().size(), "panel") +
                       " set; the device takes them when it starts again\n");
    return ExitSuccess;
  }
  if (name == "preset") {
    if (TStatus error =
            SavePreset(access, device, presetId, arguments.Value("--name"), deviceName)) {
      return Refused(where, *error);
    }
    return ExitSuccess;
  }
  if (name == "playlist") {
    if (TStatus error = SavePlaylist(access, presetId, arguments.Value("--name"), entries)) {
      return Refused(where, *error);
    }
    return ExitSuccess;
  }
  if (name == "presets") {
    const TResult<std::vector<TStoredPreset>> presets = ReadPresets(access);
    if (!presets.Ok()) return Refused(where, *presets.Error());
    // One line a preset with tabs between the fields, such as the ID 10, Shop and '(playlist)';
    // the lines are collected and printed at once. With no presets the output is empty.
    std::string text;
    for (const TStoredPreset& preset : presets.Value()) {
      text += std::to_string(preset.Id) + "\t" + preset.Name;
      if (preset.Playlist) text += "\t(playlist)";
      if (!preset.Image.empty()) text += "\t" + preset.Image;
      text += "\n";
    }
    return PrintStandardOutput(text);
  }
  // look
  const TResult<TDisplayLook> look = LookAtDisplay(access, device);
  if (!look.Ok()) return Refused(where, *look.Error());
  std::string png;
  // Encoded fully in memory first, so a failure here leaves an existing OUTPUT untouched.
  if (TStatus error = EncodePng(look.Value().Picture, png)) {
    return ReportFailure(ExitOutput, rest[0], error->Reason);
  }
  if (TStatus error = SaveFileSafely(rest[0], png)) {
    return ReportFailure(ExitOutput, rest[0], error->Reason);
  }
  PrintStandardError(std::string(ProgramName) + ": " + where + ": read from " +
                     look.Value().Source + "\n");
  return ExitSuccess;
}
