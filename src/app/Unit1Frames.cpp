// The main window's Frame menu and what it drives: the frames document's
// commands, playback, onion skin, the frames window, animation files and live
// output. The rest of TSpeckwork is in Unit1.cpp.
#include <string>
#include <vector>

#include "app/Unit1.h"
#include "app/Unit1Command.h"
#include "app/Unit2.h"
#include "app/Unit3.h"
#include "core/field/counts.h"
#include "core/field/fielddrawing.h"
#include "core/formats/patterns.h"
#include "core/frames/animationfiles.h"
#include "core/frames/playback.h"
#include "core/pictures/framepictures.h"
#include "core/pictures/inputfile.h"
#include "core/pictures/inputkind.h"
#include "core/pictures/pictureinput.h"
#include "core/save/patternfiles.h"
#include "platform/Application.h"
#include "platform/Clock.h"

namespace {

bool IsPngFile(const std::filesystem::path& path) {
  std::string start;
  return !ReadFileStart(path, 8, TLongerFile::Cut, start) && KindOfInput(start) == TInputKind::Png;
}

// A PNG read at its own size, as speckwork-cli reads an INPUT, as one frame.
TStatus LoadPictureFile(const std::filesystem::path& path, TAnimation& picture) {
  std::string bytes;
  if (TStatus error = ReadInputFile(path, bytes)) return error;
  TAnimation frames;
  std::optional<int> gifLoopCount;
  if (TStatus error =
          AppendInputFrames(bytes, TImageReading{}, DefaultFrameDelayMs, frames, gifLoopCount)) {
    error->Path = path;
    return error;
  }
  picture = std::move(frames);
  return std::nullopt;
}

}  // namespace

// ---- Frames ---------------------------------------------------------------------------

// Changing the frame changes nothing else: the counts keep what they showed.
// The frame shows as undo clear and open show cells: every cell painted, the
// grid last.
void TSpeckwork::ShowCurrentFrame() {
  ShowField(TFieldRedraw::Frame);
  ShowOnionSkin();
  UpdateFramesWindow(false);
}

void TSpeckwork::addframe1Click(TObject* /*Sender*/) {
  Command([&] {
    document_.AddFrame();
    ShowCurrentFrame();
  });
}

void TSpeckwork::duplicateframe1Click(TObject* /*Sender*/) {
  Command([&] {
    document_.DuplicateFrame();
    ShowCurrentFrame();
  });
}

void TSpeckwork::deleteframe1Click(TObject* /*Sender*/) {
  Command([&] {
    if (document_.DeleteFrame()) ShowCurrentFrame();
  });
}

// A change of the current frame changes no frame, so it is no step of the history.
void TSpeckwork::SelectFrame(int index) {
  StopPlayback();
  if (index < 0 || index >= document_.Count()) return;
  if (index == CurrentFrame) {
    UpdateFramesWindow(false);  // the strip marks the current frame again
    return;
  }
  document_.SelectFrame(index);
  ShowCurrentFrame();
}

void TSpeckwork::previousframe1Click(TObject* /*Sender*/) {
  SelectFrame(CurrentFrame > 0 ? CurrentFrame - 1 : document_.Count() - 1);
}

void TSpeckwork::nextframe1Click(TObject* /*Sender*/) {
  SelectFrame(CurrentFrame + 1 < document_.Count() ? CurrentFrame + 1 : 0);
}

// Moves frame `from` to place `to`; the moved frame stays current.
void TSpeckwork::MoveFrame(int from, int to) {
  Command([&] {
    if (document_.MoveFrame(from, to)) ShowCurrentFrame();
  });
}

void TSpeckwork::SetFrameDelay(int delayMs) {
  Command([&] { document_.SetDelay(delayMs); });
}

void TSpeckwork::SetLoopCount(int loopCount) {
  Command([&] { document_.SetLoopCount(loopCount); });
}

