// Clear all, undo clear and the two dot shapes, chosen from the menu.
#include <gtest/gtest.h>

#include <QAction>
#include <string>
#include <vector>

#include "app/Unit1.h"
#include "window_helpers.h"

namespace {

constexpr TColor Red = Palette[0];
constexpr TColor Green = Palette[1];
constexpr TColor Blue = Palette[2];
constexpr TColor Yellow = Palette[3];
constexpr TColor Violet = Palette[4];
constexpr TColor Aqua = Palette[5];
constexpr TColor White = Palette[6];
constexpr TColor Grey = Palette[7];
// Colours the palette does not hold: the screen's pure green and a near grey.
constexpr TColor PureGreen = 0x0000FF00;
constexpr TColor NearGrey = 0x00999998;

enum class Do { Paint, Foreign, Clear, Undo, Square, Round };

struct Step {
  Do what;
  int x = 0;
  int y = 0;
  TColor color = clBlack;
};

Step Paint(int x, int y, TColor color) { return Step{Do::Paint, x, y, color}; }
// Sets only the sample point of a cell, straight on the picture.
Step Foreign(int x, int y, TColor color) { return Step{Do::Foreign, x, y, color}; }
const Step Clear{Do::Clear};
const Step Undo{Do::Undo};
const Step Square{Do::Square};
const Step Round{Do::Round};

struct Cell {
  int x;
  int y;
  TColor color;
};

struct Sequence {
  const char* name;
  std::vector<Step> steps;
  std::vector<Cell> cells;  // cells that end in a colour of their own
  TColor others;            // the colour every other cell ends in
  int shape;                // the dot shape afterwards
};

void PrintTo(const Sequence& sequence, std::ostream* out) { *out << sequence.name; }

void Perform(TSpeckwork& window, const Step& step) {
  switch (step.what) {
    case Do::Paint:
      window.PaintCell(step.x, step.y, step.color);
      break;
    case Do::Foreign: {
      const TPoint p = SamplePointOf(step.x, step.y);
      window.Image1->Canvas->SetPixel(p.X, p.Y, step.color);
      break;
    }
    case Do::Clear:
      window.N2->Action()->trigger();
      break;
    case Do::Undo:
      window.N3->Action()->trigger();
      break;
    case Do::Square:
      window.N5->Action()->trigger();
      break;
    case Do::Round:
      window.N6->Action()->trigger();
      break;
  }
}

// The colours of a few cells painted before the whole-field commands run; the
// cells sit next to the wide grid lines and in the corners.
const std::vector<Cell> Pattern = {{0, 0, Red},     {1, 1, Green},   {15, 16, Grey},
                                   {16, 15, Aqua},  {31, 31, White}, {31, 0, Blue},
                                   {0, 31, Yellow}, {15, 15, Violet}};

std::vector<Step> PaintPattern(std::vector<Step> then) {
  std::vector<Step> steps;
  for (const Cell& c : Pattern) steps.push_back(Paint(c.x, c.y, c.color));
  steps.insert(steps.end(), then.begin(), then.end());
  return steps;
}

class ClearSequence : public testing::TestWithParam<Sequence> {};

TEST_P(ClearSequence, EndsWithTheExpectedField) {
  const Sequence& sequence = GetParam();
  TSpeckwork window(nullptr);
  for (const Step& step : sequence.steps) Perform(window, step);

  std::vector<TColor> expected(CellCount, sequence.others);
  for (const Cell& c : sequence.cells) expected[static_cast<std::size_t>(c.y * 32 + c.x)] = c.color;

  EXPECT_EQ(window.DotShape, sequence.shape);
  EXPECT_EQ(window.N5->Checked(), sequence.shape == 0);
  EXPECT_EQ(window.N6->Checked(), sequence.shape == 1);
  EXPECT_EQ(window.N5->Action()->isChecked(), sequence.shape == 0);
  EXPECT_EQ(window.N6->Action()->isChecked(), sequence.shape == 1);

  const TCanvas& canvas = *window.Image1->Canvas;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const TColor color = expected[static_cast<std::size_t>(y * 32 + x)];
      ASSERT_EQ(window.SampleCell(x, y), color) << "cell " << x << "," << y;
      const TRect r = CellRectOf(x, y);
      if (sequence.shape == 0) {
        // Square dots fill the whole cell.
        for (int py = r.Top; py < r.Bottom; ++py) {
          for (int px = r.Left; px < r.Right; ++px) {
            if (OnGrid(px, py)) continue;  // the wide lines' inner pixels, drawn last
            ASSERT_EQ(canvas.GetPixel(px, py), color)
                << "cell " << x << "," << y << " pixel " << px << "," << py;
          }
        }
      } else {
        // Round dots on the black ground the clear left: the cell's first row and
        // column and the corners of the dot's box stay black.
        ASSERT_EQ(canvas.GetPixel(r.Left + 3, r.Top + 3), color) << x << "," << y;
        ASSERT_EQ(canvas.GetPixel(r.Left, r.Top + 3), clBlack) << x << "," << y;
        ASSERT_EQ(canvas.GetPixel(r.Left + 3, r.Top), clBlack) << x << "," << y;
        ASSERT_EQ(canvas.GetPixel(r.Left + 1, r.Top + 1), clBlack) << x << "," << y;
        if (!OnGrid(r.Right - 1, r.Bottom - 1)) {
          ASSERT_EQ(canvas.GetPixel(r.Right - 1, r.Bottom - 1), clBlack) << x << "," << y;
        }
      }
    }
  }
  // Every command here ends by drawing the grid.
  for (int y = 0; y <= 256; ++y) {
    for (int x = 0; x <= 256; ++x) {
      if (OnGrid(x, y)) {
        ASSERT_EQ(canvas.GetPixel(x, y), GridColor()) << x << "," << y;
      }
    }
  }
  EXPECT_EQ(canvas.Pen.Width, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, ClearSequence,
    testing::Values(
        Sequence{"UndoBeforeAnyClearPaintsRed", {Undo}, {}, Red, 0},
        Sequence{"UndoBeforeAnyClearPaintsOverPaintedCells", PaintPattern({Undo}), {}, Red, 0},
        Sequence{"ClearPaintsBlack", PaintPattern({Clear}), {}, clBlack, 0},
        Sequence{"ClearThenUndoRestores", PaintPattern({Clear, Undo}), Pattern, clBlack, 0},
        Sequence{"UndoCanBeRepeated", PaintPattern({Clear, Undo, Undo}), Pattern, clBlack, 0},
        Sequence{
            "ClearTwiceThenUndoStaysBlack", PaintPattern({Clear, Clear, Undo}), {}, clBlack, 0},
        Sequence{"CellsPaintedAfterAClearGiveWayToTheSnapshot",
                 {Paint(2, 2, Yellow), Clear, Paint(5, 5, Blue), Paint(2, 2, Violet), Undo},
                 {{2, 2, Yellow}},
                 clBlack,
                 0},
        Sequence{"RoundAfterAClearSnapshotsTheBlackField",
                 PaintPattern({Clear, Round, Undo}),
                 {},
                 clBlack,
                 1},
        Sequence{"SquareAfterAClearSnapshotsTheBlackField",
                 PaintPattern({Clear, Square, Undo}),
                 {},
                 clBlack,
                 0},
        Sequence{"RoundKeepsEveryColour", PaintPattern({Round}), Pattern, clBlack, 1},
        Sequence{"RoundAndBackKeepsEveryColour", PaintPattern({Round, Square}), Pattern, clBlack,
                 0},
        Sequence{"RoundTwiceKeepsEveryColour", PaintPattern({Round, Round}), Pattern, clBlack, 1},
        Sequence{"SquareWhenSquareKeepsEveryColour", PaintPattern({Square}), Pattern, clBlack, 0},
        Sequence{"ClearAndUndoWithRoundDots", PaintPattern({Round, Clear, Undo}), Pattern, clBlack,
                 1},
        Sequence{
            "ForeignColourComesBackBlackAfterUndo",
            {Paint(5, 5, Green), Foreign(4, 4, PureGreen), Foreign(6, 6, NearGrey), Clear, Undo},
            {{5, 5, Green}},
            clBlack,
            0},
        Sequence{"ForeignColourComesBackBlackAfterRound",
                 {Paint(5, 5, Green), Foreign(4, 4, PureGreen), Foreign(6, 6, NearGrey), Round},
                 {{5, 5, Green}},
                 clBlack,
                 1},
        Sequence{"ForeignColourComesBackBlackAfterSquare",
                 {Paint(5, 5, Green), Foreign(4, 4, PureGreen), Foreign(6, 6, NearGrey), Square},
                 {{5, 5, Green}},
                 clBlack,
                 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ClearAll, TakesTheSnapshotRowByRow) {
  TSpeckwork window(nullptr);
  for (const Cell& c : Pattern) window.PaintCell(c.x, c.y, c.color);
  window.Image1->Canvas->SetPixel(SamplePointOf(7, 9).X, SamplePointOf(7, 9).Y, PureGreen);
  window.N2->Action()->trigger();
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      int index = 8;
      for (const Cell& c : Pattern) {
        if (c.x == x && c.y == y) index = IndexOfColor(c.color);
      }
      ASSERT_EQ(window.ClearedCells[static_cast<std::size_t>(y * 32 + x)], index) << x << "," << y;
    }
  }
  EXPECT_EQ(window.ClearedCells[9 * 32 + 7], 8);
  EXPECT_EQ(window.ClearedCells[16 * 32 + 15], 7);
  EXPECT_EQ(window.ClearedCells[15 * 32 + 16], 5);
  // Undo clear reads the snapshot and leaves it as it is.
  const TCellIndices taken = window.ClearedCells;
  window.N3->Action()->trigger();
  EXPECT_EQ(window.ClearedCells, taken);
}

