// Frames held by shared, never-changed pointers, so that the frames document and
// every step of its history hold one copy of each frame they have in common: a
// frame is changed by putting a new frame in its place (copy on write). The one
// frame nothing else shares, the copy a stroke paints into, is changed where it
// is (TFramesDocument::SetCell). Read
// access looks as a TAnimation's does (Frames[i].Cells, Frames.size()).
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "core/frames/animation.h"

using TFramePtr = std::shared_ptr<const TAnimationFrame>;

// The frames in playing order, each shared.
class TFrameList {
 public:
  std::size_t size() const { return frames_.size(); }
  bool empty() const { return frames_.empty(); }
  const TAnimationFrame& operator[](std::size_t index) const { return *frames_[index]; }
  // The pointer itself, for sharing it and for telling whether two lists share.
  const TFramePtr& Shared(std::size_t index) const { return frames_[index]; }

  void Insert(std::size_t at, TFramePtr frame);
  void Erase(std::size_t at);
  void Replace(std::size_t at, TFramePtr frame);

  // Equal when the frames are equal in order; a shared frame is equal at once.
  friend bool operator==(const TFrameList& a, const TFrameList& b);

 private:
  std::vector<TFramePtr> frames_;
};

// A TAnimation whose frames are shared.
struct TSharedAnimation {
  TFrameList Frames;
  int LoopCount = 0;  // plays; 0 = forever

  friend bool operator==(const TSharedAnimation&, const TSharedAnimation&) = default;
};

// Every frame copied into a new shared frame, and back into plain frames.
TSharedAnimation ShareAnimation(const TAnimation& animation);
TAnimation CopyAnimation(const TSharedAnimation& animation);
// Equal when the frames, their delays and the loop count are.
bool operator==(const TSharedAnimation& shared, const TAnimation& plain);
