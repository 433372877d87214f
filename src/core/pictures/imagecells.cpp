/*
 * Reads a decoded image into a grid of palette indices. CellsOfImage checks the size, scales the
 * image and calls itself again where the frame's size differs from the image's, then either
 * diffuses colour errors or matches dot by dot. Matching tries an exact look-up in a table built
 * at compile time and falls back on the nearest allowed colour. Both ways fill a local grid that
 * replaces the caller's only once complete.
 */
#include "core/pictures/imagecells.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "core/pictures/imagefit.h"

namespace {

// The pixel's colour laid over black.
TColor ColorAt(const TRgbaImage& image, int x, int y) {
  const std::uint8_t* p = image.At(x, y);
  const unsigned alpha = p[3];
  // Adding 127 rounds to the nearest value: 201 at alpha 128 is 25728 / 255 = 100.9 and gives 101,
  // where plain division gives 100. Alpha 255 leaves a channel unchanged and alpha 0 makes it 0.
  const auto over = [alpha](unsigned c) { return (c * alpha + 127) / 255; };
  return RgbColor(over(p[0]), over(p[1]), over(p[2]));
}

// The palette's colours by a hash that sends the nine to nine of 32 slots: a
// colour's index is one look-up and one comparison, however the colours fall,
// where trying the nine in turn mispredicts a branch at most dots of a picture
// of random colours.
constexpr std::uint32_t PaletteSlot(TColor color) {
  // The product wraps at 32 bits and the shift keeps its top five, so a slot is within 0..31.
  return (static_cast<std::uint32_t>(color) * 0x9E3779B1u) >> 27;
}
constexpr TColor NoColor = 0xFFFFFFFF;  // no colour ColorAt gives: its top byte is 0

// An index counts only where its slot's colour is not NoColor; empty slots also hold index 0.
struct TPaletteSlots {
  std::array<TColor, 32> Colors{};
  std::array<std::int8_t, 32> Indices{};
  bool Distinct = true;
};

constexpr TPaletteSlots MakePaletteSlots() {
  TPaletteSlots slots;
  for (TColor& color : slots.Colors) color = NoColor;
  for (int i = 0; i <= BlackIndex; ++i) {
    const std::uint32_t slot = PaletteSlot(Palette[i]);
    // A taken slot would lose its earlier colour, so the flag makes the assertion below stop the
    // build if a changed palette collides.
    if (slots.Colors[slot] != NoColor) slots.Distinct = false;
    slots.Colors[slot] = Palette[i];
    slots.Indices[slot] = static_cast<std::int8_t>(i);
  }
  return slots;
}
constexpr TPaletteSlots PaletteSlots = MakePaletteSlots();
static_assert(PaletteSlots.Distinct, "two palette colours share a slot");

std::optional<int> PaletteIndexOf(TColor color) {
  const std::uint32_t slot = PaletteSlot(color);
  // Other colours can hash to an occupied slot, so the full colour is compared; an empty slot
  // fails too, as NoColor matches no colour from ColorAt.
  if (PaletteSlots.Colors[slot] != color) return std::nullopt;
  return PaletteSlots.Indices[slot];
}

}  // namespace

TStatus RefusedImageSize(int width, int height, const TImageReading& reading) {
  // A field picture's 257 a side is over the 256 a frame may have, so it needs its own exemption
  // from the grid limits.
  if (reading.Fit || IsFieldPicture(width, height) || !GridSizeProblem(width, height)) {
    return std::nullopt;
  }
  return TError(TErrorKind::NotAPattern,
                "the image is " + std::to_string(width) + " x " + std::to_string(height) +
                    " pixels; a frame is " + FrameLimitsText() +
                    ", or 257 x 257 for a field picture (--fit scales other sizes)");
}

bool IsFieldPicture(int width, int height) {
  return width == FieldPictureSize && height == FieldPictureSize;
}

TGridSize FrameSizeOfImage(int width, int height, const TImageReading& reading) {
  // Tested ahead of Fit, so a field picture is sampled at its cells and not scaled, whatever
  // Display says.
  if (IsFieldPicture(width, height)) return FieldGridSize;
  const TGridSize own{width, height};
  return reading.Fit && own != reading.Display ? reading.Display : own;
}

TPaletteChoice PaletteChoiceOf(const TImageReading& reading) {
  // Mono matters only together with Dither; with LitOnly alone the colour display's set still
  // applies.
  if (reading.Dither && reading.Mono) return MonoDisplayPalette;
  if (reading.Dither || reading.LitOnly) return ColorDisplayPalette;
  return WholePalette;
}