void TSpeckwork::undo1Click(TObject* /*Sender*/) {
  StopPlayback();
  if (!document_.Undo()) return;
  ShowCurrentFrame();
  UpdateFramesWindow(true);
}

void TSpeckwork::redo1Click(TObject* /*Sender*/) {
  StopPlayback();
  if (!document_.Redo()) return;
  ShowCurrentFrame();
  UpdateFramesWindow(true);
}

// ---- Playback -----------------------------------------------------------------------------

void TSpeckwork::play1Click(TObject* /*Sender*/) {
  if (Playing) {
    StopPlayback();
  } else {
    StartPlayback();
  }
}

void TSpeckwork::StartPlayback() {
  // A stroke in progress ends where the play starts: the play shows other frames.
  PenDown = 0;
  document_.EndStroke();
  Playing = true;
  play1->Checked = true;
  document_.StartPlay(MonotonicMs());
  ShowOnionSkin();
  UpdateFramesWindow(false);
  Timer2Timer(Timer2);
}

void TSpeckwork::StopPlayback() {
  if (!Playing) return;
  Playing = false;
  play1->Checked = false;
  Timer2->Enabled = false;
  ShowOnionSkin();
  UpdateFramesWindow(false);
}

// Shows the frame due now, counted from the start of the play, so a late tick
// catches up instead of slowing the play down.
void TSpeckwork::Timer2Timer(TObject* /*Sender*/) {
  if (!Playing) return;
  const std::int64_t now = MonotonicMs();
  const std::int64_t elapsed = now - document_.PlayStartMs();
  const TPlaybackPosition position = document_.PlayPosition(now);
  if (position.Frame != CurrentFrame) {
    document_.SelectFrame(position.Frame);
    ShowCurrentFrame();
  }
  if (position.Finished) {
    StopPlayback();
    return;
  }
  Timer2->Interval = static_cast<int>(std::max<std::int64_t>(position.NextMs - elapsed, 1));
  Timer2->Enabled = true;
}

// ---- Onion skin ----------------------------------------------------------------------------

void TSpeckwork::onionskin1Click(TObject* /*Sender*/) {
  StopPlayback();
  OnionSkin = !OnionSkin;
  onionskin1->Checked = OnionSkin;
  ShowOnionSkin();
}

void TSpeckwork::ShowOnionSkin() {
  const bool shown = OnionSkin && !Playing && CurrentFrame > 0;
  if (shown) {
    Image1->Overlay().Pen.Width = Image1->Canvas->Pen.Width;
    DrawOnionSkin(Image1->Overlay(), DotShape, FieldCellIndices(),
                  FieldViewOf(Animation.Frames[static_cast<std::size_t>(CurrentFrame) - 1].Cells,
                              ViewLeft, ViewTop));
  }
  Image1->SetOverlayVisible(shown);
}

void TSpeckwork::ShowOnionCell(int x, int y) {
  if (!Image1->OverlayVisible()) return;
  if (x < 0 || y < 0 || x >= FieldColumns * CellSize || y >= FieldRows * CellSize) return;
  const int column = x / CellSize;
  const int row = y / CellSize;
  DrawOnionCell(Image1->Overlay(), DotShape, column, row, FieldCellIndices(),
                FieldViewOf(Animation.Frames[static_cast<std::size_t>(CurrentFrame) - 1].Cells,
                            ViewLeft, ViewTop));
}

// ---- The frames window ------------------------------------------------------------------

void TSpeckwork::frames1Click(TObject* /*Sender*/) {
  StopPlayback();
  if (FramesWindow != nullptr && FramesWindow->Showing()) {
    FramesWindow->Hide();
    frames1->Checked = false;
    return;
  }
  ShowFramesWindow();
}

