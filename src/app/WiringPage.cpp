/*
 * Builds a column of controls on a form that previews an LED display's wiring and drives test
 * lights over it. Changed settings redraw the picture and, when a light is chosen, start it again
 * on the settings as they now stand. Choosing a light checks those settings, keeps a copy in
 * `shown_` and hands the first frame to StartTest; for the chase, the timer then sends the later
 * frames through StepTest. `shown_` is set only while a test light is out, and it decides whether
 * EndTest must be called to bring the document's frames back.
 */
#include "app/WiringPage.h"

#include <algorithm>
#include <iterator>

#include "core/wiring/wiringpicture.h"

namespace {

constexpr TColor MessageColor = 0x000000C0;  // dark red, as the window's own messages
constexpr const char* CropCaption = "crop（切り抜き）";
constexpr int DefaultPaceMs = 250;
// A chase goes no faster than the stream sends (TLiveStream::FrameInterval).
constexpr int FastestPaceMs = 20;
constexpr int SlowestPaceMs = 5000;

}  // namespace

TWiringPage::TWiringPage(TForm* form, int left, TWiringPageCommands commands)
    : commands_(std::move(commands)) {
  const int boxes = left + 124;
  Label19 = new TLabel(form, "Label19", {left, 12, 200, 13}, "wiring（配線図）");
  Image1 = new TPictureView(form, "Image1", {left, 32, 300, 250}, "wiring picture");
  Label20 = new TLabel(form, "Label20", {left, 286, 300, 28}, "");
  Label20->SetWordWrap(true);
  Label20->SetFontColor(MessageColor);
  Label21 = new TLabel(form, "Label21", {left, 324, 120, 13}, CropCaption);
  Edit6 = new TEdit(form, "Edit6", {boxes, 320, 176, 21});
  Edit6->SetHint("WxH+X+Y, or whole frames");
  Label22 = new TLabel(form, "Label22", {left, 352, 120, 13}, "test light（テスト点灯）");
  ComboBox5 =
      new TComboBox(form, "ComboBox5", {boxes, 348, 176, 22},
                    {"off（なし）", "LED n（LED番号）", "chase（順に点灯）",
                     "panels' first LEDs（パネル先頭）", "corners（四隅）", "all white（全点灯）"},
                    "test light");
  Label23 = new TLabel(form, "Label23", {left, 380, 120, 13}, "LED n（番号）");
  SpinEdit13 = new TSpinEdit(form, "SpinEdit13", {boxes, 376, 80, 22}, 0, MaxLedCount - 1, 1,
                             "test LED number");
  Label24 = new TLabel(form, "Label24", {left, 408, 120, 13}, "pace（ms）");
  SpinEdit14 = new TSpinEdit(form, "SpinEdit14", {boxes, 404, 80, 22}, FastestPaceMs, SlowestPaceMs,
                             10, "chase pace");
  SpinEdit14->Value = DefaultPaceMs;
  SpinEdit14->SetHint("milliseconds from one LED of the chase to the next");
  Label25 = new TLabel(form, "Label25", {left, 430, 300, 26}, "");
  Label25->SetWordWrap(true);
  Label25->SetFontColor(MessageColor);
  Label21->SetFocusControl(Edit6);
  Label22->SetFocusControl(ComboBox5);
  Label23->SetFocusControl(SpinEdit13);
  Label24->SetFocusControl(SpinEdit14);
  Timer1 = new TTimer(form, "Timer1", /*enabled=*/false, DefaultPaceMs);

  // Set before the handlers are attached, so building the column cannot start a test or call the
  // commands.
  ComboBox5->ItemIndex = 0;
  ComboBox5->OnChange = [this](TObject*) { ShowTest(); };
  SpinEdit13->OnChange = [this](TObject*) {
    // The number matters to this light only, so changing it leaves a running chase undisturbed.
    if (Chosen() == TTestLight::Led) ShowTest();
  };
  SpinEdit14->OnChange = [this](TObject*) { Timer1->Interval = SpinEdit14->Value; };
  Timer1->OnTimer = [this](TObject*) { Step(); };
}

TWiringPage::~TWiringPage() {
  // The handlers capture `this`, and the controls outlive the column, so each one must be detached
  // here.
  ComboBox5->OnChange = nullptr;
  SpinEdit13->OnChange = nullptr;
  SpinEdit14->OnChange = nullptr;
  Timer1->OnTimer = nullptr;
  Timer1->Enabled = false;
}

