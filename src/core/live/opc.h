// Open Pixel Control over TCP (port 7890): one "set pixel colours" message
// (command 0) to channel 0 a frame: channel, command, the data's length (most
// significant byte first) and the colour bytes.
#pragma once

#include <vector>

#include "core/live/packet.h"

inline constexpr int OpcPort = 7890;
inline constexpr int OpcHeaderSize = 4;

std::vector<TPacket> EncodeOpc(TChannels channels);
