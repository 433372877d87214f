#include "core/live/livesettings.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "core/live/e131.h"
#include "core/live/ledlimits.h"
#include "core/live/protocols.h"

TResult<TElementCurrents> ParseElementCurrents(std::string_view text) {
  std::array<int, 3> values{};
  std::size_t count = 0;
  const char* at = text.data();
  const char* const end = text.data() + text.size();
  bool ok = true;
  while (ok) {
    int value = -1;
    const auto read = std::from_chars(at, end, value);
    ok = read.ec == std::errc() && read.ptr != at && ElementMaRange.Holds(value) && count < 3;
    if (!ok) break;
    values[count++] = value;
    at = read.ptr;
    if (at == end) break;
    ok = *at == ',';
    ++at;
  }
  if (!ok || (count != 1 && count != 3)) {
    return InvalidArgument(ElementMaRange.Text() +
                           " mA, for all three elements or for red, green and blue as R,G,B "
                           "(16,11,15)");
  }
  if (count == 1) return SameCurrents(values[0]);
  return TElementCurrents{values[0], values[1], values[2]};
}

std::string ElementCurrentsText(const TElementCurrents& currents) {
  if (currents == SameCurrents(currents.Red)) return std::to_string(currents.Red);
  return std::to_string(currents.Red) + "," + std::to_string(currents.Green) + "," +
         std::to_string(currents.Blue);
}

int FirstUniverseOf(const TLiveSettings& settings) {
  if (settings.FirstUniverse) return *settings.FirstUniverse;
  const TUniverseNumbers* numbers = ProtocolInfo(settings.Target.Protocol).Universes;
  return numbers != nullptr ? numbers->First : E131MinUniverse;
}

TStatus LiveSettingsProblem(const TLiveSettings& settings, std::optional<TGridSize> pattern) {
  const TLiveProtocolInfo& protocol = ProtocolInfo(settings.Target.Protocol);
  const bool serial = protocol.Transport == TLiveTransportKind::Serial;
  const TLedLimit& limit = LedLimitOf(settings.Target.Protocol);
  if (const TUniverseNumbers* numbers = protocol.Universes) {
    // In long long: a first universe near INT_MAX must not wrap round to a small one.
    const long long first = FirstUniverseOf(settings);
    const long long count = TE131Encoder::UniverseCount(DisplayProblem(settings.Led.Wiring, limit)
                                                            ? LedChannelCount
                                                            : 3 * LedCountOf(settings.Led.Wiring));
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
  if (!(settings.Led.Gamma >= MinGamma && settings.Led.Gamma <= MaxGamma)) {
    return InvalidArgument(std::string("gamma is ") + GammaRule);
  }
  const TElementCurrents& ma = settings.Led.ElementMa;
  if (std::min({ma.Red, ma.Green, ma.Blue, settings.Led.BudgetMa}) < 0) {
    return InvalidArgument("a current is 0 mA or more");
  }
  if (!ElementMaRange.Holds(ma.Red) || !ElementMaRange.Holds(ma.Green) ||
      !ElementMaRange.Holds(ma.Blue)) {
    return InvalidArgument("the element current is " + ElementMaRange.Text() + " mA");
  }
  if (settings.Led.BudgetMa != NoBudgetMa && !BudgetMaRange.Holds(settings.Led.BudgetMa)) {
    return InvalidArgument("the current budget is " + BudgetMaRange.Text() + " mA, or none");
  }
  if (!IsRightAngle(settings.Led.Wiring.Rotate)) {
    return InvalidArgument("a turn is 0, 90, 180 or 270 degrees");
  }
  if (TStatus problem = E131SourceNameProblem(settings.SourceName)) return problem;
  return pattern ? WiringProblem(settings.Led.Wiring, *pattern, limit)
                 : DisplayProblem(settings.Led.Wiring, limit);
}
