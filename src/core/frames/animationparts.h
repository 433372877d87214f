// What the GIF encoder, the GIF decoder and the animation checks share; for
// those three files only.
#pragma once

#include <string>

// "frame 3: ", the start of a reason about one frame, numbered from 1.
std::string FrameText(int frame);

// "the frames hold more than 67108864 dots in all": MaxAnimationDots passed.
std::string TooManyDotsReason();
