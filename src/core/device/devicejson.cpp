/*
 * Builds the JSON requests sent to the controller and turns its answers into checked values. The
 * request builders only serialise what they are given, so names, IDs and wirings have to pass the
 * checking functions first; DevicePanelsOf does that for PanelsRequest, PlaylistEntryOf for the
 * entries of PlaylistRequest. In the other direction, JSON text goes through ParseDeviceJson
 * before a field is looked at, while ParseLiveFrame reads raw bytes. The functions share no state,
 * and the parsers hand back either a value or an error with its reason.
 */
#include "core/device/devicejson.h"

#include <algorithm>
#include <charconv>

#include "core/device/deviceinfo.h"
#include "core/device/http.h"
#include "core/device/jsonread.h"

using nlohmann::json;

TStatus DeviceFileNameProblem(std::string_view name) {
  // The empty name is settled here because front() below needs at least one byte.
  if (name.empty() || name.size() > 31) {
    return InvalidArgument("a file on the device has a name of 1 to 31 bytes");
  }
  if (name.front() == '.' || name.front() == '-') {
    return InvalidArgument("a file on the device has a name that starts with a letter or digit");
  }
  for (const char c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '_' || c == '-';
    if (!plain) {
      return InvalidArgument(
          "a file on the device has a name of letters, digits, '.', '_' and '-' only");
    }
  }
  return std::nullopt;
}

namespace {

json ImageSegment(std::string_view fileName) {
  return json{{"id", 0}, {"fx", ImageEffect}, {"frz", false}, {"n", std::string(fileName)}};
}

}  // namespace

// dump() throws on text that is not UTF-8, so the name has to have passed DeviceFileNameProblem,
// which lets ASCII alone through.
std::string PlayRequest(std::string_view fileName) {
  return json{{"seg", ImageSegment(fileName)}}.dump();
}

std::string LoadLedMapRequest() { return json{{"ledmap", 0}}.dump(); }

std::string LiveViewRequest() { return json{{"lv", true}}.dump(); }

std::string PinRequest(std::string_view pin) { return json{{"pin", std::string(pin)}}.dump(); }

TStatus PresetProblem(int id, std::string_view name) {
  if (id < FirstPresetId || id > LastPresetId) {
    return InvalidArgument("a preset's ID is " + std::to_string(FirstPresetId) + " to " +
                           std::to_string(LastPresetId));
  }
  if (name.empty() || name.size() > MaxPresetName) {
    return InvalidArgument("a preset's name is 1 to " + std::to_string(MaxPresetName) + " bytes");
  }
  // The unsigned type matters: as signed chars, the bytes of a UTF-8 character from 0x80 up would
  // be negative, count as below 0x20 and be refused.
  for (const unsigned char c : name) {
    if (c < 0x20 || c == 0x7F) return InvalidArgument("a preset's name holds no control character");
  }
  // The serialiser serves as the validator, so a name that passes here cannot make dump() throw in
  // PresetRequest or PlaylistRequest.
  try {
    (void)json(std::string(name)).dump();  // refuses text that is not UTF-8
  } catch (const json::type_error&) {
    return InvalidArgument("a preset's name is UTF-8 text");
  }
  return std::nullopt;
}

std::string PresetRequest(int id, std::string_view name, std::string_view fileName) {
  return json{{"psave", id},
              {"n", std::string(name)},
              {"o", true},
              {"on", true},
              {"seg", ImageSegment(fileName)}}
      .dump();
}

