// The image import window: a PNG or GIF of any size and colours, read as
// speckwork-cli convert reads an INPUT, with its choices (fit, nearest, dither,
// lit-only), shown as the frames it gives before they are taken. OK puts a GIF's
// frames after the current frame, or a picture's dots into the current frame,
// through the commands whoever shows it hands it (TImportCommands); Cancel
// changes nothing. A file convert refuses is refused here with its reason.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/frames/animation.h"
#include "core/pictures/imagecells.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/Form.h"
#include "platform/FrameStrip.h"
#include "platform/Image.h"
#include "platform/Inputs.h"

// What OK asks of whoever shows the window.
struct TImportCommands {
  // A GIF's frames, with their delays, after the current frame, as one step; the
  // reason when they cannot go there.
  std::function<std::optional<std::string>(const std::vector<TAnimationFrame>& frames)>
      InsertFrames;
  // A picture's dots into the current frame, as one step.
  std::function<void(const TCellGrid& cells)> PutCells;
  // The display's size: what fit scales into, and the size frames are taken at.
  std::function<TGridSize()> DisplaySize;
};

class TImportWindow : public TForm {
 public:
  // A window of its own that belongs to `Owner`, shown beside it.
  TImportWindow(TForm* Owner, TImportCommands commands);

  TButton* Button1;          // choose the file
  TLabel* Label1;            // the file chosen
  TCheckBox* CheckBox1;      // fit
  TCheckBox* CheckBox2;      // nearest
  TCheckBox* CheckBox3;      // dither
  TCheckBox* CheckBox4;      // lit-only
  TImage* Image1;            // the frame chosen in the strip, whole (4 pixels a dot at 32 x 32)
  TFrameStrip* FrameStrip1;  // every frame the file gives
  TLabel* Label2;            // why the file is refused
  TLabel* Label3;            // what OK does
  TButton* Button2;          // OK
  TButton* Button3;          // Cancel
  TOpenDialog* OpenDialog1;

  // Shows the window and asks for a file; cancelling the dialog when no file
  // was chosen before closes the window again. The fit box names the display's
  // size.
  void Open();
  // Asks for a file and shows what it gives with the choices ticked.
  void ChooseFile();
  // The reading the check boxes ask for, as convert's options name it.
  TImageReading Reading() const;
  // The frames the file gives with the choices ticked; none when nothing is
  // chosen or the file is refused.
  const TAnimation& Frames() const { return frames_; }
  // Whether OK puts the frames after the current one (a GIF) rather than into it.
  bool Animated() const { return animated_; }

 private:
  void ShowChosen();
  TGridSize Display() const;
  void ReadChosen();
  void ShowFrames();
  void ShowFrame(int index);
  void Refuse(const std::string& message);
  void Button2Click();

  TForm* owner_;
  TImportCommands commands_;
  std::filesystem::path chosen_;
  std::string bytes_;  // the file as read when chosen; the choices read these again
  TAnimation frames_;
  bool animated_ = false;
  std::optional<std::string> readError_;  // why the chosen file could not be read
};
