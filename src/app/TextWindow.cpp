/*
 * Reads the window's controls into numbered settings, has a TTextComposer make the frames and
 * previews them. Each change runs Recompose, which raises asked_, notes the display's size in
 * display_ and asks for frames. ShowFrames accepts only the answer numbered asked_, stores it in
 * frames_ and starts the preview, which ShowPreview and Timer1 then keep going between them.
 * Button2Click hands frames_ to the commands only while shown_ equals asked_.
 */
#include "app/TextWindow.h"

#include <algorithm>
#include <iterator>

#include "core/field/field.h"
#include "core/pictures/framepictures.h"

namespace {

// Also sizes Image1, so a display of the field's own size fills the box exactly.
constexpr int PreviewScale = 4;              // screen pixels a dot in the preview
constexpr TColor MessageColor = 0x000000C0;  // dark red
// The palette in its order, so an item's index is the palette index.
const std::vector<std::string> ColourNames = {"red（赤）",    "green（緑）",  "blue（青）",
                                              "yellow（黄）", "violet（紫）", "aqua（水色）",
                                              "white（白）",  "grey（灰）",   "black（黒）"};
// Standing, then the scroll directions in the core's order (ScrollDirections).
const std::vector<std::string> Directions = {"standing（静止）", "left（左へ）", "right（右へ）",
                                             "up（上へ）", "down（下へ）"};
// SettingsShown casts the item's index straight to THorizontalAlign, and that of the next list to
// TVerticalAlign, so both lists must keep the order of those enumerators.
const std::vector<std::string> Horizontals = {"left（左）", "centre（中央）", "right（右）"};
const std::vector<std::string> Verticals = {"top（上）", "middle（中央）", "bottom（下）"};
// As speckwork-cli text: standing text's frame shows for the usual frame delay, a
// scroll moves every 50 ms, until a delay is chosen.
constexpr int DefaultScrollDelayMs = TScrollingText{}.DelayMs;
constexpr int DefaultGap = 8;

// The direction of item 1 and later (item 0 stands still).
TScrollDirection DirectionOf(int item) {
  // Item 3, "up", gives index 2. Item 0 would give -1 and is clamped to 0; the direction it gets
  // is not used, since standing text never reads the scroll's settings.
  const int index = std::clamp(item - 1, 0, static_cast<int>(std::size(ScrollDirections)) - 1);
  return ScrollDirections[index].Direction;
}

}  // namespace

