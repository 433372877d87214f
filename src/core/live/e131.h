// E1.31 (streaming ACN, "sACN"): DMX512 data over UDP, port 5568. Each universe
// carries 170 LEDs (510 channels) from the first universe on; each packet is a
// data packet of ANSI E1.31-2016: root layer (vector 4, the sender's CID),
// framing layer (vector 2, source name, priority, sequence, universe) and DMP
// layer (start code 0 and the channels). A source also announces the universes
// it sends in universe discovery packets (root vector 8, framing vector 2,
// discovery layer vector 1 with the sorted universe list) to universe 64214.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "live/cid.h"
#include "live/packet.h"

inline constexpr int E131Port = 5568;
inline constexpr int E131LedsPerUniverse = 170;
inline constexpr int E131MinUniverse = 1;
inline constexpr int E131MaxUniverse = 63999;
inline constexpr int E131HeaderSize = 126;  // bytes before the first channel
inline constexpr int E131DefaultPriority = 100;

// Universe discovery: the universe its packets go to (multicast group
// 239.255.250.214), how often a source sends them, and the universes one page
// lists at most.
inline constexpr int E131DiscoveryUniverse = 64214;
inline constexpr int E131DiscoveryIntervalSeconds = 10;
inline constexpr int E131UniversesPerDiscoveryPage = 512;
inline constexpr int E131DiscoveryHeaderSize = 120;  // bytes before the first universe

// The multicast group of a universe: 239.255.hi.lo.
std::string E131MulticastGroup(int universe);

class TE131Encoder {
 public:
  // `cid` names this source; `sourceName` is what receivers show for it.
  TE131Encoder(int firstUniverse, std::string sourceName, const TCid& cid);

  // One packet per universe the channels reach. Each universe's sequence number
  // counts its packets, from 0, wrapping at 256.
  std::vector<TPacket> Encode(TChannels channels);

  // The end of the stream: the last frame's packets three times with the
  // Stream_Terminated option, so receivers let go of this source at once
  // instead of after its time-out (and a sender started again, whose sequence
  // starts again, is not taken for one sending old packets). They carry the
  // last frame's data, so a receiver that overlooks the option still shows the
  // last frame rather than a black one.
  std::vector<TPacket> Terminate();

  // The universe discovery packets: the universes the last frame reached (the
  // first frame's universes before any frame), sorted, 512 a page.
  std::vector<TPacket> Discovery() const;

  // The universes `channelCount` channels reach from `firstUniverse`.
  static int UniverseCount(int channelCount);

  // What a packet made here is, read from the fields this encoder writes:
  // "universe 1", "universe 5, terminated", "universe discovery, page 1 of 1".
  static std::string Label(const TPacket& packet);

 private:
  int FirstUniverse;
  std::string SourceName;
  std::array<std::uint8_t, E131HeaderSize> Header{};  // the fields every packet shares
  TCid Cid;
  std::vector<std::uint8_t> Sequences;     // by universe, from the first
  std::vector<std::uint8_t> LastChannels;  // the last frame's data

  std::vector<TPacket> Packets(TChannels channels, std::uint8_t options);
};

inline constexpr std::uint8_t E131StreamTerminated = 0x40;
