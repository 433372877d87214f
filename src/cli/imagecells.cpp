#include "imagecells.h"

#include <cstdio>

#include "imagefit.h"

namespace {

struct TRgb {
  int Red = 0;
  int Green = 0;
  int Blue = 0;
};

// The pixel's colour laid over black.
TRgb ColorAt(const TRgbaImage& image, int x, int y) {
  const std::uint8_t* p = image.At(x, y);
  const int alpha = p[3];
  const auto over = [alpha](int c) { return (c * alpha + 127) / 255; };
  return TRgb{over(p[0]), over(p[1]), over(p[2])};
}

TColor ColorOf(const TRgb& rgb) {
  return static_cast<TColor>(rgb.Blue << 16 | rgb.Green << 8 | rgb.Red);
}

std::optional<int> PaletteIndexOf(const TRgb& rgb) {
  const TColor color = ColorOf(rgb);
  for (int i = 0; i <= BlackIndex; ++i) {
    if (Palette[i] == color) return i;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> RefusedImageSize(int width, int height, const TImageReading& reading) {
  if (reading.Fit) return std::nullopt;
  if ((width == FieldCells && height == FieldCells) ||
      (width == FieldPictureSize && height == FieldPictureSize)) {
    return std::nullopt;
  }
  return "the image is " + std::to_string(width) + " x " + std::to_string(height) +
         " pixels; a pattern image is 32 x 32, or 257 x 257 for a field picture "
         "(--fit scales other sizes)";
}

int NearestPaletteIndex(int red, int green, int blue) {
  int best = 0;
  long bestDistance = -1;
  for (int i = 0; i <= BlackIndex; ++i) {
    const TColor c = Palette[i];
    const long dr = red - static_cast<int>(c & 0xFF);
    const long dg = green - static_cast<int>(c >> 8 & 0xFF);
    const long db = blue - static_cast<int>(c >> 16 & 0xFF);
    const long distance = dr * dr + dg * dg + db * db;
    if (bestDistance < 0 || distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return best;
}

TFileResult CellsOfImage(const TRgbaImage& image, const TImageReading& reading,
                         TCellIndices& cells) {
  if (RefusedImageSize(image.Width, image.Height, TImageReading{}) && reading.Fit) {
    return CellsOfImage(FitImage(image), TImageReading{true, false}, cells);
  }
  if (auto refusal = RefusedImageSize(image.Width, image.Height, reading)) {
    return TFileError{{}, TFileErrorKind::NotAPattern, *refusal};
  }
  const bool field = image.Width == FieldPictureSize;
  TCellIndices read{};
  for (int y = 0; y < FieldCells; ++y) {
    for (int x = 0; x < FieldCells; ++x) {
      const TPoint p = field ? SamplePointOf(x, y) : TPoint{x, y};
      const TRgb rgb = ColorAt(image, p.X, p.Y);
      std::optional<int> index = PaletteIndexOf(rgb);
      if (!index && reading.Nearest) index = NearestPaletteIndex(rgb.Red, rgb.Green, rgb.Blue);
      if (!index) {
        char reason[160];
        std::snprintf(reason, sizeof reason,
                      "pixel (%d, %d) is #%02x%02x%02x, no palette colour (--nearest takes the "
                      "nearest)",
                      p.X, p.Y, rgb.Red, rgb.Green, rgb.Blue);
        return TFileError{{}, TFileErrorKind::NotAPattern, reason};
      }
      read[y * FieldCells + x] = static_cast<std::uint8_t>(*index);
    }
  }
  cells = read;
  return std::nullopt;
}
