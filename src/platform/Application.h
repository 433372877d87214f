// The application object: owns the Qt application, creates the main window, runs
// the message loop and shows exceptions in the standard error box.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Classes.h"

class QApplication;
class QWidget;

// What the application tells the window layer about itself: the name shown in
// the titles of message boxes, its version, the id of its desktop entry (so the
// desktop matches its windows to the entry and the icon), and the window font.
struct TApplicationInfo {
  std::string Name;
  std::string Version;
  std::string DesktopFileName;
  std::vector<std::string> FontFamilies;  // in order of preference
  int FontPixelSize = 11;
};

class TApplication : public TObject {
 public:
  TApplication();
  ~TApplication() override;

  // Creates the Qt application on the program's arguments, which must live as
  // long as the application does; Qt takes out the options it knows (-platform,
  // -style, ...) and Arguments() holds what is left. Names the application and
  // sets the window look after `info`.
  void Initialize(int& argc, char** argv, const TApplicationInfo& info);

  // The program's arguments after Qt took its own options out, the program's
  // name first.
  std::vector<std::string> Arguments() const;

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

  // Runs `step` as an event handler once the message loop has started, after the
  // main window is shown: an exception that escapes it is shown in the error box.
  void Queue(std::function<void()> step);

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
  int* argc_ = nullptr;
  char** argv_ = nullptr;
  QWidget* mainForm_ = nullptr;
};

extern TApplication* Application;

// The standard error box. Tests replace the way it is shown to collect the
// messages instead of blocking on a dialog.
void ShowErrorBox(const std::string& message);
using TErrorBoxHook = std::function<void(const std::string& message)>;
void SetErrorBoxHook(TErrorBoxHook hook);

// The standard question box with the buttons Yes and No, No the default: true only
// when the user chose Yes (No, Escape or closing the box answer no). Tests answer
// it through the hook instead of blocking on it.
bool AskQuestionBox(const std::string& message);
using TQuestionBoxHook = std::function<bool(const std::string& message)>;
void SetQuestionBoxHook(TQuestionBoxHook hook);

// The standard question box with the buttons Save, Discard and Cancel, Save the
// default; Escape or closing the box answers Cancel. Tests answer it through the
// hook instead of blocking on it.
enum class TSaveAnswer { Save, Discard, Cancel };
TSaveAnswer AskSaveQuestionBox(const std::string& message);
using TSaveQuestionBoxHook = std::function<TSaveAnswer(const std::string& message)>;
void SetSaveQuestionBoxHook(TSaveQuestionBoxHook hook);

// The look every control shares: the desktop's style with edit-box frames drawn
// once and reused, and the font families of `info` at its pixel size.
void ApplyWindowLook(const TApplicationInfo& info);
