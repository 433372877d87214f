// E1.31 (streaming ACN, "sACN"): DMX512 data over UDP, port 5568. Each universe
// carries 170 LEDs (510 channels) from the first universe on; each packet is a
// data packet of ANSI E1.31-2016: root layer (vector 4, the sender's CID),
// framing layer (vector 2, source name, priority, sequence, universe) and DMP
// layer (start code 0 and the channels).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "live/packet.h"

inline constexpr int E131Port = 5568;
inline constexpr int E131LedsPerUniverse = 170;
inline constexpr int E131MinUniverse = 1;
inline constexpr int E131MaxUniverse = 63999;
inline constexpr int E131HeaderSize = 126;  // bytes before the first channel
inline constexpr int E131DefaultPriority = 100;

using TCid = std::array<std::uint8_t, 16>;

// A version 4 style UUID made from the source name, so a sender keeps its CID
// from run to run without storing it.
TCid CidOf(const std::string& sourceName);

// The multicast group of a universe: 239.255.hi.lo.
std::string E131MulticastGroup(int universe);

class TE131Encoder {
 public:
  TE131Encoder(int firstUniverse, std::string sourceName);

  // One packet per universe the channels reach. Each universe's sequence number
  // counts its packets, from 0, wrapping at 256.
  std::vector<TPacket> Encode(TChannels channels);

  // The end of the stream: the last frame's packets three times with the
  // Stream_Terminated option, so receivers let go of this source at once
  // instead of after its time-out (and a sender started again, whose sequence
  // starts again, is not taken for one sending old packets).
  std::vector<TPacket> Terminate();

  // The universes `channelCount` channels reach from `firstUniverse`.
  static int UniverseCount(int channelCount);

 private:
  int FirstUniverse;
  std::string SourceName;
  std::array<std::uint8_t, E131HeaderSize> Header{};  // the fields every packet shares
  std::vector<std::uint8_t> Sequences;   // by universe, from the first
  std::size_t LastChannelCount = 0;

  std::vector<TPacket> Packets(TChannels channels, std::uint8_t options);
};

inline constexpr std::uint8_t E131StreamTerminated = 0x40;