TResult<std::optional<TCrop>> TWiringPage::Crop() const {
  const std::string text = Edit6->Text;
  // Empty text is a success holding no crop, which callers must tell apart from a failed parse.
  if (text.empty()) return std::optional<TCrop>();
  const TResult<TCrop> crop = CropOf(text);
  if (!crop.Ok()) return InvalidArgument("crop '" + text + "': " + crop.Error()->Reason);
  return std::optional<TCrop>(crop.Value());
}

TStatus TWiringPage::FramesProblem(const TWiring& wiring) const {
  const TResult<std::optional<TCrop>> crop = Crop();
  if (!crop.Ok()) return *crop.Error();
  TGridSize frames = commands_.FrameSize ? commands_.FrameSize() : FieldGridSize;
  if (const std::optional<TCrop>& taken = crop.Value()) {
    // The crop is checked against the whole frame first; from there on its own size counts. With
    // 32x16 frames and the crop 16x8+4+0, the place on the display is checked for 16x8.
    if (TStatus problem = CropProblem(*taken, frames)) return problem;
    frames = taken->Size;
  }
  return FramesPlaceProblem(wiring, frames, CropCaption);
}

void TWiringPage::SettingsChanged() {
  DrawPicture();
  if (Chosen()) ShowTest();
}

void TWiringPage::EndTest() {
  ComboBox5->ItemIndex = 0;
  Timer1->Enabled = false;
  Label25->Caption = std::string();
  // Asked only when a light is out, so a second call in a row sends nothing.
  if (shown_) commands_.EndTest();
  shown_.reset();
}

// The picture of `speckwork-cli wiring` with the same wiring and --crop.
void TWiringPage::DrawPicture() {
  const TResult<TWiring> wiring = commands_.Wiring();
  TStatus problem = wiring.Ok() ? DisplayProblem(wiring.Value()) : wiring.Error();
  // Runs only once the wiring has passed as a display, which FramesProblem takes for granted.
  if (!problem) problem = FramesProblem(wiring.Value());
  if (problem) {
    Image1->Clear();
    Label20->Caption = problem->Reason;
    return;
  }
  const TResult<std::optional<TCrop>> crop = Crop();
  const TGridSize frames = crop.Value()          ? crop.Value()->Size
                           : commands_.FrameSize ? commands_.FrameSize()
                                                 : FieldGridSize;
  Image1->ShowPicture(WiringPicture(wiring.Value(), frames));
  Label20->Caption = std::string();
}

std::optional<TTestLight> TWiringPage::Chosen() const {
  const int index = ComboBox5->ItemIndex;
  // Item 0 is "off", so item 1 gives Lights[0] and item 5 gives Lights[4]. The combo box's texts
  // and Lights must keep the same order.
  if (index < 1 || index > static_cast<int>(std::size(Lights))) return std::nullopt;
  return Lights[index - 1];
}

// The chosen test light on the window's settings as they are now: a stream of
// its own each time they change, since the target or the wiring may have.
void TWiringPage::ShowTest() {
  const std::optional<TTestLight> light = Chosen();
  // Stopped before any early return, so no chase step follows a refused or ended light.
  Timer1->Enabled = false;
  if (!light) {
    EndTest();
    return;
  }
  const TResult<TLiveSettings> settings = commands_.Settings();
  TStatus problem = settings.Error();
  const int number = *light == TTestLight::Led ? SpinEdit13->Value : 0;
  if (!problem) problem = TestLightProblem(*light, number, settings.Value().Led.Wiring);
  if (problem) {
    // Nothing half-right is left lit: the document's frames go out meanwhile.
    Label25->Caption = problem->Reason;
    // The choice stays in the combo box, so the next settings change tries the light again.
    if (shown_) commands_.EndTest();
    shown_.reset();
    return;
  }
  Label25->Caption = std::string();
  // Later steps use this copy, so they match the stream that was started even if the controls have
  // changed since.
  shown_ = settings.Value();
  step_ = 0;
  commands_.StartTest(*shown_, TestLightFrame(*light, number, shown_->Led));
  if (*light == TTestLight::Chase) {
    Timer1->Interval = SpinEdit14->Value;
    Timer1->Enabled = true;
  }
}

void TWiringPage::Step() {
  if (!shown_ || Chosen() != TTestLight::Chase) return;
  // Wraps after the last LED: with 64 LEDs, step 63 is followed by 0. The lower bound of 1
  // prevents a division by zero.
  step_ = (step_ + 1) % std::max(LedCountOf(shown_->Led.Wiring), 1);
  commands_.StepTest(TestLightFrame(TTestLight::Chase, step_, shown_->Led));
}
