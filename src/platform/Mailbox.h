// Work handed from other threads to the GUI thread. A poster may be called on
// any thread and may outlive the mailbox: the step runs later on the GUI thread
// as an event handler, or never once the mailbox is gone.
#pragma once

#include <functional>
#include <memory>

class TMainThreadMailbox {
 public:
  // Made on the GUI thread.
  TMainThreadMailbox();
  ~TMainThreadMailbox();
  TMainThreadMailbox(const TMainThreadMailbox&) = delete;
  TMainThreadMailbox& operator=(const TMainThreadMailbox&) = delete;

  using TPoster = std::function<void(std::function<void()> step)>;
  TPoster Poster() const;

 private:
  struct TState;
  std::shared_ptr<TState> state_;
};
