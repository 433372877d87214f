// Scaling an image of any size to fit a display's dots (32 x 32 unless another
// size is named).
#pragma once

#include <cstddef>
#include <vector>

#include "core/field/cellgrid.h"
#include "core/field/surface.h"
#include "core/pictures/rgbaimage.h"

// The image scaled with area averaging (each new pixel the mean of the source
// area it covers, colours laid over black first) to fit within `into` with its
// aspect kept, centred on black. The result is of `into`'s size and opaque.
TRgbaImage FitImage(const TRgbaImage& image, TGridSize into = FieldGridSize);

// FitImage for a run of images of one size that differ from each other in
// parts (the screens of an animation): each fit recomputes only the new pixels
// whose source areas meet the part that changed, so a frame costs about the
// pixels it changed, not the whole image. The result is FitImage's, bit for bit.
// A new pixel is summed anew from its whole source span, so a thin change costs
// up to a span (a 4096-pixel side to 32 dots: 128 pixels) a changed row or
// column: Work counts what was summed, for a caller to bound.
class TImageFitter {
 public:
  // A fitter into `into`'s size.
  explicit TImageFitter(TGridSize into = FieldGridSize) : into_(into) {}

  // The fit of `image`, where only `changed` may differ from the image of the
  // previous call (the whole image is taken on the first call, or when the size
  // differs). Valid until the next call.
  const TRgbaImage& Fit(const TRgbaImage& image, const TRect& changed);

  // The source pixels (and first-pass sums) read by every fit so far.
  std::size_t Work() const { return work_; }

 private:
  struct TSpan {
    int First = 0;
    std::vector<double> Weights;  // for source pixels First, First + 1, ...; sum 1
  };
  static std::vector<TSpan> SpansOf(int from, int to);

  TGridSize into_;
  int width_ = 0, height_ = 0;  // the source's size; 0 before the first call
  int fittedWidth_ = 0, fittedHeight_ = 0;
  std::vector<TSpan> columns_, rows_;
  std::vector<double> narrow_;  // every source row at fittedWidth_ pixels, RGB
  TRgbaImage fitted_;
  std::size_t work_ = 0;
};

// The most work (TImageFitter::Work) one GIF's screens may ask of --fit: four
// fits of the largest screen, twice the decoder's budget (MaxGifDecodedPixels),
// which a GIF within that budget needs only when its frames change thin strips
// of a large screen.
inline constexpr std::size_t MaxFitWork = std::size_t{4} * 4096 * 4096;
