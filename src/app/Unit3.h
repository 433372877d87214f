// The live output window: where the frames go (the target) and how the display
// is wired, and whether they are sent. The settings are remembered between runs;
// OK applies them through the commands whoever shows it hands it
// (TLiveOutputCommands), Cancel leaves everything as it was.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/WiringPage.h"
#include "core/frames/animation.h"
#include "core/live/livesender.h"
#include "platform/Controls.h"
#include "platform/Form.h"
#include "platform/Inputs.h"

// What OK asks of whoever shows the window.
struct TLiveOutputCommands {
  // Usable settings, send ticked; with a crop, every frame's part it names is sent.
  std::function<void(const TLiveSettings& settings, const std::optional<TCrop>& crop)> Start;
  std::function<void()> Stop;  // send not ticked
  // What the wiring column asks: the document's frame size, and the test lights
  // (see TWiringPageCommands).
  std::function<TGridSize()> FrameSize;
  std::function<void(const TLiveSettings& settings, TLedFrame frame)> StartTest;
  std::function<void(TLedFrame frame)> StepTest;
  std::function<void()> EndTest;
  std::function<TAnimation()> Animation;  // the frames, for the device page
};

class TDevicePage;

class TLiveOutputWindow : public TForm {
 public:
  // A window of its own that belongs to `Owner`, shown beside it.
  TLiveOutputWindow(TForm* Owner, TLiveOutputCommands commands);
  // Nothing the controls report while they go reaches the window.
  ~TLiveOutputWindow() override;

  TCheckBox* CheckBox1;  // send
  TLabel* Label1;
  TEdit* Edit1;          // target
  TCheckBox* CheckBox2;  // serpentine
  TLabel* Label2;
  TComboBox* ComboBox1;  // rotate
  TCheckBox* CheckBox3;  // flip x
  TCheckBox* CheckBox4;  // flip y
  TLabel* Label3;
  TComboBox* ComboBox2;  // colour order
  TLabel* Label4;
  TSpinEdit* SpinEdit1;  // brightness
  TLabel* Label5;
  TEdit* Edit2;          // first universe; empty for the protocol's own
  TCheckBox* CheckBox5;  // multicast
  TCheckBox* CheckBox6;  // sync (E1.31 universe synchronization, Art-Net's ArtSync)
  TLabel* Label6;
  TSpinEdit* SpinEdit2;  // baud
  TLabel* Label7;
  TSpinEdit* SpinEdit3;  // element current: red (SpinEdit11 green, SpinEdit12 blue)
  TLabel* Label8;
  TSpinEdit* SpinEdit4;  // current budget, 0 for none
  TLabel* Label9;        // what is wrong with the settings
  TLabel* Label10;       // the output's last failure, with its target
  TButton* Button1;      // OK
  TButton* Button2;      // Cancel
  // The display's wiring, in a column of its own beside the rest (wiring.h).
  TLabel* Label11;
  TSpinEdit* SpinEdit5;  // panel: LEDs across
  TSpinEdit* SpinEdit6;  // panel: LEDs down
  TLabel* Label12;
  TComboBox* ComboBox3;  // the panel's first LED's corner
  TCheckBox* CheckBox7;  // the panel's LEDs in columns
  TLabel* Label13;
  TSpinEdit* SpinEdit7;  // panels across
  TSpinEdit* SpinEdit8;  // panels down
  TLabel* Label14;
  TComboBox* ComboBox4;  // the first panel's corner
  TCheckBox* CheckBox8;  // the panels chained in columns
  TCheckBox* CheckBox9;  // the panels serpentine
  TLabel* Label15;
  TSpinEdit* SpinEdit9;   // the pattern's place: across
  TSpinEdit* SpinEdit10;  // the pattern's place: down
  TLabel* Label16;
  TEdit* Edit3;  // an LED map file (ledmap.json); empty for the panels
  // The green and blue elements' currents, beside the red one's.
  TSpinEdit* SpinEdit11;
  TSpinEdit* SpinEdit12;
  TLabel* Label17;
  TEdit* Edit4;  // E1.31's source name
  TLabel* Label18;
  TEdit* Edit5;  // gamma, as GammaOf reads it
  // The wiring picture, the crop and the test lights, in a column of their own.
  std::unique_ptr<TWiringPage> WiringPage;
  TButton* Button3;  // the device page (DevicePage.h), made when first shown
  TDevicePage* DevicePage = nullptr;

  // Shows the remembered settings, `on` in the send box, and the window.
  void Open(bool on);
  // The settings the controls hold; InvalidArgument with the reason when they
  // cannot be used (the crop and the frames' place on the display among them).
  TResult<TLiveSettings> ReadSettings() const;
  // The wiring the wiring column holds, the LED map read, not yet checked.
  TResult<TWiring> ReadWiring() const;
  // Shows the output's last failure ("TARGET: reason") in full; empty for none.
  void ShowFailure(const std::string& failure);

 private:
  void Button1Click();
  void Close();
  // Every setting's control tells the wiring column when the user changes it
  // (`watch`), or nothing.
  void WatchSettings(bool watch);
  void Button3Click();
  void Recall();
  void Remember();

  TForm* owner_;
  TLiveOutputCommands commands_;
};
