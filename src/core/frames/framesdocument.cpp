/*
 * Edits a list of shared frames: a change builds a new frame and swaps its pointer in, so the
 * states in the history and the saved frames stay as they were. Commands run through AsStep, which
 * keeps the state from before the outermost step and gives both ends to the history, where a step
 * that altered nothing is dropped. Strokes paint with SetCell between BeginStroke and EndStroke,
 * the one place a frame is changed in place. Frames and Ids are parallel lists that must change
 * together, and Current must index both.
 */
#include "core/frames/framesdocument.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

namespace {

TAnimationFrame BlackFrame(TGridSize size) {
  TAnimationFrame frame;
  frame.Cells = TCellGrid(size, BlackIndex);
  return frame;
}

// Whether every frame has the size of the first.
bool OneSize(const std::vector<TAnimationFrame>& frames) {
  // On an empty list the lambda never runs, so front() is not reached and the answer is true;
  // callers refuse empty lists themselves.
  return std::all_of(frames.begin(), frames.end(), [&](const TAnimationFrame& frame) {
    return frame.Cells.Size() == frames.front().Cells.Size();
  });
}

}  // namespace

TFramesDocument::TFramesDocument() {
  state_.Animation.Frames.Insert(
      0, std::make_shared<const TAnimationFrame>(BlackFrame(FieldGridSize)));
  state_.Ids.push_back(0);
  saved_ = state_.Animation;
  // Holds the same pointer as the frame list, not an equal frame, because Fresh compares
  // addresses.
  freshFrame_ = state_.Animation.Frames.Shared(0);
}

const TAnimationFrame& TFramesDocument::CurrentFrame() const {
  return state_.Animation.Frames[static_cast<std::size_t>(state_.Current)];
}

// A snapshot taken at another size (before a new size was undone or redone)
// is none.
TCellGrid TFramesDocument::ClearSnapshot() const {
  const auto found = clearSnapshots_.find(state_.Ids[static_cast<std::size_t>(state_.Current)]);
  return found != clearSnapshots_.end() && found->second.Size() == Size() ? found->second
                                                                          : TCellGrid(Size(), 0);
}

bool TFramesDocument::Fresh() const {
  // An edit swaps in another pointer and undo brings the first one back, so an undone change
  // counts as fresh again. The cells are still checked below, since Resize adopts a single frame
  // as the fresh one even when it is painted.
  if (Count() != 1 || state_.Animation.Frames.Shared(0) != freshFrame_) return false;
  const TCellGrid& cells = CurrentFrame().Cells;
  return std::all_of(cells.begin(), cells.end(),
                     [](std::uint8_t index) { return index == BlackIndex; });
}

std::size_t TFramesDocument::FramesHeld() const {
  std::unordered_set<const TAnimationFrame*> held;
  const auto add = [&](const TSharedAnimation& animation) {
    for (std::size_t i = 0; i < animation.Frames.size(); ++i) {
      // Counted by address, so a frame shared by the document, the saved frames and many history
      // states counts once.
      held.insert(animation.Frames.Shared(i).get());
    }
  };
  add(state_.Animation);
  add(saved_);
  history_.ForEachState([&](const TFramesState& state) { add(state.Animation); });
  return held.size();
}

// ---- Steps ------------------------------------------------------------------------

void TFramesDocument::BeginStep() {
  // Only the outermost call copies the state; nested ones just raise the depth.
  if (stepDepth_++ == 0) stepStart_ = state_;
}

void TFramesDocument::EndStep() {
  // An EndStep without a BeginStep is ignored. With two steps open the first call takes the depth
  // from 2 to 1 and returns, and the second reaches 0 and records.
  if (stepDepth_ == 0 || --stepDepth_ > 0) return;
  history_.Record(*stepStart_, state_);
  stepStart_.reset();
}

void TFramesDocument::BeginStroke() {
  if (!strokeStart_) strokeStart_ = state_;
}

void TFramesDocument::EndStroke() {
  // Dropped even when no stroke is open, so that the next cell painted starts from a copy again.
  strokeFrame_.reset();
  if (!strokeStart_) return;
  history_.Record(*strokeStart_, state_);
  strokeStart_.reset();
}

