#include "cli/animationinput.h"

#include "cli/inputbytes.h"
#include "core/pictures/pictureinput.h"

TStatus ReadAnimationInputs(std::span<const std::string> names, const TImageReading& reading,
                            int delayMs, TAnimationInput& input) {
  for (const std::string& name : names) {
    std::string bytes;
    TStatus error = ReadInputBytes(name, bytes);
    if (!error && name == "-" && bytes.empty()) {
      error = TError{{}, TErrorKind::NotAPattern, "nothing to read"};
    }
    std::optional<int> gifLoopCount;
    if (!error) error = AppendInputFrames(bytes, reading, delayMs, input.Animation, gifLoopCount);
    if (error) {
      error->Path = InputNameOf(name);
      return error;
    }
    if (!input.GifLoopCount) input.GifLoopCount = gifLoopCount;
  }
  return std::nullopt;
}

TResult<TAnimationOptions> AnimationOptionsOf(const TArguments& arguments) {
  TAnimationOptions options;
  if (arguments.Has("--delay")) {
    const std::optional<int> delay = NumberIn(arguments.Value("--delay"), 0, MaxFrameDelayMs);
    if (!delay || !IsFrameDelay(*delay)) {
      return InvalidArgument("invalid --delay '" + arguments.Value("--delay") +
                             "': " + FrameDelayRule);
    }
    options.DelayMs = *delay;
  }
  if (arguments.Has("--loop")) {
    options.LoopCount = NumberIn(arguments.Value("--loop"), 0, MaxLoopCount);
    if (!options.LoopCount) {
      return InvalidArgument("invalid --loop '" + arguments.Value("--loop") +
                             "': plays from 1 to 65536, or 0 for forever");
    }
  }
  options.Reading = ImageReadingOf(arguments);
  if (options.Reading.LitOnly && options.Reading.Mono) {
    return InvalidArgument(
        "--lit-only and --mono do not go together: --lit-only chooses no grey, the only "
        "dot --mono keeps");
  }
  return options;
}

TImageReading ImageReadingOf(const TArguments& arguments) {
  TImageReading reading;
  reading.Nearest = arguments.Has("--nearest");
  reading.Fit = arguments.Has("--fit");
  reading.Dither = arguments.Has("--dither");
  reading.LitOnly = arguments.Has("--lit-only");
  reading.Mono = arguments.Has("--mono");
  return reading;
}