TEST(ClearAll, BlackensEveryPixelAboveTheLastRowAndKeepsThatRow) {
  TSpeckwork window(nullptr);
  TCanvas& canvas = *window.Image1->Canvas;
  const Picture fresh = Snapshot(canvas);
  // Pixels off the sample points, and the one pixel of row 256 no grid line covers.
  for (auto [x, y] : {std::pair{1, 1}, {7, 7}, {250, 250}, {100, 254}, {254, 100}, {129, 129}}) {
    canvas.SetPixel(x, y, White);
  }
  canvas.SetPixel(256, 256, PureGreen);
  window.N2->Action()->trigger();
  for (int y = 0; y <= 256; ++y) {
    for (int x = 0; x <= 256; ++x) {
      if (x == 256 && y == 256) continue;
      ASSERT_EQ(canvas.GetPixel(x, y), fresh.At(x, y)) << x << "," << y;
    }
  }
  EXPECT_EQ(canvas.GetPixel(256, 256), PureGreen);
  // The fill leaves the pen alone; the grid it draws then leaves it wide.
  EXPECT_EQ(canvas.Pen.Width, 2);
  EXPECT_EQ(canvas.Brush.Color, clBlack);

  // Nor do undo clear and the shape commands reach that row.
  window.N3->Action()->trigger();
  window.N6->Action()->trigger();
  window.N5->Action()->trigger();
  EXPECT_EQ(canvas.GetPixel(256, 256), PureGreen);
}

