// What both programs do with the controller, over THttpClient: each operation
// reads what it needs from the device first and checks what the device can
// take, so a refusal writes nothing. A settings PIN, when the device has one,
// is sent in the body of a request (never in a URL), held only as long as the
// access that carries it, and never put in a message.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/device/deviceinfo.h"
#include "core/device/devicejson.h"
#include "core/device/http.h"
#include "core/field/surface.h"

struct TDeviceAccess {
  THttpClient Client;
  std::string Pin;  // empty for none
  // What a refusal for a PIN tells the user to do, e.g. "give it with --pin PIN".
  std::string PinHint;
};

// GET /json/info, checked (ParseDeviceInfo).
TResult<TDeviceInfo> ReadDeviceInfo(const TDeviceAccess& access);

// Why the device cannot take the file `fileName` with `bytes`, or nothing: a
// name it cannot keep; a GIF that is damaged or larger than its 2D display; a
// ledmap.json or presets.json it could not read; any other kind of file; free
// space it does not state or that is too small.
TStatus UploadProblem(const TDeviceInfo& info, std::string_view fileName, std::string_view bytes);
// Multipart POST /upload of the file, as /NAME on the device, after
// UploadProblem; a locked device (401) is refused with the PIN hint.
TStatus UploadFile(const TDeviceAccess& access, const TDeviceInfo& info, std::string_view fileName,
                   std::string_view bytes);

// Segment 0 plays the GIF `fileName` already on the device, after ImageProblem.
TStatus PlayImage(const TDeviceAccess& access, const TDeviceInfo& info, std::string_view fileName);

// The panels of the device's 2D set-up (POST /json/cfg); the device takes them
// at its next start.
TStatus SetPanels(const TDeviceAccess& access, const std::vector<TDevicePanel>& panels);

// The device reads its ledmap.json again (after an upload of one).
TStatus LoadLedMap(const TDeviceAccess& access);

// Preset `id` plays the GIF `fileName`, after ImageProblem and PresetProblem.
TStatus SavePreset(const TDeviceAccess& access, const TDeviceInfo& info, int id,
                   std::string_view name, std::string_view fileName);
// Preset `id` is a playlist of stored presets.
TStatus SavePlaylist(const TDeviceAccess& access, int id, std::string_view name,
                     const std::vector<TPlaylistEntry>& entries);

// GET /presets.json, checked.
TResult<std::vector<TStoredPreset>> ReadPresets(const TDeviceAccess& access);

// The most LEDs the WebSocket live view shows every one of.
inline constexpr int MaxFullLiveView = 1024;

// What the display shows, and how it was read.
struct TDisplayLook {
  TCanvas Picture{1, 1};
  bool Full = false;   // every LED, from the WebSocket live view
  std::string Source;  // how it was read, for the user: "the WebSocket live view (/ws) ..."
};

// What the display shows now, as a picture of its size. A display of up to
// MaxFullLiveView LEDs is read from the WebSocket live view (/ws, every LED);
// a larger one, or one whose socket fails, from GET /json/live, each dot it
// samples spread over the LEDs it stands for (Source says which, and why).
TResult<TDisplayLook> LookAtDisplay(const TDeviceAccess& access, const TDeviceInfo& info);

// The WebSocket live view of the display of `info`: {"lv":true} sent to /ws,
// and the first binary live frame, which must show every LED of the display.
TResult<TCanvas> LookOverWebSocket(const TDeviceAccess& access, const TDeviceInfo& info);

// Why frames wired by `wiring` must not go to this device, or nothing: a device
// with a 2D set-up places the LEDs itself, so frames sent in any order other than
// plain rows (each row left to right from the top-left, one after the other)
// would be mapped twice.
std::optional<std::string> DoubleMappingProblem(const TDeviceInfo& info, const TWiring& wiring);

// A picture of the display from a view of it.
TCanvas ViewPicture(const TLiveView& view, int width, int height);
