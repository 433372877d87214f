// E1.31 (streaming ACN, "sACN"): DMX512 data over UDP, port 5568. Each universe
// carries 170 LEDs (510 channels) from the first universe on; each packet is a
// data packet of ANSI E1.31-2016: root layer (vector 4, the sender's CID),
// framing layer (vector 2, source name, priority, sequence, universe) and DMP
// layer (start code 0 and the channels). A source also announces the universes
// it sends in universe discovery packets (root vector 8, framing vector 2,
// discovery layer vector 1 with the sorted universe list) to universe 64214.
//
// With universe synchronization (E1.31-2016, 6.2.4 and 6.3) every data packet
// names a synchronization address, and after each frame's universes a
// synchronization packet (root vector 8, framing vector 1, its own sequence
// number, the address) tells the receivers to show them all at once.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/live/cid.h"
#include "core/live/packet.h"
#include "core/result.h"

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
inline constexpr int E131SyncPacketSize = 49;

// The multicast group of a universe: 239.255.hi.lo.
std::string E131MulticastGroup(int universe);

// The source name's bytes before the NUL that ends its 64.
inline constexpr std::size_t E131SourceNameBytes = 63;

// The source name as the packets carry it: `name` whole when it fits, else its
// longest start of whole characters within E131SourceNameBytes, so a UTF-8
// character is never cut.
std::string_view E131SourceNameOf(std::string_view name);

// Why `name` cannot be a source name, as InvalidArgument: the standard has it
// UTF-8, and it is not (the reason names the byte); nothing when it can.
TStatus E131SourceNameProblem(std::string_view name);

class TE131Encoder {
 public:
  // `cid` names this source; `sourceName` is what receivers show for it (cut as
  // E131SourceNameOf says). A
  // `syncUniverse` other than 0 is the synchronization address of every data
  // packet, and the universe the synchronization packets go to.
  TE131Encoder(int firstUniverse, std::string sourceName, const TCid& cid, int syncUniverse = 0);

  // One packet per universe the channels reach, then with a synchronization
  // address the synchronization packet. Each universe's sequence number counts
  // its packets, from 0, wrapping at 256; the synchronization packets count
  // theirs on their own.
  std::vector<TPacket> Encode(TChannels channels);
  // The same made into `packets`, reusing the storage of the packets in it.
  void Encode(TChannels channels, std::vector<TPacket>& packets);

  // The end of the stream: the last frame's packets three times with the
  // Stream_Terminated option, so receivers let go of this source at once
  // instead of after its time-out (and a sender started again, whose sequence
  // starts again, is not taken for one sending old packets). They carry the
  // last frame's data, so a receiver that overlooks the option still shows the
  // last frame rather than a black one; with a synchronization address each
  // round is followed by its synchronization packet, so such a receiver shows
  // it whole.
  std::vector<TPacket> Terminate();

  // The universe discovery packets: the universes the last frame reached (the
  // first frame's universes before any frame), sorted, 512 a page.
  std::vector<TPacket> Discovery() const;

  // The universes `channelCount` channels reach from `firstUniverse`.
  static int UniverseCount(int channelCount);

  // What a packet made here is, read from the fields this encoder writes:
  // "universe 1", "universe 5, terminated", "universe discovery, page 1 of 1",
  // "synchronization, universe 1".
  static std::string Label(const TPacket& packet);

 private:
  int FirstUniverse;
  std::string SourceName;
  std::array<std::uint8_t, E131HeaderSize> Header{};  // the fields every packet shares
  TCid Cid;
  int SyncUniverse;
  std::uint8_t SyncSequence = 0;
  std::vector<std::uint8_t> Sequences;     // by universe, from the first
  std::vector<std::uint8_t> LastChannels;  // the last frame's data

  void Packets(TChannels channels, std::uint8_t options, TPacketReuse& reuse);
  void SyncPacket(TPacket& packet);
};

inline constexpr std::uint8_t E131StreamTerminated = 0x40;
