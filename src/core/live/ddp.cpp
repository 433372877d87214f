#include "live/ddp.h"

#include <algorithm>
#include <string>

namespace {

// The header's flags (version and push) and the data's byte offset (32 bits).
constexpr std::size_t FlagsAt = 0;
constexpr std::size_t OffsetAt = 4;

}  // namespace

std::vector<TPacket> TDdpEncoder::Encode(TChannels channels) {
  std::vector<TPacket> packets;
  std::size_t start = 0;
  do {
    const std::size_t count = std::min<std::size_t>(DdpMaxData, channels.size() - start);
    const bool last = start + count == channels.size();
    Sequence = static_cast<std::uint8_t>(Sequence % 15 + 1);
    TPacket packet;
    std::vector<std::uint8_t>& out = packet.Bytes;
    out.reserve(DdpHeaderSize + count);
    out.push_back(static_cast<std::uint8_t>(DdpVersion1 | (last ? DdpPush : 0)));  // FlagsAt
    out.push_back(Sequence);
    out.push_back(DdpTypeRgb8);
    out.push_back(DdpDefaultOutput);
    PutBigEndian32(out, start);  // OffsetAt
    PutBigEndian16(out, static_cast<unsigned>(count));
    out.insert(out.end(), channels.begin() + start, channels.begin() + start + count);
    packets.push_back(std::move(packet));
    start += count;
  } while (start < channels.size());
  return packets;
}

std::string TDdpEncoder::Label(const TPacket& packet) {
  const std::vector<std::uint8_t>& b = packet.Bytes;
  unsigned long offset = 0;
  for (std::size_t i = OffsetAt; i < OffsetAt + 4; ++i) offset = offset << 8 | (i < b.size() ? b[i] : 0);
  return "offset " + std::to_string(offset) +
         (b.size() > FlagsAt && b[FlagsAt] & DdpPush ? ", push" : "");
}
