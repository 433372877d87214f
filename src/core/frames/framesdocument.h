// The frames as a document: the frames of the animation with their identities
// and clear-all snapshots, the current frame, the history of every change and
// whether the frames changed since they were opened or saved. The Frame menu's
// commands and the frames window's act on it; it needs no screen.
//
// It is the model of a window that shows the current frame: every stroke and
// command changes the frames here first, and the window's field only shows them.
//
// History: a command that changes the frames is one step; commands run between
// BeginStep and EndStep (which nest) make one step together, as do the changes
// between BeginStroke and EndStroke (a press on the field to its release), kept
// beside the commands run during the stroke. Choosing the current frame, the
// snapshots and open's marking as saved are no steps.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "core/field/gridresize.h"
#include "core/frames/framehistory.h"
#include "core/frames/playback.h"

class TFramesDocument {
 public:
  // One black frame of the default delay, playing forever, as saved.
  TFramesDocument();

  // The frames; references stay valid as long as the document.
  const TSharedAnimation& Animation() const { return state_.Animation; }
  const int& Current() const { return state_.Current; }
  int Count() const { return static_cast<int>(state_.Animation.Frames.size()); }
  const TAnimationFrame& CurrentFrame() const;
  // The size of every frame.
  TGridSize Size() const { return state_.Animation.Frames[0].Cells.Size(); }
  const std::vector<int>& Ids() const { return state_.Ids; }
  TAnimation Copy() const { return CopyAnimation(state_.Animation); }
  // The frames as they were last opened or saved, and whether they differ now.
  const TSharedAnimation& Saved() const { return saved_; }
  bool ChangedSinceSaved() const { return !(state_.Animation == saved_); }
  // The current frame's clear-all snapshot: all 0 (red) before it was first set.
  TCellGrid ClearSnapshot() const;
  std::size_t UndoSteps() const { return history_.UndoSteps(); }
  std::size_t RedoSteps() const { return history_.RedoSteps(); }
  // How many distinct frames the document, its saved frames and its history hold.
  std::size_t FramesHeld() const;
  // Whether the frames are as a new document or a new size left them: one
  // black frame, never painted since (a change undone counts as none).
  bool Fresh() const;

  void BeginStep();
  void EndStep();
  void BeginStroke();  // a second press before the release keeps the first start
  void EndStroke();
  bool StrokeOpen() const { return strokeStart_.has_value(); }

  // The current frame's cells and snapshot, as the field shows and holds them;
  // cells of another size than the frames' are refused (false), and so is such
  // a snapshot.
  bool SetCurrentCells(const TCellGrid& cells);
  bool SetClearSnapshot(const TCellGrid& cells);
  // Cell (x, y) of the current frame, as a stroke paints it; no step of its own
  // (a stroke makes one). False, changing nothing, for a cell outside the frame.
  bool SetCell(int x, int y, std::uint8_t index);

  // The commands; each is one step when it changes the frames, and those that
  // can be refused say whether they were done.
  void ClearFrame();      // snapshot = cells, then every cell black
  void UndoClearFrame();  // cells = snapshot
  void AddFrame();        // a black frame after the current one becomes current
  void DuplicateFrame();  // a copy, after the current one, becomes current
  bool DeleteFrame();     // the current one, unless it is the last; the next becomes current
  bool MoveFrame(int from, int to);  // the moved frame becomes current
  bool SetDelay(int delayMs);        // the current frame's; IsFrameDelay only
  bool SetLoopCount(int loopCount);  // 0 (forever) to MaxLoopCount
  // Pictures and text made into frames. InsertFrames puts `frames`, with their
  // delays, after the current frame, the first of them current; refused without
  // frames, with a frame of another size than the frames', or when the animation
  // would hold more than MaxAnimationFrames. PutCells gives the current frame
  // `cells`, its delay kept; refused for cells of another size. ReplaceFrames
  // makes `animation` (with its loop count) the frames, the first current, as a
  // step (unlike Open, the frames saved stay as they were); refused without
  // frames, with frames of more than one size or with more than
  // MaxAnimationFrames.
  bool InsertFrames(const std::vector<TAnimationFrame>& frames);
  bool PutCells(const TCellGrid& cells);
  bool ReplaceFrames(const TAnimation& animation);
  // Every frame and its clear snapshot at `size`, the dots kept from `corner`
  // (ResizedCells), as one step. Refused, changing nothing, for a size no frame
  // has or one that would take the frames past MaxAnimationDots.
  TStatus Resize(TGridSize size, TKeptCorner corner);
  bool Undo();
  bool Redo();
  // No step: a change of the current frame changes no frame.
  bool SelectFrame(int index);
  // The animation's frames, with new identities, the first current, as saved;
  // part of an open step, no step of its own. Refused without frames and with
  // frames of more than one size.
  bool Open(const TAnimation& animation);
  // The frames as they are now are the saved ones.
  void MarkSaved() { saved_ = state_.Animation; }

  // Playing from the current frame, counted from `nowMs` on a monotonic clock.
  void StartPlay(std::int64_t nowMs);
  TPlaybackPosition PlayPosition(std::int64_t nowMs) const;
  std::int64_t PlayStartMs() const { return playStartMs_; }

 private:
  // Makes the change one step unless a step is open already.
  template <class Change>
  void AsStep(Change&& change);
  void ReplaceCurrent(const TAnimationFrame& frame);
  void Insert(int at, TFramePtr frame);

  TFramesState state_;
  TSharedAnimation saved_;
  std::map<int, TCellGrid> clearSnapshots_;  // by frame identity
  int nextId_ = 1;
  TFrameHistory history_;
  std::optional<TFramesState> stepStart_;
  int stepDepth_ = 0;
  std::optional<TFramesState> strokeStart_;
  // The current frame's copy a stroke paints into, held only by state_ and this
  // while the stroke paints it (see SetCell).
  std::shared_ptr<TAnimationFrame> strokeFrame_;
  TFramePtr freshFrame_;  // the black frame a new document or size started with
  std::int64_t playStartMs_ = 0;
  int playFirstFrame_ = 0;
};