TTextWindow::TTextWindow(TForm* Owner, TTextCommands commands)
    : TForm(Owner), owner_(Owner), commands_(std::move(commands)) {
  SetName("Text");
  SetCaption("Text");
  SetOwnerForm(Owner);
  Label1 = new TLabel(this, "Label1", {8, 8, 100, 13}, "text（文字）");
  Memo1 = new TMemo(this, "Memo1", {8, 24, 296, 64}, "text（文字）");
  Image1 =
      new TImage(this, "Image1", {316, 8, FieldCells * PreviewScale, FieldCells * PreviewScale});
  Label2 = new TLabel(this, "Label2", {8, 100, 104, 13}, "font（フォント）");
  Edit1 = new TEdit(this, "Edit1", {114, 96, 152, 21});
  Edit1->SetHint(std::string(DefaultStandingFont) + " / " + std::string(DefaultScrollingFont));
  Button1 = new TButton(this, "Button1", {270, 95, 34, 23}, "…", "フォントファイルを選ぶ");
  Label3 = new TLabel(this, "Label3", {8, 128, 104, 13}, "size（ドット）");
  SpinEdit1 = new TSpinEdit(this, "SpinEdit1", {114, 124, 80, 22}, 0, MaxFontPixelSize, 1,
                            "size（ドット）");
  // The lowest value, 0, shows as a word because SettingsShown takes it as "no size chosen".
  SpinEdit1->SetMinValueText("default");
  Label4 = new TLabel(this, "Label4", {8, 156, 104, 13}, "colour（色）");
  ComboBox1 = new TComboBox(this, "ComboBox1", {114, 152, 100, 22}, ColourNames, "colour");
  Label5 = new TLabel(this, "Label5", {8, 184, 104, 13}, "background（背景）");
  ComboBox2 = new TComboBox(this, "ComboBox2", {114, 180, 100, 22}, ColourNames, "background");
  Label6 = new TLabel(this, "Label6", {8, 212, 104, 13}, "direction（方向）");
  ComboBox3 = new TComboBox(this, "ComboBox3", {114, 208, 130, 22}, Directions, "direction");
  Label7 = new TLabel(this, "Label7", {8, 240, 104, 13}, "step（ドット）");
  SpinEdit2 =
      new TSpinEdit(this, "SpinEdit2", {114, 236, 56, 22}, 1, MaxScrollStep, 1, "step（ドット）");
  Label8 = new TLabel(this, "Label8", {178, 240, 64, 13}, "delay（ms）");
  SpinEdit3 = new TSpinEdit(this, "SpinEdit3", {244, 236, 80, 22}, MinFrameDelayMs, MaxFrameDelayMs,
                            10, "delay（ms）");
  CheckBox1 = new TCheckBox(this, "CheckBox1", {8, 264, 200, 20}, "loop（隙間をあけて繰り返す）");
  SpinEdit4 =
      new TSpinEdit(this, "SpinEdit4", {244, 264, 80, 22}, 0, MaxScrollGap, 1, "gap（ドット）");
  Label9 = new TLabel(this, "Label9", {8, 296, 104, 13}, "align（配置）");
  ComboBox4 = new TComboBox(this, "ComboBox4", {114, 292, 100, 22}, Horizontals, "align across");
  ComboBox5 = new TComboBox(this, "ComboBox5", {218, 292, 106, 22}, Verticals, "align down");
  RadioGroup1 = new TRadioGroup(
      this, "RadioGroup1", {8, 320, 316, 62}, "make frames",
      {"replace the animation（置き換える）", "after the current frame（後に追加）"}, 0);
  Label10 = new TLabel(this, "Label10", {316, 144, 128, 40}, "");
  Label10->SetWordWrap(true);
  Label11 = new TLabel(this, "Label11", {8, 388, 436, 42}, "");
  Label11->SetWordWrap(true);
  Label11->SetFontColor(MessageColor);
  Button2 = new TButton(this, "Button2", {256, 436, 112, 24}, "make frames（作成）", "make frames");
  Button3 = new TButton(this, "Button3", {372, 436, 72, 24}, "Close", "Close");
  OpenDialog1 = new TOpenDialog(this, "OpenDialog1");
  OpenDialog1->Filter = "Fonts (*.bdf *.pcf *.pcf.gz *.otb *.ttf *.otf *.ttc);;All files (*)";
  Timer1 = new TTimer(this, "Timer1", /*enabled=*/false, DefaultScrollDelayMs);
  Label1->SetFocusControl(Memo1);
  Label2->SetFocusControl(Edit1);
  Label3->SetFocusControl(SpinEdit1);
  Label4->SetFocusControl(ComboBox1);
  Label5->SetFocusControl(ComboBox2);
  Label6->SetFocusControl(ComboBox3);
  Label7->SetFocusControl(SpinEdit2);
  Label8->SetFocusControl(SpinEdit3);
  Label9->SetFocusControl(ComboBox4);

  // The starting values go in before any handler is bound, so none of these assignments can reach
  // Recompose while composer_ is still null.
  const TTextColours colours;
  ComboBox1->ItemIndex = colours.Colour;
  ComboBox2->ItemIndex = colours.Background;
  ComboBox3->ItemIndex = 0;
  ComboBox4->ItemIndex = 1;
  ComboBox5->ItemIndex = 1;
  SpinEdit2->Value = 1;
  SpinEdit3->Value = DefaultFrameDelayMs;
  SpinEdit4->Value = DefaultGap;

  const TNotifyEvent changed = [this](TObject*) { Recompose(); };
  Memo1->OnChange = changed;
  Edit1->OnChange = changed;
  for (TSpinEdit* box : {SpinEdit1, SpinEdit2, SpinEdit4}) box->OnChange = changed;
  // The delay has a handler of its own: once it has run, Recompose no longer puts the direction's
  // default delay in this box, and a change of direction leaves the number alone.
  SpinEdit3->OnChange = [this](TObject*) {
    delayChosen_ = true;
    Recompose();
  };
  for (TComboBox* box : {ComboBox1, ComboBox2, ComboBox3, ComboBox4, ComboBox5}) {
    box->OnChange = changed;
  }
  CheckBox1->OnClick = changed;
  Button1->OnClick = [this](TObject*) { Button1Click(); };
  Button2->OnClick = [this](TObject*) { Button2Click(); };
  Button3->OnClick = [this](TObject*) { Hide(); };
  Timer1->OnTimer = [this](TObject*) { Timer1Timer(); };
  SetClientSize(452, 468);
  // Made before the first Recompose, which hands it settings as soon as there is text. Its answers
  // arrive in ShowFrames on the GUI thread, so the controls are touched from that thread alone.
  composer_ =
      std::make_unique<TTextComposer>([this](TTextFrames made) { ShowFrames(std::move(made)); });
  Recompose();
}

