// The frames document: command sequences and the frames, current frame, clear
// snapshot, history and changed-since-saved they leave; the history's limit;
// frames shared between the document and its steps; playing on a given clock.
#include "core/frames/framesdocument.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Every cell of palette index `index`: frames told apart by one number.
TCellIndices Uniform(int index) {
  TCellIndices cells{};
  cells.fill(static_cast<std::uint8_t>(index));
  return cells;
}

// Runs a script of commands, separated by ';':
//   paint N     a stroke that makes the current frame's cells all N
//   set N       the field's cells handed over (all N), no step of its own
//   snap N      the field's clear snapshot handed over (all N)
//   press, release   a stroke begun and ended (release hands nothing over)
//   begin, end  an open step
//   add, dup, del, clear, unclear, undo, redo, save
//   move A B, select N, delay MS, loop N
//   open N...   an animation of frames all N, M, ...
//   insert N... frames all N, M, ... put after the current one
//   put N       the current frame's cells made all N, as a command
//   replace N...   the frames made all N, M, ..., as a command
void RunScript(TFramesDocument& document, const std::string& script) {
  std::istringstream commands(script);
  std::string command;
  while (std::getline(commands, command, ';')) {
    std::istringstream words(command);
    std::string verb;
    words >> verb;
    int a = 0, b = 0;
    if (verb == "paint") {
      words >> a;
      document.BeginStroke();
      document.SetCurrentCells(Uniform(a));
      document.EndStroke();
    } else if (verb == "set") {
      words >> a;
      document.SetCurrentCells(Uniform(a));
    } else if (verb == "snap") {
      words >> a;
      document.SetClearSnapshot(Uniform(a));
    } else if (verb == "press") {
      document.BeginStroke();
    } else if (verb == "release") {
      document.EndStroke();
    } else if (verb == "begin") {
      document.BeginStep();
    } else if (verb == "end") {
      document.EndStep();
    } else if (verb == "add") {
      document.AddFrame();
    } else if (verb == "dup") {
      document.DuplicateFrame();
    } else if (verb == "del") {
      document.DeleteFrame();
    } else if (verb == "clear") {
      document.ClearFrame();
    } else if (verb == "unclear") {
      document.UndoClearFrame();
    } else if (verb == "undo") {
      document.Undo();
    } else if (verb == "redo") {
      document.Redo();
    } else if (verb == "save") {
      document.MarkSaved();
    } else if (verb == "move") {
      words >> a >> b;
      document.MoveFrame(a, b);
    } else if (verb == "select") {
      words >> a;
      document.SelectFrame(a);
    } else if (verb == "delay") {
      words >> a;
      document.SetDelay(a);
    } else if (verb == "loop") {
      words >> a;
      document.SetLoopCount(a);
    } else if (verb == "open" || verb == "insert" || verb == "replace") {
      TAnimation animation;
      while (words >> a) animation.Frames.push_back({Uniform(a), DefaultFrameDelayMs});
      if (verb == "open") {
        document.Open(animation);
      } else if (verb == "insert") {
        document.InsertFrames(animation.Frames);
      } else {
        document.ReplaceFrames(animation);
      }
    } else if (verb == "put") {
      words >> a;
      document.PutCells(Uniform(a));
    } else if (!verb.empty()) {
      ADD_FAILURE() << "no such command: " << verb;
    }
  }
}

// Each frame's cells as the one index they all hold, or -1 for mixed cells.
std::vector<int> FrameIndices(const TFramesDocument& document) {
  std::vector<int> indices;
  for (int i = 0; i < document.Count(); ++i) {
    const TCellGrid& cells = document.Animation().Frames[static_cast<std::size_t>(i)].Cells;
    indices.push_back(cells == Uniform(cells[0]) ? cells[0] : -1);
  }
  return indices;
}

struct ScriptCase {
  const char* Name;
  const char* Script;
  std::vector<int> Frames;  // each frame's index, in order
  int Current;
  std::size_t Undo;
  std::size_t Redo;
  bool Changed;       // since opened or saved
  int Snapshot = -1;  // the current frame's snapshot's index; -1 unchecked
};

void PrintTo(const ScriptCase& c, std::ostream* out) { *out << c.Name << ": " << c.Script; }

class Scripts : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(Scripts, LeaveTheFramesCurrentHistoryAndChangedAsExpected) {
  const ScriptCase& c = GetParam();
  TFramesDocument document;
  RunScript(document, c.Script);
  EXPECT_EQ(FrameIndices(document), c.Frames);
  EXPECT_EQ(document.Current(), c.Current);
  EXPECT_EQ(document.UndoSteps(), c.Undo);
  EXPECT_EQ(document.RedoSteps(), c.Redo);
  EXPECT_EQ(document.ChangedSinceSaved(), c.Changed);
  if (c.Snapshot >= 0) {
    EXPECT_EQ(document.ClearSnapshot(), Uniform(c.Snapshot));
  }
  // Identities are distinct and as many as the frames.
  std::vector<int> ids = document.Ids();
  ASSERT_EQ(ids.size(), static_cast<std::size_t>(document.Count()));
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
}

