#include "animationinput.h"

#include "animationfiles.h"
#include "imagefit.h"
#include "inputbytes.h"
#include "patterninput.h"

namespace {

static_assert(MaxAnimationFileSize <= MaxInputSize, "every GIF the core reads is read in whole");

// CellsOfImage of a GIF's screen. A screen of another size than a pattern
// image's (let through only with --fit) is fitted as CellsOfImage fits it,
// and its fit read with the nearest colours, but by `fitter`, which redoes only
// what changed since the screen before.
TFileResult CellsOfScreen(const TRgbaImage& screen, const TRect& changed,
                          const TImageReading& reading, TImageFitter& fitter,
                          TCellIndices& cells) {
  if (!reading.Fit || !RefusedImageSize(screen.Width, screen.Height, TImageReading{})) {
    return CellsOfImage(screen, reading, cells);
  }
  TImageReading fitted = reading;
  fitted.Fit = false;
  fitted.Nearest = true;
  const TRgbaImage& fit = fitter.Fit(screen, changed);
  if (fitter.Work() > MaxFitWork) {
    return TFileError{{}, TFileErrorKind::NotAPattern,
                      "the GIF's screens need more than " + std::to_string(MaxFitWork) +
                          " pixels scaled in all to fit"};
  }
  return CellsOfImage(fit, fitted, cells);
}

TFileResult ReadGif(std::string_view bytes, const TImageReading& reading,
                    TAnimationInput& input) {
  const std::size_t before = input.Animation.Frames.size();
  const auto checkSize = [&](int width, int height) {
    return RefusedImageSize(width, height, reading);
  };
  TImageFitter fitter;
  const auto addFrame = [&](const TRgbaImage& screen, const TRect& changed,
                            int delayMs) -> TFileResult {
    if (input.Animation.Frames.size() >= MaxAnimationFrames) {
      return TFileError{{},
                        TFileErrorKind::NotAPattern,
                        "the inputs hold more than " + std::to_string(MaxAnimationFrames) +
                            " frames"};
    }
    TAnimationFrame frame;
    frame.DelayMs = delayMs;
    if (input.Animation.Frames.size() > before && changed.IsEmpty()) {
      // The same screen as the frame before gives the same cells.
      frame.Cells = input.Animation.Frames.back().Cells;
    } else if (TFileResult error = CellsOfScreen(screen, changed, reading, fitter, frame.Cells)) {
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
      if (bytes.size() > MaxAnimationFileSize) {
        error = TFileError{{}, TFileErrorKind::NotAPattern,
                           "the input holds more than " +
                               std::to_string(MaxAnimationFileSize >> 20) +
                               " MiB; no animation read here does"};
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
  options.Reading = ImageReadingOf(arguments);
  if (options.Reading.LitOnly && options.Reading.Mono) {
    return "--lit-only and --mono do not go together: --lit-only chooses no grey, the only "
           "dot --mono keeps";
  }
  return std::nullopt;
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
