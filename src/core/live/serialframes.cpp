#include "core/live/serialframes.h"

#include <algorithm>

std::vector<TPacket> EncodeTpm2(TChannels channels) {
  TPacket packet;
  packet.Bytes.reserve(channels.size() + 5);
  packet.Bytes.push_back(Tpm2Start);
  packet.Bytes.push_back(Tpm2DataFrame);
  PutBigEndian16(packet.Bytes, static_cast<unsigned>(channels.size()));
  packet.Bytes.insert(packet.Bytes.end(), channels.begin(), channels.end());
  packet.Bytes.push_back(Tpm2End);
  return {std::move(packet)};
}

std::vector<TPacket> EncodeAdalight(TChannels channels) {
  const unsigned less = static_cast<unsigned>(std::max<std::size_t>(channels.size() / 3, 1) - 1);
  TPacket packet;
  packet.Bytes.reserve(channels.size() + 6);
  packet.Bytes.push_back('A');
  packet.Bytes.push_back('d');
  packet.Bytes.push_back('a');
  const std::uint8_t high = static_cast<std::uint8_t>(less >> 8);
  const std::uint8_t low = static_cast<std::uint8_t>(less);
  packet.Bytes.push_back(high);
  packet.Bytes.push_back(low);
  packet.Bytes.push_back(static_cast<std::uint8_t>(high ^ low ^ 0x55));
  packet.Bytes.insert(packet.Bytes.end(), channels.begin(), channels.end());
  return {std::move(packet)};
}

TSerialPace SerialPaceOf(int baud, int ledCount) {
  TSerialPace pace;
  const long long bitsPerSecond = std::max(baud, 1);
  pace.ChunkTime = std::chrono::microseconds(pace.ChunkBytes * 10LL * 1000000 / bitsPerSecond);
  pace.ShowTime = std::chrono::microseconds(30LL * ledCount + 300);
  return pace;
}

void TSerialPacer::Written(TClock::time_point at, std::size_t bytes) {
  const auto carried = Pace.ChunkTime * static_cast<long>(bytes) / std::max(Pace.ChunkBytes, 1);
  LineFreeAt = std::max(LineFreeAt, at) + std::chrono::duration_cast<TClock::duration>(carried);
  Next = LineFreeAt - std::chrono::duration_cast<TClock::duration>(Pace.ChunkTime / 4);
}

bool IsSerialBaud(int baud) {
  constexpr int rates[] = {9600,   19200,  38400,  57600,   115200,  230400,  460800,
                           500000, 576000, 921600, 1000000, 1152000, 1500000, 2000000};
  return std::find(std::begin(rates), std::end(rates), baud) != std::end(rates);
}
