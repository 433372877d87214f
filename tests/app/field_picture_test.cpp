// The field picture speckwork-cli writes with --field is the window's own: the
// golden field images in tests/data against Image1 of a fresh window that has
// opened the same pattern, square and round dots, pixel for pixel. Qt's PNG
// reader decodes the golden files, independently of the program that wrote them.
#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QTest>
#include <filesystem>
#include <string>

#include "app/Unit1.h"
#include "platform/Dialogs.h"

namespace {

namespace fs = std::filesystem;

struct FieldCase {
  const char* Golden;
  bool Round;
};

class FieldPicture : public ::testing::TestWithParam<FieldCase> {
 protected:
  void SetUp() override {
    TCommonDialog::SetHook([](TCommonDialog& dialog) {
      dialog.FileName = (fs::path(SPECKWORK_TEST_DATA_DIR) / "example.dat").string();
      return true;
    });
    window_.Timer1->Enabled = false;
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
  }
  void TearDown() override { TCommonDialog::SetHook(nullptr); }

  TSpeckwork window_{nullptr};
};

TEST_P(FieldPicture, GoldenImageIsTheWindowsField) {
  if (GetParam().Round) window_.N6->Action()->trigger();
  window_.open1->Action()->trigger();
  ASSERT_EQ(window_.CurrentFileName, fs::path(SPECKWORK_TEST_DATA_DIR) / "example.dat");

  const QImage golden =
      QImage(
          QString::fromStdString((fs::path(SPECKWORK_TEST_DATA_DIR) / GetParam().Golden).string()))
          .convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(golden.isNull()) << GetParam().Golden;
  const TCanvas& field = *window_.Image1->Canvas;
  ASSERT_EQ(golden.width(), field.Width());
  ASSERT_EQ(golden.height(), field.Height());
  int differing = 0;
  for (int y = 0; y < field.Height(); ++y) {
    for (int x = 0; x < field.Width(); ++x) {
      const QRgb pixel = golden.pixel(x, y);
      const TColor fromFile =
          static_cast<TColor>(qBlue(pixel) << 16 | qGreen(pixel) << 8 | qRed(pixel));
      if (fromFile != field.GetPixel(x, y) && ++differing <= 5) {
        ADD_FAILURE() << "pixel (" << x << ", " << y << "): file " << std::hex << fromFile
                      << ", window " << field.GetPixel(x, y);
      }
    }
  }
  EXPECT_EQ(differing, 0);
}

INSTANTIATE_TEST_SUITE_P(Shapes, FieldPicture,
                         ::testing::Values(FieldCase{"example-field.png", false},
                                           FieldCase{"example-field-round.png", true}),
                         [](const auto& info) { return info.param.Round ? "Round" : "Square"; });

}  // namespace
