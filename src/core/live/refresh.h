// When a sender sends a frame that has not changed again, and when it announces
// its universes. E1.31 asks a source whose data stops changing to send it three
// times, then to keep it alive at most a second apart (receivers let go of a
// source silent for 2.5 s); an E1.31 source announces its universes every 10 s.
// Receivers of the other protocols let go of a silent source too (WLED leaves
// its realtime mode after 2.5 s by default): they need no repeats, only the
// frame again at the same pace. No clock of its own: the caller says what time
// it is, so the rule is tested on made-up times.
#pragma once

#include <chrono>

#include "core/live/e131.h"

class TRefreshSchedule {
 public:
  using TTime = std::chrono::steady_clock::time_point;

  // The sends of unchanged data before the keep-alive pace, and their spacing:
  // a little slower than DMX512's fastest refresh (44 a second).
  static constexpr int UnchangedSends = 3;
  static constexpr std::chrono::milliseconds RepeatSpacing{25};
  // Then one send this far apart: well inside the second the standard allows.
  static constexpr std::chrono::milliseconds KeepAliveSpacing{850};
  static constexpr std::chrono::seconds AnnouncementSpacing{E131DiscoveryIntervalSeconds};

  // Unchanged data go out `unchangedSends` times RepeatSpacing apart before the
  // keep-alive pace: E1.31's three, or 1 for the frame again at that pace alone.
  explicit TRefreshSchedule(int unchangedSends = UnchangedSends)
      : unchangedSends_(unchangedSends) {}

  // A frame went out at `at`; `changed` when its data differ from the frame before.
  void FrameSent(TTime at, bool changed) {
    sends_ = changed ? 1 : sends_ + 1;
    lastSent_ = at;
  }
  // When the last frame is due again (meaningless before the first frame).
  TTime RefreshDue() const {
    return lastSent_ + (sends_ < unchangedSends_ ? std::chrono::milliseconds(RepeatSpacing)
                                                 : std::chrono::milliseconds(KeepAliveSpacing));
  }

  // The universes were announced at `at`.
  void Announced(TTime at) {
    lastAnnounced_ = at;
    announced_ = true;
  }
  // When they are to be announced next: at once before the first time.
  TTime AnnouncementDue() const {
    return announced_ ? lastAnnounced_ + AnnouncementSpacing : TTime::min();
  }

 private:
  int unchangedSends_;
  TTime lastSent_{};
  int sends_ = 0;
  TTime lastAnnounced_{};
  bool announced_ = false;
};
