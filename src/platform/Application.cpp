#include "Application.h"

#include <QApplication>
#include <QFont>
#include <QMessageBox>
#include <QWidget>
#include <cstdio>

#include "Style.h"

namespace {
TApplication theApplication;
TErrorBoxHook errorBoxHook;

// QApplication keeps a reference to argc and argv for its whole life.
int applicationArgc = 1;
char applicationName[] = "speckwork";
char* applicationArgv[] = {applicationName, nullptr};
}  // namespace

TApplication* Application = &theApplication;

TApplication::TApplication() = default;
// At process end the Qt application is left to the system: tearing it down
// during static destruction, after Qt's own statics may be gone, is not safe.
TApplication::~TApplication() { static_cast<void>(qt_.release()); }

void ApplyWindowLook() {
  if (dynamic_cast<TWindowStyle*>(QApplication::style()) == nullptr) {
    QApplication::setStyle(new TWindowStyle);  // the application owns it
  }
  QFont font;
  font.setFamilies({QStringLiteral("Sans Serif"), QStringLiteral("DejaVu Sans"),
                    QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic")});
  font.setPixelSize(11);
  QApplication::setFont(font);
}

void TApplication::Initialize() {
  if (!QApplication::instance()) {
    qt_ = std::make_unique<QApplication>(applicationArgc, applicationArgv);
  }
  QApplication::setApplicationName(QStringLiteral("Speckwork"));
  ApplyWindowLook();
}

void TApplication::Run() {
  if (!QApplication::instance()) return;
  if (mainForm_) mainForm_->show();
  QApplication::exec();
  // The loop has ended: take the windows down before the Qt application itself.
  delete mainForm_;
  mainForm_ = nullptr;
  qt_.reset();
}

void TApplication::ShowException(const Exception& exception) { ShowErrorBox(exception.Message); }

void TApplication::ShowCurrentException() {
  try {
    throw;
  } catch (const Exception& exception) {
    ShowException(exception);
  } catch (const std::exception& exception) {
    ShowException(Exception(exception.what()));
  } catch (...) {
    ShowException(Exception(""));
  }
}

void SetErrorBoxHook(TErrorBoxHook hook) { errorBoxHook = std::move(hook); }

void ShowErrorBox(const std::string& message) {
  if (errorBoxHook) {
    errorBoxHook(message);
    return;
  }
  if (!QApplication::instance()) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return;
  }
  QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationName(),
                        QString::fromStdString(message));
}
