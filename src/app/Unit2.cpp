#include "app/Unit2.h"

#include <optional>

#include "core/pictures/framepictures.h"

namespace {
// A picture's side in the strip: 2 screen pixels a dot of a 32 x 32 frame.
constexpr int PictureSize = FieldCells * 2;

// The whole frame in its own shape at the picture's top-left, as the previews
// show it: 2 pixels a dot at 32 x 32, 1 at 64 x 32, scaled down past 64 dots a
// side; the rest of the picture the window's face colour.
TCanvas FramePicture(const TCellGrid& cells) {
  TCanvas picture(PictureSize, PictureSize);
  picture.SetPixels(TRect{0, 0, PictureSize, PictureSize},
                    FrameInBox(cells, PictureSize, PictureSize, clBtnFace).data());
  return picture;
}
}  // namespace

TFramesWindow::TFramesWindow(TForm* Owner, TFramesCommands commands) : TForm(Owner) {
  SetName("Frames");
  SetCaption("Frame");
  SetOwnerForm(Owner);
  FrameStrip1 = new TFrameStrip(this, "FrameStrip1", {8, 8, 404, 112}, PictureSize, "フレーム一覧");
  Button1 = new TButton(this, "Button1", {8, 128, 64, 24}, "追加", "フレーム追加");
  Button2 = new TButton(this, "Button2", {76, 128, 64, 24}, "複製", "フレーム複製");
  Button3 = new TButton(this, "Button3", {144, 128, 64, 24}, "削除", "フレーム削除");
  Button4 = new TButton(this, "Button4", {340, 128, 72, 24}, "再生", "再生／停止");
  Label1 = new TLabel(this, "Label1", {8, 166, 88, 13}, "表示時間（ms）");
  SpinEdit1 = new TSpinEdit(this, "SpinEdit1", {98, 162, 96, 22}, MinFrameDelayMs, MaxFrameDelayMs,
                            10, "表示時間（ms）");
  // A GIF's one hundredth plays as 100 ms, so nothing shorter than 20 ms is taken.
  SpinEdit1->SetHint(
      "20〜655350 ms、10 ms 刻み（GIF の 10 ms は 100 ms で再生されるため、"
      "20 ms より短くはできません）");
  Label2 = new TLabel(this, "Label2", {210, 166, 70, 13}, "ループ回数");
  SpinEdit2 = new TSpinEdit(this, "SpinEdit2", {282, 162, 130, 22}, 0, MaxLoopCount, 1,
                            "ループ回数（0は無限）");
  SpinEdit2->SetMinValueText("無限");
  Label1->SetFocusControl(SpinEdit1);
  Label2->SetFocusControl(SpinEdit2);

  FrameStrip1->OnClickItemAt = [this, select = std::move(commands.Select),
                                place = std::move(commands.ShowPlace)](TObject*, int index, int x,
                                                                       int y) {
    const bool current = index == FrameStrip1->ItemIndex();
    select(index);
    if (!current || !place) return;
    // Beside a frame of another shape than the picture there is no dot.
    if (const std::optional<TPoint> dot = DotInBox(frameSize_, PictureSize, PictureSize, x, y)) {
      place(dot->X, dot->Y);
    }
  };
  FrameStrip1->OnMoveItem = [move = std::move(commands.Move)](TObject*, int from, int to) {
    move(from, to);
  };
  Button1->OnClick = std::move(commands.Add);
  Button2->OnClick = std::move(commands.Duplicate);
  Button3->OnClick = std::move(commands.Delete);
  Button4->OnClick = std::move(commands.Play);
  SpinEdit1->OnChange = [this, setDelay = std::move(commands.SetDelay)](TObject*) {
    setDelay(SpinEdit1->Value);
  };
  SpinEdit2->OnChange = [this, setLoopCount = std::move(commands.SetLoopCount)](TObject*) {
    setLoopCount(SpinEdit2->Value);
  };
  SetClientSize(420, 194);
}

void TFramesWindow::ShowFrames(const TSharedAnimation& animation, int current, bool everyFrame,
                               bool playing) {
  const int count = static_cast<int>(animation.Frames.size());
  if (count > 0) frameSize_ = animation.Frames[static_cast<std::size_t>(current)].Cells.Size();
  if (FrameStrip1->Count() != count) {
    FrameStrip1->SetCount(count);
    everyFrame = true;
  }
  if (everyFrame) {
    for (int i = 0; i < count; ++i) {
      if (i == current) continue;
      FrameStrip1->SetPicture(i, FramePicture(animation.Frames[static_cast<std::size_t>(i)].Cells));
    }
  }
  FrameStrip1->SetPicture(current,
                          FramePicture(animation.Frames[static_cast<std::size_t>(current)].Cells));
  FrameStrip1->ItemIndex = current;
  SpinEdit1->Value = animation.Frames[static_cast<std::size_t>(current)].DelayMs;
  SpinEdit2->Value = animation.LoopCount;
  Button4->Caption = playing ? std::string("停止") : std::string("再生");
}
