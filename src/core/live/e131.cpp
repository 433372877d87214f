#include "live/e131.h"

#include <algorithm>

namespace {

constexpr std::uint8_t AcnIdentifier[12] = {'A', 'S', 'C', '-', 'E', '1', '.', '1', '7', 0, 0, 0};
constexpr unsigned FlagsAndLength(std::size_t length) {
  return 0x7000u | static_cast<unsigned>(length & 0x0FFF);
}

}  // namespace

TCid CidOf(const std::string& sourceName) {
  // Two FNV-1a passes with different seeds fill the 16 bytes.
  TCid cid{};
  for (int half = 0; half < 2; ++half) {
    unsigned long long hash = 0xCBF29CE484222325ull ^ (half * 0x9E3779B97F4A7C15ull);
    for (const char c : "speckwork:" + sourceName) {
      hash ^= static_cast<unsigned char>(c);
      hash *= 0x100000001B3ull;
    }
    for (int i = 0; i < 8; ++i) cid[half * 8 + i] = static_cast<std::uint8_t>(hash >> (8 * i));
  }
  cid[6] = static_cast<std::uint8_t>((cid[6] & 0x0F) | 0x40);  // version 4
  cid[8] = static_cast<std::uint8_t>((cid[8] & 0x3F) | 0x80);  // RFC 4122 variant
  return cid;
}

std::string E131MulticastGroup(int universe) {
  return "239.255." + std::to_string((universe >> 8) & 0xFF) + "." + std::to_string(universe & 0xFF);
}

TE131Encoder::TE131Encoder(int firstUniverse, std::string sourceName)
    : FirstUniverse(firstUniverse), SourceName(std::move(sourceName)), Cid(CidOf(SourceName)) {}

int TE131Encoder::UniverseCount(int channelCount) {
  constexpr int perUniverse = 3 * E131LedsPerUniverse;
  return (channelCount + perUniverse - 1) / perUniverse;
}

std::vector<TPacket> TE131Encoder::Encode(TChannels channels) {
  LastChannels.assign(channels.begin(), channels.end());
  return Packets(channels, 0);
}

std::vector<TPacket> TE131Encoder::Terminate() {
  std::vector<TPacket> packets;
  for (int i = 0; i < 3; ++i) {
    for (TPacket& packet : Packets(LastChannels, E131StreamTerminated)) {
      packets.push_back(std::move(packet));
    }
  }
  return packets;
}

std::vector<TPacket> TE131Encoder::Packets(TChannels channels, std::uint8_t options) {
  constexpr std::size_t perUniverse = 3 * E131LedsPerUniverse;
  std::vector<TPacket> packets;
  for (std::size_t start = 0; start < channels.size(); start += perUniverse) {
    const std::size_t count = std::min(perUniverse, channels.size() - start);
    const int universe = FirstUniverse + static_cast<int>(start / perUniverse);
    const std::size_t total = E131HeaderSize + count;
    TPacket packet;
    packet.Universe = universe;
    packet.Label = "universe " + std::to_string(universe) + (options != 0 ? ", terminated" : "");
    std::vector<std::uint8_t>& out = packet.Bytes;
    out.reserve(total);
    // Root layer.
    PutBigEndian16(out, 0x0010);  // preamble size
    PutBigEndian16(out, 0x0000);  // post-amble size
    out.insert(out.end(), std::begin(AcnIdentifier), std::end(AcnIdentifier));
    PutBigEndian16(out, FlagsAndLength(total - 16));
    PutBigEndian32(out, 0x00000004);  // VECTOR_ROOT_E131_DATA
    out.insert(out.end(), Cid.begin(), Cid.end());
    // Framing layer.
    PutBigEndian16(out, FlagsAndLength(total - 38));
    PutBigEndian32(out, 0x00000002);  // VECTOR_E131_DATA_PACKET
    std::uint8_t name[64] = {};      // UTF-8, NUL-terminated
    std::copy_n(SourceName.begin(), std::min<std::size_t>(SourceName.size(), 63), name);
    out.insert(out.end(), std::begin(name), std::end(name));
    out.push_back(E131DefaultPriority);
    PutBigEndian16(out, 0);  // synchronization address: none
    std::uint8_t& sequence = Sequences[universe];
    out.push_back(sequence++);
    out.push_back(options);
    PutBigEndian16(out, static_cast<unsigned>(universe));
    // DMP layer.
    PutBigEndian16(out, FlagsAndLength(total - 115));
    out.push_back(0x02);          // VECTOR_DMP_SET_PROPERTY
    out.push_back(0xA1);          // address type and data type
    PutBigEndian16(out, 0x0000);  // first property address
    PutBigEndian16(out, 0x0001);  // address increment
    PutBigEndian16(out, static_cast<unsigned>(count + 1));
    out.push_back(0x00);  // DMX512 start code
    out.insert(out.end(), channels.begin() + start, channels.begin() + start + count);
    packets.push_back(std::move(packet));
  }
  return packets;
}
