// A message of a live protocol as it goes on the wire.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct TPacket {
  std::vector<std::uint8_t> Bytes;
  int Universe = 0;  // E1.31: the universe, whose multicast group it goes to
};

using TChannels = std::span<const std::uint8_t>;

// A frame's packets made into the packets of the frame before, so that a sender
// that keeps them makes no allocation from frame to frame once its frames are
// of one size: each packet is taken in turn, its bytes emptied but their
// storage kept, and Finish drops those the frame did not take.
class TPacketReuse {
 public:
  explicit TPacketReuse(std::vector<TPacket>& packets) : Packets(packets) {}
  TPacket& Next() {
    if (Used == Packets.size()) Packets.emplace_back();
    TPacket& packet = Packets[Used++];
    packet.Bytes.clear();
    packet.Universe = 0;
    return packet;
  }
  void Finish() { Packets.resize(Used); }

 private:
  std::vector<TPacket>& Packets;
  std::size_t Used = 0;
};

// Appends `value` most significant byte first.
inline void PutBigEndian16(std::vector<std::uint8_t>& out, unsigned value) {
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value));
}
inline void PutBigEndian32(std::vector<std::uint8_t>& out, unsigned long value) {
  PutBigEndian16(out, static_cast<unsigned>(value >> 16) & 0xFFFF);
  PutBigEndian16(out, static_cast<unsigned>(value) & 0xFFFF);
}
