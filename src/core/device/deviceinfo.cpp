#include "core/device/deviceinfo.h"

#include "core/device/http.h"
#include "core/device/jsonread.h"

namespace {

TError Refused(const std::string& reason) {
  return TError(TErrorKind::Failed, "the device's /json/info " + reason);
}

// A text field of at most `most` bytes, as shown.
std::optional<std::string> TextField(const nlohmann::json& info, std::string_view key,
                                     std::size_t most) {
  const nlohmann::json* value = Member(info, key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  const std::string& text = value->get_ref<const std::string&>();
  if (text.size() > most) return std::nullopt;
  return ShownText(text, most);
}

}  // namespace

std::optional<long long> TDeviceInfo::FreeBytes() const {
  if (!FsUsed || !FsTotal) return std::nullopt;
  return *FsTotal - *FsUsed;
}

TResult<TDeviceInfo> ParseDeviceInfo(std::string_view json) {
  TResult<nlohmann::json> parsed = ParseDeviceJson(json, "the device's /json/info");
  if (!parsed.Ok()) return *parsed.Error();
  const nlohmann::json& info = parsed.Value();
  if (!info.is_object()) return Refused("is not a JSON object");
  TDeviceInfo device;
  const std::optional<std::string> version = TextField(info, "ver", 32);
  if (!version || version->empty() || (*version)[0] < '0' || (*version)[0] > '9') {
    return Refused("gives no firmware version (\"ver\")");
  }
  device.Version = *version;
  for (const char c : device.Version) {
    if (c < '0' || c > '9') break;
    device.Major = device.Major * 10 + (c - '0');
    if (device.Major > 9999) return Refused("gives a firmware version out of range");
  }
  device.Name = TextField(info, "name", 64).value_or("");
  device.Arch = TextField(info, "arch", 32).value_or("");
  const nlohmann::json* leds = Member(info, "leds");
  if (leds == nullptr || !leds->is_object()) return Refused("gives no LEDs (\"leds\")");
  const std::optional<std::int64_t> ledCount = WholeMember(*leds, "count", 0, MaxDeviceLeds);
  if (!ledCount) {
    return Refused("gives no LED count from 0 to " + std::to_string(MaxDeviceLeds) +
                   " (\"leds\".\"count\")");
  }
  device.LedCount = static_cast<int>(*ledCount);
  if (const nlohmann::json* matrix = Member(*leds, "matrix")) {
    const std::optional<std::int64_t> width = WholeMember(*matrix, "w", 1, MaxDeviceSide);
    const std::optional<std::int64_t> height = WholeMember(*matrix, "h", 1, MaxDeviceSide);
    if (!width || !height || *width * *height > MaxDeviceLeds) {
      return Refused("gives a 2D size out of range (\"leds\".\"matrix\": \"w\" and \"h\" 1 to " +
                     std::to_string(MaxDeviceSide) + ")");
    }
    device.Width = static_cast<int>(*width);
    device.Height = static_cast<int>(*height);
  }
  if (const nlohmann::json* fs = Member(info, "fs")) {
    constexpr std::int64_t most = std::int64_t{1} << 32;  // kB: far above any flash
    const std::optional<std::int64_t> used = WholeMember(*fs, "u", 0, most);
    const std::optional<std::int64_t> total = WholeMember(*fs, "t", 0, most);
    if (used && total && *used <= *total) {
      device.FsUsed = *used * 1000;
      device.FsTotal = *total * 1000;
    }
  }
  return device;
}

std::optional<std::string> ImageProblem(const TDeviceInfo& info) {
  std::string arch;
  for (const char c : info.Arch) arch += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  if (arch.rfind("esp32", 0) != 0) {
    return "the image effect plays GIFs on an ESP32, and this device is " +
           (info.Arch.empty() ? std::string("of no chip it names") : "an " + info.Arch);
  }
  if (info.Major < FirstImageFirmware) {
    return "the image effect plays GIFs from firmware " + std::to_string(FirstImageFirmware) +
           " on, and this device runs " + info.Version;
  }
  if (!info.Is2D()) {
    return "the device has no 2D set-up, which the image effect draws on (speckwork-cli device "
           "setup sets its panels)";
  }
  return std::nullopt;
}

std::string DeviceWords(const TDeviceInfo& info) {
  std::string words = (info.Name.empty() ? std::string("(no name)") : info.Name) + ": firmware " +
                      info.Version + (info.Arch.empty() ? "" : " on " + info.Arch) + ", " +
                      std::to_string(info.LedCount) + " LEDs, ";
  words += info.Is2D() ? "2D " + std::to_string(info.Width) + " x " + std::to_string(info.Height)
                       : std::string("no 2D set-up");
  if (const std::optional<long long> free = info.FreeBytes()) {
    words += ", " + std::to_string(*free / 1000) + " kB free";
  }
  return words;
}
