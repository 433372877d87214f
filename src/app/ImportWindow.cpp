#include "app/ImportWindow.h"

#include "core/field/field.h"
#include "core/pictures/framepictures.h"
#include "core/pictures/inputfile.h"
#include "core/pictures/inputkind.h"
#include "core/pictures/pictureinput.h"

namespace {

constexpr int PreviewScale = 4;            // screen pixels a dot in the large preview at 32 x 32
constexpr int StripSize = FieldCells * 2;  // a picture's side in the strip, as the frames window's
constexpr TColor MessageColor = 0x000000C0;  // dark red

// A frame's picture in the strip: the whole frame in its own shape from the
// picture's top-left, 2 pixels a dot at 32 x 32, 1 at 64 x 32, scaled down past
// 64 dots a side; the rest the window's face colour.
TCanvas StripPicture(const TCellGrid& cells) {
  TCanvas picture(StripSize, StripSize);
  picture.SetPixels(TRect{0, 0, StripSize, StripSize},
                    FrameInBox(cells, StripSize, StripSize, clBtnFace).data());
  return picture;
}

// "32 × 32", as the fit box names the display.
std::string DisplayText(TGridSize size) {
  return std::to_string(size.Width) + " × " + std::to_string(size.Height);
}

}  // namespace

TImportWindow::TImportWindow(TForm* Owner, TImportCommands commands)
    : TForm(Owner), owner_(Owner), commands_(std::move(commands)) {
  SetName("ImageImport");
  SetCaption("Image import");
  SetOwnerForm(Owner);
  Button1 =
      new TButton(this, "Button1", {8, 8, 100, 24}, "file（ファイル）…", "画像ファイルを選ぶ");
  Label1 = new TLabel(this, "Label1", {116, 13, 296, 13}, "");
  CheckBox1 = new TCheckBox(this, "CheckBox1", {8, 44, 260, 20}, "fit（32 × 32 に縮小）");
  CheckBox2 = new TCheckBox(this, "CheckBox2", {8, 68, 260, 20}, "nearest（近い色にする）");
  CheckBox2->SetHint("パレットにない色を、いちばん近いパレットの色にします");
  CheckBox3 = new TCheckBox(this, "CheckBox3", {8, 92, 260, 20}, "dither（ディザ）");
  CheckBox3->SetHint("誤差拡散で、点灯する 7 色と黒だけで色を表します");
  CheckBox4 = new TCheckBox(this, "CheckBox4", {8, 116, 260, 20}, "lit-only（点灯色のみ）");
  CheckBox4->SetHint("灰色を使わず、点灯する 7 色と黒だけにします");
  Image1 =
      new TImage(this, "Image1", {284, 44, FieldCells * PreviewScale, FieldCells * PreviewScale});
  FrameStrip1 =
      new TFrameStrip(this, "FrameStrip1", {8, 180, 404, 112}, StripSize, "取り込むフレーム");
  // Either what OK does or why the file is refused shows, in the same place.
  Label2 = new TLabel(this, "Label2", {8, 298, 404, 42}, "");
  Label2->SetWordWrap(true);
  Label2->SetFontColor(MessageColor);
  Label3 = new TLabel(this, "Label3", {8, 298, 404, 42}, "");
  Label3->SetWordWrap(true);
  Button2 = new TButton(this, "Button2", {264, 346, 72, 24}, "OK", "OK");
  Button3 = new TButton(this, "Button3", {340, 346, 72, 24}, "Cancel", "Cancel");
  OpenDialog1 = new TOpenDialog(this, "OpenDialog1");
  OpenDialog1->Filter = "PNG, GIF (*.png *.gif);;All files (*)";
  Button2->Enabled = false;

  Button1->OnClick = [this](TObject*) { ChooseFile(); };
  for (TCheckBox* box : {CheckBox1, CheckBox2, CheckBox3, CheckBox4}) {
    box->OnClick = [this](TObject*) { ShowFrames(); };
  }
  FrameStrip1->OnClickItem = [this](TObject*, int index) { ShowFrame(index); };
  Button2->OnClick = [this](TObject*) { Button2Click(); };
  Button3->OnClick = [this](TObject*) { Hide(); };
  Image1->Canvas->Brush.Color = clBlack;
  Image1->Canvas->FillRect(TRect{0, 0, Image1->Canvas->Width(), Image1->Canvas->Height()});
  SetClientSize(420, 378);
}

// Each time it opens it asks for a file; cancelled, it shows the file chosen
// before, read anew, or closes again when there was none.
TGridSize TImportWindow::Display() const {
  return commands_.DisplaySize ? commands_.DisplaySize() : FieldGridSize;
}