void TSpeckwork::ShowFramesWindow() {
  if (FramesWindow == nullptr) {
    FramesWindow = new TFramesWindow(
        this, TFramesCommands{
                  .Select = [this](int index) { SelectFrame(index); },
                  .ShowPlace = [this](int column, int row) { ShowPlace(column, row); },
                  .Move = [this](int from, int to) { MoveFrame(from, to); },
                  .Add = [this](TObject* s) { addframe1Click(s); },
                  .Duplicate = [this](TObject* s) { duplicateframe1Click(s); },
                  .Delete = [this](TObject* s) { deleteframe1Click(s); },
                  .Play = [this](TObject* s) { play1Click(s); },
                  .SetDelay = [this](int delayMs) { SetFrameDelay(delayMs); },
                  .SetLoopCount = [this](int loopCount) { SetLoopCount(loopCount); },
              });
    // Closed through its frame, it is hidden as the menu item hides it.
    FramesWindow->OnCloseQuery = [this](TObject* /*s*/, bool& /*CanClose*/) {
      frames1->Checked = false;
    };
    for (TMenuItem* item : {addframe1, duplicateframe1, deleteframe1, previousframe1, nextframe1,
                            play1, onionskin1, undo1, redo1, frames1}) {
      FramesWindow->TakeKeysOf(item);
    }
    UpdateFramesWindow(true);
    FramesWindow->ShowBeside(this);
  } else {
    FramesWindow->Show();
  }
  frames1->Checked = true;
}

void TSpeckwork::UpdateFramesWindow(bool everyFrame) {
  if (FramesWindow == nullptr) return;
  FramesWindow->ShowFrames(Animation, CurrentFrame, everyFrame, Playing);
}

// ---- Animation files ----------------------------------------------------------------------

void TSpeckwork::OpenFile(const std::filesystem::path& chosen, TOpenWay way) {
  if (IsGifFile(chosen) || IsPngFile(chosen)) {
    if (way == TOpenWay::Dialog) {
      ReplaceAnimation(chosen);
    } else {
      OpenAnimationFile(chosen);
    }
    return;
  }
  const TStatus error = OpenPatternSteps(chosen);
  if (error && !(way == TOpenWay::CommandLine && error->Kind == TErrorKind::Missing)) {
    ShowFileError("読み込めませんでした", *error);
  }
}

// A file that cannot be read changes nothing; one that can replaces every frame,
// once the frames there may go. A name that comes with no dialog (a drop, the
// command line) is read before anything is asked.
void TSpeckwork::OpenAnimationFile(const std::filesystem::path& chosen) {
  TAnimation opened;
  if (const TStatus error = LoadFramesFile(chosen, opened)) {
    ShowFileError("読み込めませんでした", *error);
    return;
  }
  if (!MayDiscardFrames()) return;
  ShowAnimation(chosen, opened);
}

// For a name chosen in a dialog, once asked before it whether the frames may go.
void TSpeckwork::ReplaceAnimation(const std::filesystem::path& chosen) {
  TAnimation opened;
  if (const TStatus error = LoadFramesFile(chosen, opened)) {
    ShowFileError("読み込めませんでした", *error);
    return;
  }
  ShowAnimation(chosen, opened);
}

// A GIF, or a PNG as one frame, each at its own size: the display takes it.
TStatus TSpeckwork::LoadFramesFile(const std::filesystem::path& chosen, TAnimation& opened) {
  return IsPngFile(chosen) ? LoadPictureFile(chosen, opened) : LoadAnimationFile(chosen, opened);
}

// The frames of a file opened, at their size, the view at the top-left: with
// more than one the frames window shows them. A GIF is the name its saves write
// over; a PNG is never written over by one.
void TSpeckwork::ShowAnimation(const std::filesystem::path& chosen, const TAnimation& opened) {
  document_.Open(opened);
  AnimationFileName = IsPngFile(chosen) ? std::filesystem::path() : chosen;
  ViewLeft = 0;
  ViewTop = 0;
  ShowCurrentFrame();
  UpdateFramesWindow(true);
  if (Animation.Frames.size() > 1 && (FramesWindow == nullptr || !FramesWindow->Showing())) {
    ShowFramesWindow();
  }
}

