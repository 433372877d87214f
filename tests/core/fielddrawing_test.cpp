// The whole field drawn at once: a new window's field, clear all's and the
// field picture speckwork-cli writes, on the core's canvas.
#include "core/field/fielddrawing.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<TColor> Pixels(const TCanvas& canvas) {
  std::vector<TColor> pixels;
  for (int y = 0; y < canvas.Height(); ++y) {
    for (int x = 0; x < canvas.Width(); ++x) pixels.push_back(canvas.GetPixel(x, y));
  }
  return pixels;
}

TCellIndices Mixed() {
  TCellIndices cells{};
  for (int n = 0; n < CellCount; ++n) cells[n] = static_cast<std::uint8_t>((n * 5 + n / 32) % 9);
  return cells;
}

// A picture with something in every place a fill or the grid could miss: cells
// in both shapes, and the last column and row (outside every cell) in a colour
// of their own.
TCanvas Busy(TColor ground) {
  TCanvas canvas(FieldPictureSize, FieldPictureSize, ground);
  PaintField(canvas, 0, Mixed());
  canvas.Pen.Width = 2;
  for (int n = 0; n < CellCount; n += 3) PaintCell(canvas, 1, n % 32, n / 32, Palette[n % 8]);
  for (int i = 0; i < FieldPictureSize; ++i) {
    canvas.SetPixel(256, i, 0x00123456);
    canvas.SetPixel(i, 256, 0x00654321);
  }
  return canvas;
}

TEST(FieldDrawing, ClearAllLeavesTheFieldANewWindowStartsWith) {
  for (const TColor ground : {clBlack, clWhite}) {
    TCanvas cleared = Busy(ground);
    ClearField(cleared);
    // The corner (256, 256) lies outside every fill and line: it keeps its colour.
    TCanvas fresh(FieldPictureSize, FieldPictureSize, ground);
    fresh.SetPixel(256, 256, cleared.GetPixel(256, 256));
    DrawNewField(fresh);
    EXPECT_EQ(Pixels(cleared), Pixels(fresh)) << std::hex << ground;
    EXPECT_EQ(cleared.GetPixel(256, 256), 0x00654321u);
    EXPECT_EQ(cleared.Pen.Width, 2);
  }
}

TEST(FieldDrawing, ClearAllFillsTheLastColumnButNotTheLastRow) {
  TCanvas canvas(FieldPictureSize, FieldPictureSize, clWhite);
  std::vector<TRect> changes;
  canvas.OnChange = [&](const TRect& r) { changes.push_back(r); };
  ClearField(canvas, 0, 0);  // no grid: the fill alone
  for (int i = 0; i < FieldPictureSize; ++i) {
    EXPECT_EQ(canvas.GetPixel(256, i), i < 256 ? clBlack : clWhite) << i;
    EXPECT_EQ(canvas.GetPixel(i, 256), clWhite) << i;
  }
  // Held as one change, as a command that redraws the field reports it.
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0], (TRect{0, 0, FieldPictureSize, 256}));
}

TEST(FieldDrawing, TheNewFieldFillsTheCellsButNotTheLastColumnAndRow) {
  TCanvas canvas(FieldPictureSize, FieldPictureSize, clWhite);
  DrawNewField(canvas, 0, 0);  // no grid: the fill alone
  for (int y = 0; y < FieldPictureSize; ++y) {
    for (int x = 0; x < FieldPictureSize; ++x) {
      ASSERT_EQ(canvas.GetPixel(x, y), x < 256 && y < 256 ? clBlack : clWhite) << x << "," << y;
    }
  }
}

TEST(FieldDrawing, TheFieldPictureShowsEveryCellInItsShape) {
  const TCellIndices cells = Mixed();
  for (const int shape : {0, 1}) {
    const TCanvas picture = FieldPicture(cells, shape);
    ASSERT_EQ(picture.Width(), FieldPictureSize);
    EXPECT_EQ(IndicesOfSamples(SampleCells(picture)), cells) << shape;
    // A cell's corner shows the dot's colour for squares and black around round dots.
    const TPoint corner{CellRectOf(1, 0).Left, CellRectOf(1, 0).Top};
    EXPECT_EQ(picture.GetPixel(corner.X, corner.Y), shape == 0 ? Palette[cells[1]] : clBlack)
        << shape;
  }
}

}  // namespace