template <class Change>
void TFramesDocument::AsStep(Change&& change) {
  BeginStep();
  change();
  EndStep();
}

// ---- The current frame's content ------------------------------------------------------

// A frame equal to the one there stays shared: handing over the field's cells
// unchanged costs a comparison, no frame.
void TFramesDocument::ReplaceCurrent(const TAnimationFrame& frame) {
  if (CurrentFrame() == frame) return;
  state_.Animation.Frames.Replace(static_cast<std::size_t>(state_.Current),
                                  std::make_shared<const TAnimationFrame>(frame));
}

bool TFramesDocument::SetCurrentCells(const TCellGrid& cells) {
  // Opens no step itself: callers that want the change undoable wrap it in one, as ClearFrame and
  // PutCells do.
  if (cells.Size() != Size()) return false;
  if (CurrentFrame().Cells == cells) return true;
  TAnimationFrame frame = CurrentFrame();
  frame.Cells = cells;
  ReplaceCurrent(frame);
  return true;
}

bool TFramesDocument::SetClearSnapshot(const TCellGrid& cells) {
  if (cells.Size() != Size()) return false;
  // Filed under the frame's identity, not its position, so it follows the frame through moves.
  // Deleting a frame leaves its entry here, and undoing the deletion finds it again.
  clearSnapshots_[state_.Ids[static_cast<std::size_t>(state_.Current)]] = cells;
  return true;
}

// A stroke copies the frame once, at its first new cell, and paints the rest of
// its cells into that copy, as long as nothing but the document's frames holds
// it: a command run during the stroke, or anything else that shares the frame,
// makes the next cell copy it again, so no shared frame ever changes.
bool TFramesDocument::SetCell(int x, int y, std::uint8_t index) {
  const TCellGrid& cells = CurrentFrame().Cells;
  if (x < 0 || y < 0 || x >= cells.Width() || y >= cells.Height()) return false;
  if (cells.At(x, y) == index) return true;
  const auto at = static_cast<std::size_t>(state_.Current);
  // The two owners are the frame list and strokeFrame_ itself. A third, such as a state kept by a
  // command or a duplicate of the frame, sends the cell to the copy below, and so does another
  // frame becoming current.
  if (strokeFrame_ && state_.Animation.Frames.Shared(at) == strokeFrame_ &&
      strokeFrame_.use_count() == 2) {
    strokeFrame_->Cells.At(x, y) = index;
    return true;
  }
  auto frame = std::make_shared<TAnimationFrame>(CurrentFrame());
  frame->Cells.At(x, y) = index;
  state_.Animation.Frames.Replace(at, frame);
  // Kept only during a stroke, whose end releases it; outside one, every changed cell makes a new
  // frame.
  if (strokeStart_) strokeFrame_ = std::move(frame);
  return true;
}

void TFramesDocument::ClearFrame() {
  AsStep([&] {
    // Must come before the cells turn black, or the snapshot would be black too. Snapshots are not
    // part of the history, so undoing this step brings back the cells and leaves the snapshot.
    SetClearSnapshot(CurrentFrame().Cells);
    SetCurrentCells(TCellGrid(Size(), BlackIndex));
  });
}

void TFramesDocument::UndoClearFrame() {
  AsStep([&] { SetCurrentCells(ClearSnapshot()); });
}

// ---- Frame commands ------------------------------------------------------------------------

void TFramesDocument::Insert(int at, TFramePtr frame) {
  // The frame and its identity go in at the same index, so that Ids[i] keeps naming frame i.
  state_.Animation.Frames.Insert(static_cast<std::size_t>(at), std::move(frame));
  state_.Ids.insert(state_.Ids.begin() + at, nextId_++);
  state_.Current = at;
}

void TFramesDocument::AddFrame() {
  AsStep([&] {
    Insert(state_.Current + 1, std::make_shared<const TAnimationFrame>(BlackFrame(Size())));
  });
}

void TFramesDocument::DuplicateFrame() {
  AsStep([&] {
    // Both positions share one frame until either is edited; the new identity means the duplicate
    // starts without a clear snapshot.
    Insert(state_.Current + 1,
           state_.Animation.Frames.Shared(static_cast<std::size_t>(state_.Current)));
  });
}

