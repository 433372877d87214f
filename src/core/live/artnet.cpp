#include "core/live/artnet.h"

#include <algorithm>
#include <string>

namespace {

// SubUni (sub-net and universe: the port address's low byte), then Net (its
// high 7 bits).
constexpr std::size_t PortAddressAt = 14;
// The OpCode, low byte first.
constexpr std::size_t OpCodeAt = 8;
constexpr std::uint8_t OpSyncHigh = 0x52;

}  // namespace

std::vector<TPacket> TArtNetEncoder::Encode(TChannels channels) {
  constexpr std::size_t perUniverse = 3 * ArtNetLedsPerUniverse;
  std::vector<TPacket> packets;
  packets.reserve((channels.size() + perUniverse - 1) / perUniverse + (Sync ? 1 : 0));
  Encode(channels, packets);
  return packets;
}

void TArtNetEncoder::Encode(TChannels channels, std::vector<TPacket>& packets) {
  constexpr std::size_t perUniverse = 3 * ArtNetLedsPerUniverse;
  constexpr std::uint8_t header[ArtNetHeaderSize] = {
      'A',  'r',
      't',  '-',
      'N',  'e',
      't',  0,
      0x00, 0x50,                   // OpDmx 0x5000, low byte first
      0,    ArtNetProtocolVersion,  // protocol version, high byte first
  };
  TPacketReuse reuse(packets);
  for (std::size_t start = 0; start < channels.size(); start += perUniverse) {
    const std::size_t count = std::min(perUniverse, channels.size() - start);
    const std::size_t length = count + count % 2;
    const std::size_t index = start / perUniverse;
    const int port = FirstPortAddress + static_cast<int>(index);
    if (Sequences.size() <= index) Sequences.resize(index + 1, 0);
    std::uint8_t& sequence = Sequences[index];
    sequence = static_cast<std::uint8_t>(sequence == 255 ? 1 : sequence + 1);
    TPacket& packet = reuse.Next();
    packet.Universe = port;
    // The header and the channels copied into a buffer of the packet's size
    // (that of the frame before, or reserved), which is never filled with zeros
    // first; a padding byte is 0.
    packet.Bytes.reserve(ArtNetHeaderSize + length);
    packet.Bytes.assign(std::begin(header), std::end(header));
    packet.Bytes.insert(packet.Bytes.end(), channels.begin() + static_cast<std::ptrdiff_t>(start),
                        channels.begin() + static_cast<std::ptrdiff_t>(start + count));
    if (length > count) packet.Bytes.push_back(0);
    std::uint8_t* out = packet.Bytes.data();
    out[12] = sequence;
    out[13] = 0;  // physical input port
    out[PortAddressAt] = static_cast<std::uint8_t>(port & 0xFF);
    out[PortAddressAt + 1] = static_cast<std::uint8_t>((port >> 8) & 0x7F);
    out[16] = static_cast<std::uint8_t>(length >> 8);
    out[17] = static_cast<std::uint8_t>(length);
  }
  if (Sync) {
    // The ID, OpSync, the protocol version and Aux1, Aux2 (both 0).
    TPacket& packet = reuse.Next();
    packet.Bytes.assign(std::begin(header), std::begin(header) + ArtSyncSize);
    packet.Bytes[OpCodeAt + 1] = OpSyncHigh;
  }
  reuse.Finish();
}

std::string TArtNetEncoder::Label(const TPacket& packet) {
  const std::vector<std::uint8_t>& b = packet.Bytes;
  if (b.size() > OpCodeAt + 1 && b[OpCodeAt + 1] == OpSyncHigh) return "ArtSync";
  const int port = b.size() > PortAddressAt + 1 ? b[PortAddressAt + 1] << 8 | b[PortAddressAt] : 0;
  return "port address " + std::to_string(port);
}