TEST(UndoClear, RoundDotsKeepWhatThePictureHadOutsideTheEllipse) {
  constexpr TColor Other = 0x00123456;
  TSpeckwork window(nullptr);
  TCanvas& canvas = *window.Image1->Canvas;
  window.PaintCell(5, 5, White);
  window.N6->Action()->trigger();
  ASSERT_EQ(window.ClearedCells[5 * 32 + 5], 6);

  // Cell (5, 5) filled edge to edge in a colour of its own, then undo clear.
  canvas.Brush.Color = Other;
  canvas.FillRect(CellRectOf(5, 5));
  window.N3->Action()->trigger();
  EXPECT_EQ(window.SampleCell(5, 5), White);
  EXPECT_EQ(canvas.GetPixel(44, 44), White);  // the dot's middle
  // The cell's first row and column lie outside the dot's box; the box's
  // corners lie outside the ellipse.
  for (auto [x, y] : {std::pair{41, 41},
                      {41, 44},
                      {44, 41},
                      {47, 41},
                      {41, 47},
                      {42, 42},
                      {47, 42},
                      {42, 47},
                      {47, 47}}) {
    EXPECT_EQ(canvas.GetPixel(x, y), Other) << x << "," << y;
  }
  EXPECT_EQ(canvas.GetPixel(40, 44), GridColor());

  // Square dots cover the whole cell.
  window.N5->Action()->trigger();
  canvas.Brush.Color = Other;
  canvas.FillRect(CellRectOf(5, 5));
  window.N3->Action()->trigger();
  for (auto [x, y] : {std::pair{41, 41}, {47, 47}, {42, 42}, {44, 44}}) {
    EXPECT_EQ(canvas.GetPixel(x, y), White) << x << "," << y;
  }
}

