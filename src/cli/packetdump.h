// What `send --dry-run` writes in place of sending: every packet of every frame,
// the universes' announcement after the first frame and the stream's end, in the
// order they would be sent, each as a title line and 16 bytes a line in hex.
#pragma once

#include <cstdint>
#include <span>

#include "core/formats/outputstream.h"
#include "core/live/ledframe.h"
#include "core/live/livesettings.h"

// The dump of `frameCount` frames with `settings`, worked out before any frame is
// made: every frame's packets have the sizes and labels of the first's, which
// depend on the LEDs the wiring has and never on their colours.
std::uint64_t PacketDumpSize(std::size_t frameCount, const TLiveSettings& settings);

// Writes the dump of `frames` to `out`, packet by packet as they are encoded.
void WritePacketDump(std::span<const TLedFrame> frames, const TLiveSettings& settings,
                     TOutputStream& out);
