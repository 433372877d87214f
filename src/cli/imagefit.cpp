#include "imagefit.h"

#include <algorithm>
#include <cmath>

#include "field.h"

namespace {

// Weights of the source pixels 0..from-1 that make each of `to` new pixels along
// one axis: new pixel i covers source span [i * from / to, (i + 1) * from / to).
struct TSpan {
  int First = 0;
  std::vector<double> Weights;  // for source pixels First, First + 1, ...; sum 1
};

std::vector<TSpan> SpansOf(int from, int to) {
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

}  // namespace

TRgbaImage FitImage(const TRgbaImage& image) {
  const double scale = std::min(static_cast<double>(FieldCells) / image.Width,
                                static_cast<double>(FieldCells) / image.Height);
  const int width = std::clamp(static_cast<int>(std::lround(image.Width * scale)), 1, FieldCells);
  const int height = std::clamp(static_cast<int>(std::lround(image.Height * scale)), 1, FieldCells);
  const std::vector<TSpan> columns = SpansOf(image.Width, width);
  const std::vector<TSpan> rows = SpansOf(image.Height, height);

  // Horizontal pass: every source row to `width` pixels of colour laid over black.
  std::vector<double> narrow(static_cast<std::size_t>(image.Height) * width * 3, 0.0);
  for (int y = 0; y < image.Height; ++y) {
    for (int x = 0; x < width; ++x) {
      double* out = &narrow[(static_cast<std::size_t>(y) * width + x) * 3];
      const TSpan& span = columns[x];
      for (std::size_t k = 0; k < span.Weights.size(); ++k) {
        const std::uint8_t* p = image.At(span.First + static_cast<int>(k), y);
        const double weight = span.Weights[k] * p[3] / 255.0;
        for (int c = 0; c < 3; ++c) out[c] += weight * p[c];
      }
    }
  }

  TRgbaImage fitted;
  fitted.Width = FieldCells;
  fitted.Height = FieldCells;
  fitted.Pixels.assign(static_cast<std::size_t>(CellCount) * 4, 0);
  for (std::size_t n = 3; n < fitted.Pixels.size(); n += 4) fitted.Pixels[n] = 0xFF;
  const int left = (FieldCells - width) / 2;
  const int top = (FieldCells - height) / 2;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      double sum[3] = {0, 0, 0};
      const TSpan& span = rows[y];
      for (std::size_t k = 0; k < span.Weights.size(); ++k) {
        const double* in = &narrow[(static_cast<std::size_t>(span.First + k) * width + x) * 3];
        for (int c = 0; c < 3; ++c) sum[c] += span.Weights[k] * in[c];
      }
      std::uint8_t* out =
          fitted.Pixels.data() + (static_cast<std::size_t>(top + y) * FieldCells + left + x) * 4;
      for (int c = 0; c < 3; ++c) {
        out[c] = static_cast<std::uint8_t>(std::clamp(std::lround(sum[c]), 0L, 255L));
      }
    }
  }
  return fitted;
}
