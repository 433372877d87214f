// Entry point of the window tests: an offscreen Qt application unless a display
// platform was chosen, and a private runtime folder so Qt stays quiet.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/Identity.h"
#include "platform/Application.h"

// Qt and the libraries under it keep caches for the life of the process that
// LeakSanitizer would list as leaks; leaks are checked in the core and file-layer
// tests, which link no Qt.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
  // A runtime folder of this run's own, removed when the tests end.
  std::filesystem::path runtime;
  if (std::getenv("XDG_RUNTIME_DIR") == nullptr) {
    std::string name =
        (std::filesystem::temp_directory_path() / "speckwork-runtime-XXXXXX").string();
    if (mkdtemp(name.data()) != nullptr) {  // made 0700, as Qt wants it
      runtime = name;
      setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }
  }
  testing::InitGoogleTest(&argc, argv);
  int status = 0;
  {
    QApplication application(argc, argv);
    ApplyWindowLook(SpeckworkInfo());
    status = RUN_ALL_TESTS();
  }
  if (!runtime.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(runtime, ignored);
  }
  return status;
}
