/*
 * Builds the device form and turns each button press into one background job. A click handler
 * checks its input on the GUI thread and copies what the job needs into a lambda; StartJob settles
 * the host, hands the lambda to the worker and greys the buttons. On the worker's thread the
 * device's information is read first, then the lambda runs. The outcome returns as a step on the
 * GUI thread, where ShowInfo fills the labels and Finished writes the status and turns the buttons
 * on again. Jobs work on copies because the controls belong to the GUI thread.
 */
#include "app/DevicePage.h"

#include "core/wiring/ledmap.h"

namespace {

constexpr TColor MessageColor = 0x000000C0;  // dark red
constexpr const char* DefaultGifName = "speckwork.gif";
constexpr const char* PinHint = "type it in the PIN box";

bool EndsWithGif(const std::string& name) {
  // The length test keeps `size() - 4` from wrapping on a short name and also turns down a bare
  // ".gif". The match is case-sensitive: "a.gif" passes, "a.GIF" does not.
  return name.size() > 4 && name.compare(name.size() - 4, 4, ".gif") == 0;
}

// Why the file name cannot name a GIF on the device, or nothing.
TStatus GifNameProblem(const std::string& name) {
  // The device's own file name rule goes first, so a name that breaks both rules reports that
  // reason.
  if (TStatus problem = DeviceFileNameProblem(name)) return problem;
  if (!EndsWithGif(name)) return InvalidArgument("the image effect plays a NAME.gif");
  return std::nullopt;
}

// 1 gives "1 panel"; 0 and 4 give "0 panels" and "4 panels".
std::string Plural(std::size_t count, const char* one) {
  return std::to_string(count) + " " + one + (count == 1 ? "" : "s");
}

}  // namespace

TDevicePage::TDevicePage(TForm* Owner, TDeviceCommands commands)
    : TForm(Owner), commands_(std::move(commands)) {
  SetName("DevicePage");
  SetCaption("device（機器）");
  SetOwnerForm(Owner);
  Label1 = new TLabel(this, "Label1", {8, 12, 80, 13}, "host");
  Edit1 = new TEdit(this, "Edit1", {92, 8, 260, 21});
  Edit1->SetHint("the target's host");
  Label2 = new TLabel(this, "Label2", {8, 40, 80, 13}, "PIN");
  Edit2 = new TEdit(this, "Edit2", {92, 36, 120, 21});
  Edit2->SetPasswordEntry();
  Edit2->SetHint("settings PIN, if any");
  Button1 = new TButton(this, "Button1", {216, 35, 136, 24}, "info（情報）", "device info");
  Label3 = new TLabel(this, "Label3", {8, 70, 80, 13}, "name");
  Label4 = new TLabel(this, "Label4", {92, 70, 260, 13}, "");
  Label5 = new TLabel(this, "Label5", {8, 88, 80, 13}, "firmware");
  Label6 = new TLabel(this, "Label6", {92, 88, 260, 13}, "");
  Label7 = new TLabel(this, "Label7", {8, 106, 80, 13}, "LEDs");
  Label8 = new TLabel(this, "Label8", {92, 106, 260, 13}, "");
  Label9 = new TLabel(this, "Label9", {8, 124, 80, 13}, "2D");
  Label10 = new TLabel(this, "Label10", {92, 124, 260, 13}, "");
  Label11 = new TLabel(this, "Label11", {8, 152, 80, 13}, "GIF name");
  Edit3 = new TEdit(this, "Edit3", {92, 148, 260, 21}, DefaultGifName);
  Button2 = new TButton(this, "Button2", {8, 176, 170, 24}, "upload + play（転送・再生）",
                        "upload and play");
  Button3 =
      new TButton(this, "Button3", {182, 176, 170, 24}, "set panels（パネル設定）", "set panels");
  Label12 = new TLabel(this, "Label12", {8, 212, 80, 13}, "preset");
  SpinEdit1 = new TSpinEdit(this, "SpinEdit1", {92, 208, 56, 22}, FirstPresetId, LastPresetId, 1,
                            "preset ID");
  Edit4 = new TEdit(this, "Edit4", {152, 208, 200, 21});
  Edit4->SetHint("preset name");
  Button4 = new TButton(this, "Button4", {182, 234, 170, 24}, "save preset（プリセット保存）",
                        "save preset");
  Label13 = new TLabel(this, "Label13", {8, 266, 344, 84}, "");
  Label13->SetWordWrap(true);
  Label13->SetFontColor(MessageColor);
  Label1->SetFocusControl(Edit1);
  Label2->SetFocusControl(Edit2);
  Label11->SetFocusControl(Edit3);
  Label12->SetFocusControl(SpinEdit1);

  Button1->OnClick = [this](TObject*) { Button1Click(); };
  Button2->OnClick = [this](TObject*) { Button2Click(); };
  Button3->OnClick = [this](TObject*) { Button3Click(); };
  Button4->OnClick = [this](TObject*) { Button4Click(); };
  // Closed, the page lets go of what it was doing and of the PIN typed.
  OnCloseQuery = [this](TObject*, bool&) {
    // This just sets a flag. The job still ends through its step, so Finished turns the buttons
    // back on even while the page is closed. Clearing the box does not disturb that job, which
    // holds its own copy of the PIN.
    worker_.Cancel();
    Edit2->Text = std::string();
  };
  SetClientSize(360, 358);
}

