// The frames window: the strip of frames with the current one marked, the
// buttons that add, duplicate and delete frames and play them, and the current
// frame's delay and the loop count. Whoever shows it hands it the commands its
// controls run (TFramesCommands) and tells it what to show.
#pragma once

#include <functional>

#include "core/frames/animation.h"
#include "core/frames/sharedframes.h"
#include "platform/Controls.h"
#include "platform/Form.h"
#include "platform/FrameStrip.h"
#include "platform/Inputs.h"

// What the frames window's controls ask of whoever shows it.
struct TFramesCommands {
  std::function<void(int index)> Select;  // a click on a frame
  // After a click on the current frame's picture, the frame's dot it fell on.
  std::function<void(int column, int row)> ShowPlace;
  std::function<void(int from, int to)> Move;  // a frame dragged to another place
  TNotifyEvent Add;
  TNotifyEvent Duplicate;
  TNotifyEvent Delete;
  TNotifyEvent Play;  // play, or stop playing
  std::function<void(int delayMs)> SetDelay;
  std::function<void(int loopCount)> SetLoopCount;
};

class TFramesWindow : public TForm {
 public:
  // A window of its own that belongs to `Owner`.
  TFramesWindow(TForm* Owner, TFramesCommands commands);

  TFrameStrip* FrameStrip1;
  TButton* Button1;  // add
  TButton* Button2;  // duplicate
  TButton* Button3;  // delete
  TButton* Button4;  // play / stop
  TLabel* Label1;
  TSpinEdit* SpinEdit1;  // the current frame's delay
  TLabel* Label2;
  TSpinEdit* SpinEdit2;  // the loop count

  // Shows the frames, whole (all pictures again when `everyFrame`, else the
  // current one's), the current frame, its delay, the loop count and whether
  // the animation plays.
  void ShowFrames(const TSharedAnimation& animation, int current, bool everyFrame, bool playing);

 private:
  TGridSize frameSize_;  // the size of the frames shown, for the dot under a click
};