// Splits at the first colon and counts in whole tenths, with no floating point: "5:2.5" gives
// preset 5 and 2 * 10 + 5 = 25 tenths, "5:2" gives 20. A second colon lands in the seconds and
// fails the digit check.
TResult<TPlaylistEntry> PlaylistEntryOf(std::string_view text) {
  std::string reason = "'";
  reason += text;
  reason += "' is no PRESET:SECONDS (a preset's ID " + std::to_string(FirstPresetId) + " to " +
            std::to_string(LastPresetId) + ", then 0.1 to 65535 seconds, to a tenth)";
  const TError refused = InvalidArgument(std::move(reason));
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return refused;
  int preset = 0;
  const std::string_view id = text.substr(0, colon);
  const auto read = std::from_chars(id.data(), id.data() + id.size(), preset);
  // from_chars stops at the first character that is no digit without calling it an error, so the
  // end pointer is compared too: "5x" reads 5 but is refused.
  if (read.ec != std::errc() || read.ptr != id.data() + id.size() || preset < FirstPresetId ||
      preset > LastPresetId) {
    return refused;
  }
  std::string_view seconds = text.substr(colon + 1);
  std::string_view whole = seconds;
  std::string_view tenth;
  if (const std::size_t point = seconds.find('.'); point != std::string_view::npos) {
    whole = seconds.substr(0, point);
    tenth = seconds.substr(point + 1);
    if (tenth.size() != 1) return refused;
  }
  // Five digits at most keep the sum well inside an int: 99999 becomes 999990 tenths before the
  // range check turns it down.
  if (whole.empty() || whole.size() > 5) return refused;
  int tenths = 0;
  for (const char c : whole) {
    if (c < '0' || c > '9') return refused;
    tenths = tenths * 10 + (c - '0');
  }
  tenths *= 10;
  if (!tenth.empty()) {
    if (tenth[0] < '0' || tenth[0] > '9') return refused;
    tenths += tenth[0] - '0';
  }
  // In tenths the ends are exact: 0.1 is 1 and passes, 0.0 fails, 65535.0 is 655350 and passes,
  // 65535.1 fails.
  if (tenths < 1 || tenths > 655350) return refused;
  return TPlaylistEntry{preset, tenths};
}

std::string PlaylistRequest(int id, std::string_view name,
                            const std::vector<TPlaylistEntry>& entries) {
  // Three parallel arrays: index i in each describes entry i, so they must grow together.
  // json::array() makes an empty list serialise as [], where a default json would give null.
  json presets = json::array();
  json durations = json::array();
  json transitions = json::array();
  for (const TPlaylistEntry& entry : entries) {
    presets.push_back(entry.Preset);
    durations.push_back(entry.Tenths);
    transitions.push_back(0);
  }
  return json{{"psave", id},
              {"n", std::string(name)},
              {"o", true},
              {"on", true},
              {"playlist",
               {{"ps", presets},
                {"dur", durations},
                {"transition", transitions},
                {"repeat", 0},
                {"end", 0}}}}
      .dump();
}

TResult<std::vector<TDevicePanel>> DevicePanelsOf(const TWiring& wiring) {
  if (wiring.Map) {
    return InvalidArgument(
        "an LED map is no set of panels: the device takes it as its ledmap.json (--ledmap)");
  }
  // What DisplayProblem finds is handed on before the wiring's sizes are multiplied below.
  if (TStatus problem = DisplayProblem(wiring)) return *problem;
  const int panels = wiring.PanelsAcross * wiring.PanelsDown;
  if (panels > MaxDevicePanels) {
    return InvalidArgument("the device's 2D set-up takes at most " +
                           std::to_string(MaxDevicePanels) + " panels, and this wiring has " +
                           std::to_string(panels) + " (--ledmap sets any wiring)");
  }
  const int width = wiring.PanelWidth * wiring.PanelsAcross;
  const int height = wiring.PanelHeight * wiring.PanelsDown;
  if (width > MaxDeviceSide || height > MaxDeviceSide || width < 2 || height < 2) {
    return InvalidArgument("the device's 2D set-up is 2 to " + std::to_string(MaxDeviceSide) +
                           " LEDs a side, and this display is " + std::to_string(width) + " x " +
                           std::to_string(height));
  }
  // Two sides within their limit can still make too many LEDs: 128 x 128 is 16384 and passes, 255
  // x 65 is 16575 and does not. The product is at most 255 * 255, so it cannot overflow.
  if (width * height > MaxDeviceLeds) {
    return InvalidArgument("the device takes at most " + std::to_string(MaxDeviceLeds) +
                           " LEDs, and this display has " + std::to_string(width * height));
  }
  std::vector<TDevicePanel> out;
  // The order of the list carries the order of the chain, so the panels must not be sorted by
  // place afterwards.
  for (int step = 0; step < panels; ++step) {
    const TGridPoint place =
        ChainPoint(step, wiring.PanelsAcross, wiring.PanelsDown, wiring.Panels);
    TDevicePanel panel;
    panel.Bottom = wiring.First == TCorner::BottomLeft || wiring.First == TCorner::BottomRight;
    panel.Right = wiring.First == TCorner::TopRight || wiring.First == TCorner::BottomRight;
    panel.Vertical = wiring.Columns;
    panel.Serpentine = wiring.Serpentine;
    // Grid cells become LED positions: with panels 16 wide and 8 high, cell (1, 2) starts at X 16,
    // Y 16.
    panel.X = place.X * wiring.PanelWidth;
    panel.Y = place.Y * wiring.PanelHeight;
    panel.Width = wiring.PanelWidth;
    panel.Height = wiring.PanelHeight;
    out.push_back(panel);
  }
  return out;
}

