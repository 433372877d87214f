// What the controller says of itself in /json/info, read field by field: each
// field's type and range is checked before it is used, and a text it gives is
// kept only as far as it is shown.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

struct TDeviceInfo {
  std::string Name;     // "name": what the device calls itself
  std::string Version;  // "ver": e.g. "16.0.1"
  int Major = 0;        // the version's first number
  std::string Arch;     // "arch": "esp32", "ESP32-S3", "esp8266", ...
  int LedCount = 0;     // "leds"."count"
  // "leds"."matrix": the 2D set-up's width and height, 0 without one.
  int Width = 0;
  int Height = 0;
  // "fs": the file system's bytes used and in all (the device counts in units
  // of 1,000 bytes); nothing when it does not say.
  std::optional<long long> FsUsed;
  std::optional<long long> FsTotal;

  bool Is2D() const { return Width > 0 && Height > 0; }
  // The bytes free on the device's file system, when it says.
  std::optional<long long> FreeBytes() const;
};

// The most LEDs and the longest side the firmware takes.
inline constexpr int MaxDeviceLeds = 16384;
inline constexpr int MaxDeviceSide = 255;
// The first firmware whose image effect plays a GIF from the device.
inline constexpr int FirstImageFirmware = 16;
inline constexpr int ImageEffect = 53;

// The device's /json/info from `json`; Failed with the reason when it is no
// JSON object or a field it needs is missing or out of range.
TResult<TDeviceInfo> ParseDeviceInfo(std::string_view json);

// Why the device cannot play an image, or nothing: a firmware before
// FirstImageFirmware, a chip other than an ESP32, no 2D set-up.
std::optional<std::string> ImageProblem(const TDeviceInfo& info);

// The device in a line: "NAME: firmware VER on ARCH, N LEDs, 2D W x H".
std::string DeviceWords(const TDeviceInfo& info);
