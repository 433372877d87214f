#include "live/livesettings.h"

#include "live/e131.h"
#include "live/protocols.h"

int FirstUniverseOf(const TLiveSettings& settings) {
  if (settings.FirstUniverse) return *settings.FirstUniverse;
  const TUniverseNumbers* numbers = ProtocolInfo(settings.Target.Protocol).Universes;
  return numbers != nullptr ? numbers->First : E131MinUniverse;
}

TStatus LiveSettingsProblem(const TLiveSettings& settings) {
  const TLiveProtocolInfo& protocol = ProtocolInfo(settings.Target.Protocol);
  const bool serial = protocol.Transport == TLiveTransportKind::Serial;
  if (const TUniverseNumbers* numbers = protocol.Universes) {
    // In long long: a first universe near INT_MAX must not wrap round to a small one.
    const long long first = FirstUniverseOf(settings);
    const long long count = TE131Encoder::UniverseCount(
        WiringProblem(settings.Led.Wiring) ? LedChannelCount : 3 * LedCountOf(settings.Led.Wiring));
    const long long last = first + count - 1;
    if (first < numbers->Low || last > numbers->High) {
      return InvalidArgument(std::string(numbers->Title) + " " + std::string(numbers->Plural) +
                             " run from " + std::to_string(numbers->Low) + " to " +
                             std::to_string(numbers->High) + ", and a frame takes " +
                             std::to_string(count) + " from the first: first " +
                             std::string(numbers->Singular) + " " + std::to_string(numbers->Low) +
                             " to " + std::to_string(numbers->High - (count - 1)));
    }
  } else if (settings.FirstUniverse) {
    return InvalidArgument(
        "a universe applies to " +
        SchemesWhere([](const TLiveProtocolInfo& info) { return info.Universes != nullptr; }) +
        " only");
  }
  if (settings.Multicast && !protocol.Multicast) {
    return InvalidArgument(
        "multicast applies to " +
        SchemesWhere([](const TLiveProtocolInfo& info) { return info.Multicast; }) + " only");
  }
  if (settings.Sync && !protocol.Syncs) {
    return InvalidArgument("sync applies to " +
                           SchemesWhere([](const TLiveProtocolInfo& info) { return info.Syncs; }) +
                           " only");
  }
  if (!settings.Multicast && !serial && settings.Target.Host.empty()) {
    return InvalidArgument("a host is needed (E1.31 may leave it out with multicast)");
  }
  if (serial && !IsSerialBaud(settings.Baud)) {
    return InvalidArgument(
        "unsupported baud rate " + std::to_string(settings.Baud) +
        ": 9600, 19200, 38400, 57600, 115200, 230400, 460800, 500000, 576000, 921600, "
        "1000000, 1152000, 1500000 or 2000000");
  }
  if (!BrightnessRange.Holds(settings.Led.Brightness)) {
    return InvalidArgument("brightness is " + BrightnessRange.Text());
  }
  if (settings.Led.ElementMa < 0 || settings.Led.BudgetMa < 0) {
    return InvalidArgument("a current is 0 mA or more");
  }
  if (!ElementMaRange.Holds(settings.Led.ElementMa)) {
    return InvalidArgument("the element current is " + ElementMaRange.Text() + " mA");
  }
  if (settings.Led.BudgetMa != NoBudgetMa && !BudgetMaRange.Holds(settings.Led.BudgetMa)) {
    return InvalidArgument("the current budget is " + BudgetMaRange.Text() + " mA, or none");
  }
  if (!IsRightAngle(settings.Led.Wiring.Rotate)) {
    return InvalidArgument("a turn is 0, 90, 180 or 270 degrees");
  }
  if (TStatus problem = E131SourceNameProblem(settings.SourceName)) return problem;
  return WiringProblem(settings.Led.Wiring);
}
