// The history of the frames: undo and redo through the last HistorySteps steps.
// A step keeps the frames as they were before it, sharing every frame it did not
// change with the steps around it and with the document, so a step costs its
// changed frames and two small vectors (a pointer and an identity a frame).
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <vector>

#include "core/frames/sharedframes.h"

// How many steps undo goes back at most.
inline constexpr std::size_t HistorySteps = 200;

// The frames as the history keeps them. Each frame has an identity that stays
// with it through moves, so what belongs to a frame (its clear-all snapshot)
// stays with it too.
struct TFramesState {
  TSharedAnimation Animation;
  std::vector<int> Ids;
  int Current = 0;
};

// Whether two states hold the same frames in the same order: the current frame
// alone is no change.
bool SameFrames(const TFramesState& a, const TFramesState& b);

class TFrameHistory {
 public:
  // A step back from `now` to `before`, unless they hold the same frames; a new
  // step forgets what could be redone, and the oldest goes past HistorySteps.
  void Record(const TFramesState& before, const TFramesState& now);
  // `state` becomes the state before the last step (after the last undone one
  // for Redo), and the state it was can be redone (undone); false, `state` as it
  // was, when there is no such step.
  bool Undo(TFramesState& state);
  bool Redo(TFramesState& state);
  std::size_t UndoSteps() const { return undo_.size(); }
  std::size_t RedoSteps() const { return redo_.size(); }
  // Every state kept, undo's and redo's.
  void ForEachState(const std::function<void(const TFramesState&)>& visit) const;

 private:
  std::deque<TFramesState> undo_;
  std::deque<TFramesState> redo_;
};
