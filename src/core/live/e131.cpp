#include "live/e131.h"

#include <algorithm>
#include <cstring>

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
    : FirstUniverse(firstUniverse), SourceName(std::move(sourceName)) {
  // Offsets of ANSI E1.31-2016, table 4-1; the fields left 0 here are set per
  // packet (lengths, sequence, options, universe, property value count) or are 0
  // (post-amble size, synchronization address, first property address, start code).
  std::uint8_t* out = Header.data();
  out[1] = 0x10;  // preamble size
  std::memcpy(out + 4, AcnIdentifier, sizeof AcnIdentifier);
  out[21] = 0x04;  // VECTOR_ROOT_E131_DATA
  const TCid cid = CidOf(SourceName);
  std::memcpy(out + 22, cid.data(), cid.size());
  out[43] = 0x02;  // VECTOR_E131_DATA_PACKET
  // The source name: UTF-8 in 64 bytes, NUL-terminated.
  std::memcpy(out + 44, SourceName.data(), std::min<std::size_t>(SourceName.size(), 63));
  out[108] = E131DefaultPriority;
  out[117] = 0x02;  // VECTOR_DMP_SET_PROPERTY
  out[118] = 0xA1;  // address type and data type
  out[122] = 0x01;  // address increment
}

int TE131Encoder::UniverseCount(int channelCount) {
  constexpr int perUniverse = 3 * E131LedsPerUniverse;
  return (channelCount + perUniverse - 1) / perUniverse;
}

std::vector<TPacket> TE131Encoder::Encode(TChannels channels) {
  LastChannelCount = channels.size();
  return Packets(channels, 0);
}

std::vector<TPacket> TE131Encoder::Terminate() {
  // Receivers ignore the values of a terminated packet; zeros of the last
  // frame's length keep its packets' shape.
  const std::vector<std::uint8_t> zeros(LastChannelCount, 0);
  std::vector<TPacket> packets;
  for (int i = 0; i < 3; ++i) {
    for (TPacket& packet : Packets(zeros, E131StreamTerminated)) packets.push_back(std::move(packet));
  }
  return packets;
}

std::vector<TPacket> TE131Encoder::Packets(TChannels channels, std::uint8_t options) {
  constexpr std::size_t perUniverse = 3 * E131LedsPerUniverse;
  const auto put16 = [](std::uint8_t* at, std::size_t value) {
    at[0] = static_cast<std::uint8_t>(value >> 8);
    at[1] = static_cast<std::uint8_t>(value);
  };
  std::vector<TPacket> packets;
  packets.reserve((channels.size() + perUniverse - 1) / perUniverse);
  for (std::size_t start = 0; start < channels.size(); start += perUniverse) {
    const std::size_t count = std::min(perUniverse, channels.size() - start);
    const std::size_t index = start / perUniverse;
    const int universe = FirstUniverse + static_cast<int>(index);
    const std::size_t total = E131HeaderSize + count;
    if (Sequences.size() <= index) Sequences.resize(index + 1, 0);
    TPacket& packet = packets.emplace_back();
    packet.Universe = universe;
    // The header and the channels copied into a buffer of the packet's size,
    // which is never filled with zeros first.
    packet.Bytes.reserve(total);
    packet.Bytes.assign(Header.begin(), Header.end());
    packet.Bytes.insert(packet.Bytes.end(), channels.begin() + static_cast<std::ptrdiff_t>(start),
                        channels.begin() + static_cast<std::ptrdiff_t>(start + count));
    std::uint8_t* out = packet.Bytes.data();
    put16(out + 16, FlagsAndLength(total - 16));
    put16(out + 38, FlagsAndLength(total - 38));
    out[111] = Sequences[index]++;
    out[112] = options;
    put16(out + 113, static_cast<std::size_t>(universe));
    put16(out + 115, FlagsAndLength(total - 115));
    put16(out + 123, count + 1);
  }
  return packets;
}
