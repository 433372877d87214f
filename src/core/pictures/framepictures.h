// The pictures of frames other than the field itself: the small picture of a
// frame in a strip, a whole frame in a preview's box, and the onion skin, the previous
// frame shown faintly under the current one while drawing.
#pragma once

#include <optional>
#include <vector>

#include "core/field/cellgrid.h"
#include "core/field/field.h"
#include "core/field/surface.h"

// A frame drawn as plain dots: every cell a square of `scale` pixels in its
// palette colour, on a canvas of Width * scale x Height * scale pixels. The
// image import window's strip, and speckwork-cli's dot picture (PNG and GIF
// without --field).
TCanvas FrameThumbnail(const TCellGrid& cells, int scale);

// A whole frame in a box of width x height pixels, row-major, from the box's
// top-left: a frame that fits shows every dot as a square of the largest whole
// number of pixels that fits, a larger one is scaled down to the box keeping
// its shape (each pixel the colour of the dot under it, every dot side at least
// one pixel wide in all); the rest of the box is `around`. A 32 x 32 frame in a
// box of 128 x 128 is 4 pixels a dot and fills it. The previews, and the frames
// window's small pictures.
std::vector<TColor> FrameInBox(const TCellGrid& cells, int width, int height, TColor around);

// The dot FrameInBox shows at pixel (x, y) of its width x height box for a
// frame of `frame`'s size, as its column and row; nothing for a pixel in the
// colour around, or outside the box.
std::optional<TPoint> DotInBox(TGridSize frame, int width, int height, int x, int y);

// The colour a previous frame's dot shows in under onion skin: a quarter of the
// colour over black.
constexpr TColor OnionColor(TColor color) {
  return RgbColor(RedOf(color) / 4u, GreenOf(color) / 4u, BlueOf(color) / 4u);
}

// The onion skin of cell (x, y) on `overlay`, a transparent canvas of the field
// picture's size laid over the field on screen: where the current frame's cell
// is black and the previous frame's is not, the previous colour's onion colour in
// the dot shape, drawn with the overlay's pen width; elsewhere the cell's rectangle is left clear,
// showing the field.
void DrawOnionCell(TCanvas& overlay, int dotShape, int x, int y, const TCellIndices& current,
                   const TCellIndices& previous);
// The whole overlay made the onion skin: clear, and DrawOnionCell for every cell.
void DrawOnionSkin(TCanvas& overlay, int dotShape, const TCellIndices& current,
                   const TCellIndices& previous);
