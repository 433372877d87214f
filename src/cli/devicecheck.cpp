/*
 * Settles whether the host a send goes to must first be asked if it places its LEDs itself, and
 * asks it. DeviceCheckOf makes the decision from the options and settings; CheckDevice acts on
 * that decision with one HTTP question and returns either a refusal or nothing. The two run in
 * that order, before the first frame goes out.
 */
#include "cli/devicecheck.h"

#include <chrono>
#include <optional>

#include "cli/status.h"
#include "core/device/device.h"
#include "core/device/doublemapping.h"

TResult<TDeviceCheck> DeviceCheckOf(const TArguments& arguments, const TLiveSettings& settings) {
  const bool strict = arguments.Has("--check-device");
  if (strict && arguments.Has("--no-check-device")) {
    return InvalidArgument("--check-device and --no-check-device ask for opposite things");
  }
  if (strict) {
    // Each case with no single network host to ask is refused under --check-device, since going on
    // quietly would promise a check that was not made.
    if (IsSerialProtocol(settings.Target.Protocol) || settings.Target.Host.empty()) {
      return InvalidArgument("--check-device asks a network target's host");
    }
    if (settings.Multicast) {
      return InvalidArgument("--check-device asks one host, and --multicast sends to many");
    }
    if (IsGroupAddress(settings.Target.Host)) {
      return InvalidArgument("--check-device asks one host, and " + settings.Target.Host +
                             " is a multicast or broadcast address");
    }
    if (arguments.Has("--dry-run")) {
      return InvalidArgument("--check-device asks the device, and --dry-run sends nothing");
    }
    return TDeviceCheck::Strict;
  }
  // Plain rows cannot be mapped twice, so a send in them asks nothing.
  if (arguments.Has("--no-check-device") || arguments.Has("--dry-run") ||
      !GoesToOneMappingHost(settings) || IsPlainRows(settings.Led.Wiring)) {
    return TDeviceCheck::Skip;
  }
  return TDeviceCheck::Quick;
}

TStatus CheckDevice(TDeviceCheck check, const TLiveSettings& settings, const std::string& where,
                    const std::atomic<bool>* cancel) {
  if (check == TDeviceCheck::Skip) return std::nullopt;
  const bool strict = check == TDeviceCheck::Strict;
  const std::string& host = settings.Target.Host;
  // An address with a colon is IPv6 and needs brackets in a URL: '::1' becomes '[::1]', while
  // 'sign.local' stays as it is.
  const TResult<std::string> named =
      DeviceHostOf(host.find(':') != std::string::npos ? "[" + host + "]" : host);
  // A host no URL can name (an IPv6 address with its interface) is not asked.
  if (!named.Ok()) {
    if (strict) return *named.Error();
    return std::nullopt;
  }
  THttpLimits limits = QuickQuestionLimits();
  if (strict) {
    // Drops the quick limits and starts again from the ordinary ones, then allows 5 s in all and 3
    // s without progress.
    limits = THttpLimits{};
    limits.Total = std::chrono::seconds(5);
    limits.Stall = std::chrono::seconds(3);
  }
  const TDeviceAccess access{THttpClient(named.Value(), limits, cancel), {}, {}};
  const TResult<TDeviceInfo> info = ReadDeviceInfo(access);
  if (!info.Ok()) {
    if (strict) {
      return TError(info.Error()->Kind,
                    "--check-device: the device's HTTP interface: " + info.Error()->Reason);
    }
    // Refused, no HTTP, no controller's JSON: no device that maps its LEDs. Only
    // silence leaves it unknown, which is said.
    if (info.Error()->Kind == TErrorKind::Unreachable) {
      // Total counts milliseconds, so the division gives whole seconds: 2000 prints as 2.
      PrintStandardError(std::string(ProgramName) + ": " + where +
                         ": note: the host's HTTP interface did not answer within " +
                         std::to_string(limits.Total.count() / 1000) +
                         " s; sending without knowing whether the device maps its LEDs itself\n");
    }
    // Whatever error ReadDeviceInfo gave, a quick check lets the send go on.
    return std::nullopt;
  }
  if (std::optional<std::string> problem =
          DoubleMappingProblem(info.Value(), settings.Led.Wiring)) {
    // The way out is named only for a quick check; under --check-device it would contradict the
    // option already given.
    if (!strict) *problem += " (--no-check-device sends as wired regardless)";
    return TError(TErrorKind::InvalidArgument, *problem);
  }
  return std::nullopt;
}