int NearestPaletteIndex(int red, int green, int blue, TPaletteChoice choice) {
  int best = BlackIndex;
  long bestDistance = -1;
  for (int i = 0; i <= BlackIndex; ++i) {
    if ((choice >> i & 1u) == 0) continue;
    const TColor c = Palette[i];
    const long dr = red - RedOf(c);
    const long dg = green - GreenOf(c);
    const long db = blue - BlueOf(c);
    const long distance = dr * dr + dg * dg + db * db;
    // A negative distance means no candidate yet. The strict comparison keeps the lower index on a
    // tie.
    if (bestDistance < 0 || distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return best;
}

TStatus CellsOfImage(const TRgbaImage& image, const TImageReading& reading, TCellGrid& cells) {
  if (TStatus refusal = RefusedImageSize(image.Width, image.Height, reading)) return refusal;
  const TGridSize size = FrameSizeOfImage(image.Width, image.Height, reading);
  const bool field = IsFieldPicture(image.Width, image.Height);
  if (!field && size != TGridSize{image.Width, image.Height}) {
    TImageReading fitted = reading;
    // FitImage returns exactly `size`, and with Fit off the second call takes the image at its own
    // size, so it does not scale again. Nearest is needed because averaging mixes colours that are
    // not in the palette.
    fitted.Fit = false;
    fitted.Nearest = true;
    return CellsOfImage(FitImage(image, size), fitted, cells);
  }
  const int width = size.Width;
  const int height = size.Height;
  // Maps a dot to the image pixel it is read from: the cell's sample point in a field picture,
  // otherwise the pixel of the same position.
  const auto pixelOf = [&](int x, int y) { return field ? SamplePointOf(x, y) : TPoint{x, y}; };
  const bool nearest = reading.Nearest || reading.Dither || reading.LitOnly;
  const TPaletteChoice choice = PaletteChoiceOf(reading);
  TCellGrid read(size, BlackIndex);
  if (reading.Dither) {
    std::vector<TColor> samples(size.Dots());
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const TPoint p = pixelOf(x, y);
        samples[static_cast<std::size_t>(y) * width + x] = ColorAt(image, p.X, p.Y);
      }
    }
    // Each dot takes the palette colour nearest to its colour plus the error
    // carried to it; its own error goes on 7/16 right, 3/16 down-left, 5/16 down
    // and 1/16 down-right.
    std::vector<std::array<double, 3>> error(size.Dots(), std::array<double, 3>{});
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const std::size_t n = static_cast<std::size_t>(y) * width + x;
        const TColor rgb = samples[n];
        const double wanted[3] = {RedOf(rgb) + error[n][0], GreenOf(rgb) + error[n][1],
                                  BlueOf(rgb) + error[n][2]};
        // Clamping is for the colour search only; the error passed on is taken from the unclamped
        // `wanted`, so what exceeds 0..255 still reaches the neighbours.
        const auto channel = [](double v) {
          return static_cast<int>(std::lround(std::clamp(v, 0.0, 255.0)));
        };
        const int index =
            NearestPaletteIndex(channel(wanted[0]), channel(wanted[1]), channel(wanted[2]), choice);
        read[n] = static_cast<std::uint8_t>(index);
        const TColor chosen = Palette[index];
        const double got[3] = {static_cast<double>(RedOf(chosen)),
                               static_cast<double>(GreenOf(chosen)),
                               static_cast<double>(BlueOf(chosen))};
        // A channel wanted at 100 and given 0 passes on 43.75, 18.75, 31.25 and 6.25. Each target
        // comes later in the row order, so its share arrives before it is read.
        const auto spread = [&](int dx, int dy, double share) {
          const int tx = x + dx;
          const int ty = y + dy;
          // Shares past the sides or below the last row are dropped. No test for a negative row is
          // needed, as dy is 0 or 1.
          if (tx < 0 || tx >= width || ty >= height) return;
          for (int c = 0; c < 3; ++c) {
            error[static_cast<std::size_t>(ty) * width + tx][c] += (wanted[c] - got[c]) * share;
          }
        };
        spread(1, 0, 7.0 / 16);
        spread(-1, 1, 3.0 / 16);
        spread(0, 1, 5.0 / 16);
        spread(1, 1, 1.0 / 16);
      }
    }
    cells = std::move(read);
    return std::nullopt;
  }
  // Each dot read from its pixel in one pass.
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::size_t n = static_cast<std::size_t>(y) * width + x;
      const TPoint p = pixelOf(x, y);
      const TColor rgb = ColorAt(image, p.X, p.Y);
      std::optional<int> index = PaletteIndexOf(rgb);
      // The choice is narrower than the palette only under Dither or LitOnly, and LitOnly turns
      // `nearest` on, so an exact colour dropped here gets a replacement and not the refusal
      // below.
      if (index && (choice >> *index & 1u) == 0) index.reset();
      if (!index && nearest)
        index = NearestPaletteIndex(RedOf(rgb), GreenOf(rgb), BlueOf(rgb), choice);
      if (!index) {
        // Reached only without Nearest, hence never for a scaled image, so the position named is
        // one in the caller's own image, for a field picture the sample point.
        char reason[160];
        std::snprintf(reason, sizeof reason,
                      "pixel (%d, %d) is #%02x%02x%02x, no palette colour (--nearest takes the "
                      "nearest)",
                      p.X, p.Y, RedOf(rgb), GreenOf(rgb), BlueOf(rgb));
        return TError{{}, TErrorKind::NotAPattern, reason};
      }
      read[n] = static_cast<std::uint8_t>(*index);
    }
  }
  cells = std::move(read);
  return std::nullopt;
}