bool TFramesDocument::DeleteFrame() {
  if (Count() <= 1) return false;
  AsStep([&] {
    state_.Animation.Frames.Erase(static_cast<std::size_t>(state_.Current));
    state_.Ids.erase(state_.Ids.begin() + state_.Current);
    // Count() is already the smaller number here. Deleting index 4 of 5 gives min(4, 3) = 3, the
    // new last frame; deleting index 1 stays at 1, now the frame that followed.
    state_.Current = std::min(state_.Current, Count() - 1);
  });
  return true;
}

bool TFramesDocument::MoveFrame(int from, int to) {
  if (from < 0 || from >= Count() || to < 0 || to >= Count() || from == to) return false;
  AsStep([&] {
    const TFramePtr frame = state_.Animation.Frames.Shared(static_cast<std::size_t>(from));
    const int id = state_.Ids[static_cast<std::size_t>(from)];
    // `to` is the index after the removal: moving 1 to 3 in A B C D leaves A C D, then gives A C D
    // B.
    state_.Animation.Frames.Erase(static_cast<std::size_t>(from));
    state_.Ids.erase(state_.Ids.begin() + from);
    state_.Animation.Frames.Insert(static_cast<std::size_t>(to), frame);
    state_.Ids.insert(state_.Ids.begin() + to, id);
    state_.Current = to;
  });
  return true;
}

bool TFramesDocument::SetDelay(int delayMs) {
  if (!IsFrameDelay(delayMs)) return false;
  AsStep([&] {
    // The frame may be shared with the history, so the delay is set on a copy. Setting the delay
    // it already has yields an equal frame, which ReplaceCurrent ignores, and no step is recorded.
    TAnimationFrame frame = CurrentFrame();
    frame.DelayMs = delayMs;
    ReplaceCurrent(frame);
  });
  return true;
}

bool TFramesDocument::SetLoopCount(int loopCount) {
  if (loopCount < 0 || loopCount > MaxLoopCount) return false;
  AsStep([&] { state_.Animation.LoopCount = loopCount; });
  return true;
}

bool TFramesDocument::InsertFrames(const std::vector<TAnimationFrame>& frames) {
  // The empty test must come first, as front() needs a frame. With 9,990 frames held, 10 more pass
  // and 11 are refused.
  if (frames.empty() || frames.size() > MaxAnimationFrames - state_.Animation.Frames.size() ||
      frames.front().Cells.Size() != Size() || !OneSize(frames)) {
    return false;
  }
  // Built anew in order rather than inserted one by one, so putting many frames
  // before many others costs the frames once, not once a frame.
  AsStep([&] {
    // With Current at 2, `first` is 3: old frames 0 to 2 are listed, then the new ones, then the
    // old ones from 3 on. Old frames keep their pointers and identities.
    const std::size_t first = static_cast<std::size_t>(state_.Current) + 1;
    TFrameList list;
    std::vector<int> ids;
    ids.reserve(state_.Ids.size() + frames.size());
    for (std::size_t i = 0; i < first; ++i) {
      list.Insert(list.size(), state_.Animation.Frames.Shared(i));
      ids.push_back(state_.Ids[i]);
    }
    for (const TAnimationFrame& frame : frames) {
      list.Insert(list.size(), std::make_shared<const TAnimationFrame>(frame));
      ids.push_back(nextId_++);
    }
    for (std::size_t i = first; i < state_.Animation.Frames.size(); ++i) {
      list.Insert(list.size(), state_.Animation.Frames.Shared(i));
      ids.push_back(state_.Ids[i]);
    }
    state_.Animation.Frames = std::move(list);
    state_.Ids = std::move(ids);
    state_.Current = static_cast<int>(first);
  });
  return true;
}

bool TFramesDocument::PutCells(const TCellGrid& cells) {
  if (cells.Size() != Size()) return false;
  AsStep([&] { SetCurrentCells(cells); });
  return true;
}

