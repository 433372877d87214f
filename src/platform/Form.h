// A window with a menu bar and a client area in which controls sit at fixed
// pixel positions; resizing the window moves none of them.
#pragma once

#include <QMainWindow>
#include <string>

#include "Classes.h"

class TForm : public QMainWindow, public TObject {
 public:
  explicit TForm(TObject* Owner);

  // The area below the menu bar that controls are placed in.
  QWidget* Client() const { return client_; }

  // The window's name, as other code finds it, and its title.
  void SetName(const char* name);
  void SetCaption(const std::string& caption);
  // Sizes the window so that the client area is width x height pixels.
  void SetClientSize(int width, int height);
  int ClientWidth() const;
  int ClientHeight() const;

 private:
  QWidget* client_;
};