void TSpeckwork::openanimation1Click(TObject* /*Sender*/) {
  Command([&] {
    if (!MayDiscardFrames()) return;
    if (!OpenDialog2->Execute()) return;
    ReplaceAnimation(OpenDialog2->FileName);
  });
}

void TSpeckwork::saveanimation1Click(TObject* /*Sender*/) {
  Command([&] { SaveAnimation(); });
}

void TSpeckwork::saveanimation2Click(TObject* /*Sender*/) {
  Command([&] { SaveAnimationAs(); });
}

bool TSpeckwork::SaveAnimation() {
  if (AnimationFileName.empty()) return SaveAnimationAs();
  return SaveAnimationTo(AnimationFileName);
}

// As save as of a pair: asks before it replaces a file that is there.
bool TSpeckwork::SaveAnimationAs() {
  if (!SaveDialog2->Execute()) return false;
  const std::filesystem::path chosen = SaveDialog2->FileName;
  std::error_code error;
  if (std::filesystem::exists(std::filesystem::symlink_status(chosen, error)) &&
      !AskQuestionBox(chosen.filename().string() + " は既にあります。置き換えますか？")) {
    return false;
  }
  return SaveAnimationTo(chosen);
}

bool TSpeckwork::SaveAnimationTo(const std::filesystem::path& path) {
  if (const TStatus error = SaveAnimationFile(path, document_.Copy())) {
    ShowFileError("保存できませんでした", *error);
    return false;
  }
  AnimationFileName = path;
  document_.MarkSaved();
  ShowStatus("アニメーションを保存しました。");
  return true;
}

bool TSpeckwork::MayDiscardFrames() {
  if (document_.Count() <= 1) return true;
  if (!document_.ChangedSinceSaved()) return true;
  switch (AskSaveQuestionBox("フレームの変更は保存されていません。保存しますか？")) {
    case TSaveAnswer::Save:
      return SaveAnimation();
    case TSaveAnswer::Discard:
      return true;
    case TSaveAnswer::Cancel:
      break;
  }
  return false;
}

// ---- Live output ---------------------------------------------------------------------------

void TSpeckwork::liveoutput1Click(TObject* /*Sender*/) {
  MadeLiveOutputWindow().Open(LiveOutputOn());
}

TLiveOutputWindow& TSpeckwork::MadeLiveOutputWindow() {
  if (LiveOutputWindow == nullptr) {
    LiveOutputWindow = new TLiveOutputWindow(
        this,
        TLiveOutputCommands{
            .Start = [this](const TLiveSettings& settings,
                            const std::optional<TCrop>& crop) { StartLiveOutput(settings, crop); },
            .Stop = [this] { StopLiveOutput(); },
            .FrameSize = [this] { return document_.Size(); },
            .StartTest =
                [this](const TLiveSettings& settings, TLedFrame frame) {
                  liveOutput_->StartTest(settings, std::move(frame));
                },
            .StepTest = [this](TLedFrame frame) { liveOutput_->StepTest(std::move(frame)); },
            .EndTest = [this] { liveOutput_->EndTest(); },
            .Animation = [this] { return CurrentAnimation(); },
        });
  }
  return *LiveOutputWindow;
}

void TSpeckwork::StartLiveOutput(const TLiveSettings& settings, const std::optional<TCrop>& crop) {
  StopLiveOutput();
  if (LiveOutputWindow != nullptr) LiveOutputWindow->ShowFailure(std::string());
  liveOutput_->Start(settings, crop);
  liveoutput1->Checked = true;
}

void TSpeckwork::StopLiveOutput() {
  if (!liveOutput_->On()) return;
  liveOutput_->Stop();
  liveoutput1->Checked = false;
}
