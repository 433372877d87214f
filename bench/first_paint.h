// Ends a start-up benchmark at the moment the user could start working: once the
// window has been painted for the first time and the event loop has nothing left
// to do and is about to wait for input.
#pragma once

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QWidget>

class TQuitWhenPaintedAndIdle : public QObject {
 public:
  explicit TQuitWhenPaintedAndIdle(QWidget* window) : QObject(window) {
    window->installEventFilter(this);
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
            [this] {
              if (painted_) QCoreApplication::quit();
            });
  }

 protected:
  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    if (event->type() == QEvent::Paint) painted_ = true;
    return false;
  }

 private:
  bool painted_ = false;
};
