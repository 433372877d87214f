// Entry point of the window tests: an offscreen Qt application unless a display
// platform was chosen, and a private runtime folder so Qt stays quiet.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Application.h"
#include "Identity.h"

// Qt and the libraries under it keep caches for the life of the process that
// LeakSanitizer would list as leaks; leaks are checked in the core and file-layer
// tests, which link no Qt.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
  if (std::getenv("XDG_RUNTIME_DIR") == nullptr) {
    const std::filesystem::path runtime =
        std::filesystem::temp_directory_path() / ("speckwork-runtime-" + std::to_string(getuid()));
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  }
  testing::InitGoogleTest(&argc, argv);
  QApplication application(argc, argv);
  ApplyWindowLook(SpeckworkInfo());
  return RUN_ALL_TESTS();
}
