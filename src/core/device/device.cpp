#include "core/device/device.h"

#include "core/device/doublemapping.h"
#include "core/device/jsonread.h"
#include "core/device/websocket.h"
#include "core/frames/animation.h"
#include "core/wiring/ledmap.h"

namespace {

// Room left beside a file on the device's flash file system: a file takes
// whole blocks, and the firmware keeps writing its own files there.
constexpr long long kFreeSpaceMargin = 8 * 1024;

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

TError PinRefusal(const TDeviceAccess& access) {
  if (!access.Pin.empty()) {
    return TError(TErrorKind::Refused, "the device refused the settings PIN given (HTTP 401)");
  }
  return TError(TErrorKind::Refused,
                "the device's settings are locked by a PIN (HTTP 401)" +
                    (access.PinHint.empty() ? std::string() : ": " + access.PinHint));
}

TError StatusRefusal(const THttpAnswer& answer, std::string_view what) {
  return TError(TErrorKind::Failed,
                std::string(what) + ": the device answered HTTP " + std::to_string(answer.Status));
}

// Sends the PIN, when there is one, ahead of a request that needs it.
TStatus Unlock(const TDeviceAccess& access) {
  if (access.Pin.empty()) return std::nullopt;
  TResult<THttpAnswer> answer = access.Client.PostJson("/json/state", PinRequest(access.Pin));
  if (!answer.Ok()) return *answer.Error();
  if (answer.Value().Status == 401) return PinRefusal(access);
  return std::nullopt;
}

// POST of a state change to /json/state, taken when the device says so.
TStatus PostState(const TDeviceAccess& access, const std::string& json, std::string_view what) {
  TResult<THttpAnswer> answer = access.Client.PostJson("/json/state", json);
  if (!answer.Ok()) return *answer.Error();
  if (answer.Value().Status == 401) return PinRefusal(access);
  if (answer.Value().Status != 200) return StatusRefusal(answer.Value(), what);
  if (!IsSuccessAnswer(answer.Value().Body)) {
    return TError(TErrorKind::Failed,
                  std::string(what) + ": the device did not say it took the change (its answer: '" +
                      ShownText(answer.Value().Body, 60) + "')");
  }
  return std::nullopt;
}

TStatus GifProblem(const TDeviceInfo& info, std::string_view bytes) {
  if (!info.Is2D()) {
    return TError(TErrorKind::InvalidArgument,
                  "the device has no 2D set-up, so it shows no GIF (speckwork-cli device setup "
                  "sets its panels)");
  }
  int loops = 0;
  const TStatus decoded = DecodeGif(
      bytes,
      [&](int width, int height) -> TStatus {
        if (width > info.Width || height > info.Height) {
          return TError(TErrorKind::InvalidArgument,
                        "the GIF is " + std::to_string(width) + " x " + std::to_string(height) +
                            ", larger than the device's display of " + std::to_string(info.Width) +
                            " x " + std::to_string(info.Height));
        }
        return std::nullopt;
      },
      [](const TRgbaImage&, const TRect&, int) -> TStatus { return std::nullopt; }, loops);
  if (decoded && decoded->Kind != TErrorKind::InvalidArgument) {
    return TError(TErrorKind::NotAPattern, "not a GIF the device can play: " + decoded->Reason);
  }
  return decoded;
}

}  // namespace

TResult<TDeviceInfo> ReadDeviceInfo(const TDeviceAccess& access) {
  TResult<THttpAnswer> answer = access.Client.Get("/json/info");
  if (!answer.Ok()) return *answer.Error();
  if (answer.Value().Status != 200) {
    return TError(TErrorKind::Failed, "the device answered HTTP " +
                                          std::to_string(answer.Value().Status) +
                                          " for /json/info: it is no controller with a JSON API");
  }
  return ParseDeviceInfo(answer.Value().Body);
}

