#include "app/Unit3.h"

#include <charconv>
#include <variant>

#include "app/DevicePage.h"
#include "platform/Settings.h"

namespace {

constexpr const char* SettingsGroup = "LiveOutput";
constexpr TColor MessageColor = 0x000000C0;  // dark red
const std::vector<std::string>& Turns = TurnNames();
const std::vector<std::string> Orders = ColorOrderNames();
const std::vector<std::string> Corners = CornerNames();

int IndexOf(const std::vector<std::string>& items, const std::string& item) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i] == item) return static_cast<int>(i);
  }
  return 0;
}

// The CID this installation sends E1.31 under: made at random the first time
// and kept with the settings, so every run is the same source to a receiver.
TCid InstallationCid() {
  TStoredSettings stored(SettingsGroup);
  const TResult<TCid> kept = ParseCid(stored.ReadString("Cid", std::string()));
  if (kept.Ok()) return kept.Value();
  const TCid cid = NewCid();
  stored.WriteString("Cid", CidText(cid));
  return cid;
}

}  // namespace

TLiveOutputWindow::TLiveOutputWindow(TForm* Owner, TLiveOutputCommands commands)
    : TForm(Owner), owner_(Owner), commands_(std::move(commands)) {
  SetName("LiveOutput");
  SetCaption("Live output");
  SetOwnerForm(Owner);
  CheckBox1 = new TCheckBox(this, "CheckBox1", {8, 8, 280, 20}, "send（送信する）");
  Label1 = new TLabel(this, "Label1", {8, 40, 90, 13}, "target");
  Edit1 = new TEdit(this, "Edit1", {100, 36, 196, 21});
  Edit1->SetHint("ddp://HOST, e131://HOST, tpm2:/dev/ttyACM0, ...");
  CheckBox2 = new TCheckBox(this, "CheckBox2", {8, 64, 120, 20}, "serpentine");
  Label2 = new TLabel(this, "Label2", {8, 94, 90, 13}, "rotate（°）");
  ComboBox1 = new TComboBox(this, "ComboBox1", {100, 90, 70, 22}, Turns, "rotate");
  CheckBox3 = new TCheckBox(this, "CheckBox3", {8, 118, 90, 20}, "flip x");
  CheckBox4 = new TCheckBox(this, "CheckBox4", {100, 118, 90, 20}, "flip y");
  Label3 = new TLabel(this, "Label3", {8, 148, 90, 13}, "colour order");
  ComboBox2 = new TComboBox(this, "ComboBox2", {100, 144, 70, 22}, Orders, "colour order");
  Label4 = new TLabel(this, "Label4", {8, 176, 90, 13}, "brightness");
  SpinEdit1 = new TSpinEdit(this, "SpinEdit1", {100, 172, 70, 22}, BrightnessRange.Low,
                            BrightnessRange.High, 1, "brightness");
  // E1.31's universe synchronization, Art-Net's ArtSync.
  CheckBox6 = new TCheckBox(this, "CheckBox6", {180, 172, 110, 20}, "sync");
  Label5 = new TLabel(this, "Label5", {8, 204, 90, 13}, "first universe");
  Edit2 = new TEdit(this, "Edit2", {100, 200, 70, 21});
  Edit2->SetHint("default");
  CheckBox5 = new TCheckBox(this, "CheckBox5", {180, 200, 110, 20}, "multicast");
  Label6 = new TLabel(this, "Label6", {8, 232, 90, 13}, "baud");
  SpinEdit2 = new TSpinEdit(this, "SpinEdit2", {100, 228, 100, 22}, BaudRange.Low, BaudRange.High,
                            1, "baud");
  Label7 = new TLabel(this, "Label7", {8, 260, 90, 13}, "element（mA）");
  // One box an element, red, green and blue, as firmware libraries model an LED.
  const auto elementBox = [this](const char* name, int left, const std::string& element) {
    auto* box = new TSpinEdit(this, name, {left, 256, 62, 22}, ElementMaRange.Low,
                              ElementMaRange.High, 1, element + " element current");
    box->SetHint(element + ": the current it draws at full brightness");
    return box;
  };
  SpinEdit3 = elementBox("SpinEdit3", 100, "red");
  SpinEdit11 = elementBox("SpinEdit11", 167, "green");
  SpinEdit12 = elementBox("SpinEdit12", 234, "blue");
  Label8 = new TLabel(this, "Label8", {8, 288, 90, 13}, "budget（mA）");
  // Its lowest value, below the budgets, is no budget, shown as "none".
  SpinEdit4 = new TSpinEdit(this, "SpinEdit4", {100, 284, 100, 22}, NoBudgetMa, BudgetMaRange.High,
                            1, "current budget");
  SpinEdit4->SetMinValueText("none");
  Label9 = new TLabel(this, "Label9", {8, 314, 288, 42}, "");
  Label9->SetWordWrap(true);
  Label9->SetFontColor(MessageColor);
  Label10 = new TLabel(this, "Label10", {8, 394, 288, 56}, "");
  Label10->SetWordWrap(true);
  Label10->SetFontColor(MessageColor);
  Button1 = new TButton(this, "Button1", {148, 362, 72, 24}, "OK", "OK");
  Button2 = new TButton(this, "Button2", {224, 362, 72, 24}, "Cancel", "Cancel");
  Label1->SetFocusControl(Edit1);
  Label2->SetFocusControl(ComboBox1);
  Label3->SetFocusControl(ComboBox2);
  Label4->SetFocusControl(SpinEdit1);
  Label5->SetFocusControl(Edit2);
  Label6->SetFocusControl(SpinEdit2);
  Label7->SetFocusControl(SpinEdit3);
  Label8->SetFocusControl(SpinEdit4);

  // The wiring's column, right of the rest, which keeps its places.
  constexpr int column = 312;
  constexpr int boxes = column + 92;
  Label11 = new TLabel(this, "Label11", {column, 40, 90, 13}, "panel（LEDs）");
  SpinEdit5 = new TSpinEdit(this, "SpinEdit5", {boxes, 36, 60, 22}, 1, MaxPanelSide, 1,
                            "panel LEDs across");
  SpinEdit6 = new TSpinEdit(this, "SpinEdit6", {boxes + 64, 36, 60, 22}, 1, MaxPanelSide, 1,
                            "panel LEDs down");
  Label12 = new TLabel(this, "Label12", {column, 68, 90, 13}, "first LED");
  ComboBox3 = new TComboBox(this, "ComboBox3", {boxes, 64, 124, 22}, Corners, "first LED");
  CheckBox7 = new TCheckBox(this, "CheckBox7", {column, 92, 216, 20}, "LEDs in columns");
  Label13 = new TLabel(this, "Label13", {column, 122, 90, 13}, "panels");
  SpinEdit7 =
      new TSpinEdit(this, "SpinEdit7", {boxes, 118, 60, 22}, 1, MaxPanelsAlong, 1, "panels across");
  SpinEdit8 = new TSpinEdit(this, "SpinEdit8", {boxes + 64, 118, 60, 22}, 1, MaxPanelsAlong, 1,
                            "panels down");
  Label14 = new TLabel(this, "Label14", {column, 150, 90, 13}, "first panel");
  ComboBox4 = new TComboBox(this, "ComboBox4", {boxes, 146, 124, 22}, Corners, "first panel");
  CheckBox8 = new TCheckBox(this, "CheckBox8", {column, 174, 216, 20}, "panels in columns");
  CheckBox9 = new TCheckBox(this, "CheckBox9", {column, 198, 216, 20}, "panels serpentine");
  Label15 = new TLabel(this, "Label15", {column, 232, 90, 13}, "pattern at");
  SpinEdit9 =
      new TSpinEdit(this, "SpinEdit9", {boxes, 228, 60, 22}, 0, MaxOffset, 1, "pattern across");
  SpinEdit10 =
      new TSpinEdit(this, "SpinEdit10", {boxes + 64, 228, 60, 22}, 0, MaxOffset, 1, "pattern down");
  Label16 = new TLabel(this, "Label16", {column, 260, 90, 13}, "LED map");
  Edit3 = new TEdit(this, "Edit3", {boxes, 256, 124, 21});
  Edit3->SetHint("ledmap.json, in place of the panels");
  Label17 = new TLabel(this, "Label17", {column, 288, 90, 13}, "source name");
  Edit4 = new TEdit(this, "Edit4", {boxes, 284, 124, 21});
  Edit4->SetHint("what E1.31 receivers show for this source");
  Label18 = new TLabel(this, "Label18", {column, 316, 90, 13}, "gamma");
  Edit5 = new TEdit(this, "Edit5", {boxes, 312, 60, 21});
  Edit5->SetHint("1: the bytes as they are");
  Label18->SetFocusControl(Edit5);
  Label11->SetFocusControl(SpinEdit5);
  Label12->SetFocusControl(ComboBox3);
  Label13->SetFocusControl(SpinEdit7);
  Label14->SetFocusControl(ComboBox4);
  Label15->SetFocusControl(SpinEdit9);
  Label16->SetFocusControl(Edit3);
  Label17->SetFocusControl(Edit4);

  // The wiring picture, the crop and the test lights, right of the wiring.
  constexpr int checks = column + 236;
  WiringPage = std::make_unique<TWiringPage>(
      this, checks,
      TWiringPageCommands{
          .Wiring = [this] { return ReadWiring(); },
          .Settings = [this] { return ReadSettings(); },
          .FrameSize =
              [this] { return commands_.FrameSize ? commands_.FrameSize() : FieldGridSize; },
          .StartTest =
              [this](const TLiveSettings& settings, TLedFrame frame) {
                if (commands_.StartTest) commands_.StartTest(settings, std::move(frame));
              },
          .StepTest =
              [this](TLedFrame frame) {
                if (commands_.StepTest) commands_.StepTest(std::move(frame));
              },
          .EndTest =
              [this] {
                if (commands_.EndTest) commands_.EndTest();
              },
      });
  Button3 = new TButton(this, "Button3", {column, 362, 110, 24}, "device（機器）", "device");
  WatchSettings(true);

  Button1->OnClick = [this](TObject*) { Button1Click(); };
  Button2->OnClick = [this](TObject*) { Close(); };
  Button3->OnClick = [this](TObject*) { Button3Click(); };
  // Closed by its frame, it leaves a test light as Cancel does.
  OnCloseQuery = [this](TObject*, bool&) { WiringPage->EndTest(); };
  SetClientSize(checks + 308, 458);
}

