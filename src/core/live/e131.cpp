#include "core/live/e131.h"

#include <algorithm>
#include <cstring>

#include "core/live/ledframe.h"
#include "core/utf8.h"

namespace {

constexpr std::uint8_t AcnIdentifier[12] = {'A', 'S', 'C', '-', 'E', '1', '.', '1', '7', 0, 0, 0};
constexpr unsigned FlagsAndLength(std::size_t length) {
  return 0x7000u | static_cast<unsigned>(length & 0x0FFF);
}
// Offsets of the fields Label reads back, as the packets are laid out below.
constexpr std::size_t RootVectorAt = 21;
constexpr std::uint8_t RootVectorData = 0x04;      // VECTOR_ROOT_E131_DATA
constexpr std::uint8_t RootVectorExtended = 0x08;  // VECTOR_ROOT_E131_EXTENDED
constexpr std::size_t SyncAddressAt = 109;         // data packets, 16 bits
constexpr std::size_t OptionsAt = 112;             // data packets
constexpr std::size_t UniverseAt = 113;            // data packets, 16 bits
constexpr std::size_t DiscoveryPageAt = 118;       // discovery packets
constexpr std::size_t DiscoveryLastPageAt = 119;   // discovery packets
constexpr std::size_t FramingVectorAt = 43;        // its last byte
constexpr std::uint8_t FramingVectorSync = 0x01;   // VECTOR_E131_EXTENDED_SYNCHRONIZATION
constexpr std::size_t SyncPacketAddressAt = 45;    // synchronization packets, 16 bits

void Put16(std::uint8_t* at, std::size_t value) {
  at[0] = static_cast<std::uint8_t>(value >> 8);
  at[1] = static_cast<std::uint8_t>(value);
}

}  // namespace

std::string E131MulticastGroup(int universe) {
  return "239.255." + std::to_string((universe >> 8) & 0xFF) + "." +
         std::to_string(universe & 0xFF);
}

std::string_view E131SourceNameOf(std::string_view name) {
  if (name.size() <= E131SourceNameBytes) return name;
  // Cut before the character whose bytes would run past the field: back from
  // the first byte left out to the lead byte of its character.
  std::size_t cut = E131SourceNameBytes;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return name.substr(0, cut);
}

TStatus E131SourceNameProblem(std::string_view name) {
  const auto refused = [](std::size_t at, const char* why) {
    return InvalidArgument("the source name is not UTF-8 at byte " + std::to_string(at) + ": " +
                           std::string(why));
  };
  for (std::size_t at = 0; at < name.size();) {
    const TUtf8Character read = ReadUtf8(name, at);
    if (read.Problem != nullptr) return refused(at, read.Problem);
    at += read.Length;
  }
  return std::nullopt;
}

TE131Encoder::TE131Encoder(int firstUniverse, std::string sourceName, const TCid& cid,
                           int syncUniverse)
    : FirstUniverse(firstUniverse),
      SourceName(std::move(sourceName)),
      Cid(cid),
      SyncUniverse(syncUniverse) {
  // Offsets of ANSI E1.31-2016, table 4-1; the fields left 0 here are set per
  // packet (lengths, sequence, options, universe, property value count) or are 0
  // (post-amble size, first property address, start code, and without
  // synchronization the synchronization address).
  std::uint8_t* out = Header.data();
  out[1] = 0x10;  // preamble size
  std::memcpy(out + 4, AcnIdentifier, sizeof AcnIdentifier);
  out[RootVectorAt] = RootVectorData;
  std::memcpy(out + 22, Cid.data(), Cid.size());
  out[43] = 0x02;  // VECTOR_E131_DATA_PACKET
  // The source name: UTF-8 in 64 bytes, NUL-terminated.
  const std::string_view name = E131SourceNameOf(SourceName);
  std::memcpy(out + 44, name.data(), name.size());
  out[108] = E131DefaultPriority;
  Put16(out + SyncAddressAt, static_cast<std::size_t>(SyncUniverse));
  out[117] = 0x02;  // VECTOR_DMP_SET_PROPERTY
  out[118] = 0xA1;  // address type and data type
  out[122] = 0x01;  // address increment
}

int TE131Encoder::UniverseCount(int channelCount) {
  constexpr int perUniverse = 3 * E131LedsPerUniverse;
  return (channelCount + perUniverse - 1) / perUniverse;
}

std::vector<TPacket> TE131Encoder::Encode(TChannels channels) {
  std::vector<TPacket> packets;
  packets.reserve(static_cast<std::size_t>(UniverseCount(static_cast<int>(channels.size()))) + 1);
  Encode(channels, packets);
  return packets;
}

void TE131Encoder::Encode(TChannels channels, std::vector<TPacket>& packets) {
  LastChannels.assign(channels.begin(), channels.end());
  TPacketReuse reuse(packets);
  Packets(channels, 0, reuse);
  if (SyncUniverse != 0) SyncPacket(reuse.Next());
  reuse.Finish();
}

std::vector<TPacket> TE131Encoder::Terminate() {
  std::vector<TPacket> packets;
  TPacketReuse reuse(packets);
  for (int i = 0; i < 3; ++i) {
    Packets(LastChannels, E131StreamTerminated, reuse);
    if (SyncUniverse != 0) SyncPacket(reuse.Next());
  }
  reuse.Finish();
  return packets;
}

