#include "core/live/opc.h"

std::vector<TPacket> EncodeOpc(TChannels channels) {
  TPacket packet;
  packet.Bytes.reserve(OpcHeaderSize + channels.size());
  packet.Bytes.push_back(0);  // channel 0: every output
  packet.Bytes.push_back(0);  // command 0: set pixel colours
  PutBigEndian16(packet.Bytes, static_cast<unsigned>(channels.size()));
  packet.Bytes.insert(packet.Bytes.end(), channels.begin(), channels.end());
  return {std::move(packet)};
}
