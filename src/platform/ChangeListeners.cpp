#include "platform/ChangeListeners.h"

#include <algorithm>

int TChangeListeners::Add(TListener listener) {
  const int id = nextId_++;
  entries_.push_back(TEntry{id, std::move(listener)});
  ++live_;
  return id;
}

void TChangeListeners::Remove(int id) {
  const auto entry = std::find_if(entries_.begin(), entries_.end(),
                                  [id](const TEntry& e) { return e.Id == id && e.Listener; });
  if (entry == entries_.end()) return;
  --live_;
  if (notifying_ > 0) {
    entry->Listener = nullptr;  // the loop below may be at it; it goes when the loop ends
  } else {
    entries_.erase(entry);
  }
}

void TChangeListeners::Notify(const TRect& changed) {
  ++notifying_;
  // By index and with a copy of each listener: one subscribed meanwhile may move
  // the entries, and one may unsubscribe itself while it runs.
  const std::size_t count = entries_.size();
  for (std::size_t i = 0; i < count; ++i) {
    if (!entries_[i].Listener) continue;
    const TListener listener = entries_[i].Listener;
    listener(changed);
  }
  if (--notifying_ == 0) {
    std::erase_if(entries_, [](const TEntry& e) { return !e.Listener; });
  }
}
