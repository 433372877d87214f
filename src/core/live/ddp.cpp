#include "core/live/ddp.h"

#include <algorithm>
#include <array>
#include <string>

namespace {

// The header's flags (version and push) and the data's byte offset (32 bits).
constexpr std::size_t FlagsAt = 0;
constexpr std::size_t OffsetAt = 4;

}  // namespace

std::vector<TPacket> TDdpEncoder::Encode(TChannels channels) {
  std::vector<TPacket> packets;
  packets.reserve(std::max<std::size_t>(1, (channels.size() + DdpMaxData - 1) / DdpMaxData));
  Encode(channels, packets);
  return packets;
}

void TDdpEncoder::Encode(TChannels channels, std::vector<TPacket>& packets) {
  TPacketReuse reuse(packets);
  std::size_t start = 0;
  do {
    const std::size_t count = std::min<std::size_t>(DdpMaxData, channels.size() - start);
    const bool last = start + count == channels.size();
    Sequence = static_cast<std::uint8_t>(Sequence % 15 + 1);
    // The header is made whole in place and then copied once, with the colour
    // bytes after it: pushed byte by byte, every byte written could have been the
    // vector's own end, which each next push then read again.
    const std::array<std::uint8_t, DdpHeaderSize> header = {
        static_cast<std::uint8_t>(DdpVersion1 | (last ? DdpPush : 0)),  // FlagsAt
        Sequence,
        DdpTypeRgb8,
        DdpDefaultOutput,
        static_cast<std::uint8_t>(start >> 24),  // OffsetAt, big-endian
        static_cast<std::uint8_t>(start >> 16),
        static_cast<std::uint8_t>(start >> 8),
        static_cast<std::uint8_t>(start),
        static_cast<std::uint8_t>(count >> 8),
        static_cast<std::uint8_t>(count)};
    std::vector<std::uint8_t>& out = reuse.Next().Bytes;
    out.reserve(DdpHeaderSize + count);
    out.insert(out.end(), header.begin(), header.end());
    out.insert(out.end(), channels.begin() + start, channels.begin() + start + count);
    start += count;
  } while (start < channels.size());
  reuse.Finish();
}

std::string TDdpEncoder::Label(const TPacket& packet) {
  const std::vector<std::uint8_t>& b = packet.Bytes;
  unsigned long offset = 0;
  for (std::size_t i = OffsetAt; i < OffsetAt + 4; ++i)
    offset = offset << 8 | (i < b.size() ? b[i] : 0);
  return "offset " + std::to_string(offset) +
         (b.size() > FlagsAt && b[FlagsAt] & DdpPush ? ", push" : "");
}
