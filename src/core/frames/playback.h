// Playing an animation: which frame shows at a moment of the play, worked out
// from the time since the play began, so a late timer tick shows the frame due
// then and the play keeps its real speed over any length.
#pragma once

#include <cstdint>
#include <span>

#include "core/frames/animation.h"

struct TPlaybackPosition {
  int Frame = 0;            // the frame shown at that moment
  bool Finished = false;    // the last play ended; Frame is then the last frame
  std::int64_t NextMs = 0;  // when the next frame is due, in ms from the start
};

// The time from the start of the first play to the start of `frame`.
std::int64_t FrameStartMs(const TAnimation& animation, int frame);

// The position `elapsedMs` after the start of a play that began at the start of
// frame `firstFrame`. The play goes on to the last frame and starts again from
// frame 0 until LoopCount plays (counted from frame 0; 0 plays forever) are over.
// An animation without frames is finished at frame 0.
TPlaybackPosition PlaybackPosition(const TAnimation& animation, int firstFrame,
                                   std::int64_t elapsedMs);
// The same for frames given by their delays in ms, in playing order.
TPlaybackPosition PlaybackPosition(std::span<const int> delaysMs, int loopCount, int firstFrame,
                                   std::int64_t elapsedMs);
