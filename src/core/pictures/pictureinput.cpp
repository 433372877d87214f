#include "core/pictures/pictureinput.h"

#include "core/formats/patterntext.h"
#include "core/frames/animationfiles.h"
#include "core/pictures/imagefit.h"
#include "core/pictures/inputkind.h"
#include "core/pictures/pngread.h"

namespace {

static_assert(MaxAnimationFileSize <= MaxInputSize, "every GIF the core reads is read in whole");

TError TooManyFrames() {
  return TError{{},
                TErrorKind::NotAPattern,
                "the inputs hold more than " + std::to_string(MaxAnimationFrames) + " frames"};
}

// Why a frame of `size` cannot be appended to `animation`: its frames have
// another size, or would hold more than MaxAnimationDots dots with it.
TStatus SizeJoins(const TAnimation& animation, TGridSize size) {
  if ((animation.Frames.size() + 1) * size.Dots() > MaxAnimationDots) {
    return TError{
        {},
        TErrorKind::NotAPattern,
        "the inputs' frames hold more than " + std::to_string(MaxAnimationDots) + " dots in all"};
  }
  if (animation.Frames.empty() || AnimationSize(animation) == size) return std::nullopt;
  return TError{{},
                TErrorKind::NotAPattern,
                "the input is " + SizeText(size) + " dots, the frames before it " +
                    SizeText(AnimationSize(animation)) +
                    "; every frame of an animation has one size"};
}

// CellsOfImage of a GIF's screen. A screen that Fit scales (of another size
// than the display's) is fitted as CellsOfImage fits it, and its fit read with
// the nearest colours, but by `fitter`, which redoes only what changed since the
// screen before.
TStatus CellsOfScreen(const TRgbaImage& screen, const TRect& changed, const TImageReading& reading,
                      TImageFitter& fitter, TCellGrid& cells) {
  const bool scaled = !IsFieldPicture(screen.Width, screen.Height) &&
                      FrameSizeOfImage(screen.Width, screen.Height, reading) !=
                          TGridSize{screen.Width, screen.Height};
  if (!scaled) return CellsOfImage(screen, reading, cells);
  TImageReading fitted = reading;
  fitted.Fit = false;
  fitted.Nearest = true;
  const TRgbaImage& fit = fitter.Fit(screen, changed);
  if (fitter.Work() > MaxFitWork) {
    return TError{{},
                  TErrorKind::NotAPattern,
                  "the GIF's screens need more than " + std::to_string(MaxFitWork) +
                      " pixels scaled in all to fit"};
  }
  return CellsOfImage(fit, fitted, cells);
}

TStatus AppendGifFrames(std::string_view bytes, const TImageReading& reading, TAnimation& animation,
                        std::optional<int>& gifLoopCount) {
  if (bytes.size() > MaxAnimationFileSize) {
    return TError{{},
                  TErrorKind::NotAPattern,
                  "the input holds more than " + std::to_string(MaxAnimationFileSize >> 20) +
                      " MiB; no animation read here does"};
  }
  const std::size_t before = animation.Frames.size();
  const auto checkSize = [&](int width, int height) {
    return RefusedImageSize(width, height, reading);
  };
  TImageFitter fitter(reading.Display);
  const auto addFrame = [&](const TRgbaImage& screen, const TRect& changed,
                            int delayMs) -> TStatus {
    if (animation.Frames.size() >= MaxAnimationFrames) return TooManyFrames();
    TAnimationFrame frame;
    frame.DelayMs = delayMs;
    if (animation.Frames.size() > before && changed.IsEmpty()) {
      // The same screen as the frame before gives the same cells.
      frame.Cells = animation.Frames.back().Cells;
    } else if (TStatus error = CellsOfScreen(screen, changed, reading, fitter, frame.Cells)) {
      error->Reason =
          "frame " + std::to_string(animation.Frames.size() - before + 1) + ": " + error->Reason;
      return error;
    }
    if (TStatus error = SizeJoins(animation, frame.Cells.Size())) return error;
    animation.Frames.push_back(frame);
    return std::nullopt;
  };
  int loopCount = 0;
  if (TStatus error = DecodeGif(bytes, checkSize, addFrame, loopCount)) return error;
  gifLoopCount = loopCount;
  return std::nullopt;
}

}  // namespace

TStatus DecodePatternInput(std::string_view bytes, const TImageReading& reading, TCellGrid& cells) {
  const TInputKind kind = KindOfInput(bytes);
  if ((kind == TInputKind::Text || kind == TInputKind::Png) && bytes.size() > MaxInputSize) {
    return TError{{},
                  TErrorKind::NotAPattern,
                  "the input holds more than 16 MiB; no pattern text or image does"};
  }
  TCellIndices field;
  switch (kind) {
    case TInputKind::Text:
      if (TStatus error = DecodePatternText(bytes, field)) return error;
      cells = field;
      return std::nullopt;
    case TInputKind::Png: {
      TRgbaImage image;
      const auto checkSize = [&](int width, int height) {
        return RefusedImageSize(width, height, reading);
      };
      if (TStatus error = DecodePng(bytes, checkSize, image)) return error;
      return CellsOfImage(image, reading, cells);
    }
    case TInputKind::Data:
    case TInputKind::Gif:  // one pattern is never a GIF: refused as the data file it is not
      break;
  }
  if (TStatus error = DecodePattern(bytes, field)) return error;
  cells = field;
  return std::nullopt;
}

TStatus AppendInputFrames(std::string_view bytes, const TImageReading& reading, int delayMs,
                          TAnimation& animation, std::optional<int>& gifLoopCount) {
  if (KindOfInput(bytes) == TInputKind::Gif)
    return AppendGifFrames(bytes, reading, animation, gifLoopCount);
  TAnimationFrame frame;
  frame.DelayMs = delayMs;
  if (TStatus error = DecodePatternInput(bytes, reading, frame.Cells)) return error;
  if (animation.Frames.size() >= MaxAnimationFrames) return TooManyFrames();
  if (TStatus error = SizeJoins(animation, frame.Cells.Size())) return error;
  animation.Frames.push_back(frame);
  return std::nullopt;
}
