/*
 * Decides whether a send could reach a controller that places its LEDs itself. IsPlainRows looks
 * at the wiring alone; GoesToOneMappingHost looks at the protocol and the host, leaning on
 * IsGroupAddress, which lists this machine's interfaces when the fixed IPv4 ranges do not settle
 * the matter. QuickQuestionLimits bounds the request that may follow.
 */
#include "core/device/doublemapping.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

// The broadcast address of one of this machine's IPv4 networks.
bool IsLocalBroadcast(const in_addr& address) {
  ifaddrs* interfaces = nullptr;
  if (::getifaddrs(&interfaces) != 0) return false;
  bool found = false;
  for (const ifaddrs* entry = interfaces; entry != nullptr && !found; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
    // The flag is tested because on an interface without broadcast the same field may hold the
    // peer's address instead.
    if ((entry->ifa_flags & IFF_BROADCAST) == 0 || entry->ifa_broadaddr == nullptr) continue;
    sockaddr_in broadcast{};
    std::memcpy(&broadcast, entry->ifa_broadaddr, sizeof broadcast);
    found = broadcast.sin_addr.s_addr == address.s_addr;
  }
  ::freeifaddrs(interfaces);
  return found;
}

}  // namespace

bool IsPlainRows(const TWiring& wiring) {
  const TDisplayLayout layout = DisplayLayoutOf(wiring);
  // In a serpentine 4 x 2 display place 4 holds LED 7, so the answer there is false.
  for (std::size_t place = 0; place < layout.LedAt.size(); ++place) {
    if (layout.LedAt[place] != static_cast<int>(place)) return false;
  }
  return true;
}

bool IsGroupAddress(std::string_view host) {
  // An IPv6 address may name its interface after '%': the address is before it.
  const std::string address(host.substr(0, host.find('%')));
  in_addr v4{};
  if (::inet_pton(AF_INET, address.c_str(), &v4) == 1) {
    const std::uint32_t value = ntohl(v4.s_addr);
    return (value >> 28) == 0xE || value == 0xFFFFFFFFu || IsLocalBroadcast(v4);
  }
  in6_addr v6{};
  if (::inet_pton(AF_INET6, address.c_str(), &v6) == 1) return v6.s6_addr[0] == 0xFF;
  return false;
}

bool GoesToOneMappingHost(const TLiveSettings& settings) {
  switch (settings.Target.Protocol) {
    case TLiveProtocol::E131:
    case TLiveProtocol::ArtNet:
    case TLiveProtocol::Ddp:
      break;
    default:
      return false;
  }
  return !settings.Multicast && !settings.Target.Host.empty() &&
         !IsGroupAddress(settings.Target.Host);
}

THttpLimits QuickQuestionLimits() {
  THttpLimits limits;
  limits.Connect = std::chrono::milliseconds(1000);
  limits.Total = std::chrono::milliseconds(2000);
  limits.Stall = std::chrono::seconds(2);
  return limits;
}