std::string PanelsRequest(const std::vector<TDevicePanel>& panels) {
  json list = json::array();
  for (const TDevicePanel& panel : panels) {
    list.push_back({{"b", panel.Bottom},
                    {"r", panel.Right},
                    {"v", panel.Vertical},
                    {"s", panel.Serpentine},
                    {"x", panel.X},
                    {"y", panel.Y},
                    {"w", panel.Width},
                    {"h", panel.Height}});
  }
  return json{{"hw", {{"led", {{"matrix", {{"mpc", panels.size()}, {"panels", list}}}}}}}}.dump();
}

bool IsSuccessAnswer(std::string_view text) {
  // Whatever is short of a JSON true counts as not taken: text that does not parse, a missing
  // member, the number 1 or the string "true".
  TResult<json> parsed = ParseDeviceJson(text, "the answer");
  if (!parsed.Ok()) return false;
  const json* success = Member(parsed.Value(), "success");
  return success != nullptr && success->is_boolean() && success->get<bool>();
}

TResult<std::vector<TStoredPreset>> ParsePresets(std::string_view text) {
  TResult<json> parsed = ParseDeviceJson(text, "the device's /presets.json");
  if (!parsed.Ok()) return *parsed.Error();
  const json& all = parsed.Value();
  if (!all.is_object()) {
    return TError(TErrorKind::Failed, "the device's /presets.json is not a JSON object");
  }
  std::vector<TStoredPreset> presets;
  for (const auto& [key, value] : all.items()) {
    int id = 0;
    const auto read = std::from_chars(key.data(), key.data() + key.size(), id);
    if (read.ec != std::errc() || read.ptr != key.data() + key.size()) continue;
    // The lower bound also drops the file's "0" entry, and an empty object describes no preset.
    // Such entries are passed over, so one of them does not fail the whole list.
    if (id < FirstPresetId || id > LastPresetId || !value.is_object() || value.empty()) continue;
    TStoredPreset preset;
    preset.Id = id;
    if (const json* name = Member(value, "n"); name && name->is_string()) {
      preset.Name = ShownText(name->get_ref<const std::string&>(), MaxPresetName);
    }
    preset.Playlist = Member(value, "playlist") != nullptr;
    if (const json* seg = Member(value, "seg")) {
      // "seg" may be a list of segments or a single one, and of a list just the first is looked
      // at. The reference avoids a copy and stays valid because parsed outlives the loop.
      const json& first = seg->is_array() && !seg->empty() ? (*seg)[0] : *seg;
      const json* fx = Member(first, "fx");
      const json* n = Member(first, "n");
      if (fx && WholeIn(*fx, ImageEffect, ImageEffect) && n && n->is_string()) {
        preset.Image = ShownText(n->get_ref<const std::string&>(), 31);
      }
    }
    presets.push_back(std::move(preset));
  }
  // nlohmann::json keeps object keys in text order, where "10" comes before "2", so the presets
  // are put in numeric order here.
  std::sort(presets.begin(), presets.end(),
            [](const TStoredPreset& a, const TStoredPreset& b) { return a.Id < b.Id; });
  return presets;
}

