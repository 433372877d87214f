#include "core/pictures/imagefit.h"

#include <algorithm>
#include <cmath>

#include "core/field/field.h"

// Weights of the source pixels 0..from-1 that make each of `to` new pixels along
// one axis: new pixel i covers source span [i * from / to, (i + 1) * from / to).
std::vector<TImageFitter::TSpan> TImageFitter::SpansOf(int from, int to) {
  std::vector<TSpan> spans(static_cast<std::size_t>(to));
  const double step = static_cast<double>(from) / to;
  for (int i = 0; i < to; ++i) {
    const double start = i * step;
    const double end = (i + 1) * step;
    TSpan& span = spans[i];
    span.First = static_cast<int>(std::floor(start));
    for (int s = span.First; s < from && s < end; ++s) {
      const double covered = std::min<double>(s + 1, end) - std::max<double>(s, start);
      span.Weights.push_back(covered / step);
    }
  }
  return spans;
}

const TRgbaImage& TImageFitter::Fit(const TRgbaImage& image, const TRect& changed) {
  TRect part = changed;
  if (image.Width != width_ || image.Height != height_) {
    width_ = image.Width;
    height_ = image.Height;
    const double scale = std::min(static_cast<double>(into_.Width) / width_,
                                  static_cast<double>(into_.Height) / height_);
    fittedWidth_ = std::clamp(static_cast<int>(std::lround(width_ * scale)), 1, into_.Width);
    fittedHeight_ = std::clamp(static_cast<int>(std::lround(height_ * scale)), 1, into_.Height);
    columns_ = SpansOf(width_, fittedWidth_);
    rows_ = SpansOf(height_, fittedHeight_);
    narrow_.assign(static_cast<std::size_t>(height_) * fittedWidth_ * 3, 0.0);
    fitted_.Width = into_.Width;
    fitted_.Height = into_.Height;
    fitted_.Pixels.assign(into_.Dots() * 4, 0);
    for (std::size_t n = 3; n < fitted_.Pixels.size(); n += 4) fitted_.Pixels[n] = 0xFF;
    part = TRect{0, 0, width_, height_};
  }
  part = TRect{std::clamp(part.Left, 0, width_), std::clamp(part.Top, 0, height_),
               std::clamp(part.Right, 0, width_), std::clamp(part.Bottom, 0, height_)};
  if (part.IsEmpty()) return fitted_;
  const auto meets = [](const TSpan& span, int from, int to) {
    return span.First < to && span.First + static_cast<int>(span.Weights.size()) > from;
  };

  // Horizontal pass: the changed source rows to the new columns whose spans meet
  // the changed columns, colour laid over black.
  for (int x = 0; x < fittedWidth_; ++x) {
    const TSpan& span = columns_[x];
    if (!meets(span, part.Left, part.Right)) continue;
    for (int y = part.Top; y < part.Bottom; ++y) {
      double* out = &narrow_[(static_cast<std::size_t>(y) * fittedWidth_ + x) * 3];
      out[0] = out[1] = out[2] = 0.0;
      work_ += span.Weights.size();
      for (std::size_t k = 0; k < span.Weights.size(); ++k) {
        const std::uint8_t* p = image.At(span.First + static_cast<int>(k), y);
        const double weight = span.Weights[k] * p[3] / 255.0;
        for (int c = 0; c < 3; ++c) out[c] += weight * p[c];
      }
    }
  }

  // Vertical pass: the new pixels whose spans meet the changed part both ways.
  const int left = (into_.Width - fittedWidth_) / 2;
  const int top = (into_.Height - fittedHeight_) / 2;
  for (int y = 0; y < fittedHeight_; ++y) {
    const TSpan& span = rows_[y];
    if (!meets(span, part.Top, part.Bottom)) continue;
    for (int x = 0; x < fittedWidth_; ++x) {
      if (!meets(columns_[x], part.Left, part.Right)) continue;
      double sum[3] = {0, 0, 0};
      work_ += span.Weights.size();
      for (std::size_t k = 0; k < span.Weights.size(); ++k) {
        const double* in =
            &narrow_[(static_cast<std::size_t>(span.First + k) * fittedWidth_ + x) * 3];
        for (int c = 0; c < 3; ++c) sum[c] += span.Weights[k] * in[c];
      }
      std::uint8_t* out =
          fitted_.Pixels.data() + (static_cast<std::size_t>(top + y) * into_.Width + left + x) * 4;
      for (int c = 0; c < 3; ++c) {
        out[c] = static_cast<std::uint8_t>(std::clamp(std::lround(sum[c]), 0L, 255L));
      }
    }
  }
  return fitted_;
}

TRgbaImage FitImage(const TRgbaImage& image, TGridSize into) {
  TImageFitter fitter(into);
  return fitter.Fit(image, TRect{0, 0, image.Width, image.Height});
}