TDevicePage::~TDevicePage() = default;

// When the page is already showing, `beside` is not used. Neither path touches the boxes, so what
// was typed in them stays.
void TDevicePage::Open(const TForm* beside) {
  if (Showing()) {
    Show();
    return;
  }
  ShowBeside(beside);
}

void TDevicePage::ShowInfo(const TDeviceInfo& info) {
  Label4->Caption = info.Name;
  Label6->Caption = info.Version + " (" + info.Arch + ")";
  Label8->Caption = std::to_string(info.LedCount);
  Label10->Caption = info.Is2D() ? std::to_string(info.Width) + " x " + std::to_string(info.Height)
                                 : std::string("none");
}

// Takes both refusals made before a job starts and the outcome of a job. The worker marks a job
// done before it posts the step, so Busy() is already false when the buttons come back on and the
// next click can start a job. The hint carries the same text as the label, for messages too long
// for it.
void TDevicePage::Finished(const TResult<std::string>& done) {
  const std::string text = done.Ok() ? done.Value() : done.Error()->Reason;
  Label13->Caption = text;
  Label13->SetHint(text);
  for (TButton* button : {Button1, Button2, Button3, Button4}) button->Enabled = true;
}

// The host named in the box, or else the target's, as the client takes it; the
// PIN typed goes into the job's own access and nowhere else.
void TDevicePage::StartJob(const std::string& doing,
                           std::function<TResult<std::string>(TDeviceAccess&, TDeviceInfo&)> work,
                           bool needsPin) {
  // Leaves the status alone, so it goes on describing the job under way.
  if (worker_.Busy()) return;
  std::string named = Edit1->Text;
  // TargetHost may be unset, and calling an empty std::function throws; unset and empty both end
  // in the "no host" message.
  if (named.empty()) named = commands_.TargetHost ? commands_.TargetHost() : std::string();
  if (named.empty()) {
    Finished(InvalidArgument("no host: name the device in the host box, or a network target"));
    return;
  }
  const TResult<std::string> host = DeviceHostOf(named);
  if (!host.Ok()) {
    Finished(InvalidArgument("host '" + named + "': " + host.Error()->Reason));
    return;
  }
  // A job that does not need the PIN gets an empty one, so a PIN left in the box does not travel
  // with it.
  std::string pin = needsPin ? std::string(Edit2->Text) : std::string();
  const std::string where = host.Value();
  // The body runs on the worker's thread. It passes `this` on to the steps it returns and must not
  // use it directly, since those steps are what runs on the GUI thread.
  const bool started = worker_.Start([this, where, pin = std::move(pin), work = std::move(work)](
                                         const std::atomic<bool>& cancel) -> TDeviceWorker::TStep {
    // The client keeps a pointer to the cancel flag; the flag lives in the run, which the thread
    // itself keeps alive for as long as the job lasts.
    TDeviceAccess access{THttpClient(where, {}, &cancel), pin, PinHint};
    TResult<TDeviceInfo> info = ReadDeviceInfo(access);
    // If the device cannot be read, `work` is not called and the labels keep their earlier values.
    if (!info.Ok()) {
      return [this, where, error = *info.Error()] {
        Finished(TError(error.Kind, where + ": " + error.Reason));
      };
    }
    TResult<std::string> done = work(access, info.Value());
    return [this, where, info = info.Value(), done = std::move(done)] {
      // The device did answer, so its information is shown even when the work after it failed.
      ShowInfo(info);
      if (done.Ok()) {
        Finished(where + ": " + done.Value());
      } else {
        // Finished shows just the reason, so the error's own kind is not carried over.
        Finished(TError(TErrorKind::Failed, where + ": " + done.Error()->Reason));
      }
    };
  });
  if (!started) return;
  // The step cannot get in before this: it waits for the GUI thread, which is still in this call.
  // Finished therefore runs after the greying, however quick the job.
  for (TButton* button : {Button1, Button2, Button3, Button4}) button->Enabled = false;
  Label13->Caption = where + ": " + doing;
  Label13->SetHint(std::string());
}

