#include "platform/Application.h"

#include <QApplication>
#include <QFont>
#include <QGuiApplication>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <cstdio>

#include "platform/Style.h"

namespace {
TApplication theApplication;
TErrorBoxHook errorBoxHook;
TQuestionBoxHook questionBoxHook;
TSaveQuestionBoxHook saveQuestionBoxHook;
}  // namespace

TApplication* Application = &theApplication;

TApplication::TApplication() = default;
// At process end the Qt application is left to the system: tearing it down
// during static destruction, after Qt's own statics may be gone, is not safe.
TApplication::~TApplication() { static_cast<void>(qt_.release()); }

void ApplyWindowLook(const TApplicationInfo& info) {
  if (dynamic_cast<TWindowStyle*>(QApplication::style()) == nullptr) {
    QApplication::setStyle(new TWindowStyle);  // the application owns it
  }
  QFont font;
  QStringList families;
  for (const std::string& family : info.FontFamilies)
    families.append(QString::fromStdString(family));
  font.setFamilies(families);
  font.setPixelSize(info.FontPixelSize);
  QApplication::setFont(font);
}

void TApplication::Initialize(int& argc, char** argv, const TApplicationInfo& info) {
  // QApplication keeps a reference to argc and argv for its whole life.
  if (!QApplication::instance()) qt_ = std::make_unique<QApplication>(argc, argv);
  argc_ = &argc;
  argv_ = argv;
  QApplication::setApplicationName(QString::fromStdString(info.Name));
  QApplication::setApplicationVersion(QString::fromStdString(info.Version));
  QGuiApplication::setDesktopFileName(QString::fromStdString(info.DesktopFileName));
  ApplyWindowLook(info);
}

std::vector<std::string> TApplication::Arguments() const {
  // The bytes as the system gave them, so a file name in any encoding reaches the
  // disk layer unchanged (QApplication has shifted its own options out of argv).
  std::vector<std::string> arguments;
  if (argc_ == nullptr) return arguments;
  for (int i = 0; i < *argc_ && argv_[i] != nullptr; ++i) arguments.emplace_back(argv_[i]);
  return arguments;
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

void TApplication::Queue(std::function<void()> step) {
  QTimer::singleShot(0, QCoreApplication::instance(),
                     [this, step = std::move(step)] { HandleEvent(step); });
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

void SetQuestionBoxHook(TQuestionBoxHook hook) { questionBoxHook = std::move(hook); }

bool AskQuestionBox(const std::string& message) {
  if (questionBoxHook) return questionBoxHook(message);
  if (!QApplication::instance()) return false;
  return QMessageBox::question(QApplication::activeWindow(), QApplication::applicationName(),
                               QString::fromStdString(message), QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No) == QMessageBox::Yes;
}

void SetSaveQuestionBoxHook(TSaveQuestionBoxHook hook) { saveQuestionBoxHook = std::move(hook); }

TSaveAnswer AskSaveQuestionBox(const std::string& message) {
  if (saveQuestionBoxHook) return saveQuestionBoxHook(message);
  if (!QApplication::instance()) return TSaveAnswer::Cancel;
  const QMessageBox::StandardButton answer = QMessageBox::question(
      QApplication::activeWindow(), QApplication::applicationName(),
      QString::fromStdString(message),
      QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
  if (answer == QMessageBox::Save) return TSaveAnswer::Save;
  if (answer == QMessageBox::Discard) return TSaveAnswer::Discard;
  return TSaveAnswer::Cancel;
}
