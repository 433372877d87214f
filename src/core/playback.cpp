#include "playback.h"

#include <algorithm>

std::int64_t FrameStartMs(const TAnimation& animation, int frame) {
  std::int64_t start = 0;
  const int count = std::min(frame, static_cast<int>(animation.Frames.size()));
  for (int i = 0; i < count; ++i) start += animation.Frames[static_cast<std::size_t>(i)].DelayMs;
  return start;
}

TPlaybackPosition PlaybackPosition(const TAnimation& animation, int firstFrame,
                                   std::int64_t elapsedMs) {
  const int count = static_cast<int>(animation.Frames.size());
  if (count == 0) return TPlaybackPosition{0, true, 0};
  const std::int64_t length = FrameStartMs(animation, count);
  const std::int64_t offset = FrameStartMs(animation, std::clamp(firstFrame, 0, count - 1));
  const std::int64_t time = offset + std::max<std::int64_t>(elapsedMs, 0);
  const std::int64_t play = length > 0 ? time / length : 0;
  if (animation.LoopCount > 0 && play >= animation.LoopCount) {
    return TPlaybackPosition{count - 1, true, animation.LoopCount * length - offset};
  }
  std::int64_t within = length > 0 ? time % length : 0;
  std::int64_t start = play * length;
  for (int frame = 0; frame < count; ++frame) {
    const int delay = animation.Frames[static_cast<std::size_t>(frame)].DelayMs;
    if (within < delay) return TPlaybackPosition{frame, false, start + delay - offset};
    within -= delay;
    start += delay;
  }
  // Only frames without delay get here; the play has nothing left to show.
  return TPlaybackPosition{count - 1, true, time - offset};
}
