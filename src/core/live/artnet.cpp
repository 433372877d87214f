#include "live/artnet.h"

#include <algorithm>
#include <string>

std::vector<TPacket> TArtNetEncoder::Encode(TChannels channels) {
  constexpr std::size_t perUniverse = 3 * ArtNetLedsPerUniverse;
  std::vector<TPacket> packets;
  for (std::size_t start = 0; start < channels.size(); start += perUniverse) {
    const std::size_t count = std::min(perUniverse, channels.size() - start);
    const std::size_t length = count + count % 2;
    const int port = FirstPortAddress + static_cast<int>(start / perUniverse);
    TPacket packet;
    packet.Universe = port;
    packet.Label = "port address " + std::to_string(port);
    std::vector<std::uint8_t>& out = packet.Bytes;
    out.reserve(ArtNetHeaderSize + length);
    for (const char c : std::string_view("Art-Net", 8)) out.push_back(static_cast<std::uint8_t>(c));
    out.push_back(0x00);  // OpDmx 0x5000, low byte first
    out.push_back(0x50);
    PutBigEndian16(out, ArtNetProtocolVersion);
    std::uint8_t& sequence = Sequences[port];
    sequence = static_cast<std::uint8_t>(sequence == 255 ? 1 : sequence + 1);
    out.push_back(sequence);
    out.push_back(0);                                           // physical input port
    out.push_back(static_cast<std::uint8_t>(port & 0xFF));      // SubUni: sub-net and universe
    out.push_back(static_cast<std::uint8_t>((port >> 8) & 0x7F));  // Net
    PutBigEndian16(out, static_cast<unsigned>(length));
    out.insert(out.end(), channels.begin() + start, channels.begin() + start + count);
    if (length > count) out.push_back(0);
    packets.push_back(std::move(packet));
  }
  return packets;
}
