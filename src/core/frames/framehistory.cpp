/*
 * Keeps whole states on two stacks; undo and redo are one move in opposite directions, so Step
 * serves both with the stacks swapped.
 */
#include "core/frames/framehistory.h"

#include <utility>

bool SameFrames(const TFramesState& a, const TFramesState& b) {
  return a.Animation == b.Animation && a.Ids == b.Ids;
}

void TFrameHistory::Record(const TFramesState& before, const TFramesState& now) {
  if (SameFrames(before, now)) return;
  undo_.push_back(before);
  if (undo_.size() > HistorySteps) undo_.pop_front();
  redo_.clear();
}

namespace {

// The empty check comes first because `state` is moved onto `to` before its replacement arrives; a
// later return would leave the caller a moved-from state.
bool Step(std::deque<TFramesState>& from, std::deque<TFramesState>& to, TFramesState& state) {
  if (from.empty()) return false;
  to.push_back(std::move(state));
  state = std::move(from.back());
  from.pop_back();
  return true;
}

}  // namespace

bool TFrameHistory::Undo(TFramesState& state) { return Step(undo_, redo_, state); }

bool TFrameHistory::Redo(TFramesState& state) { return Step(redo_, undo_, state); }

void TFrameHistory::ForEachState(const std::function<void(const TFramesState&)>& visit) const {
  for (const TFramesState& state : undo_) visit(state);
  for (const TFramesState& state : redo_) visit(state);
}