constexpr int B = BlackIndex;

const ScriptCase ScriptCases[] = {
    {"Start", "", {B}, 0, 0, 0, false, 0},
    {"StrokeIsOneStep", "paint 1", {1}, 0, 1, 0, true},
    {"HandingOverIsNoStep", "set 1; set 2", {2}, 0, 0, 0, true},
    {"StrokeOverManyChangesIsOneStep", "press; set 1; set 2; set 3; release", {3}, 0, 1, 0, true},
    {"StrokeThatChangesNothingIsNoStep", "press; set 1; set 8; release", {B}, 0, 0, 0, false},
    {"SecondPressKeepsTheFirstStart",
     "press; set 1; press; set 2; release; undo",
     {B},
     0,
     0,
     1,
     false},
    {"CommandInAStrokeIsItsOwnStep", "press; set 1; add; release; undo", {B}, 0, 1, 1, false},
    {"AddAfterTheCurrent",
     "paint 1; add; paint 2; add; paint 3; select 1; add",
     {1, 2, B, 3},
     2,
     6,
     0,
     true},
    {"DuplicateAfterTheCurrent", "paint 1; add; paint 2; select 0; dup", {1, 1, 2}, 1, 4, 0, true},
    {"DeleteTheCurrent",
     "paint 1; add; paint 2; add; paint 3; select 1; del",
     {1, 3},
     1,
     6,
     0,
     true},
    {"DeleteTheLast", "paint 1; add; paint 2; del", {1}, 0, 4, 0, true},
    {"TheLastFrameStays", "paint 1; del; del", {1}, 0, 1, 0, true},
    {"MoveForward", "paint 1; add; paint 2; add; paint 3; move 0 2", {2, 3, 1}, 2, 6, 0, true},
    {"MoveBack", "paint 1; add; paint 2; add; paint 3; move 2 0", {3, 1, 2}, 0, 6, 0, true},
    {"MoveOntoItselfOrOutsideIsNothing",
     "paint 1; add; move 1 1; move 0 5; move -1 0",
     {1, B},
     1,
     2,
     0,
     true},
    {"SelectIsNoStep", "paint 1; add; select 0; select 7", {1, B}, 0, 2, 0, true},
    {"UndoGoesBack", "paint 1; add; paint 2; undo", {1, B}, 1, 2, 1, true},
    {"UndoToTheStart", "paint 1; add; paint 2; undo; undo; undo; undo", {B}, 0, 0, 3, false},
    {"RedoGoesForward",
     "paint 1; add; paint 2; undo; undo; redo; redo; redo",
     {1, 2},
     1,
     3,
     0,
     true},
    {"ANewStepForgetsRedo", "paint 1; undo; paint 2; redo", {2}, 0, 1, 0, true},
    {"UndoBringsBackDeletedAndMovedFrames",
     "paint 1; add; paint 2; add; paint 3; move 0 2; select 0; del; undo; undo",
     {1, 2, 3},
     2,
     5,
     2,
     true},
    {"HandedOverCellsJoinTheNextStep", "set 1; add; undo", {1}, 0, 0, 1, true},
    {"NestedStepsAreOne", "begin; add; begin; add; end; set 5; end", {B, B, 5}, 2, 1, 0, true},
    {"EmptyStepIsNone", "begin; select 0; end", {B}, 0, 0, 0, false},
    {"DelayAndLoopCountAreSteps", "delay 250; loop 3; undo", {B}, 0, 1, 1, true},
    {"RefusedDelaysAndLoopCounts",
     "delay 10; delay 255; delay 0; loop -1; loop 65537",
     {B},
     0,
     0,
     0,
     false},
    {"SavedIsUnchanged", "paint 1; add; save", {1, B}, 1, 2, 0, false},
    {"ChangedAfterSave", "paint 1; add; save; paint 2", {1, 2}, 1, 3, 0, true},
    {"UndoneToTheSavedIsUnchanged", "paint 1; add; save; paint 2; undo", {1, B}, 1, 2, 1, false},
    {"OpenReplacesTheFramesAsSaved", "paint 4; open 1 2 3", {1, 2, 3}, 0, 1, 0, false},
    {"OpenInAStepIsOneStep", "begin; open 1 2; end; undo", {B}, 0, 0, 1, true},
    {"OpenWithoutFramesIsRefused", "paint 4; open", {4}, 0, 1, 0, true},
    {"ClearTakesTheSnapshot", "paint 1; clear", {B}, 0, 2, 0, false, 1},
    {"UndoClearBringsItBack", "paint 1; clear; paint 2; unclear", {1}, 0, 4, 0, true, 1},
    {"ANewFramesSnapshotIsAllRed", "paint 1; clear; add; unclear", {B, 0}, 1, 4, 0, true, 0},
    {"TheSnapshotFollowsItsFrameThroughMoves",
     "paint 5; clear; add; move 1 0; select 1; unclear",
     {B, 5},
     1,
     5,
     0,
     true,
     5},
    {"HandedOverSnapshotsStayWithTheirFrame",
     "snap 3; add; snap 4; select 0; unclear; select 1; unclear",
     {3, 4},
     1,
     3,
     0,
     true,
     4},
    {"UndoLeavesTheSnapshots", "paint 1; clear; paint 2; clear; undo", {2}, 0, 3, 1, true, 2},
    {"InsertAfterTheCurrentFirstCurrent",
     "paint 1; add; paint 2; select 0; insert 3 4 5",
     {1, 3, 4, 5, 2},
     1,
     4,
     0,
     true},
    {"InsertAfterTheLast", "paint 1; insert 2 3", {1, 2, 3}, 1, 2, 0, true},
    {"InsertIsOneStepUndone", "paint 1; insert 2 3 4; undo", {1}, 0, 1, 1, true},
    {"InsertUndoneAndRedone", "paint 1; insert 2 3; undo; redo", {1, 2, 3}, 1, 2, 0, true},
    {"InsertWithoutFramesIsRefused", "paint 1; insert", {1}, 0, 1, 0, true},
    {"InsertedFramesHaveNoSnapshot", "paint 5; clear; insert 2; unclear", {B, 0}, 1, 4, 0, true, 0},
    {"PutIsOneStep", "paint 1; add; put 6", {1, 6}, 1, 3, 0, true},
    {"PutUndone", "paint 1; add; put 6; undo", {1, B}, 1, 2, 1, true},
    {"PutOfTheSameCellsIsNoStep", "paint 1; put 1", {1}, 0, 1, 0, true},
    {"PutWithHandedOverCellsInAStep", "begin; set 2; put 3; end; undo", {B}, 0, 0, 1, false},
    {"ReplaceIsOneStepAndNotSaved", "paint 4; add; replace 1 2 3", {1, 2, 3}, 0, 3, 0, true},
    {"ReplaceUndone", "paint 4; add; replace 1 2 3; undo", {4, B}, 1, 2, 1, true},
    {"ReplaceWithoutFramesIsRefused", "paint 4; replace", {4}, 0, 1, 0, true},
    {"ReplaceWithTheSavedFramesIsUnchanged", "replace 8", {B}, 0, 1, 0, false},
};