// DisplaySize may be left unset; the text is then laid out at the field's size.
TGridSize TTextWindow::Display() const {
  return commands_.DisplaySize ? commands_.DisplaySize() : FieldGridSize;
}

void TTextWindow::Open() {
  if (Display() != display_) Recompose();
  // Placed only when hidden, so opening a window that already shows does not move it.
  if (!Showing()) ShowBeside(owner_);
  Show();
  Memo1->SetFocus();
}

// With no font named, the default of standing or scrolling text, at its own size
// unless one is chosen.
TTextSettings TTextWindow::SettingsShown() const {
  TTextSettings settings;
  settings.Text = Memo1->Text;
  settings.Font = Edit1->Text;
  settings.Size = SpinEdit1->Value;
  settings.Scrolling = Scrolling();
  // With no font and size 0, scrolling text gets DefaultScrollingSize; with no font and size 12,
  // the default font is asked for at 12. With a font named, 0 is passed on and means that font's
  // own size.
  if (settings.Font.empty()) {
    settings.Font = Scrolling() ? DefaultScrollingFont : DefaultStandingFont;
    if (settings.Size == 0)
      settings.Size = Scrolling() ? DefaultScrollingSize : DefaultStandingSize;
  }
  const TTextColours colours{static_cast<std::uint8_t>(ComboBox1->ItemIndex()),
                             static_cast<std::uint8_t>(ComboBox2->ItemIndex())};
  const auto horizontal = static_cast<THorizontalAlign>(ComboBox4->ItemIndex());
  const auto vertical = static_cast<TVerticalAlign>(ComboBox5->ItemIndex());
  settings.Standing = TStandingText{horizontal, vertical, colours};
  // Taken from display_ and not asked anew, so that Button2Click can later compare the display
  // with the size these frames were laid out for.
  settings.Standing.Display = display_;
  settings.Scroll.Display = display_;
  settings.Scroll.Direction = DirectionOf(ComboBox3->ItemIndex());
  settings.Scroll.Step = SpinEdit2->Value;
  settings.Scroll.DelayMs = SpinEdit3->Value;
  // Unchecked, Gap keeps the value TScrollingText starts with, and the number in SpinEdit4 has no
  // effect.
  if (CheckBox1->Checked) settings.Scroll.Gap = SpinEdit4->Value;
  settings.Scroll.Horizontal = horizontal;
  settings.Scroll.Vertical = vertical;
  settings.Scroll.Colours = colours;
  // The same delay goes in twice: Compose reads this one for standing text and Scroll.DelayMs for
  // a scroll.
  settings.DelayMs = SpinEdit3->Value;
  return settings;
}

