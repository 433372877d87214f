// A window with a menu bar and a client area in which controls sit at fixed
// pixel positions; resizing the window moves none of them. A file dropped on the
// window is handed to OnDropFile.
#pragma once

#include <QMainWindow>
#include <functional>
#include <string>

#include "platform/Classes.h"

class QAction;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QMimeData;
class QCloseEvent;
class TMenuItem;

// A file dropped on a window; the name is in the system's own encoding.
using TDropFileEvent = std::function<void(TObject* Sender, const std::string& FileName)>;
// Asked before a window closes; setting CanClose to false keeps it open.
using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;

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

  // Runs, after the drop has finished, for a local file dropped anywhere on the
  // window (a file:// URL, as file managers send them); of several files the
  // first. Anything else dropped is refused and nothing runs.
  TDropFileEvent OnDropFile;
  // Runs when the window is asked to close through its frame or the system.
  TCloseQueryEvent OnCloseQuery;

  // Makes this a window of its own that belongs to `owner`: it closes with the
  // owner and never keeps the application running by itself.
  void SetOwnerForm(TForm* owner);
  // Places the window to the right of `other`, top edges level, and shows it.
  void ShowBeside(const TForm* other);
  void Show();
  void Hide();
  bool Showing() const;
  // The item's key combinations work in this window too.
  void TakeKeysOf(const TMenuItem* item);
  // A key combination of the window that no menu shows ("Ctrl+Left"): `action`
  // runs when it is pressed anywhere in the window, unless the control with the
  // focus uses the keys itself. The action that carries it, for tests.
  QAction* AddKey(const std::string& keys, const std::function<void()>& action);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  QWidget* client_;
};
