// The live output window's column for checking a build's wiring: the picture
// `speckwork-cli wiring` draws for the window's wiring and frames, drawn again
// as they change; the crop that takes a part of every frame; and the test
// lights, sent over the window's target and wiring while one is chosen. The
// frames of the test lights are the core's (live/testlights.h); the column only
// chooses them, and leaving a test light sends the document's frames again.
#pragma once

#include <functional>
#include <optional>

#include "core/field/cellgrid.h"
#include "core/live/livesettings.h"
#include "core/live/testlights.h"
#include "core/result.h"
#include "platform/Controls.h"
#include "platform/Form.h"
#include "platform/Inputs.h"
#include "platform/PictureView.h"
#include "platform/Timer.h"

// What the column asks of the window it sits in and of whoever shows that.
struct TWiringPageCommands {
  // The wiring the window's controls hold, an LED map read; refused as
  // InvalidArgument (or with the map's reader's kind) with the reason.
  std::function<TResult<TWiring>()> Wiring;
  // All the window's settings, checked (the window's ReadSettings).
  std::function<TResult<TLiveSettings>()> Settings;
  // The size of the document's frames.
  std::function<TGridSize()> FrameSize;
  // A test light's frame in place of the document's, on a stream of `settings`;
  // the next one on that stream; and back to the document.
  std::function<void(const TLiveSettings& settings, TLedFrame frame)> StartTest;
  std::function<void(TLedFrame frame)> StepTest;
  std::function<void()> EndTest;
};

class TWiringPage {
 public:
  // The column's controls on `form`, from `left` across.
  TWiringPage(TForm* form, int left, TWiringPageCommands commands);
  // The controls stay with the form; nothing they report reaches the column.
  ~TWiringPage();
  TWiringPage(const TWiringPage&) = delete;
  TWiringPage& operator=(const TWiringPage&) = delete;

  TLabel* Label19;
  TPictureView* Image1;  // the wiring picture
  TLabel* Label20;       // why there is no picture
  TLabel* Label21;
  TEdit* Edit6;  // the crop, WxH+X+Y; empty for whole frames
  TLabel* Label22;
  TComboBox* ComboBox5;  // the test light; "off" for the document's frames
  TLabel* Label23;
  TSpinEdit* SpinEdit13;  // the LED the first test light lights
  TLabel* Label24;
  TSpinEdit* SpinEdit14;  // the chase's pace: milliseconds an LED
  TLabel* Label25;        // why the test light cannot be shown
  TTimer* Timer1;         // the chase's steps

  // The test lights in the order ComboBox5 offers them after "off".
  static constexpr TTestLight Lights[] = {TTestLight::Led, TTestLight::Chase,
                                          TTestLight::PanelFirsts, TTestLight::Corners,
                                          TTestLight::White};

  // The crop typed: none when empty; InvalidArgument saying what is taken.
  TResult<std::optional<TCrop>> Crop() const;
  // Why frames of the document's size, cropped as typed, cannot be shown on
  // `wiring` (usable as a display), in the words send uses with this column's
  // crop named as the way out.
  TStatus FramesProblem(const TWiring& wiring) const;
  // The window's settings changed: the picture drawn again, a chosen test light
  // shown again on them.
  void SettingsChanged();
  // Leaves the test light: "off" again, the document's frames sent again.
  void EndTest();

 private:
  void DrawPicture();
  void ShowTest();
  void Step();
  std::optional<TTestLight> Chosen() const;

  TWiringPageCommands commands_;
  std::optional<TLiveSettings> shown_;  // the settings the test light is shown on
  int step_ = 0;                        // the chase's
};
