#include "cli/animationinput.h"

#include "cli/inputbytes.h"
#include "cli/wiringoptions.h"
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
  TResult<std::optional<TCrop>> crop = CropOptionOf(arguments);
  if (!crop.Ok()) return *crop.Error();
  options.Crop = crop.Value();
  TResult<TImageReading> reading = ImageReadingOf(arguments);
  if (!reading.Ok()) return *reading.Error();
  options.Reading = std::move(reading).Value();
  if (options.Reading.LitOnly && options.Reading.Mono) {
    return InvalidArgument(
        "--lit-only and --mono do not go together: --lit-only chooses no grey, the only "
        "dot --mono keeps");
  }
  return options;
}

TStatus CropFrames(const TAnimationOptions& options, TAnimation& animation) {
  if (!options.Crop) return std::nullopt;
  return CropAnimation(animation, *options.Crop);
}

TResult<TImageReading> ImageReadingOf(const TArguments& arguments) {
  TImageReading reading;
  reading.Nearest = arguments.Has("--nearest");
  reading.Fit = arguments.Has("--fit");
  if (arguments.Has("--display")) {
    const std::string text = arguments.Value("--display");
    if (!reading.Fit) {
      return InvalidArgument("--display names the size --fit scales into: it needs --fit");
    }
    const TResult<TGridSize> size = GridSizeOf(text);
    if (!size.Ok()) {
      return InvalidArgument("invalid --display '" + text + "': " + size.Error()->Reason);
    }
    reading.Display = size.Value();
  }
  reading.Dither = arguments.Has("--dither");
  reading.LitOnly = arguments.Has("--lit-only");
  reading.Mono = arguments.Has("--mono");
  return reading;
}
