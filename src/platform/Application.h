// The application object: owns the Qt application, creates the main window, runs
// the message loop and shows exceptions in the standard error box.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Classes.h"

class QApplication;
class QWidget;

class TApplication : public TObject {
 public:
  TApplication();
  ~TApplication() override;

  // Creates the Qt application and sets the window font.
  void Initialize();

  // The main window carries the task-bar button (always so on this platform).
  bool MainFormOnTaskBar = false;

  // Constructs a window of class TFormClass, stores it in `reference` and makes the
  // first one created the main window.
  template <class TFormClass>
  void CreateForm(TFormClass*& reference) {
    reference = new TFormClass(this);
    if (!mainForm_) mainForm_ = reference;
  }

  // Shows the main window and runs the message loop until the application ends.
  void Run();

  void ShowException(const Exception& exception);
  // Shows the exception being handled: its message, or none for an object that
  // is no exception of ours or of the standard library.
  void ShowCurrentException();

  // Runs an event handler; an exception that escapes it is shown, not propagated,
  // so the message loop goes on. A template, so a mouse move costs no allocation.
  template <class Handler>
  void HandleEvent(Handler&& handler) {
    try {
      handler();
    } catch (...) {
      ShowCurrentException();
    }
  }

 private:
  std::unique_ptr<QApplication> qt_;
  QWidget* mainForm_ = nullptr;
};

extern TApplication* Application;

// The standard error box. Tests replace the way it is shown to collect the
// messages instead of blocking on a dialog.
void ShowErrorBox(const std::string& message);
using TErrorBoxHook = std::function<void(const std::string& message)>;
void SetErrorBoxHook(TErrorBoxHook hook);

// The look every control shares: the desktop's style with edit-box frames drawn
// once and reused, and the system's sans serif at 11 pixels with a
// Japanese-capable fallback.
void ApplyWindowLook();
