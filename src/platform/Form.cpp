#include "platform/Form.h"

#include <QAction>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QKeySequence>
#include <QMenuBar>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <optional>

#include "platform/Application.h"
#include "platform/Menus.h"

namespace {

// The first local file among the dropped URLs, in the system's encoding.
std::optional<std::string> DroppedFile(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls()) return std::nullopt;
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile() && !url.toLocalFile().isEmpty()) {
      return QFile::encodeName(url.toLocalFile()).toStdString();
    }
  }
  return std::nullopt;
}

// Whether a drag can end here: a local file that may be copied. The drop is
// always taken as a copy, so a source offering a move never removes its file.
template <class Event>
bool TakeFileDrop(Event* event) {
  if (DroppedFile(event->mimeData()) && (event->possibleActions() & Qt::CopyAction)) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return true;
  }
  event->ignore();
  return false;
}

}  // namespace

TForm::TForm(TObject* /*Owner*/) : client_(new QWidget(this)) {
  setCentralWidget(client_);
  setAcceptDrops(true);
}

void TForm::SetName(const char* name) { setObjectName(QString::fromLatin1(name)); }

void TForm::SetCaption(const std::string& caption) {
  setWindowTitle(QString::fromStdString(caption));
}

void TForm::SetClientSize(int width, int height) {
  // A window without menu gets none made for it here.
  const int menu = menuWidget() != nullptr ? menuBar()->sizeHint().height() : 0;
  resize(width, height + menu);
}

void TForm::SetOwnerForm(TForm* owner) { setParent(owner, windowFlags() | Qt::Window); }

void TForm::ShowBeside(const TForm* other) {
  const QRect frame = other->frameGeometry();
  move(frame.right() + 1 + 8, frame.top());
  Show();
}

void TForm::Show() { show(); }

void TForm::Hide() { hide(); }

bool TForm::Showing() const { return isVisible(); }

void TForm::TakeKeysOf(const TMenuItem* item) { addAction(item->Action()); }

QAction* TForm::AddKey(const std::string& keys, const std::function<void()>& action) {
  auto* key = new QAction(this);
  key->setShortcut(
      QKeySequence::fromString(QString::fromStdString(keys), QKeySequence::PortableText));
  key->setShortcutContext(Qt::WindowShortcut);
  QObject::connect(key, &QAction::triggered, this,
                   [action] { Application->HandleEvent([&] { action(); }); });
  addAction(key);
  return key;
}

void TForm::closeEvent(QCloseEvent* event) {
  bool canClose = true;
  if (OnCloseQuery) Application->HandleEvent([&] { OnCloseQuery(this, canClose); });
  if (canClose) {
    event->accept();
  } else {
    event->ignore();
  }
}

int TForm::ClientWidth() const { return client_->width(); }
int TForm::ClientHeight() const { return client_->height(); }

// A window that does nothing with a dropped file takes none.
void TForm::dragEnterEvent(QDragEnterEvent* event) {
  if (!OnDropFile || !TakeFileDrop(event)) event->ignore();
}

void TForm::dragMoveEvent(QDragMoveEvent* event) {
  if (!OnDropFile || !TakeFileDrop(event)) event->ignore();
}

void TForm::dropEvent(QDropEvent* event) {
  if (!OnDropFile || !TakeFileDrop(event)) {
    event->ignore();
    return;
  }
  const std::string name = *DroppedFile(event->mimeData());
  // The handler runs once the drop has returned: a message box it shows must not
  // hold the file manager's drag open.
  QTimer::singleShot(0, this, [this, name] {
    if (OnDropFile) Application->HandleEvent([&] { OnDropFile(this, name); });
  });
}
