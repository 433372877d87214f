// When each frame of a run is due: on absolute deadlines, each one the delay
// after the deadline before it rather than after the moment the frame before
// went out, so the time a frame takes to make and send never adds up from
// frame to frame. A frame sent late leaves the next deadline where it was, and
// the run catches up; one sent a whole delay late or more (the sender was held
// up) starts the deadlines again from itself, so the frames it missed are not
// sent in a burst. No clock of its own: the caller says what time it is.
#pragma once

#include <chrono>

class TFrameDeadlines {
 public:
  using TTime = std::chrono::steady_clock::time_point;
  using TDuration = std::chrono::steady_clock::duration;

  // The first frame is due at `first`.
  explicit TFrameDeadlines(TTime first) : due_(first) {}

  // When the next frame is due.
  TTime Due() const { return due_; }

  // The frame due went out at `sent`; the next one is due `delay` after its
  // deadline, or `delay` after `sent` when that deadline had passed by then.
  // Returns the new deadline.
  TTime Sent(TTime sent, TDuration delay) {
    due_ += delay;
    if (sent >= due_) due_ = sent + delay;
    return due_;
  }

  // Starts the deadlines again: the next frame is due at `at`.
  void Restart(TTime at) { due_ = at; }

 private:
  TTime due_;
};
