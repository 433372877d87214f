/*
 * Edits lists of shared frames by moving pointers, and converts between shared and plain
 * animations by copying each frame. Comparisons go from the cheap checks to the frames' contents.
 */
#include "core/frames/sharedframes.h"

#include <algorithm>

void TFrameList::Insert(std::size_t at, TFramePtr frame) {
  // `at` may equal the size, which appends; ShareAnimation relies on that.
  frames_.insert(frames_.begin() + static_cast<std::ptrdiff_t>(at), std::move(frame));
}

void TFrameList::Erase(std::size_t at) {
  frames_.erase(frames_.begin() + static_cast<std::ptrdiff_t>(at));
}

// The frame replaced lives on for as long as another list holds it.
void TFrameList::Replace(std::size_t at, TFramePtr frame) { frames_[at] = std::move(frame); }

bool operator==(const TFrameList& a, const TFrameList& b) {
  // Lists of different lengths are unequal. The pointers are compared first, so contents are read
  // only for frames not shared.
  return std::equal(a.frames_.begin(), a.frames_.end(), b.frames_.begin(), b.frames_.end(),
                    [](const TFramePtr& x, const TFramePtr& y) { return x == y || *x == *y; });
}

TSharedAnimation ShareAnimation(const TAnimation& animation) {
  TSharedAnimation shared;
  for (std::size_t i = 0; i < animation.Frames.size(); ++i) {
    shared.Frames.Insert(i, std::make_shared<const TAnimationFrame>(animation.Frames[i]));
  }
  shared.LoopCount = animation.LoopCount;
  return shared;
}

TAnimation CopyAnimation(const TSharedAnimation& animation) {
  TAnimation plain;
  plain.Frames.reserve(animation.Frames.size());
  for (std::size_t i = 0; i < animation.Frames.size(); ++i) {
    plain.Frames.push_back(animation.Frames[i]);
  }
  plain.LoopCount = animation.LoopCount;
  return plain;
}

bool operator==(const TSharedAnimation& shared, const TAnimation& plain) {
  if (shared.LoopCount != plain.LoopCount || shared.Frames.size() != plain.Frames.size()) {
    return false;
  }
  for (std::size_t i = 0; i < plain.Frames.size(); ++i) {
    // The sizes were found equal above, so the index fits both lists.
    if (!(shared.Frames[i] == plain.Frames[i])) return false;
  }
  return true;
}