TStatus UploadProblem(const TDeviceInfo& info, std::string_view fileName, std::string_view bytes) {
  if (TStatus problem = DeviceFileNameProblem(fileName)) return problem;
  if (EndsWith(fileName, ".gif")) {
    if (TStatus problem = GifProblem(info, bytes)) return problem;
  } else if (fileName == "ledmap.json") {
    const TResult<TLedMap> map = ParseLedMap(bytes, MaxDeviceLeds);
    if (!map.Ok()) return TError(TErrorKind::NotAPattern, map.Error()->Reason);
  } else if (fileName == "presets.json") {
    TResult<nlohmann::json> presets = ParseDeviceJson(bytes, "presets.json");
    if (!presets.Ok() || !presets.Value().is_object()) {
      return TError(TErrorKind::NotAPattern, "presets.json holds no JSON object of presets");
    }
  } else {
    return InvalidArgument("the device is sent GIFs (NAME.gif), ledmap.json and presets.json");
  }
  const std::optional<long long> free = info.FreeBytes();
  if (!free) {
    return TError(TErrorKind::Failed,
                  "the device does not say how much space its file system has free "
                  "(\"fs\" in /json/info), so nothing is sent");
  }
  if (static_cast<long long>(bytes.size()) + kFreeSpaceMargin > *free) {
    return TError(TErrorKind::Failed, "the file takes " + std::to_string(bytes.size()) +
                                          " bytes and the device has " + std::to_string(*free) +
                                          " bytes free (" + std::to_string(kFreeSpaceMargin) +
                                          " are kept spare)");
  }
  return std::nullopt;
}

TStatus UploadFile(const TDeviceAccess& access, const TDeviceInfo& info, std::string_view fileName,
                   std::string_view bytes) {
  if (TStatus problem = UploadProblem(info, fileName, bytes)) return problem;
  if (TStatus error = Unlock(access)) return error;
  std::string path = "/";
  path += fileName;
  TResult<THttpAnswer> answer = access.Client.PostFile("/upload", path, bytes);
  if (!answer.Ok()) return *answer.Error();
  if (answer.Value().Status == 401) return PinRefusal(access);
  if (answer.Value().Status != 200) return StatusRefusal(answer.Value(), "the upload");
  return std::nullopt;
}

TStatus PlayImage(const TDeviceAccess& access, const TDeviceInfo& info, std::string_view fileName) {
  if (TStatus problem = DeviceFileNameProblem(fileName)) return problem;
  if (!EndsWith(fileName, ".gif")) return InvalidArgument("the image effect plays a NAME.gif");
  if (const std::optional<std::string> problem = ImageProblem(info)) {
    return TError(TErrorKind::InvalidArgument, *problem);
  }
  return PostState(access, PlayRequest(fileName), "playing the GIF");
}

TStatus SetPanels(const TDeviceAccess& access, const std::vector<TDevicePanel>& panels) {
  if (TStatus error = Unlock(access)) return error;
  TResult<THttpAnswer> answer = access.Client.PostJson("/json/cfg", PanelsRequest(panels));
  if (!answer.Ok()) return *answer.Error();
  if (answer.Value().Status == 401) return PinRefusal(access);
  if (answer.Value().Status != 200) return StatusRefusal(answer.Value(), "the 2D set-up");
  if (!IsSuccessAnswer(answer.Value().Body)) {
    return TError(TErrorKind::Failed, "the 2D set-up: the device did not say it took it");
  }
  return std::nullopt;
}

TStatus LoadLedMap(const TDeviceAccess& access) {
  return PostState(access, LoadLedMapRequest(), "loading the LED map");
}

TStatus SavePreset(const TDeviceAccess& access, const TDeviceInfo& info, int id,
                   std::string_view name, std::string_view fileName) {
  if (TStatus problem = PresetProblem(id, name)) return problem;
  if (TStatus problem = DeviceFileNameProblem(fileName)) return problem;
  if (!EndsWith(fileName, ".gif")) return InvalidArgument("a preset plays a NAME.gif");
  if (const std::optional<std::string> problem = ImageProblem(info)) {
    return TError(TErrorKind::InvalidArgument, *problem);
  }
  return PostState(access, PresetRequest(id, name, fileName), "saving the preset");
}

TStatus SavePlaylist(const TDeviceAccess& access, int id, std::string_view name,
                     const std::vector<TPlaylistEntry>& entries) {
  if (TStatus problem = PresetProblem(id, name)) return problem;
  if (entries.empty() || entries.size() > static_cast<std::size_t>(MaxPlaylistEntries)) {
    return InvalidArgument("a playlist holds 1 to " + std::to_string(MaxPlaylistEntries) +
                           " presets");
  }
  for (const TPlaylistEntry& entry : entries) {
    if (entry.Preset == id) return InvalidArgument("a playlist cannot hold itself");
  }
  return PostState(access, PlaylistRequest(id, name, entries), "saving the playlist");
}

