// The live protocols in one table, a row each: the name a target writes, how
// its packets travel, its default port, the universes it numbers, its encoder
// and what its packets are called. Whatever differs from protocol to protocol
// is read from the row; a new protocol is one more row in protocols.cpp.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/live/cid.h"
#include "core/live/packet.h"
#include "core/live/target.h"

// How a protocol's packets travel.
enum class TLiveTransportKind { Udp, Tcp, Serial };

// A protocol's encoder as live output drives it. It keeps what runs on from
// frame to frame (sequence numbers, the last frame).
class TProtocolEncoder {
 public:
  virtual ~TProtocolEncoder() = default;
  // The packets of one frame, in sending order.
  virtual std::vector<TPacket> Encode(TChannels channels) = 0;
  // The same made into `packets`, which a sender keeps from frame to frame: the
  // encoders of many packets reuse their storage.
  virtual void EncodeInto(TChannels channels, std::vector<TPacket>& packets) {
    packets = Encode(channels);
  }
  // What ends the stream: nothing unless the protocol says otherwise.
  virtual std::vector<TPacket> Finish() { return {}; }
  // The packets that announce what is sent: nothing unless the protocol has them.
  virtual std::vector<TPacket> Discovery() const { return {}; }
};

// The numbers a protocol gives the groups of 170 LEDs a frame is sent in: E1.31's
// universes, Art-Net's port addresses.
struct TUniverseNumbers {
  std::string_view Title;     // "E1.31"
  std::string_view Plural;    // "universes"
  std::string_view Singular;  // "universe"
  int Low = 0;
  int High = 0;
  int First = 0;  // where a frame starts when the user names none
};

struct TLiveProtocolInfo {
  TLiveProtocol Protocol;
  std::string_view Scheme;  // as a target writes it: "e131"
  TLiveTransportKind Transport;
  int DefaultPort;                    // network protocols; 0 for serial ones
  const TUniverseNumbers* Universes;  // nullptr: the protocol numbers none
  bool Multicast;                     // may go to its universes' multicast groups
  // Sends each frame's universes to be shown at once, when asked to: E1.31's
  // universe synchronization, Art-Net's ArtSync.
  bool Syncs;
  // E1.31's: unchanged data are sent three times before the keep-alive pace
  // every stream keeps, the universes are announced, and the end of the stream
  // is told to the receivers.
  bool KeepsAlive;
  // The protocol's encoder, starting at `firstUniverse` where it numbers
  // universes, synchronizing its frames with `sync` where it Syncs.
  std::unique_ptr<TProtocolEncoder> (*MakeEncoder)(int firstUniverse, const std::string& sourceName,
                                                   const TCid& cid, bool sync);
  // What a packet of its encoder is, said by the encoder: "universe 1", ...
  std::string (*Label)(const TPacket& packet);
};

// Every protocol, in the order they are listed to the user.
std::span<const TLiveProtocolInfo> LiveProtocols();

// The row of `protocol`.
const TLiveProtocolInfo& ProtocolInfo(TLiveProtocol protocol);

// The schemes of the protocols `has` is true of, as a message lists them:
// "e131", "e131 and artnet", "e131, artnet and ddp".
std::string SchemesWhere(bool (*has)(const TLiveProtocolInfo& info));
