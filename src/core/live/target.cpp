#include "core/live/target.h"

#include <charconv>
#include <vector>

#include "core/listtext.h"
#include "core/live/protocols.h"

namespace {

bool IsHostCharacter(char c, bool bracketed) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  if (c == '.' || c == '-' || c == '_') return true;
  return bracketed && (c == ':' || c == '%');
}

}  // namespace

std::string_view ProtocolName(TLiveProtocol protocol) { return ProtocolInfo(protocol).Scheme; }

bool IsSerialProtocol(TLiveProtocol protocol) {
  return ProtocolInfo(protocol).Transport == TLiveTransportKind::Serial;
}

int DefaultPortOf(TLiveProtocol protocol) { return ProtocolInfo(protocol).DefaultPort; }

TResult<TLiveTarget> ParseLiveTarget(std::string_view text) {
  // "e131://HOST, ..., adalight:DEVICE": what a target may be.
  const auto kinds = [] {
    std::vector<std::string> forms;
    for (const TLiveProtocolInfo& info : LiveProtocols()) {
      const bool serial = info.Transport == TLiveTransportKind::Serial;
      forms.push_back(std::string(info.Scheme) + (serial ? ":DEVICE" : "://HOST"));
    }
    return ListText(forms, "or");
  };
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return InvalidArgument("no target: " + kinds());
  const std::string_view scheme = text.substr(0, colon);
  const TLiveProtocolInfo* found = nullptr;
  for (const TLiveProtocolInfo& known : LiveProtocols()) {
    if (known.Scheme == scheme) found = &known;
  }
  if (found == nullptr) {
    return InvalidArgument("unknown protocol '" + std::string(scheme) + "': " + kinds());
  }

  TLiveTarget result;
  result.Protocol = found->Protocol;
  std::string_view rest = text.substr(colon + 1);
  if (IsSerialProtocol(result.Protocol)) {
    const std::string form = std::string(scheme) + ":/";
    if (rest.starts_with("//")) {
      // tpm2://dev/x reads as a network target's form; the device is /dev/x.
      rest.remove_prefix(2);
      if (!rest.starts_with('/')) {
        return InvalidArgument("a serial device is a path after one ':', as in " + form +
                               std::string(rest));
      }
    }
    if (!rest.starts_with('/')) {
      return InvalidArgument("a serial device is a path: " + form + "dev/ttyACM0");
    }
    result.Device = std::string(rest);
    return result;
  }

  if (!rest.starts_with("//")) {
    return InvalidArgument("a network target is " + std::string(scheme) + "://HOST[:PORT]");
  }
  rest.remove_prefix(2);
  if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  std::string_view host = rest;
  std::string_view port;
  bool bracketed = false;
  if (rest.starts_with('[')) {
    const std::size_t close = rest.find(']');
    if (close == std::string_view::npos) return InvalidArgument("a bracketed host needs its ']'");
    host = rest.substr(1, close - 1);
    bracketed = true;
    const std::string_view after = rest.substr(close + 1);
    if (!after.empty()) {
      if (!after.starts_with(':')) return InvalidArgument("a port follows the host after ':'");
      port = after.substr(1);
    }
  } else if (const std::size_t portColon = rest.rfind(':'); portColon != std::string_view::npos) {
    host = rest.substr(0, portColon);
    port = rest.substr(portColon + 1);
  }
  if (host.starts_with('-')) return InvalidArgument("a host may not start with '-'");
  for (const char c : host) {
    if (!IsHostCharacter(c, bracketed)) {
      return InvalidArgument("a host holds letters, digits, '.', '-' and '_'");
    }
  }
  result.Host = std::string(host);
  result.Port = DefaultPortOf(result.Protocol);
  if (!port.empty() || (rest.size() > host.size() + (bracketed ? 2 : 0))) {
    int value = 0;
    const auto parsed = std::from_chars(port.data(), port.data() + port.size(), value);
    if (port.empty() || parsed.ec != std::errc() || parsed.ptr != port.data() + port.size() ||
        value < 1 || value > 65535) {
      return InvalidArgument("invalid port '" + std::string(port) + "': 1 to 65535");
    }
    result.Port = value;
  }
  return result;
}

std::string LiveTargetText(const TLiveTarget& target) {
  const std::string scheme(ProtocolName(target.Protocol));
  if (IsSerialProtocol(target.Protocol)) return scheme + ":" + target.Device;
  const bool v6 = target.Host.find(':') != std::string::npos;
  return scheme + "://" + (v6 ? "[" + target.Host + "]" : target.Host) + ":" +
         std::to_string(target.Port);
}