TResult<std::vector<TStoredPreset>> ReadPresets(const TDeviceAccess& access) {
  TResult<THttpAnswer> answer = access.Client.Get("/presets.json");
  if (!answer.Ok()) return *answer.Error();
  if (answer.Value().Status == 401) return PinRefusal(access);
  if (answer.Value().Status == 404) return std::vector<TStoredPreset>();
  if (answer.Value().Status != 200) return StatusRefusal(answer.Value(), "the presets");
  return ParsePresets(answer.Value().Body);
}

std::optional<std::string> DoubleMappingProblem(const TDeviceInfo& info, const TWiring& wiring) {
  if (!info.Is2D() || IsPlainRows(wiring)) return std::nullopt;
  return "the device maps its LEDs itself (a 2D set-up of " + std::to_string(info.Width) + " x " +
         std::to_string(info.Height) +
         "), and the wiring options map them too, so every dot would be moved twice: leave "
         "the wiring options off, or set the device's LEDs up as one strip";
}

TCanvas ViewPicture(const TLiveView& view, int width, int height) {
  TCanvas picture(width, height, clBlack);
  for (int y = 0; y < height; ++y) {
    const int row = y / view.Step;
    if (row >= view.Height) break;
    for (int x = 0; x < width; ++x) {
      const int column = x / view.Step;
      if (column >= view.Width) break;
      const std::uint32_t rgb = view.Colors[static_cast<std::size_t>(row) * view.Width + column];
      picture.SetPixel(x, y, RgbColor(rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF));
    }
  }
  return picture;
}

TResult<TCanvas> LookOverWebSocket(const TDeviceAccess& access, const TDeviceInfo& info) {
  const TResult<std::string> message =
      FirstBinaryMessage(access.Client.Host(), "/ws", LiveViewRequest(), access.Client.Limits(),
                         access.Client.Cancel());
  if (!message.Ok()) return *message.Error();
  const TResult<TLiveView> view = ParseLiveFrame(message.Value());
  if (!view.Ok()) return *view.Error();
  if (view.Value().Width != info.Width || view.Value().Height != info.Height) {
    return TError(TErrorKind::Failed,
                  "the device's live frame is " + std::to_string(view.Value().Width) + " x " +
                      std::to_string(view.Value().Height) + ", not its display of " +
                      std::to_string(info.Width) + " x " + std::to_string(info.Height));
  }
  return ViewPicture(view.Value(), info.Width, info.Height);
}

TResult<TDisplayLook> LookAtDisplay(const TDeviceAccess& access, const TDeviceInfo& info) {
  if (!info.Is2D()) {
    return TError(TErrorKind::InvalidArgument,
                  "the device has no 2D set-up, so its view is no picture");
  }
  std::string why;
  if (info.Width * info.Height <= MaxFullLiveView) {
    TResult<TCanvas> full = LookOverWebSocket(access, info);
    if (full.Ok()) {
      return TDisplayLook{std::move(full.Value()), true,
                          "the WebSocket live view (/ws), every LED"};
    }
    if (full.Error()->Reason == "cancelled") return *full.Error();
    why = "the WebSocket live view failed (" + full.Error()->Reason + ")";
  } else {
    why = "the display has more than " + std::to_string(MaxFullLiveView) +
          " LEDs, more than the WebSocket live view shows each of";
  }
  TResult<THttpAnswer> answer = access.Client.Get("/json/live");
  if (!answer.Ok())
    return TError(answer.Error()->Kind, why + "; /json/live: " + answer.Error()->Reason);
  if (answer.Value().Status != 200) {
    return TError(TErrorKind::Failed, why + "; /json/live: the device answered HTTP " +
                                          std::to_string(answer.Value().Status));
  }
  TResult<TLiveView> view = ParseLiveView(answer.Value().Body, info.Width * info.Height);
  if (!view.Ok()) return TError(view.Error()->Kind, why + "; " + view.Error()->Reason);
  if (view.Value().Width * view.Value().Step > info.Width + view.Value().Step ||
      view.Value().Height * view.Value().Step > info.Height + view.Value().Step) {
    return TError(TErrorKind::Failed, why + "; the device's live view is larger than its display");
  }
  std::string source = "/json/live";
  if (view.Value().Step > 1) {
    const std::string step = std::to_string(view.Value().Step);
    source += ", one LED in " + step + " of one row in " + step;
  }
  return TDisplayLook{ViewPicture(view.Value(), info.Width, info.Height), false,
                      source + ", as " + why};
}
