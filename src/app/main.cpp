// Start-up: the application object, the main window, the message loop.
#include "Application.h"
#include "Unit1.h"

int main() {
  try {
    Application->Initialize();
    Application->MainFormOnTaskBar = true;
    Application->CreateForm(Speckwork);
    Application->Run();
  } catch (const Exception& exception) {
    Application->ShowException(exception);
  } catch (...) {
    // Anything else is shown as a failure with no message of its own.
    try {
      throw Exception("");
    } catch (const Exception& exception) {
      Application->ShowException(exception);
    }
  }
  return 0;
}
