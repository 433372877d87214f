// How the PNG writer packs a picture by its size: the pictures of a pattern
// pair's frame and of the field as they have always been, every other size in
// runs, and every PNG read back to the dots it was written from.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/field/fielddrawing.h"
#include "core/formats/patterns.h"
#include "core/pictures/framepictures.h"
#include "core/pictures/pictureinput.h"
#include "core/pictures/pngwrite.h"
#include "test_files.h"

namespace {

const std::filesystem::path kData = SPECKWORK_TEST_DATA_DIR;

TCellIndices ExampleCells() {
  TCellIndices cells{};
  EXPECT_FALSE(DecodePattern(ReadAll(kData / "example.dat"), cells));
  return cells;
}

// Dots of every palette colour in no order a filter or a run could use.
TCellGrid RandomDots(TGridSize size) {
  TCellGrid cells(size, BlackIndex);
  std::uint32_t state = 2024;
  for (auto& index : cells) {
    state = state * 1103515245u + 12345u;
    index = static_cast<std::uint8_t>((state >> 16) % 9);
  }
  return cells;
}

// The example's dots, each `scale` x `scale` dots: a pattern of runs and of
// rows that repeat, as a picture fitted from a drawing has them.
TCellGrid Blown(const TCellIndices& dots, int scale) {
  TCellGrid cells(TGridSize{FieldCells * scale, FieldCells * scale}, BlackIndex);
  for (int y = 0; y < cells.Height(); ++y) {
    for (int x = 0; x < cells.Width(); ++x) {
      cells.At(x, y) = dots[static_cast<std::size_t>(y / scale) * FieldCells + x / scale];
    }
  }
  return cells;
}

std::string Png(const TCanvas& canvas, TPngPacking packing) {
  std::string png;
  EXPECT_FALSE(EncodePng(canvas, packing, png));
  return png;
}

TEST(PngPacking, TheSizesWithBytesOfTheirOwnKeepTheSmallest) {
  const struct {
    int Width, Height;
    TPngPacking Packing;
  } cases[] = {
      {32, 32, TPngPacking::Smallest}, {257, 257, TPngPacking::Smallest},
      {256, 256, TPngPacking::Runs},   {128, 128, TPngPacking::Runs},
      {32, 33, TPngPacking::Runs},     {257, 256, TPngPacking::Runs},
      {1, 1, TPngPacking::Runs},       {1024, 1024, TPngPacking::Runs},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PngPackingOf(c.Width, c.Height), c.Packing) << c.Width << " x " << c.Height;
  }
}

// The field's picture is the golden one byte for byte, as the frame's is.
TEST(PngPacking, TheFieldPictureIsTheGoldenByteForByte) {
  for (const auto& [round, golden] :
       {std::pair{0, "example-field.png"}, std::pair{1, "example-field-round.png"}}) {
    std::string png;
    ASSERT_FALSE(EncodePng(FieldPicture(ExampleCells(), round), png));
    EXPECT_EQ(png, ReadAll(kData / golden)) << golden;
  }
}

// Random dots and a drawing's runs, at sizes past the one of a pair: the PNG
// EncodePng writes is the one packed in runs, and it and the smallest one read
// back to the same dots.
TEST(PngPacking, EveryPackingReadsBackToTheDots) {
  const TCellGrid pictures[] = {RandomDots({256, 256}), RandomDots({200, 77}),
                                Blown(ExampleCells(), 8), Blown(ExampleCells(), 3)};
  for (const TCellGrid& cells : pictures) {
    SCOPED_TRACE(std::to_string(cells.Width()) + " x " + std::to_string(cells.Height()));
    const TCanvas canvas = FrameThumbnail(cells, 1);
    const std::string runs = Png(canvas, TPngPacking::Runs);
    const std::string smallest = Png(canvas, TPngPacking::Smallest);
    std::string chosen;
    ASSERT_FALSE(EncodePng(canvas, chosen));
    EXPECT_EQ(chosen, runs);
    EXPECT_NE(runs, smallest);
    for (const std::string* png : {&runs, &smallest}) {
      TCellGrid back;
      ASSERT_FALSE(DecodePatternInput(*png, TImageReading{}, back));
      EXPECT_EQ(back, cells);
    }
  }
}

}  // namespace
