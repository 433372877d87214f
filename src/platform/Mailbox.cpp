#include "platform/Mailbox.h"

#include <QObject>
#include <mutex>

#include "platform/Application.h"

struct TMainThreadMailbox::TState {
  std::mutex Mutex;
  QObject* Receiver = nullptr;  // lives on the GUI thread; null once the mailbox is gone
};

TMainThreadMailbox::TMainThreadMailbox() : state_(std::make_shared<TState>()) {
  state_->Receiver = new QObject;
}

TMainThreadMailbox::~TMainThreadMailbox() {
  QObject* receiver = nullptr;
  {
    const std::lock_guard<std::mutex> lock(state_->Mutex);
    receiver = state_->Receiver;
    state_->Receiver = nullptr;
  }
  // Steps posted and not run yet go with it.
  delete receiver;
}

TMainThreadMailbox::TPoster TMainThreadMailbox::Poster() const {
  return [state = state_](std::function<void()> step) {
    const std::lock_guard<std::mutex> lock(state->Mutex);
    if (state->Receiver == nullptr) return;
    QMetaObject::invokeMethod(
        state->Receiver, [step = std::move(step)] { Application->HandleEvent(step); },
        Qt::QueuedConnection);
  };
}