// Shown again while open, it keeps what the user has typed so far.
void TLiveOutputWindow::Open(bool on) {
  if (Showing()) {
    Show();
    return;
  }
  Recall();
  CheckBox1->Checked = on;
  Label9->Caption = std::string();
  WiringPage->SettingsChanged();
  ShowBeside(owner_);
}

void TLiveOutputWindow::Close() {
  WiringPage->EndTest();
  Hide();
}

void TLiveOutputWindow::ShowFailure(const std::string& failure) {
  Label10->Caption = failure.empty() ? std::string() : "last failure: " + failure;
  Label10->SetHint(failure);
}

TResult<TWiring> TLiveOutputWindow::ReadWiring() const {
  TWiring wiring;
  wiring.Serpentine = CheckBox2->Checked;
  wiring.Rotate = std::stoi(ComboBox1->Text());
  wiring.FlipX = CheckBox3->Checked;
  wiring.FlipY = CheckBox4->Checked;
  wiring.PanelWidth = SpinEdit5->Value;
  wiring.PanelHeight = SpinEdit6->Value;
  wiring.First = CornerOf(ComboBox3->Text()).value_or(TCorner::TopLeft);
  wiring.Columns = CheckBox7->Checked;
  wiring.PanelsAcross = SpinEdit7->Value;
  wiring.PanelsDown = SpinEdit8->Value;
  wiring.Panels.First = CornerOf(ComboBox4->Text()).value_or(TCorner::TopLeft);
  wiring.Panels.Columns = CheckBox8->Checked;
  wiring.Panels.Serpentine = CheckBox9->Checked;
  wiring.OffsetX = SpinEdit9->Value;
  wiring.OffsetY = SpinEdit10->Value;
  wiring.Map.reset();
  if (const std::string map = Edit3->Text; !map.empty()) {
    TResult<TLedMap> read = ReadLedMapFile(map, MaxLedCount);
    if (!read.Ok()) {
      return TError(map, read.Error()->Kind, "LED map '" + map + "': " + read.Error()->Reason);
    }
    wiring.Map = read.Value();
  }
  return wiring;
}