// The work makes no request of its own: StartJob has already read the information, and this puts
// it into words.
void TDevicePage::Button1Click() {
  StartJob(
      "reading the device",
      [](TDeviceAccess&, TDeviceInfo& info) -> TResult<std::string> { return DeviceWords(info); },
      false);
}

void TDevicePage::Button2Click() {
  const std::string name = Edit3->Text;
  if (TStatus problem = GifNameProblem(name)) {
    Finished(InvalidArgument("GIF name '" + name + "': " + problem->Reason));
    return;
  }
  // Fetched here on the GUI thread and moved into the job, so edits made during the upload do not
  // reach it. Animation must be set, as it is called without a test.
  TAnimation animation = commands_.Animation();
  StartJob(
      "storing " + name + " and playing it",
      [name, animation = std::move(animation)](TDeviceAccess& access,
                                               TDeviceInfo& info) -> TResult<std::string> {
        // Written as speckwork-cli writes a GIF: one pixel a dot.
        std::string bytes;
        if (TStatus error = EncodeGif(animation, bytes)) return *error;
        // Nothing is stored on a device that could not play it.
        if (const std::optional<std::string> problem = ImageProblem(info)) {
          return TError(TErrorKind::InvalidArgument, *problem);
        }
        // The file has to be on the device before it can be played by name. If playing fails, this
        // job does not remove the stored file.
        if (TStatus error = UploadFile(access, info, name, bytes)) return *error;
        if (TStatus error = PlayImage(access, info, name)) return *error;
        return name + " stored (" + std::to_string(bytes.size()) + " bytes) and playing";
      },
      true);
}

void TDevicePage::Button3Click() {
  const TResult<TWiring> read =
      commands_.Wiring ? commands_.Wiring() : TResult<TWiring>(InvalidArgument("no wiring"));
  if (!read.Ok()) {
    Finished(*read.Error());
    return;
  }
  const TWiring wiring = read.Value();
  // Checked before either route below, so it holds for a wiring with a map as well as for one with
  // panels.
  if (wiring.Rotate != 0 || wiring.FlipX || wiring.FlipY) {
    Finished(InvalidArgument(
        "rotate and flip turn the pattern, which the device's panels cannot: set the panels with "
        "rotate at 0 and flip x and flip y off"));
    return;
  }
  // A map takes precedence: when there is one, the panel layout is not sent.
  if (wiring.Map) {
    const std::string ledmap = LedMapText(*wiring.Map);
    StartJob(
        "storing the LED map",
        [ledmap](TDeviceAccess& access, TDeviceInfo& info) -> TResult<std::string> {
          // Upload comes first, because the load makes the device read the file just stored.
          if (TStatus error = UploadFile(access, info, "ledmap.json", ledmap)) return *error;
          if (TStatus error = LoadLedMap(access)) return *error;
          return std::string(
              "the LED map stored as ledmap.json and read again; live output to "
              "this device now goes in plain rows, or every dot is moved twice");
        },
        true);
    return;
  }
  // Converted before the job starts, so a layout the device cannot take is refused without a
  // request.
  const TResult<std::vector<TDevicePanel>> panels = DevicePanelsOf(wiring);
  if (!panels.Ok()) {
    Finished(*panels.Error());
    return;
  }
  StartJob(
      "setting the panels",
      [panels = panels.Value()](TDeviceAccess& access, TDeviceInfo&) -> TResult<std::string> {
        if (TStatus error = SetPanels(access, panels)) return *error;
        return Plural(panels.size(), "panel") +
               " set; the device takes them when it starts again, and live output to it then "
               "goes in plain rows, or every dot is moved twice";
      },
      true);
}

// Uploads nothing itself: the preset refers to the GIF by the name in the box, the same one the
// upload button stores under. Name, ID and preset name are all checked before a job starts.
void TDevicePage::Button4Click() {
  const std::string name = Edit3->Text;
  if (TStatus problem = GifNameProblem(name)) {
    Finished(InvalidArgument("GIF name '" + name + "': " + problem->Reason));
    return;
  }
  const int id = SpinEdit1->Value;
  const std::string presetName = Edit4->Text;
  if (TStatus problem = PresetProblem(id, presetName)) {
    Finished(*problem);
    return;
  }
  StartJob(
      "saving preset " + std::to_string(id),
      [id, presetName, name](TDeviceAccess& access, TDeviceInfo& info) -> TResult<std::string> {
        if (TStatus error = SavePreset(access, info, id, presetName, name)) return *error;
        return "preset " + std::to_string(id) + " '" + presetName + "' plays " + name;
      },
      false);
}
