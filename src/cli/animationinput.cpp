#include "animationinput.h"

#include "inputbytes.h"
#include "patterninput.h"

namespace {

TFileResult ReadGif(std::string_view bytes, const TImageReading& reading,
                    TAnimationInput& input) {
  const std::size_t before = input.Animation.Frames.size();
  const auto checkSize = [&](int width, int height) {
    return RefusedImageSize(width, height, reading);
  };
  const auto addFrame = [&](const TRgbaImage& screen, int delayMs) -> TFileResult {
    if (input.Animation.Frames.size() >= MaxAnimationFrames) {
      return TFileError{{},
                        TFileErrorKind::NotAPattern,
                        "the inputs hold more than " + std::to_string(MaxAnimationFrames) +
                            " frames"};
    }
    TAnimationFrame frame;
    frame.DelayMs = delayMs;
    if (TFileResult error = CellsOfImage(screen, reading, frame.Cells)) {
      error->Reason = "frame " + std::to_string(input.Animation.Frames.size() - before + 1) +
                      ": " + error->Reason;
      return error;
    }
    input.Animation.Frames.push_back(frame);
    return std::nullopt;
  };
  int loopCount = 0;
  if (TFileResult error = DecodeGif(bytes, checkSize, addFrame, loopCount)) return error;
  if (!input.GifLoopCount) input.GifLoopCount = loopCount;
  return std::nullopt;
}

}  // namespace

TFileResult ReadAnimationInputs(std::span<const std::string> names, const TImageReading& reading,
                                int delayMs, TAnimationInput& input) {
  for (const std::string& name : names) {
    std::string bytes;
    TFileResult error = ReadInputBytes(name, bytes);
    if (!error && name == "-" && bytes.empty()) {
      error = TFileError{{}, TFileErrorKind::NotAPattern, "nothing to read"};
    }
    if (!error && IsGif(bytes)) {
      if (bytes.size() > MaxInputSize) {
        error = TFileError{{}, TFileErrorKind::NotAPattern,
                           "the input holds more than 16 MiB; no animation read here does"};
      } else {
        error = ReadGif(bytes, reading, input);
      }
    } else if (!error) {
      TAnimationFrame frame;
      frame.DelayMs = delayMs;
      error = DecodePatternInput(bytes, reading, frame.Cells);
      if (!error && input.Animation.Frames.size() >= MaxAnimationFrames) {
        error = TFileError{{}, TFileErrorKind::NotAPattern,
                           "the inputs hold more than " + std::to_string(MaxAnimationFrames) +
                               " frames"};
      }
      if (!error) input.Animation.Frames.push_back(frame);
    }
    if (error) {
      error->Path = InputNameOf(name);
      return error;
    }
  }
  return std::nullopt;
}

std::optional<std::string> AnimationOptionsOf(const TArguments& arguments,
                                              TAnimationOptions& options) {
  if (arguments.Has("--delay")) {
    const std::optional<int> delay = NumberIn(arguments.Value("--delay"), 0, MaxFrameDelayMs);
    if (!delay || !IsFrameDelay(*delay)) {
      return "invalid --delay '" + arguments.Value("--delay") +
             "': " + FrameDelayRule;
    }
    options.DelayMs = *delay;
  }
  if (arguments.Has("--loop")) {
    options.LoopCount = NumberIn(arguments.Value("--loop"), 0, MaxLoopCount);
    if (!options.LoopCount) {
      return "invalid --loop '" + arguments.Value("--loop") +
             "': plays from 1 to 65536, or 0 for forever";
    }
  }
  options.Reading.Nearest = arguments.Has("--nearest");
  options.Reading.Fit = arguments.Has("--fit");
  options.Reading.Dither = arguments.Has("--dither");
  options.Reading.LitOnly = arguments.Has("--lit-only");
  return std::nullopt;
}