TResult<TLiveSettings> TLiveOutputWindow::ReadSettings() const {
  TLiveSettings settings;
  const std::string target = Edit1->Text;
  const TResult<TLiveTarget> where = ParseLiveTarget(target);
  if (!where.Ok()) return InvalidArgument("target '" + target + "': " + where.Error()->Reason);
  settings.Target = where.Value();
  const TResult<TWiring> wiring = ReadWiring();
  if (!wiring.Ok()) return *wiring.Error();
  settings.Led.Wiring = wiring.Value();
  settings.Led.Order = ColorOrderOf(ComboBox2->Text()).value_or(TColorOrder::Rgb);
  settings.Led.Brightness = SpinEdit1->Value;
  const std::string gammaText = Edit5->Text;
  const std::optional<double> gamma = GammaOf(gammaText);
  if (!gamma) return InvalidArgument("gamma '" + gammaText + "': " + GammaRule);
  settings.Led.Gamma = *gamma;
  const std::string universe = Edit2->Text;
  settings.FirstUniverse.reset();
  if (!universe.empty()) {
    int value = 0;
    const auto parsed = std::from_chars(universe.data(), universe.data() + universe.size(), value);
    if (parsed.ec != std::errc() || parsed.ptr != universe.data() + universe.size() ||
        value < FirstUniverseRange.Low) {
      return InvalidArgument("first universe '" + universe +
                             "': a number, or empty for the protocol's own");
    }
    settings.FirstUniverse = value;
  }
  settings.Multicast = CheckBox5->Checked;
  settings.Sync = CheckBox6->Checked;
  settings.Baud = SpinEdit2->Value;
  settings.Led.ElementMa = {SpinEdit3->Value, SpinEdit11->Value, SpinEdit12->Value};
  settings.Led.BudgetMa = SpinEdit4->Value;
  settings.SourceName = Edit4->Text;
  settings.Cid = InstallationCid();
  // The display first, then the frames on it, as send checks them.
  if (TStatus problem = LiveSettingsProblem(settings, std::nullopt)) return *problem;
  if (TStatus problem = WiringPage->FramesProblem(settings.Led.Wiring)) return *problem;
  return settings;
}

