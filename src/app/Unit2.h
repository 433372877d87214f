// The frames window: the strip of frames with the current one marked, the
// buttons that add, duplicate and delete frames and play them, and the current
// frame's delay and the loop count. It belongs to the main window and calls its
// commands; the main window tells it what to show.
#pragma once

#include "Controls.h"
#include "Form.h"
#include "FrameStrip.h"
#include "Inputs.h"
#include "animation.h"
#include "sharedframes.h"

class TSpeckwork;

class TFramesWindow : public TForm {
 public:
  explicit TFramesWindow(TSpeckwork* Owner);

  TFrameStrip* FrameStrip1;
  TButton* Button1;  // add
  TButton* Button2;  // duplicate
  TButton* Button3;  // delete
  TButton* Button4;  // play / stop
  TLabel* Label1;
  TSpinEdit* SpinEdit1;  // the current frame's delay
  TLabel* Label2;
  TSpinEdit* SpinEdit2;  // the loop count

  // Shows the frames (all pictures again when `everyFrame`, else the current
  // one's, whose cells are `currentCells`), the current frame, its delay, the
  // loop count and whether the animation plays.
  void ShowFrames(const TSharedAnimation& animation, int current, const TCellIndices& currentCells,
                  bool everyFrame, bool playing);

 private:
  TSpeckwork* main_;
};
