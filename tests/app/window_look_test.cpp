// The shared look of the controls: the panels of edit boxes, drawn once per size
// and state and then copied, look exactly as the desktop style draws them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QStringList>
#include <QStyleFactory>
#include <QStyleOptionFrame>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/Identity.h"
#include "app/Unit1.h"
#include "platform/Application.h"
#include "platform/Style.h"
#include "window_helpers.h"

namespace {

// The largest difference of any colour channel between two images of one size.
int LargestDifference(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return 256;
  const QImage first = a.convertToFormat(QImage::Format_ARGB32);
  const QImage second = b.convertToFormat(QImage::Format_ARGB32);
  int largest = 0;
  for (int y = 0; y < first.height(); ++y) {
    for (int x = 0; x < first.width(); ++x) {
      const QRgb p = first.pixel(x, y);
      const QRgb q = second.pixel(x, y);
      largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                          std::abs(qBlue(p) - qBlue(q))});
    }
  }
  return largest;
}

// A panel drawn on a window-coloured image of `size` device-independent pixels.
QImage DrawPanel(const QStyle& style, const QStyleOptionFrame& option, QSize size, qreal ratio,
                 const QWidget* widget = nullptr) {
  QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(QColor(0xF0, 0xF0, 0xF0));
  QPainter painter(&image);
  style.drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, widget);
  return image;
}

struct PanelCase {
  const char* name;
  QRect rect;
  QStyle::State state;
  bool whiteBase;
  qreal ratio;
};

const std::vector<PanelCase> Panels = {
    {"coordinate box", {0, 0, 40, 21}, QStyle::State_Enabled, false, 1},
    {"status box, white", {0, 0, 145, 21}, QStyle::State_Enabled, true, 1},
    {"count box with focus",
     {0, 0, 42, 21},
     QStyle::State_Enabled | QStyle::State_HasFocus,
     false,
     1},
    {"disabled", {0, 0, 42, 21}, QStyle::State_None, false, 1},
    {"read-only", {0, 0, 42, 21}, QStyle::State_Enabled | QStyle::State_ReadOnly, false, 1},
    {"away from the origin", {7, 5, 40, 21}, QStyle::State_Enabled, false, 1},
    {"twice the pixels", {0, 0, 40, 21}, QStyle::State_Enabled, false, 2},
};

QStyleOptionFrame OptionFor(const PanelCase& c) {
  QStyleOptionFrame option;
  option.rect = c.rect;
  option.state = c.state;
  option.lineWidth = 1;
  option.palette = QApplication::palette();
  if (c.whiteBase) option.palette.setColor(QPalette::Base, Qt::white);
  return option;
}

// The look comes from the start-up the program itself runs (main.cpp calls
// TApplication::Initialize with the program's identity), not from the test's own
// set-up: a plain style and another font are put in place first.
TEST(WindowLook, TheApplicationUsesTheWindowStyle) {
  QApplication::setStyle(QStringLiteral("Fusion"));
  QFont other(QStringLiteral("Monospace"));
  other.setPixelSize(23);
  QApplication::setFont(other);
  ASSERT_EQ(dynamic_cast<TWindowStyle*>(QApplication::style()), nullptr);

  // Initialize keeps the arguments for the life of the application.
  static char program[] = "speckwork";
  static char* arguments[] = {program, nullptr};
  static int count = 1;
  const TApplicationInfo info = SpeckworkInfo();
  Application->Initialize(count, arguments, info);

  EXPECT_NE(dynamic_cast<TWindowStyle*>(QApplication::style()), nullptr);
  const QFont font = QApplication::font();
  EXPECT_EQ(font.pixelSize(), info.FontPixelSize);
  QStringList families;
  for (const std::string& family : info.FontFamilies)
    families.append(QString::fromStdString(family));
  EXPECT_EQ(font.families(), families);
  EXPECT_EQ(QApplication::applicationName().toStdString(), info.Name);
  EXPECT_EQ(QGuiApplication::desktopFileName().toStdString(), info.DesktopFileName);
}

// One style draws every case twice, in two orders, so that a panel kept for one
// size or state and shown for another would be caught.
TEST(WindowLook, KeptPanelsLookAsTheDesktopStyleDrawsThem) {
  TWindowStyle style;
  const std::unique_ptr<QStyle> plain(QStyleFactory::create(style.baseStyle()->name()));
  ASSERT_NE(plain, nullptr);
  std::vector<std::size_t> order(Panels.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  for (int pass = 0; pass < 2; ++pass) {
    for (const std::size_t i : order) {
      const PanelCase& c = Panels[i];
      SCOPED_TRACE(std::string(c.name) + (pass == 0 ? ", first pass" : ", second pass"));
      const QStyleOptionFrame option = OptionFor(c);
      const QSize size(c.rect.right() + 4, c.rect.bottom() + 4);
      const QImage expected = DrawPanel(*plain, option, size, c.ratio);
      EXPECT_LE(LargestDifference(DrawPanel(style, option, size, c.ratio), expected), 1);
    }
    std::reverse(order.begin(), order.end());
  }
}

// The edit box inside a combo box has its frame drawn by the combo box, and a
// style may draw its panel differently there, or not at all: it is drawn by the
// style itself each time, never from a kept panel of the same size.
TEST(WindowLook, EditBoxInsideAComboBoxIsDrawnByTheStyleItself) {
  TWindowStyle style;
  QComboBox combo;
  combo.setEditable(true);
  ASSERT_NE(combo.lineEdit(), nullptr);
  const PanelCase c = Panels.front();
  const QStyleOptionFrame option = OptionFor(c);
  const QSize size(c.rect.width(), c.rect.height());
  const std::unique_ptr<QStyle> plain(QStyleFactory::create(style.baseStyle()->name()));
  ASSERT_NE(plain, nullptr);
  const QImage normal = DrawPanel(style, option, size, 1);  // keeps a panel of this size
  const QImage inside = DrawPanel(style, option, size, 1, combo.lineEdit());
  EXPECT_EQ(LargestDifference(inside, DrawPanel(*plain, option, size, 1, combo.lineEdit())), 0);
  EXPECT_EQ(LargestDifference(normal, DrawPanel(*plain, option, size, 1)), 0);
}

// On the window, a coordinate box looks like a plain edit box of the desktop
// style with the same size, text and colours.
TEST(WindowLook, EditBoxesOnTheWindowLookLikePlainOnes) {
  TSpeckwork window(nullptr);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // A box with the focus shows a focus frame and a cursor; none of them has it here.
  if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
  const auto* look = dynamic_cast<const TWindowStyle*>(QApplication::style());
  ASSERT_NE(look, nullptr);
  const std::unique_ptr<QStyle> plain(QStyleFactory::create(look->baseStyle()->name()));
  ASSERT_NE(plain, nullptr);
  for (TEdit* edit : {window.Edit8, window.Edit1}) {
    SCOPED_TRACE(edit->objectName().toStdString());
    QLineEdit reference;
    reference.setStyle(plain.get());
    reference.setFont(edit->font());
    reference.setPalette(edit->palette());
    reference.setText(edit->text());
    reference.resize(edit->size());
    reference.setAttribute(Qt::WA_DontShowOnScreen);
    reference.show();
    EXPECT_LE(LargestDifference(edit->grab().toImage(), reference.grab().toImage()), 1);
  }
}

}  // namespace
