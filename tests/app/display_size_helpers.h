// The display size set as a user sets it: the display size window opened from
// the Frame menu, the width and height typed into its boxes, OK. The dots keep
// their place from the top-left.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QTest>

#include "app/DisplaySizeWindow.h"
#include "app/Unit1.h"

inline void TypeDisplaySize(TSpeckwork& window, TGridSize size) {
  window.displaysize1->Action()->trigger();
  ASSERT_NE(window.DisplaySizeWindow, nullptr);
  TDisplaySizeWindow& sizes = *window.DisplaySizeWindow;
  ASSERT_TRUE(sizes.Showing());
  for (auto [box, value] :
       {std::pair{sizes.SpinEdit1, size.Width}, {sizes.SpinEdit2, size.Height}}) {
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, QString::number(value));
    QTest::keyClick(box, Qt::Key_Return);
  }
  ASSERT_EQ(sizes.Size(), size);
  QTest::mouseClick(sizes.Button1, Qt::LeftButton);
  ASSERT_EQ(window.DisplaySize(), size) << sizes.Label3->Caption();
}
