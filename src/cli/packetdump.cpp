#include "cli/packetdump.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/live/livesender.h"
#include "core/wiring/wiring.h"

namespace {

// A packet as a hex dump: a title line, then 16 bytes a line after the offset.
std::string HexDump(std::size_t frameNumber, TLiveProtocol protocol, const TPacket& packet) {
  std::string text = "frame " + std::to_string(frameNumber) + ", " + PacketLabel(protocol, packet) +
                     ", " + std::to_string(packet.Bytes.size()) + " bytes\n";
  static constexpr char kDigits[] = "0123456789abcdef";
  char offset[24];
  const std::size_t size = packet.Bytes.size();
  text.reserve(text.size() + size / 16 * 56 + 64);
  for (std::size_t at = 0; at < size; at += 16) {
    std::snprintf(offset, sizeof offset, "%04zx ", at);
    text += offset;
    for (std::size_t i = at; i < std::min(at + 16, size); ++i) {
      const std::uint8_t byte = packet.Bytes[i];
      const char digits[3] = {' ', kDigits[byte >> 4], kDigits[byte & 0xF]};
      text.append(digits, 3);
    }
    text += '\n';
  }
  return text;
}

std::uint64_t DigitsOf(std::size_t number) { return std::to_string(number).size(); }

// The dump of `packets` as frame `frameNumber`'s, from their dump as frame 1's.
std::uint64_t DumpSize(std::size_t frameNumber, TLiveProtocol protocol,
                       const std::vector<TPacket>& packets) {
  std::uint64_t size = 0;
  for (const TPacket& packet : packets) {
    size += HexDump(1, protocol, packet).size() + DigitsOf(frameNumber) - 1;
  }
  return size;
}

}  // namespace

std::uint64_t PacketDumpSize(std::size_t frameCount, const TLiveSettings& settings) {
  if (frameCount == 0) return 0;
  const TLiveProtocol protocol = settings.Target.Protocol;
  TLiveEncoder encoder(settings);
  const std::vector<std::uint8_t> dark(
      static_cast<std::size_t>(3 * LedCountOf(settings.Led.Wiring)));
  const std::vector<TPacket> frame = encoder.Encode(dark);
  // Each frame's packets: those of frame 1 with the frame's own number.
  const std::uint64_t perFrame = DumpSize(1, protocol, frame);
  std::uint64_t size = 0;
  for (std::size_t digits = 1, first = 1; first <= frameCount; ++digits, first *= 10) {
    const std::size_t last = std::min(frameCount, first * 10 - 1);
    size += (last - first + 1) * (perFrame + (digits - 1) * frame.size());
  }
  size += DumpSize(1, protocol, encoder.Discovery());
  size += DumpSize(frameCount, protocol, encoder.Finish());
  return size;
}

void WritePacketDump(std::span<const TLedFrame> frames, const TLiveSettings& settings,
                     TOutputStream& out) {
  const TLiveProtocol protocol = settings.Target.Protocol;
  TLiveEncoder encoder(settings);
  for (std::size_t n = 0; n < frames.size() && !out.Failed(); ++n) {
    for (const TPacket& packet : encoder.Encode(frames[n].Channels)) {
      out.Put(HexDump(n + 1, protocol, packet));
    }
    // The universes are announced once the first frame is out, as when sent.
    if (n == 0) {
      for (const TPacket& packet : encoder.Discovery()) out.Put(HexDump(1, protocol, packet));
    }
  }
  for (const TPacket& packet : encoder.Finish()) {
    out.Put(HexDump(frames.size(), protocol, packet));
  }
}
