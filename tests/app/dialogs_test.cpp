// The window's file dialogs as the user meets them, with no hook: Qt's own file
// dialog, asking for an existing file to open or a name to save under, offering
// the name last confirmed, and keeping it when cancelled.
#include "platform/Dialogs.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "app/Unit1.h"

namespace fs = std::filesystem;

namespace {

// What the shown dialog asked, read off the dialog itself.
struct Shown {
  bool Seen = false;
  QFileDialog::AcceptMode Accept = QFileDialog::AcceptOpen;
  QFileDialog::FileMode Mode = QFileDialog::AnyFile;
  std::vector<std::string> Offered;  // the names the dialog comes up with
};

// Runs `dialog`'s Execute and, once Qt's file dialog is up, records what it shows
// and lets `answer` accept or reject it. Anything else left open after a bound is
// closed, so that a fault fails the test instead of hanging it.
bool ExecuteAnswering(TCommonDialog& dialog, Shown& shown,
                      const std::function<void(QFileDialog&)>& answer) {
  QTimer poll;
  const QDeadlineTimer deadline(10000);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* files = qobject_cast<QFileDialog*>(modal); files && files->isVisible()) {
      poll.stop();
      shown = Shown{true, files->acceptMode(), files->fileMode(), {}};
      for (const QString& name : files->selectedFiles())
        shown.Offered.push_back(name.toStdString());
      answer(*files);
    } else if (deadline.hasExpired()) {
      poll.stop();
      if (modal) modal->close();
    }
  });
  poll.start(10);
  return dialog.Execute();
}

struct DialogCase {
  const char* Name;
  TCommonDialog& (*Of)(TSpeckwork& window);
  QFileDialog::AcceptMode Accept;
  QFileDialog::FileMode Mode;
  friend void PrintTo(const DialogCase& c, std::ostream* out) { *out << c.Name; }
};

class FileDialogs : public testing::TestWithParam<DialogCase> {
 public:
  // Qt's file dialog keeps its history in the user's settings; the tests keep
  // theirs in a folder of their own.
  static void SetUpTestSuite() {
    std::string name = (fs::temp_directory_path() / "speckwork-settings-XXXXXX").string();
    ASSERT_NE(::mkdtemp(name.data()), nullptr);
    settings_ = name;
    setenv("XDG_CONFIG_HOME", name.c_str(), 1);
  }
  static void TearDownTestSuite() { fs::remove_all(settings_); }

 protected:
  void SetUp() override {
    std::string name = (fs::temp_directory_path() / "speckwork-dialogs-XXXXXX").string();
    ASSERT_NE(::mkdtemp(name.data()), nullptr);
    dir_ = name;
    TCommonDialog::SetHook(nullptr);
  }
  void TearDown() override { fs::remove_all(dir_); }

  TCommonDialog& Dialog() { return GetParam().Of(window_); }

  static inline fs::path settings_;
  TSpeckwork window_{nullptr};
  fs::path dir_;
};

TEST_P(FileDialogs, ShowsQtsDialogInItsModeAndKeepsTheConfirmedName) {
  const fs::path chosen = dir_ / "heart.dat";
  std::ofstream(chosen) << "x";
  Shown shown;

  ASSERT_TRUE(ExecuteAnswering(Dialog(), shown, [&](QFileDialog& files) {
    files.selectFile(QString::fromStdString(chosen.string()));
    static_cast<QDialog&>(files).accept();  // as the Open or Save button does
  }));
  ASSERT_TRUE(shown.Seen);
  EXPECT_EQ(shown.Accept, GetParam().Accept);
  EXPECT_EQ(shown.Mode, GetParam().Mode);
  EXPECT_EQ(Dialog().FileName, chosen.string());

  // The next time the name is offered again; cancelling keeps it.
  EXPECT_FALSE(ExecuteAnswering(Dialog(), shown, [](QFileDialog& files) { files.reject(); }));
  ASSERT_TRUE(shown.Seen);
  EXPECT_EQ(shown.Offered, std::vector{chosen.string()});
  EXPECT_EQ(Dialog().FileName, chosen.string());
}

INSTANTIATE_TEST_SUITE_P(
    Window, FileDialogs,
    testing::Values(DialogCase{"OpenDialog1",
                               [](TSpeckwork& w) -> TCommonDialog& { return *w.OpenDialog1; },
                               QFileDialog::AcceptOpen, QFileDialog::ExistingFile},
                    DialogCase{"SaveDialog1",
                               [](TSpeckwork& w) -> TCommonDialog& { return *w.SaveDialog1; },
                               QFileDialog::AcceptSave, QFileDialog::AnyFile}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
