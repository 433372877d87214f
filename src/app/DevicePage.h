// The live output window's device page: the controller behind the target (WLED
// over its HTTP interface) shown and told what to do: its name, firmware, LED
// count and 2D size; the current animation stored on it as a GIF and played; its
// panels set from the window's wiring; a preset saved that plays the GIF. All of
// it runs on a worker (TDeviceWorker), each request bounded, and closing the page
// cancels what is under way. A settings PIN typed in the page goes into the
// requests that need it and nowhere else: not into the settings, a message or a
// caption.
#pragma once

#include <functional>
#include <string>

#include "app/DeviceWorker.h"
#include "core/device/device.h"
#include "core/frames/animation.h"
#include "platform/Controls.h"
#include "platform/Form.h"
#include "platform/Inputs.h"

// What the page asks of the window it belongs to.
struct TDeviceCommands {
  std::function<std::string()> TargetHost;   // the target's host; empty for none
  std::function<TResult<TWiring>()> Wiring;  // the window's wiring, or why not
  std::function<TAnimation()> Animation;     // the frames as the document holds them
};

class TDevicePage : public TForm {
 public:
  TDevicePage(TForm* Owner, TDeviceCommands commands);
  ~TDevicePage() override;

  TLabel* Label1;
  TEdit* Edit1;  // host; empty for the target's
  TLabel* Label2;
  TEdit* Edit2;      // settings PIN, shown as dots
  TButton* Button1;  // read the device's information
  TLabel* Label3;    // name
  TLabel* Label4;
  TLabel* Label5;  // firmware version
  TLabel* Label6;
  TLabel* Label7;  // LED count
  TLabel* Label8;
  TLabel* Label9;  // 2D size
  TLabel* Label10;
  TLabel* Label11;
  TEdit* Edit3;      // the GIF's name on the device
  TButton* Button2;  // upload and play
  TButton* Button3;  // set the panels
  TLabel* Label12;
  TSpinEdit* SpinEdit1;  // preset ID
  TEdit* Edit4;          // preset name
  TButton* Button4;      // save the preset
  TLabel* Label13;       // status: what was done, or the failure in full

  // Shows the page beside `beside`, the host box as it was.
  void Open(const TForm* beside);
  // Whether a request is under way.
  bool Busy() const { return worker_.Busy(); }

 private:
  // The access for this run of a job: the host named, the PIN typed.
  TResult<TDeviceAccess> Access(const std::atomic<bool>& cancel) const;
  void StartJob(const std::string& doing,
                std::function<TResult<std::string>(TDeviceAccess&, TDeviceInfo&)> work,
                bool needsPin);
  void ShowInfo(const TDeviceInfo& info);
  void Finished(const TResult<std::string>& done);

  void Button1Click();
  void Button2Click();
  void Button3Click();
  void Button4Click();

  TDeviceCommands commands_;
  TDeviceWorker worker_;  // last: it goes first, and its steps with it
};