// The device page talks to the host the target names, with the wiring the
// window holds.
void TLiveOutputWindow::Button3Click() {
  if (DevicePage == nullptr) {
    DevicePage = new TDevicePage(
        this, TDeviceCommands{
                  .TargetHost = [this]() -> std::string {
                    const TResult<TLiveTarget> target = ParseLiveTarget(std::string(Edit1->Text));
                    if (!target.Ok() || IsSerialProtocol(target.Value().Protocol)) return {};
                    const std::string& host = target.Value().Host;
                    return host.find(':') != std::string::npos ? "[" + host + "]" : host;
                  },
                  .Wiring = [this]() -> TResult<TWiring> {
                    TResult<TLiveSettings> settings = ReadSettings();
                    if (!settings.Ok()) return *settings.Error();
                    return settings.Value().Led.Wiring;
                  },
                  .Animation = commands_.Animation,
              });
  }
  DevicePage->Open(this);
}

// Settings that cannot be used are shown why and change nothing; turning the
// output off needs no usable settings, but only usable ones are remembered.
void TLiveOutputWindow::Button1Click() {
  const TResult<TLiveSettings> settings = ReadSettings();
  const bool on = CheckBox1->Checked;
  if (!settings.Ok() && on) {
    Label9->Caption = settings.Error()->Reason;
    return;
  }
  Label9->Caption = std::string();
  if (settings.Ok()) Remember();
  WiringPage->EndTest();
  if (on) {
    commands_.Start(settings.Value(), WiringPage->Crop().Value());
  } else {
    commands_.Stop();
  }
  Hide();
}

namespace {

// A combo box and the names it offers, kept by name.
struct TNamedChoice {
  TComboBox* Box;
  const std::vector<std::string>* Names;
};

// One row per remembered setting: the key it is kept under, the control that
// shows it, and what a first run shows.
struct TSettingRow {
  const char* Key;
  std::variant<TEdit*, TCheckBox*, TSpinEdit*, TNamedChoice> Control;
  std::variant<std::string, bool, int> Start;
};

template <class... TVisit>
struct TOverloaded : TVisit... {
  using TVisit::operator()...;
};
template <class... TVisit>
TOverloaded(TVisit...) -> TOverloaded<TVisit...>;

// Every setting but the element currents, which three boxes share under one key:
// Recall and Remember both go through these rows, so each key is named once.
std::vector<TSettingRow> SettingRows(TLiveOutputWindow& w) {
  const TLiveSettings defaults;
  const TWiring wiring;
  return {
      {"Target", w.Edit1, std::string()},
      {"Serpentine", w.CheckBox2, false},
      {"Rotate", TNamedChoice{w.ComboBox1, &Turns}, Turns[0]},
      {"FlipX", w.CheckBox3, false},
      {"FlipY", w.CheckBox4, false},
      {"ColorOrder", TNamedChoice{w.ComboBox2, &Orders}, std::string("RGB")},
      {"Brightness", w.SpinEdit1, defaults.Led.Brightness},
      {"FirstUniverse", w.Edit2, std::string()},
      {"Multicast", w.CheckBox5, false},
      {"Sync", w.CheckBox6, false},
      {"Baud", w.SpinEdit2, defaults.Baud},
      {"BudgetMa", w.SpinEdit4, defaults.Led.BudgetMa},
      {"PanelWidth", w.SpinEdit5, wiring.PanelWidth},
      {"PanelHeight", w.SpinEdit6, wiring.PanelHeight},
      {"FirstLed", TNamedChoice{w.ComboBox3, &Corners}, Corners[0]},
      {"Columns", w.CheckBox7, false},
      {"PanelsAcross", w.SpinEdit7, wiring.PanelsAcross},
      {"PanelsDown", w.SpinEdit8, wiring.PanelsDown},
      {"FirstPanel", TNamedChoice{w.ComboBox4, &Corners}, Corners[0]},
      {"PanelColumns", w.CheckBox8, false},
      {"PanelSerpentine", w.CheckBox9, false},
      {"OffsetX", w.SpinEdit9, wiring.OffsetX},
      {"OffsetY", w.SpinEdit10, wiring.OffsetY},
      {"LedMap", w.Edit3, std::string()},
      {"SourceName", w.Edit4, std::string(DefaultSourceName)},
      {"Gamma", w.Edit5, GammaText(defaults.Led.Gamma)},
      {"Crop", w.WiringPage->Edit6, std::string()},
  };
}

constexpr const char* ElementMaKey = "ElementMa";

}  // namespace