// The text's frames made anew, as speckwork-cli text makes them: no text makes
// none and says nothing; anything refused says why. Until they come, the preview
// goes on showing the frames before, and they cannot be made into frames.
void TTextWindow::Recompose() {
  // Comes before SettingsShown, which reads the delay from this box.
  if (!delayChosen_) SpinEdit3->Value = Scrolling() ? DefaultScrollDelayMs : DefaultFrameDelayMs;
  // Raised even when the text is empty. If the memo is emptied while answer 7 is being made,
  // asked_ becomes 8, and 7 is dropped when it arrives instead of bringing the old text back.
  const std::uint64_t number = ++asked_;
  // Set before either path below: the dark preview and the settings both take their size from it.
  display_ = Display();
  if (std::string(Memo1->Text).empty()) {
    ShowFrames(TTextFrames{number, {}, {}});
    return;
  }
  composer_->Make(number, SettingsShown());
  Button2->Enabled = false;
  if (PreviewWait > std::chrono::milliseconds(0)) {
    // This blocks the GUI thread for PreviewWait at most. An answer taken here is not delivered
    // again; a later one reaches ShowFrames through the mailbox.
    if (std::optional<TTextFrames> made = composer_->Wait(number, PreviewWait)) {
      ShowFrames(std::move(*made));
      return;
    }
  }
  Label10->Caption = "making frames…（作成中）";
}

void TTextWindow::ShowFrames(TTextFrames made) {
  // Answers to older settings end here and leave the preview, the captions and the button as they
  // are.
  if (made.Number != asked_) return;
  shown_ = made.Number;
  frames_ = std::move(made.Frames);
  // Stops the pace of the frames before; ShowPreview starts the timer again only for two frames or
  // more.
  Timer1->Enabled = false;
  // Empty when nothing was refused, which clears an older message.
  Label11->Caption = made.Problem;
  const std::size_t count = frames_.Frames.size();
  Label10->Caption = count == 0   ? std::string()
                     : count == 1 ? std::string("1 frame")
                                  : std::to_string(count) + " frames";
  Button2->Enabled = count > 0;
  ShowPreview(0);
}

// The whole display in the preview's box, dark until there are frames; past a
// display of another shape than the box, the window's face colour.
void TTextWindow::ShowPreview(int frame) {
  previewFrame_ = frame;
  TCanvas& canvas = *Image1->Canvas;
  const TRect box{0, 0, canvas.Width(), canvas.Height()};
  if (frames_.Frames.empty()) {
    const TCellGrid dark(display_, BlackIndex);
    canvas.SetPixels(box, FrameInBox(dark, box.Right, box.Bottom, clBtnFace).data());
    return;
  }
  const TAnimationFrame& shown = frames_.Frames[static_cast<std::size_t>(frame)];
  canvas.SetPixels(box, FrameInBox(shown.Cells, box.Right, box.Bottom, clBtnFace).data());
  if (frames_.Frames.size() > 1) {
    // Set anew for each frame, so that each stays for its own delay.
    Timer1->Interval = shown.DelayMs;
    Timer1->Enabled = true;
  }
}

// The preview plays a scroll over and over, whatever its loop count.
void TTextWindow::Timer1Timer() {
  // Nothing needs stepping with fewer than two frames or in a hidden window. The test also keeps
  // the count below from being zero.
  if (frames_.Frames.size() < 2 || !Showing()) {
    Timer1->Enabled = false;
    return;
  }
  // Three frames run 0, 1, 2, 0.
  ShowPreview((previewFrame_ + 1) % static_cast<int>(frames_.Frames.size()));
}

void TTextWindow::Button1Click() {
  if (!OpenDialog1->Execute()) return;
  Edit1->Text = OpenDialog1->FileName;
  // Called outright, so the chosen font takes effect whether or not setting the text fires Edit1's
  // OnChange.
  Recompose();
}

// Frames laid out on a display whose size has changed since are made again
// first, so that they always fit the display.
void TTextWindow::Button2Click() {
  if (Display() != display_) Recompose();
  // The Recompose above may outlast PreviewWait; frames_ then still holds the old layout, and this
  // press does nothing.
  if (frames_.Frames.empty() || Making()) return;
  // Replace and Insert must both be set, as they are called without a test, unlike DisplaySize.
  // Replace gets the whole animation, Insert just its frames.
  const std::optional<std::string> refused =
      RadioGroup1->ItemIndex() == 0 ? commands_.Replace(frames_) : commands_.Insert(frames_.Frames);
  // No refusal gives an empty text, which clears the reason left by an earlier press.
  Label11->Caption = refused.value_or(std::string());
}
