// How TSpeckwork runs a command: as one step of the frames' history, with
// playback stopped first and the frames window brought up to date after. Shared
// by the window's two source files.
#pragma once

#include <vector>

#include "app/Unit1.h"

template <class Step>
void TSpeckwork::Command(Step&& step) {
  StopPlayback();
  const std::vector<int> order = document_.Ids();
  document_.BeginStep();
  step();
  document_.EndStep();
  ShowOnionSkin();
  UpdateFramesWindow(document_.Ids() != order);
}
