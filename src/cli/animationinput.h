// The INPUTs of convert and counts as one animation: each input is read as a
// pattern (data file, text file, PNG image) or as an animated GIF, whose frames
// and delays all come along, and the frames are joined in the order given.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "animation.h"
#include "imagecells.h"

struct TAnimationInput {
  TAnimation Animation;
  // The loop count of the first GIF input; nothing when no input is a GIF.
  std::optional<int> GifLoopCount;
};

// Reads every input in turn. A frame from a pattern or PNG is shown for
// `delayMs`; a GIF frame keeps its own delay. Errors carry InputNameOf(name)
// and, for a GIF, the frame they concern; more than MaxAnimationFrames frames
// over all inputs are refused.
TFileResult ReadAnimationInputs(std::span<const std::string> names, const TImageReading& reading,
                                int delayMs, TAnimationInput& input);
