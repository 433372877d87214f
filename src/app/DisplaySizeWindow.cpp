/*
 * Lets the user set a width and height by preset or by number, and a corner to keep, then passes
 * them on with OK. The two number boxes hold the size; a preset merely fills them in. ShowChosen
 * works out the preset selection, the refusal text and whether OK is enabled from those boxes, so
 * it has to run after each change to them.
 */
#include "app/DisplaySizeWindow.h"

namespace {

constexpr TColor MessageColor = 0x000000C0;  // dark red, as the import window's refusals

std::string PresetText(TGridSize size) {
  return std::to_string(size.Width) + " × " + std::to_string(size.Height);
}

}  // namespace

// The list box is filled in this order and its index is used straight back into this vector, so
// the two must stay in step. The entries are distinct, so a size matches one preset at most.
const std::vector<TGridSize>& DisplaySizePresets() {
  static const std::vector<TGridSize> presets = {{8, 8},   {16, 16}, {8, 32},  {32, 8},  {16, 32},
                                                 {32, 16}, {32, 32}, {64, 32}, {64, 64}, {128, 32}};
  return presets;
}

TDisplaySizeWindow::TDisplaySizeWindow(TForm* Owner, TDisplaySizeCommands commands)
    : TForm(Owner), owner_(Owner), commands_(std::move(commands)) {
  SetName("DisplaySize");
  SetCaption("display size（表示サイズ）");
  SetOwnerForm(Owner);
  std::vector<std::string> presets;
  for (const TGridSize size : DisplaySizePresets()) presets.push_back(PresetText(size));
  ComboBox1 = new TComboBox(this, "ComboBox1", {8, 8, 232, 24}, presets, "プリセット");
  Label1 = new TLabel(this, "Label1", {8, 44, 60, 13}, "W（幅）");
  SpinEdit1 =
      new TSpinEdit(this, "SpinEdit1", {72, 40, 72, 22}, 1, MaxFrameSide, 1, "幅（ドット）");
  Label2 = new TLabel(this, "Label2", {8, 72, 60, 13}, "H（高さ）");
  SpinEdit2 =
      new TSpinEdit(this, "SpinEdit2", {72, 68, 72, 22}, 1, MaxFrameSide, 1, "高さ（ドット）");
  for (TSpinEdit* box : {SpinEdit1, SpinEdit2}) {
    box->SetHint("1〜256 ドット、幅 × 高さは 65536 ドットまで");
  }
  Label1->SetFocusControl(SpinEdit1);
  Label2->SetFocusControl(SpinEdit2);
  // Corner() uses the chosen item's index in KeptCorners, so these labels must keep that array's
  // order.
  RadioGroup1 = new TRadioGroup(this, "RadioGroup1", {8, 100, 232, 112}, "残す角",
                                {"左上", "右上", "左下", "右下"}, 0);
  Label3 = new TLabel(this, "Label3", {8, 218, 232, 42}, "");
  Label3->SetWordWrap(true);
  Label3->SetFontColor(MessageColor);
  Button1 = new TButton(this, "Button1", {92, 266, 72, 24}, "OK", "OK");
  Button2 = new TButton(this, "Button2", {168, 266, 72, 24}, "Cancel", "Cancel");

  ComboBox1->OnChange = [this](TObject*) {
    const int index = ComboBox1->ItemIndex;
    // ShowChosen sets -1 for a size that is no preset; cast to an unsigned index it would run far
    // past the vector.
    if (index < 0) return;
    const TGridSize size = DisplaySizePresets()[static_cast<std::size_t>(index)];
    SpinEdit1->Value = size.Width;
    SpinEdit2->Value = size.Height;
    ShowChosen();
  };
  for (TSpinEdit* box : {SpinEdit1, SpinEdit2}) box->OnChange = [this](TObject*) { ShowChosen(); };
  Button1->OnClick = [this](TObject*) { Button1Click(); };
  Button2->OnClick = [this](TObject*) { Hide(); };
  SetClientSize(248, 298);
}

// Resets the choices even when the window is already showing, so a size typed but not confirmed is
// replaced by the current one.
void TDisplaySizeWindow::Open(TGridSize current) {
  SpinEdit1->Value = current.Width;
  SpinEdit2->Value = current.Height;
  RadioGroup1->ItemIndex = 0;
  ShowChosen();
  if (Showing()) {
    Show();
  } else {
    ShowBeside(owner_);
  }
}

TGridSize TDisplaySizeWindow::Size() const { return {SpinEdit1->Value, SpinEdit2->Value}; }

// No selection, or an index past the array, counts as top-left.
TKeptCorner TDisplaySizeWindow::Corner() const {
  const int index = RadioGroup1->ItemIndex;
  return index >= 0 && index < static_cast<int>(KeptCorners.size())
             ? KeptCorners[static_cast<std::size_t>(index)]
             : TKeptCorner::TopLeft;
}

// The preset list follows the boxes; a size no frame has is refused before OK.
void TDisplaySizeWindow::ShowChosen() {
  const TGridSize size = Size();
  const std::vector<TGridSize>& presets = DisplaySizePresets();
  // 16 × 32 selects index 4; 20 × 20 matches nothing and leaves -1, which clears the selection.
  int preset = -1;
  for (std::size_t i = 0; i < presets.size(); ++i) {
    if (presets[i] == size) preset = static_cast<int>(i);
  }
  ComboBox1->ItemIndex = preset;
  const TStatus problem = GridSizeProblem(size.Width, size.Height);
  Label3->Caption = problem ? problem->Reason : std::string();
  Button1->Enabled = !problem;
}

void TDisplaySizeWindow::Button1Click() {
  // Returns silently, since ShowChosen has already put the reason in the label.
  if (GridSizeProblem(Size().Width, Size().Height)) return;
  // A refusal keeps the window open with the choices intact; its text stays until ShowChosen next
  // runs.
  if (const std::optional<std::string> refused = commands_.SetSize(Size(), Corner())) {
    Label3->Caption = *refused;
    return;
  }
  Hide();
}
