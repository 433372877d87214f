// Art-Net ArtDmx (Art-Net 4, protocol version 14): DMX512 data over UDP, port
// 6454. Each 15-bit port address (net, sub-net, universe) carries 170 LEDs (510
// channels) from the first port address on. With synchronization an ArtSync
// (OpCode 0x5200) follows each frame's ArtDmx packets: a node that honours it
// holds the ArtDmx it has taken and shows them all at once when it comes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/live/packet.h"

inline constexpr int ArtNetPort = 6454;
inline constexpr int ArtNetLedsPerUniverse = 170;
inline constexpr int ArtNetMaxPortAddress = 32767;
inline constexpr int ArtNetHeaderSize = 18;
inline constexpr int ArtNetProtocolVersion = 14;
inline constexpr int ArtSyncSize = 14;

class TArtNetEncoder {
 public:
  explicit TArtNetEncoder(int firstPortAddress, bool sync = false)
      : FirstPortAddress(firstPortAddress), Sync(sync) {}

  // One ArtDmx per port address the channels reach, then with synchronization
  // one ArtSync. Each port address's sequence runs 1 to 255 and back to 1 (0
  // would switch the receiver's reordering off); an odd channel count is padded
  // with a 0, as the length must be even.
  std::vector<TPacket> Encode(TChannels channels);
  // The same made into `packets`, reusing the storage of the packets in it.
  void Encode(TChannels channels, std::vector<TPacket>& packets);

  // What a packet made here is: "port address 510", "ArtSync".
  static std::string Label(const TPacket& packet);

 private:
  int FirstPortAddress;
  bool Sync;
  std::vector<std::uint8_t> Sequences;  // by port address, from the first
};