TEST(DotShape, EachSwitchSnapshotsThePictureJustBeforeIt) {
  TSpeckwork window(nullptr);
  auto indices = [&] {
    TCellIndices all{};
    for (int n = 0; n < CellCount; ++n) {
      all[static_cast<std::size_t>(n)] =
          static_cast<std::uint8_t>(IndexOfColor(window.SampleCell(n % 32, n / 32)));
    }
    return all;
  };
  for (const Cell& c : Pattern) window.PaintCell(c.x, c.y, c.color);
  TCellIndices before = indices();
  window.N6->Action()->trigger();
  EXPECT_EQ(window.ClearedCells, before);
  EXPECT_EQ(indices(), before);

  window.PaintCell(20, 20, Blue);  // painted round now
  EXPECT_EQ(window.CellRect, CellRectOf(20, 20));
  before = indices();
  window.N5->Action()->trigger();
  EXPECT_EQ(window.ClearedCells, before);
  EXPECT_EQ(indices(), before);
  EXPECT_EQ(window.ClearedCells[20 * 32 + 20], 2);
}

TEST(WholeFieldCommands, ChangeNothingButThePictureTheSnapshotAndTheShape) {
  TSpeckwork window(nullptr);
  window.Timer1->Enabled = false;
  window.PaintCell(3, 3, Yellow);
  window.buturishoku1->Action()->trigger();
  window.RadioGroup1->ItemIndex = 5;
  window.PenDown = 1;
  window.BrushIndex = 4;
  window.CurrentFileName = "/tmp/pattern.dat";
  window.FileOpened = 1;
  window.PaintBox1->Canvas->SetPixel(10, 10, White);

  auto state = [&] {
    std::vector<std::string> all;
    for (TEdit* box :
         {window.Edit1, window.Edit8, window.Edit9, window.Edit11, window.Edit12, window.Edit13,
          window.Edit14, window.Edit15, window.Edit16, window.Edit17, window.Edit18}) {
      all.push_back(box->Text());
    }
    all.push_back(std::to_string(window.ProgressBar1->Position()));
    all.push_back(std::to_string(window.RadioGroup1->ItemIndex()));
    all.push_back(std::to_string(window.PenDown));
    all.push_back(std::to_string(window.BrushIndex));
    all.push_back(window.CurrentFileName.string());
    all.push_back(std::to_string(window.FileOpened));
    all.push_back(window.buturishoku1->Checked() ? "physical" : "-");
    all.push_back(window.N4->Checked() ? "visual" : "-");
    return all;
  };
  const std::vector<std::string> before = state();
  ASSERT_EQ(before[0], "Edit1");
  ASSERT_NE(before[3], "");
  const Picture preview = Snapshot(*window.PaintBox1->Canvas);

  for (TMenuItem* item :
       {window.N2, window.N3, window.N6, window.N5, window.N2, window.N6, window.N3}) {
    item->Action()->trigger();
    EXPECT_EQ(state(), before) << item->objectName().toStdString();
    EXPECT_EQ(Snapshot(*window.PaintBox1->Canvas), preview) << item->objectName().toStdString();
  }
}

}  // namespace
