// The text window: text in a bitmap font made into frames, standing in the field
// or scrolling across it, with its font, size, colours, direction and speed. The
// preview follows every change; "make frames" replaces the animation or adds the
// frames after the current one through the commands whoever shows it hands it
// (TTextCommands). The frames are the core's, as speckwork-cli makes them, made
// on a thread of their own (TTextComposer), so that no text holds the window up.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/TextComposer.h"
#include "core/frames/animation.h"
#include "core/text/font.h"
#include "core/text/textlayout.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/Form.h"
#include "platform/Image.h"
#include "platform/Inputs.h"
#include "platform/Timer.h"

// What "make frames" asks of whoever shows the window; each is one step, and
// gives the reason when the frames cannot go there. The text is laid out and
// scrolled on the display's size.
struct TTextCommands {
  std::function<std::optional<std::string>(const TAnimation& animation)> Replace;
  std::function<std::optional<std::string>(const std::vector<TAnimationFrame>& frames)> Insert;
  std::function<TGridSize()> DisplaySize;
};

class TTextWindow : public TForm {
 public:
  // A window of its own that belongs to `Owner`, shown beside it.
  TTextWindow(TForm* Owner, TTextCommands commands);

  TLabel* Label1;
  TMemo* Memo1;    // the text; lines stand one under the other
  TImage* Image1;  // the preview of the whole display (4 pixels a dot at 32 x 32), playing a scroll
  TLabel* Label2;
  TEdit* Edit1;      // the font: a family name or a file; empty for the default
  TButton* Button1;  // choose a font file
  TLabel* Label3;
  TSpinEdit* SpinEdit1;  // the size in dots; its lowest value is the font's own
  TLabel* Label4;
  TComboBox* ComboBox1;  // colour
  TLabel* Label5;
  TComboBox* ComboBox2;  // background
  TLabel* Label6;
  TComboBox* ComboBox3;  // direction: standing, or the way the text moves
  TLabel* Label7;
  TSpinEdit* SpinEdit2;  // step, dots a frame
  TLabel* Label8;
  TSpinEdit* SpinEdit3;  // delay of each frame
  TCheckBox* CheckBox1;  // repeat with a gap (a seamless loop)
  TSpinEdit* SpinEdit4;  // the gap
  TLabel* Label9;
  TComboBox* ComboBox4;      // horizontal alignment
  TComboBox* ComboBox5;      // vertical alignment
  TRadioGroup* RadioGroup1;  // replace the animation, or add after the current frame
  TLabel* Label10;           // how many frames the text makes
  TLabel* Label11;           // why the text cannot be made into frames
  TButton* Button2;          // make frames
  TButton* Button3;          // close
  TOpenDialog* OpenDialog1;  // font files
  TTimer* Timer1;            // the preview's next frame

  // How long a change of the settings waits for its frames before the window
  // goes on without them (they are shown when they come): a text made within it
  // shows at once, and no text holds the window up for longer. With 0 the frames
  // always come later, from the event loop.
  std::chrono::milliseconds PreviewWait{30};

  // Shows the window; it keeps what was typed from one opening to the next, and
  // makes the frames again when the display's size has changed since.
  void Open();
  // The frames the text makes with the settings shown; none when it cannot be
  // made. While Making(), the frames of earlier settings.
  const TAnimation& Frames() const { return frames_; }
  // Whether the frames of the settings shown are still being made.
  bool Making() const { return shown_ != asked_; }
  // The frame the preview shows.
  int PreviewFrame() const { return previewFrame_; }
  // Makes the frames again from the settings, as every change of them does.
  void Recompose();

 private:
  bool Scrolling() const { return ComboBox3->ItemIndex() > 0; }
  TGridSize Display() const;
  TTextSettings SettingsShown() const;
  // Shows the frames made, unless they answer settings since changed.
  void ShowFrames(TTextFrames made);
  void ShowPreview(int frame);
  void Timer1Timer();
  void Button1Click();
  void Button2Click();

  TForm* owner_;
  TTextCommands commands_;
  TAnimation frames_;
  int previewFrame_ = 0;
  TGridSize display_ = FieldGridSize;  // the display the settings shown are laid out on
  std::uint64_t asked_ = 0;            // the number of the latest settings
  std::uint64_t shown_ = 0;            // the number of the settings frames_ is for
  bool delayChosen_ = false;           // until then the delay is the default of the direction
  // Last, so that its thread ends before anything it reports to goes.
  std::unique_ptr<TTextComposer> composer_;
};
