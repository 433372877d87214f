// The display size window: the display's width and height in dots (1 to 256
// each, at most 65,536 dots), the usual panels' sizes as presets, and the corner
// whose dots stay where they are. OK hands the size to whoever shows it
// (TDisplaySizeCommands), which changes every frame as one step; Cancel changes
// nothing.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/field/gridresize.h"
#include "platform/Controls.h"
#include "platform/Form.h"
#include "platform/Inputs.h"

// What OK asks of whoever shows the window.
struct TDisplaySizeCommands {
  // Every frame at `size`, the dots kept from `corner`; the reason when it
  // cannot be done.
  std::function<std::optional<std::string>(TGridSize size, TKeptCorner corner)> SetSize;
};

// The presets, in the order the list shows them.
const std::vector<TGridSize>& DisplaySizePresets();

class TDisplaySizeWindow : public TForm {
 public:
  // A window of its own that belongs to `Owner`, shown beside it.
  TDisplaySizeWindow(TForm* Owner, TDisplaySizeCommands commands);

  TLabel* Label1;            // width
  TSpinEdit* SpinEdit1;      // width in dots
  TLabel* Label2;            // height
  TSpinEdit* SpinEdit2;      // height in dots
  TComboBox* ComboBox1;      // the presets
  TRadioGroup* RadioGroup1;  // the corner the dots keep
  TLabel* Label3;            // why the size is refused
  TButton* Button1;          // OK
  TButton* Button2;          // Cancel

  // Shows the window with the display's size now, top-left chosen.
  void Open(TGridSize current);
  // The size and corner chosen.
  TGridSize Size() const;
  TKeptCorner Corner() const;

 private:
  void ShowChosen();
  void Button1Click();

  TForm* owner_;
  TDisplaySizeCommands commands_;
};
