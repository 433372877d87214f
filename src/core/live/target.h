// Where live output goes, as the user writes it:
//   e131://HOST[:PORT]  artnet://HOST[:PORT]  opc://HOST[:PORT]  ddp://HOST[:PORT]
//   tpm2:DEVICE  adalight:DEVICE
// HOST is a name or an address (an IPv6 address in brackets); PORT defaults to
// the protocol's own. An E1.31 target sent by multicast may leave HOST out.
#pragma once

#include <string>
#include <string_view>

#include "core/result.h"

enum class TLiveProtocol { E131, ArtNet, Opc, Ddp, Tpm2, Adalight };

struct TLiveTarget {
  TLiveProtocol Protocol = TLiveProtocol::Ddp;
  std::string Host;    // network protocols: the name or address, without brackets
  int Port = 0;        // network protocols: 1..65535
  std::string Device;  // serial protocols: the device's path

  friend bool operator==(const TLiveTarget&, const TLiveTarget&) = default;
};

std::string_view ProtocolName(TLiveProtocol protocol);  // "e131", "artnet", ...
bool IsSerialProtocol(TLiveProtocol protocol);
int DefaultPortOf(TLiveProtocol protocol);

// The target `text` names; InvalidArgument with the reason when it is no target.
// A host may hold letters, digits, '.', '-', '_' and (in brackets) ':' and '%',
// and may not start with '-'; a device is a path that starts with '/'.
TResult<TLiveTarget> ParseLiveTarget(std::string_view text);

// The target as the user would write it again.
std::string LiveTargetText(const TLiveTarget& target);