bool TFramesDocument::ReplaceFrames(const TAnimation& animation) {
  if (animation.Frames.empty() || animation.Frames.size() > MaxAnimationFrames ||
      !OneSize(animation.Frames)) {
    return false;
  }
  AsStep([&] {
    state_.Animation = ShareAnimation(animation);
    state_.Ids.clear();
    // New identities keep the snapshots of the replaced frames from turning up on the new ones.
    for (std::size_t i = 0; i < animation.Frames.size(); ++i) state_.Ids.push_back(nextId_++);
    state_.Current = 0;
  });
  return true;
}

TStatus TFramesDocument::Resize(TGridSize size, TKeptCorner corner) {
  if (TStatus problem = GridSizeProblem(size.Width, size.Height)) return problem;
  // 256 x 256 is 65,536 dots, so 1,024 such frames make exactly 67,108,864 and pass, while 1,025
  // are refused.
  if (size.Dots() * state_.Animation.Frames.size() > MaxAnimationDots) {
    return InvalidArgument(std::to_string(Count()) + " frames of " + SizeText(size) +
                           " dots would hold more than " + std::to_string(MaxAnimationDots) +
                           " dots");
  }
  if (size == Size()) return std::nullopt;
  AsStep([&] {
    TFrameList frames;
    for (std::size_t i = 0; i < state_.Animation.Frames.size(); ++i) {
      TAnimationFrame frame = state_.Animation.Frames[i];
      frame.Cells = ResizedCells(frame.Cells, size, corner);
      frames.Insert(i, std::make_shared<const TAnimationFrame>(std::move(frame)));
    }
    state_.Animation.Frames = std::move(frames);
  });
  // Since undo does not touch snapshots, undoing the resize leaves them at the new size, and
  // ClearSnapshot then answers with a grid of 0 until a redo or a new snapshot.
  for (auto& [id, snapshot] : clearSnapshots_) {
    if (snapshot.Size() != size) snapshot = ResizedCells(snapshot, size, corner);
  }
  // The resized frame is a new pointer, so without this a resized blank document would no longer
  // count as fresh.
  if (Count() == 1) freshFrame_ = state_.Animation.Frames.Shared(0);
  return std::nullopt;
}

bool TFramesDocument::Undo() {
  if (!history_.Undo(state_)) return false;
  // The restored state brings its own Current, so undo also returns to the frame that was current
  // when the step began.
  state_.Current = std::clamp(state_.Current, 0, Count() - 1);
  return true;
}

bool TFramesDocument::Redo() {
  if (!history_.Redo(state_)) return false;
  state_.Current = std::clamp(state_.Current, 0, Count() - 1);
  return true;
}

bool TFramesDocument::SelectFrame(int index) {
  if (index < 0 || index >= Count()) return false;
  state_.Current = index;
  return true;
}

bool TFramesDocument::Open(const TAnimation& animation) {
  if (animation.Frames.empty() || !OneSize(animation.Frames)) return false;
  state_.Animation = ShareAnimation(animation);
  state_.Ids.clear();
  for (std::size_t i = 0; i < animation.Frames.size(); ++i) state_.Ids.push_back(nextId_++);
  state_.Current = 0;
  // Must follow the replacement, as it copies the frames now in state_. The history is not emptied
  // by opening.
  MarkSaved();
  return true;
}

// ---- Playing ---------------------------------------------------------------------------------

void TFramesDocument::StartPlay(std::int64_t nowMs) {
  playStartMs_ = nowMs;
  // Remembered apart from Current, so selecting another frame while playing does not shift the
  // position.
  playFirstFrame_ = state_.Current;
}

TPlaybackPosition TFramesDocument::PlayPosition(std::int64_t nowMs) const {
  // Gathered anew on each call and combined with the time since the start, so a delay changed
  // during play counts from the next call.
  std::vector<int> delays;
  delays.reserve(state_.Animation.Frames.size());
  for (std::size_t i = 0; i < state_.Animation.Frames.size(); ++i) {
    delays.push_back(state_.Animation.Frames[i].DelayMs);
  }
  return PlaybackPosition(delays, state_.Animation.LoopCount, playFirstFrame_,
                          nowMs - playStartMs_);
}
