// Whoever wants to know when a picture changes: each listener is told every
// rectangle that changed, in the order they subscribed, until it unsubscribes.
// Listeners may subscribe and unsubscribe, themselves or others, while being told.
#pragma once

#include <functional>
#include <vector>

#include "core/field/surface.h"

class TChangeListeners {
 public:
  using TListener = std::function<void(const TRect&)>;

  // Subscribes `listener`; the number returned unsubscribes it.
  int Add(TListener listener);
  // Nothing more reaches the listener numbered `id`; nothing for one not there.
  void Remove(int id);
  bool Empty() const { return live_ == 0; }
  // Tells every listener subscribed when it began that `changed` changed, but
  // none that has unsubscribed meanwhile.
  void Notify(const TRect& changed);

 private:
  struct TEntry {
    int Id;
    TListener Listener;  // empty once removed while listeners were told
  };
  std::vector<TEntry> entries_;
  int nextId_ = 1;
  int live_ = 0;
  int notifying_ = 0;  // Notify calls running: entries stay where they are
};