void TE131Encoder::SyncPacket(TPacket& packet) {
  // Offsets of ANSI E1.31-2016, table 4-2: the root layer as in a data packet
  // but for its vector; the framing layer's vector, sequence number,
  // synchronization address and 2 reserved bytes. Nothing follows.
  packet.Universe = SyncUniverse;
  packet.Bytes.assign(Header.begin(), Header.begin() + E131SyncPacketSize);
  std::uint8_t* out = packet.Bytes.data();
  Put16(out + 16, FlagsAndLength(E131SyncPacketSize - 16));
  out[RootVectorAt] = RootVectorExtended;
  Put16(out + 38, FlagsAndLength(E131SyncPacketSize - 38));
  out[FramingVectorAt] = FramingVectorSync;
  out[44] = SyncSequence++;
  Put16(out + SyncPacketAddressAt, static_cast<std::size_t>(SyncUniverse));
  out[47] = out[48] = 0;
}

std::vector<TPacket> TE131Encoder::Discovery() const {
  // Offsets of ANSI E1.31-2016, table 4-3: the root layer as in a data packet
  // but for its vector; the framing layer's source name and 4 reserved bytes;
  // the discovery layer's page, last page and universes, 16 bits each.
  const int count =
      UniverseCount(LastChannels.empty() ? LedChannelCount : static_cast<int>(LastChannels.size()));
  constexpr int perPage = E131UniversesPerDiscoveryPage;
  const int pages = std::max(1, (count + perPage - 1) / perPage);
  std::vector<TPacket> packets;
  for (int page = 0; page < pages; ++page) {
    const int first = page * perPage;
    const int listed = std::min(perPage, count - first);
    const std::size_t total = E131DiscoveryHeaderSize + 2 * static_cast<std::size_t>(listed);
    TPacket& packet = packets.emplace_back();
    packet.Universe = E131DiscoveryUniverse;
    packet.Bytes.assign(total, 0);
    std::uint8_t* out = packet.Bytes.data();
    std::memcpy(out, Header.data(), 38);  // preamble, identifier, CID
    Put16(out + 16, FlagsAndLength(total - 16));
    out[RootVectorAt] = RootVectorExtended;
    Put16(out + 38, FlagsAndLength(total - 38));
    out[43] = 0x02;                                 // VECTOR_E131_EXTENDED_DISCOVERY
    std::memcpy(out + 44, Header.data() + 44, 64);  // the source name
    Put16(out + 112, FlagsAndLength(total - 112));
    out[117] = 0x01;  // VECTOR_UNIVERSE_DISCOVERY_UNIVERSE_LIST
    out[DiscoveryPageAt] = static_cast<std::uint8_t>(page);
    out[DiscoveryLastPageAt] = static_cast<std::uint8_t>(pages - 1);
    // The universes run up from the first, so the list is sorted as it is made.
    for (int i = 0; i < listed; ++i) {
      Put16(out + E131DiscoveryHeaderSize + 2 * i,
            static_cast<std::size_t>(FirstUniverse + first + i));
    }
  }
  return packets;
}

void TE131Encoder::Packets(TChannels channels, std::uint8_t options, TPacketReuse& reuse) {
  constexpr std::size_t perUniverse = 3 * E131LedsPerUniverse;
  for (std::size_t start = 0; start < channels.size(); start += perUniverse) {
    const std::size_t count = std::min(perUniverse, channels.size() - start);
    const std::size_t index = start / perUniverse;
    const int universe = FirstUniverse + static_cast<int>(index);
    const std::size_t total = E131HeaderSize + count;
    if (Sequences.size() <= index) Sequences.resize(index + 1, 0);
    TPacket& packet = reuse.Next();
    packet.Universe = universe;
    // The header and the channels copied into a buffer of the packet's size
    // (that of the frame before, or reserved), which is never filled with zeros
    // first.
    packet.Bytes.reserve(total);
    packet.Bytes.assign(Header.begin(), Header.end());
    packet.Bytes.insert(packet.Bytes.end(), channels.begin() + static_cast<std::ptrdiff_t>(start),
                        channels.begin() + static_cast<std::ptrdiff_t>(start + count));
    std::uint8_t* out = packet.Bytes.data();
    Put16(out + 16, FlagsAndLength(total - 16));
    Put16(out + 38, FlagsAndLength(total - 38));
    out[111] = Sequences[index]++;
    out[OptionsAt] = options;
    Put16(out + UniverseAt, static_cast<std::size_t>(universe));
    Put16(out + 115, FlagsAndLength(total - 115));
    Put16(out + 123, count + 1);
  }
}

std::string TE131Encoder::Label(const TPacket& packet) {
  const std::vector<std::uint8_t>& b = packet.Bytes;
  const auto at = [&](std::size_t offset) -> int { return offset < b.size() ? b[offset] : 0; };
  if (at(RootVectorAt) == RootVectorExtended && at(FramingVectorAt) == FramingVectorSync) {
    return "synchronization, universe " +
           std::to_string(at(SyncPacketAddressAt) << 8 | at(SyncPacketAddressAt + 1));
  }
  if (at(RootVectorAt) == RootVectorExtended) {
    return "universe discovery, page " + std::to_string(at(DiscoveryPageAt) + 1) + " of " +
           std::to_string(at(DiscoveryLastPageAt) + 1);
  }
  return "universe " + std::to_string(at(UniverseAt) << 8 | at(UniverseAt + 1)) +
         (at(OptionsAt) & E131StreamTerminated ? ", terminated" : "");
}
