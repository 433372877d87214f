// The INPUTs of convert and counts as one animation: each input's bytes (a file,
// or standard input for "-") go to the core's AppendInputFrames, which reads a
// pattern (data file, text file, PNG image) or an animated GIF, whose frames and
// delays all come along; the frames are joined in the order given.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "cli/options.h"
#include "core/frames/animation.h"
#include "core/pictures/imagecells.h"

struct TAnimationInput {
  TAnimation Animation;
  // The loop count of the first GIF input; nothing when no input is a GIF.
  std::optional<int> GifLoopCount;
};

// Reads every input in turn. A frame from a pattern or PNG is shown for
// `delayMs`; a GIF frame keeps its own delay. Errors carry InputNameOf(name)
// and, for a GIF, the frame they concern; more than MaxAnimationFrames frames
// over all inputs are refused.
TStatus ReadAnimationInputs(std::span<const std::string> names, const TImageReading& reading,
                            int delayMs, TAnimationInput& input);

// The options that say how an image becomes dots, as convert, counts and send
// take them.
inline constexpr TOptionSpec ImageReadingOptions[] = {
    {"--nearest"}, {"--fit"}, {"--display", true}, {"--dither"}, {"--lit-only"}};

// The reading those options ask for; --mono, where a command takes it, makes a
// dithered image grey and black. --display WxH names the size --fit scales
// into (32x32 without it); refused as InvalidArgument when it names no frame's
// size or comes without --fit.
TResult<TImageReading> ImageReadingOf(const TArguments& arguments);

// The options that shape the animation made of the inputs, as convert and send
// take them: --delay, --loop, and the image readings --nearest, --fit,
// --display, --dither and --lit-only.
struct TAnimationOptions {
  int DelayMs = DefaultFrameDelayMs;
  std::optional<int> LoopCount;  // nothing without --loop
  TImageReading Reading;
  std::optional<TCrop> Crop;  // --crop, where the command takes it
};

// Makes every frame the part --crop names, when it was given; a crop that
// reaches past the frames is refused as InvalidArgument, saying so.
TStatus CropFrames(const TAnimationOptions& options, TAnimation& animation);

// The options `arguments` give; InvalidArgument with the usage error's message
// when one is wrong.
TResult<TAnimationOptions> AnimationOptionsOf(const TArguments& arguments);