INSTANTIATE_TEST_SUITE_P(FramesDocument, Scripts, ::testing::ValuesIn(ScriptCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// Inserted frames keep their delays, the loop count stays; replaced frames
// bring theirs. Neither may pass the frames' limit.
TEST(FramesDocument, InsertAndReplaceKeepDelaysAndTheLimit) {
  TFramesDocument document;
  ASSERT_TRUE(document.SetLoopCount(3));
  ASSERT_TRUE(document.InsertFrames({{Uniform(1), 40}, {Uniform(2), 650}}));
  ASSERT_EQ(document.Count(), 3);
  EXPECT_EQ(document.Animation().Frames[1].DelayMs, 40);
  EXPECT_EQ(document.Animation().Frames[2].DelayMs, 650);
  EXPECT_EQ(document.Animation().LoopCount, 3);

  // The limit: up to MaxAnimationFrames in all, not one more.
  const std::vector<TAnimationFrame> many(MaxAnimationFrames - 3, {Uniform(4), 100});
  document.SelectFrame(0);
  ASSERT_TRUE(document.InsertFrames(many));
  EXPECT_EQ(document.Count(), MaxAnimationFrames);
  EXPECT_EQ(document.Current(), 1);
  EXPECT_EQ(document.Animation().Frames[MaxAnimationFrames - 2].Cells, Uniform(1));
  EXPECT_FALSE(document.InsertFrames({{Uniform(5), 100}}));
  EXPECT_EQ(document.Count(), MaxAnimationFrames);

  TAnimation replacement;
  replacement.Frames.assign(MaxAnimationFrames + 1, {Uniform(6), 100});
  replacement.LoopCount = 7;
  EXPECT_FALSE(document.ReplaceFrames(replacement));
  EXPECT_EQ(document.Count(), MaxAnimationFrames);
  replacement.Frames.resize(2);
  replacement.Frames[1].DelayMs = 30;
  ASSERT_TRUE(document.ReplaceFrames(replacement));
  EXPECT_TRUE(document.Animation() == replacement);
  ASSERT_TRUE(document.Undo());
  EXPECT_EQ(document.Count(), MaxAnimationFrames);
  EXPECT_EQ(document.Animation().LoopCount, 3);
}

TEST(FramesDocument, TheHistoryKeepsTheLastTwoHundredSteps) {
  TFramesDocument document;
  for (int i = 0; i < 250; ++i) document.AddFrame();
  EXPECT_EQ(document.UndoSteps(), HistorySteps);
  int undone = 0;
  while (document.Undo()) ++undone;
  EXPECT_EQ(undone, 200);
  EXPECT_EQ(document.Count(), 51) << "the first 50 adds are past the history";
  EXPECT_EQ(document.RedoSteps(), 200u);
  while (document.Redo()) {
  }
  EXPECT_EQ(document.Count(), 251);
}

// A step after changing one frame of N shares the other N - 1 with the document:
// the document, its saved frames and its history hold one copy of each frame.
TEST(FramesDocument, StepsShareTheFramesTheyDidNotChange) {
  constexpr int N = 40;
  TFramesDocument document;
  TAnimation animation;
  for (int i = 0; i < N; ++i) animation.Frames.push_back({Uniform(i % 8), DefaultFrameDelayMs});
  document.Open(animation);
  EXPECT_EQ(document.FramesHeld(), static_cast<std::size_t>(N));
  RunScript(document, "select 5; paint 8");
  ASSERT_EQ(document.UndoSteps(), 1u);
  EXPECT_EQ(document.FramesHeld(), static_cast<std::size_t>(N + 1))
      << "the step holds the frame it changed; the others are shared";
  RunScript(document, "dup; move 6 0; delay 20");
  EXPECT_EQ(document.FramesHeld(), static_cast<std::size_t>(N + 2))
      << "a duplicate and a move copy no frame; a delay copies one";
  for (int i = 0; i < 300; ++i) RunScript(document, "paint " + std::to_string(i % 8));
  EXPECT_EQ(document.UndoSteps(), HistorySteps);
  EXPECT_LE(document.FramesHeld(), static_cast<std::size_t>(N + 2 + HistorySteps));
  // Handing over the cells a frame has already copies nothing.
  const TFramePtr before = document.Animation().Frames.Shared(0);
  document.SetCurrentCells(document.CurrentFrame().Cells);
  EXPECT_EQ(document.Animation().Frames.Shared(0), before);
}

TEST(FramesDocument, UndoAfterOpenSharesNothingWithTheFramesBefore) {
  TFramesDocument document;
  RunScript(document, "paint 1; add; paint 2; begin; open 3 4; end");
  EXPECT_EQ(FrameIndices(document), (std::vector<int>{3, 4}));
  document.Undo();
  EXPECT_EQ(FrameIndices(document), (std::vector<int>{1, 2}));
  EXPECT_TRUE(document.ChangedSinceSaved()) << "the opened frames were the saved ones";
}

TEST(FramesDocument, PlaysFromTheCurrentFrameAtItsDelays) {
  TFramesDocument document;
  RunScript(document, "delay 100; add; delay 200; add; delay 300; loop 1; select 1");
  document.StartPlay(5000);
  struct Moment {
    std::int64_t Ms;
    int Frame;
    bool Finished;
  };
  for (const Moment m : {Moment{0, 1, false}, Moment{199, 1, false}, Moment{200, 2, false},
                         Moment{499, 2, false}, Moment{500, 2, true}}) {
    const TPlaybackPosition position = document.PlayPosition(5000 + m.Ms);
    EXPECT_EQ(position.Frame, m.Frame) << m.Ms;
    EXPECT_EQ(position.Finished, m.Finished) << m.Ms;
  }
}

TEST(SharedFrames, CopyAndShareRoundTripAndCompareWithPlainFrames) {
  TAnimation plain;
  plain.Frames.push_back({Uniform(1), 100});
  plain.Frames.push_back({Uniform(2), 250});
  plain.LoopCount = 3;
  const TSharedAnimation shared = ShareAnimation(plain);
  EXPECT_EQ(CopyAnimation(shared), plain);
  EXPECT_TRUE(shared == plain);
  for (auto change :
       {+[](TAnimation& a) { a.LoopCount = 0; }, +[](TAnimation& a) { a.Frames[1].DelayMs = 260; },
        +[](TAnimation& a) { a.Frames[0].Cells[1023] = 0; },
        +[](TAnimation& a) { a.Frames.pop_back(); }}) {
    TAnimation other = plain;
    change(other);
    EXPECT_FALSE(shared == other);
    EXPECT_FALSE(shared == ShareAnimation(other));
  }
  EXPECT_TRUE(shared == ShareAnimation(plain)) << "equal frames that are not shared";
}

}  // namespace
