// DDP, the Distributed Display Protocol, over UDP port 4048: the frame's colour
// bytes in packets of at most 1,440 data bytes, each with the 10-byte header
// (version 1, sequence 1..15, data type RGB 8 bits, destination 1 the default
// output, the data's byte offset and length); the last packet of a frame has the
// push flag so the display shows the frame once it is whole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/live/packet.h"

inline constexpr int DdpPort = 4048;
inline constexpr int DdpHeaderSize = 10;
inline constexpr int DdpMaxData = 1440;
inline constexpr std::uint8_t DdpVersion1 = 0x40;
inline constexpr std::uint8_t DdpPush = 0x01;
inline constexpr std::uint8_t DdpTypeRgb8 = 0x0B;  // type 1 (RGB), size 3 (8 bits)
inline constexpr std::uint8_t DdpDefaultOutput = 1;

class TDdpEncoder {
 public:
  // The frame's packets. Each packet carries the next sequence number, from
  // packet to packet and on across frames (1 to 15, then 1 again), so a
  // receiver can tell a lost or reordered packet.
  std::vector<TPacket> Encode(TChannels channels);
  // The same made into `packets`, reusing the storage of the packets in it.
  void Encode(TChannels channels, std::vector<TPacket>& packets);

  // What a packet made here is: "offset 1440", "offset 2880, push".
  static std::string Label(const TPacket& packet);

 private:
  std::uint8_t Sequence = 0;
};
