// The JSON the controller is sent and the JSON it answers with, in WLED's JSON
// API: the image effect on segment 0, presets and playlists saved with "psave",
// the 2D panels of hw.led.matrix, the stored presets and the live view. Every
// text read from the device is checked before it is used: nesting deeper than
// MaxJsonDepth is refused before it is parsed, and every field's type and range.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "core/wiring/wiring.h"

inline constexpr int MaxJsonDepth = 32;

// A name of a file on the device: 1 to 31 bytes of letters, digits, '.', '_'
// and '-', starting with neither '.' nor '-'. InvalidArgument otherwise.
TStatus DeviceFileNameProblem(std::string_view name);

// {"seg":{"id":0,"fx":53,"frz":false,"n":"NAME"}}: segment 0 plays the image NAME.
std::string PlayRequest(std::string_view fileName);
// {"ledmap":0}: the device reads its ledmap.json again.
std::string LoadLedMapRequest();
// {"lv":true}: the WebSocket live view asked for.
std::string LiveViewRequest();
// {"pin":"PIN"}: the settings PIN, sent in a request's body only.
std::string PinRequest(std::string_view pin);

// Preset IDs the device keeps, and a playlist's most entries.
inline constexpr int FirstPresetId = 1;
inline constexpr int LastPresetId = 250;
inline constexpr int MaxPlaylistEntries = 100;
// The longest preset name the device keeps.
inline constexpr std::size_t MaxPresetName = 32;

// Why `id` or `name` make no preset, or nothing.
TStatus PresetProblem(int id, std::string_view name);
// A preset that plays the image: psave `id` with "o":true, so the device stores
// exactly this state.
std::string PresetRequest(int id, std::string_view name, std::string_view fileName);

struct TPlaylistEntry {
  int Preset = 0;
  int Tenths = 0;  // how long it stands, in tenths of a second
  friend bool operator==(const TPlaylistEntry&, const TPlaylistEntry&) = default;
};
// "PRESET:SECONDS" (seconds to a tenth, 0.1 to 65535); InvalidArgument otherwise.
TResult<TPlaylistEntry> PlaylistEntryOf(std::string_view text);
std::string PlaylistRequest(int id, std::string_view name,
                            const std::vector<TPlaylistEntry>& entries);

// One panel of the firmware's 2D set-up, in the order of the chain.
struct TDevicePanel {
  bool Bottom = false;  // "b": the first LED at the bottom
  bool Right = false;   // "r": the first LED at the right
  bool Vertical = false;
  bool Serpentine = false;
  int X = 0;  // its top-left LED's place on the display
  int Y = 0;
  int Width = 0;
  int Height = 0;
  friend bool operator==(const TDevicePanel&, const TDevicePanel&) = default;
};
inline constexpr int MaxDevicePanels = 18;
// The panels of `wiring` in the order they are chained; InvalidArgument when
// the firmware's panels cannot say it (an LED map, too many panels, a side over
// MaxDeviceSide, too many LEDs).
TResult<std::vector<TDevicePanel>> DevicePanelsOf(const TWiring& wiring);
// {"hw":{"led":{"matrix":{"mpc":N,"panels":[...]}}}} for /json/cfg.
std::string PanelsRequest(const std::vector<TDevicePanel>& panels);

// True when the device's answer to a state or settings change says it was taken.
bool IsSuccessAnswer(std::string_view json);

struct TStoredPreset {
  int Id = 0;
  std::string Name;  // as ShownText shows it
  bool Playlist = false;
  std::string Image;  // the image its segment plays, when it plays one
};
// /presets.json: an object of IDs ("0" is the file's own empty entry).
TResult<std::vector<TStoredPreset>> ParsePresets(std::string_view json);

// /json/live: the display's colours row by row, every `Step`th LED of every
// `Step`th row.
struct TLiveView {
  int Width = 0;
  int Height = 0;
  int Step = 1;
  std::vector<std::uint32_t> Colors;  // 0xRRGGBB, Width * Height
};
// `displayLeds` is the count the device gave in /json/info; the view holds no
// more than that.
TResult<TLiveView> ParseLiveView(std::string_view json, int displayLeds);
// The WebSocket live view's binary message: 'L', 2, W, H, then RGB bytes.
TResult<TLiveView> ParseLiveFrame(std::string_view bytes);