TResult<TLiveView> ParseLiveView(std::string_view text, int displayLeds) {
  TResult<json> parsed = ParseDeviceJson(text, "the device's /json/live");
  if (!parsed.Ok()) return *parsed.Error();
  const json& live = parsed.Value();
  const auto refused = [](const std::string& reason) {
    return TError(TErrorKind::Failed, "the device's /json/live " + reason);
  };
  const json* leds = Member(live, "leds");
  if (leds == nullptr || !leds->is_array()) return refused("gives no colours (\"leds\")");
  TLiveView view;
  const std::optional<std::int64_t> step = WholeMember(live, "n", 1, 64);
  const std::optional<std::int64_t> width = WholeMember(live, "w", 1, MaxDeviceSide);
  const std::optional<std::int64_t> height = WholeMember(live, "h", 1, MaxDeviceSide);
  if (!step || !width || !height) {
    return refused("gives no 2D view (\"n\", \"w\" and \"h\")");
  }
  view.Step = static_cast<int>(*step);
  view.Width = static_cast<int>(*width);
  view.Height = static_cast<int>(*height);
  const std::size_t places = static_cast<std::size_t>(view.Width) * view.Height;
  // The view must fit the display and match the colours given: 16 x 16 needs 256 entries and a
  // display of at least 256 LEDs. max() keeps a negative displayLeds from turning into a huge
  // unsigned limit.
  if (places > static_cast<std::size_t>(std::max(displayLeds, 1)) || leds->size() != places) {
    return refused("gives " + std::to_string(leds->size()) + " colours for a view of " +
                   std::to_string(view.Width) + " x " + std::to_string(view.Height));
  }
  view.Colors.reserve(places);
  for (const json& led : *leds) {
    if (!led.is_string() || led.get_ref<const std::string&>().size() != 6) {
      return refused("gives a colour that is not six hexadecimal digits");
    }
    const std::string& hex = led.get_ref<const std::string&>();
    std::uint32_t color = 0;
    const auto read = std::from_chars(hex.data(), hex.data() + 6, color, 16);
    // from_chars stops at a character that is no hexadecimal digit, so "FF80G0" fails on the end
    // pointer, while "FF8000" gives 0xFF8000.
    if (read.ec != std::errc() || read.ptr != hex.data() + 6) {
      return refused("gives a colour that is not six hexadecimal digits");
    }
    view.Colors.push_back(color);
  }
  return view;
}

TResult<TLiveView> ParseLiveFrame(std::string_view bytes) {
  const auto refused = [](const std::string& reason) {
    return TError(TErrorKind::Failed, "the device's live view " + reason);
  };
  if (bytes.size() < 4 || bytes[0] != 'L' || bytes[1] != 2) {
    return refused("is no 2D view ('L', version 2)");
  }
  TLiveView view;
  // Read through unsigned char, since a plain char may be signed and a width of 200 would turn
  // negative.
  view.Width = static_cast<unsigned char>(bytes[2]);
  view.Height = static_cast<unsigned char>(bytes[3]);
  const std::size_t places = static_cast<std::size_t>(view.Width) * view.Height;
  // The length must be exact: 16 x 8 places need 4 + 3 * 128 = 388 bytes. With that settled, the
  // indexing in the loop cannot run past the end.
  if (places == 0 || bytes.size() != 4 + 3 * places) {
    return refused("holds " + std::to_string(bytes.size() - 4) + " colour bytes for " +
                   std::to_string(view.Width) + " x " + std::to_string(view.Height));
  }
  view.Colors.reserve(places);
  for (std::size_t i = 0; i < places; ++i) {
    const auto byte = [&](std::size_t at) {
      return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[4 + 3 * i + at]));
    };
    view.Colors.push_back(byte(0) << 16 | byte(1) << 8 | byte(2));
  }
  return view;
}
