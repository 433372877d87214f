// The window right after start: controls, menu, field, legend and status box.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include "Unit1.h"

TEST(WindowStart, FieldIsBlackWithGrid) {
  TSpeckwork window(nullptr);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) EXPECT_EQ(window.SampleCell(x, y), clBlack) << x << "," << y;
  }
  EXPECT_EQ(window.Image1->Canvas->Pen.Width, 2);
  EXPECT_EQ(window.Edit1->Text(), "Edit1");
  EXPECT_EQ(window.RadioGroup1->ItemIndex(), 0);
  EXPECT_TRUE(window.N5->Checked());
  EXPECT_FALSE(window.N6->Checked());
}
