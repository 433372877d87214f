// The program's start-up steps, as the program takes them, ending once the main
// window has been painted and the event loop is idle: the whole-process start-up
// time and peak memory of Speckwork are measured on this.
#include "app/Identity.h"
#include "app/Unit1.h"
#include "first_paint.h"
#include "platform/Application.h"

int main(int argc, char** argv) {
  try {
    Application->Initialize(argc, argv, SpeckworkInfo());
    Application->MainFormOnTaskBar = true;
    Application->CreateForm(Speckwork);
    new TQuitWhenPaintedAndIdle(Speckwork);
    Application->Run();
  } catch (const Exception& exception) {
    Application->ShowException(exception);
    return 1;
  }
  return 0;
}