void TImportWindow::Open() {
  const std::string display = DisplayText(Display());
  CheckBox1->SetCaption("fit（" + display + " に縮小）");
  CheckBox1->SetHint("他の大きさの画像を、縦横比を保って " + display + " に収まるよう縮小します");
  if (Showing()) {
    Show();
    return;
  }
  ShowBeside(owner_);
  if (OpenDialog1->Execute()) {
    chosen_ = OpenDialog1->FileName;
  } else if (chosen_.empty()) {
    Hide();
    return;
  }
  ShowChosen();
}

void TImportWindow::ChooseFile() {
  if (!OpenDialog1->Execute()) return;
  chosen_ = OpenDialog1->FileName;
  ShowChosen();
}

void TImportWindow::ShowChosen() {
  Label1->Caption = chosen_.filename().string();
  Label1->SetHint(chosen_.string());
  ReadChosen();
}

TImageReading TImportWindow::Reading() const {
  TImageReading reading;
  reading.Fit = CheckBox1->Checked;
  reading.Display = Display();
  reading.Nearest = CheckBox2->Checked;
  reading.Dither = CheckBox3->Checked;
  reading.LitOnly = CheckBox4->Checked;
  return reading;
}

// The file is read once, when chosen: a change of the choices reads the same
// bytes again, so the preview always shows what OK takes.
void TImportWindow::ReadChosen() {
  bytes_.clear();
  readError_.reset();
  if (TStatus error = ReadInputFile(chosen_, bytes_)) {
    bytes_.clear();
    readError_ = error->Path.string() + ": " + error->Reason;
  }
  ShowFrames();
}

// As convert reads one INPUT: the same core call on the same bytes, a GIF's
// frames with their own delays, anything else one frame.
void TImportWindow::ShowFrames() {
  if (chosen_.empty()) return;
  if (readError_) {
    Refuse(*readError_);
    return;
  }
  TAnimation frames;
  std::optional<int> gifLoopCount;
  if (TStatus error =
          AppendInputFrames(bytes_, Reading(), DefaultFrameDelayMs, frames, gifLoopCount)) {
    Refuse(chosen_.string() + ": " + error->Reason);
    return;
  }
  // Frames are taken at the display's size; the refusal names this window's
  // fit box and the Frame menu's display size, the two ways to another size.
  if (const TGridSize size = AnimationSize(frames); size != Display()) {
    Refuse(chosen_.string() + ": the image is " + SizeText(size) + " pixels; the display is " +
           SizeText(Display()) + " dots (tick \"" + CheckBox1->Caption() +
           "\", or change the display size（表示サイズ） in the Frame menu)");
    return;
  }
  frames_ = std::move(frames);
  animated_ = KindOfInput(bytes_) == TInputKind::Gif;
  const int count = static_cast<int>(frames_.Frames.size());
  FrameStrip1->SetCount(count);
  for (int i = 0; i < count; ++i) {
    FrameStrip1->SetPicture(i, StripPicture(frames_.Frames[static_cast<std::size_t>(i)].Cells));
  }
  ShowFrame(0);
  Label2->Caption = std::string();
  if (!animated_) {
    Label3->Caption = std::string("OK puts the picture into the current frame.");
  } else if (count == 1) {
    Label3->Caption = std::string("1 frame: OK adds it after the current frame.");
  } else {
    Label3->Caption = std::to_string(count) + " frames: OK adds them after the current frame.";
  }
  Button2->Enabled = true;
}

void TImportWindow::ShowFrame(int index) {
  TCanvas& canvas = *Image1->Canvas;
  if (index < 0 || index >= static_cast<int>(frames_.Frames.size())) {
    canvas.Brush.Color = clBlack;
    canvas.FillRect(TRect{0, 0, canvas.Width(), canvas.Height()});
    FrameStrip1->ItemIndex = -1;
    return;
  }
  // The whole frame in the box: 4 pixels a dot at 32 x 32, scaled down when
  // larger; past a frame of another shape, the window's face colour.
  const std::vector<TColor> pixels =
      FrameInBox(frames_.Frames[static_cast<std::size_t>(index)].Cells, canvas.Width(),
                 canvas.Height(), clBtnFace);
  canvas.SetPixels(TRect{0, 0, canvas.Width(), canvas.Height()}, pixels.data());
  FrameStrip1->ItemIndex = index;
}

// Nothing to take: the reason shows, and OK is off until the choices or another
// file give frames.
void TImportWindow::Refuse(const std::string& message) {
  frames_ = TAnimation{};
  FrameStrip1->SetCount(0);
  ShowFrame(-1);
  Label3->Caption = std::string();
  Label2->Caption = message;
  Button2->Enabled = false;
}

void TImportWindow::Button2Click() {
  if (frames_.Frames.empty()) return;
  if (animated_) {
    if (const std::optional<std::string> refused = commands_.InsertFrames(frames_.Frames)) {
      Label3->Caption = std::string();
      Label2->Caption = *refused;
      return;
    }
  } else {
    commands_.PutCells(frames_.Frames.front().Cells);
  }
  Hide();
}