TLiveOutputWindow::~TLiveOutputWindow() {
  WatchSettings(false);
  OnCloseQuery = nullptr;
}

void TLiveOutputWindow::WatchSettings(bool watch) {
  TNotifyEvent changed;
  if (watch) changed = [this](TObject*) { WiringPage->SettingsChanged(); };
  for (const TSettingRow& row : SettingRows(*this)) {
    std::visit(TOverloaded{
                   [&](TEdit* edit) { edit->OnChange = changed; },
                   [&](TCheckBox* box) { box->OnClick = changed; },
                   [&](TSpinEdit* spin) { spin->OnChange = changed; },
                   [&](TNamedChoice choice) { choice.Box->OnChange = changed; },
               },
               row.Control);
  }
  for (TSpinEdit* element : {SpinEdit3, SpinEdit11, SpinEdit12}) element->OnChange = changed;
}

void TLiveOutputWindow::Recall() {
  const TStoredSettings stored(SettingsGroup);
  for (const TSettingRow& row : SettingRows(*this)) {
    std::visit(TOverloaded{
                   [&](TEdit* edit) {
                     edit->Text = stored.ReadString(row.Key, std::get<std::string>(row.Start));
                   },
                   [&](TCheckBox* box) {
                     box->Checked = stored.ReadBool(row.Key, std::get<bool>(row.Start));
                   },
                   [&](TSpinEdit* spin) {
                     spin->Value = stored.ReadInteger(row.Key, std::get<int>(row.Start));
                   },
                   [&](TNamedChoice choice) {
                     choice.Box->ItemIndex =
                         IndexOf(*choice.Names,
                                 stored.ReadString(row.Key, std::get<std::string>(row.Start)));
                   },
               },
               row.Control);
  }
  // One current for all three elements, as an earlier run kept it, or "R,G,B".
  const TResult<TElementCurrents> currents =
      ParseElementCurrents(stored.ReadString(ElementMaKey, std::string()));
  const TElementCurrents ma = currents.Ok() ? currents.Value() : TLiveSettings().Led.ElementMa;
  SpinEdit3->Value = ma.Red;
  SpinEdit11->Value = ma.Green;
  SpinEdit12->Value = ma.Blue;
}

void TLiveOutputWindow::Remember() {
  TStoredSettings stored(SettingsGroup);
  for (const TSettingRow& row : SettingRows(*this)) {
    std::visit(TOverloaded{
                   [&](TEdit* edit) { stored.WriteString(row.Key, edit->Text); },
                   [&](TCheckBox* box) { stored.WriteBool(row.Key, box->Checked); },
                   [&](TSpinEdit* spin) { stored.WriteInteger(row.Key, spin->Value); },
                   [&](TNamedChoice choice) { stored.WriteString(row.Key, choice.Box->Text()); },
               },
               row.Control);
  }
  // Alike, the one number an earlier run reads too.
  const TElementCurrents ma{SpinEdit3->Value, SpinEdit11->Value, SpinEdit12->Value};
  if (ma == SameCurrents(ma.Red)) {
    stored.WriteInteger(ElementMaKey, ma.Red);
  } else {
    stored.WriteString(ElementMaKey, ElementCurrentsText(ma));
  }
}
