// Raw RGB frames: each frame of the animation as its dots' red, green and blue
// bytes, top row first and each row left to right, bent by a gamma, one frame
// after the other with nothing before, between or after them. A sequencer's
// matrix effect reads them at the size it is told.
#pragma once

#include <cstdint>

#include "core/formats/outputstream.h"
#include "core/frames/animation.h"

// W x H x 3 bytes a frame.
std::uint64_t RawFramesSize(const TAnimation& animation);

// Writes every frame to `out`, a frame at a time.
void WriteRawFrames(const TAnimation& animation, double gamma, TOutputStream& out);
