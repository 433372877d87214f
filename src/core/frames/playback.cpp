/*
 * Works out the frame due at a moment from the frames' delays alone, keeping nothing between
 * calls. The overload for an animation gathers its delays and hands them to the one for a span,
 * which adds the start frame's offset to the elapsed time, divides by the length of a play and
 * walks the delays through the remainder.
 */
#include "core/frames/playback.h"

#include <algorithm>
#include <vector>

std::int64_t FrameStartMs(const TAnimation& animation, int frame) {
  std::int64_t start = 0;
  // A frame past the end gives the length of a whole play, a negative one 0.
  const int count = std::min(frame, static_cast<int>(animation.Frames.size()));
  for (int i = 0; i < count; ++i) start += animation.Frames[static_cast<std::size_t>(i)].DelayMs;
  return start;
}

namespace {

std::int64_t StartOf(std::span<const int> delaysMs, int frame) {
  std::int64_t start = 0;
  const int count = std::min(frame, static_cast<int>(delaysMs.size()));
  for (int i = 0; i < count; ++i) start += delaysMs[static_cast<std::size_t>(i)];
  return start;
}

}  // namespace

TPlaybackPosition PlaybackPosition(const TAnimation& animation, int firstFrame,
                                   std::int64_t elapsedMs) {
  std::vector<int> delays;
  delays.reserve(animation.Frames.size());
  for (const TAnimationFrame& frame : animation.Frames) delays.push_back(frame.DelayMs);
  return PlaybackPosition(delays, animation.LoopCount, firstFrame, elapsedMs);
}

TPlaybackPosition PlaybackPosition(std::span<const int> delaysMs, int loopCount, int firstFrame,
                                   std::int64_t elapsedMs) {
  const int count = static_cast<int>(delaysMs.size());
  if (count == 0) return TPlaybackPosition{0, true, 0};
  const std::int64_t length = StartOf(delaysMs, count);
  const std::int64_t offset = StartOf(delaysMs, std::clamp(firstFrame, 0, count - 1));
  const std::int64_t time = offset + std::max<std::int64_t>(elapsedMs, 0);
  // With delays that sum to 0 there is nothing to divide by: the play stays 0 and the loop below
  // falls through.
  const std::int64_t play = length > 0 ? time / length : 0;
  if (loopCount > 0 && play >= loopCount) {
    return TPlaybackPosition{count - 1, true, loopCount * length - offset};
  }
  std::int64_t within = length > 0 ? time % length : 0;
  std::int64_t start = play * length;
  for (int frame = 0; frame < count; ++frame) {
    const int delay = delaysMs[static_cast<std::size_t>(frame)];
    // Delays 100 and 50, first frame 1, 60 ms elapsed: time 160 is play 1 with 10 ms within, so
    // frame 0 shows until 150 + 100 - 100 = 150 ms.
    if (within < delay) return TPlaybackPosition{frame, false, start + delay - offset};
    within -= delay;
    start += delay;
  }
  // Only frames without delay get here; the play has nothing left to show.
  return TPlaybackPosition{count - 1, true, time - offset};
}
