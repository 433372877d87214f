/*
 * Composes text frames on one worker thread and hands them over through two one-place slots,
 * asked_ and answer_, under one mutex. Make fills the first; Run empties it, composes with the
 * lock released and fills the second. Whichever comes first, Wait or the Deliver posted to the GUI
 * thread, empties that. Both slots share one condition variable, so each wait tests its own
 * condition.
 */
#include "app/TextComposer.h"

#include <utility>

namespace {

std::string Described(const TError& error) {
  return error.Path.empty() ? error.Reason : error.Path.string() + ": " + error.Reason;
}

}  // namespace

TTextComposer::TTextComposer(std::function<void(TTextFrames)> made)
    : made_(std::move(made)), thread_([this] { Run(); }) {}

TTextComposer::~TTextComposer() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Set under the lock, so Run cannot miss it between testing its condition and going to sleep.
    ending_ = true;
    asked_.reset();
  }
  changed_.notify_all();
  thread_.join();
}

void TTextComposer::Make(std::uint64_t number, TTextSettings settings) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    asked_.emplace(number, std::move(settings));
  }
  changed_.notify_all();
}

std::optional<TTextFrames> TTextComposer::Wait(std::uint64_t number,
                                               std::chrono::milliseconds wait) {
  std::unique_lock<std::mutex> lock(mutex_);
  // On a timeout an answer with another number stays in its slot for Deliver.
  if (!changed_.wait_for(lock, wait, [&] { return answer_ && answer_->Number == number; })) {
    return std::nullopt;
  }
  std::optional<TTextFrames> taken = std::move(answer_);
  // A moved-from optional still counts as filled; without the reset Deliver would pass on an
  // emptied answer.
  answer_.reset();
  return taken;
}

void TTextComposer::Run() {
  const TMainThreadMailbox::TPoster post = mailbox_.Poster();
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return ending_ || asked_.has_value(); });
    if (ending_) return;
    auto [number, settings] = std::move(*asked_);
    asked_.reset();
    // Make and Wait need the mutex, so it is not held during the slow part.
    lock.unlock();
    TTextFrames frames = Compose(number, settings);
    lock.lock();
    answer_ = std::move(frames);
    changed_.notify_all();
    // Posted for each answer, even one Wait takes. If answers 4 and 5 are both stored before the
    // GUI thread runs, the first Deliver passes on 5 and the second finds nothing.
    post([this] { Deliver(); });
  }
}

// As speckwork-cli text makes them: the standing text as one frame, or the
// scroll's frames; anything refused says why.
TTextFrames TTextComposer::Compose(std::uint64_t number, const TTextSettings& settings) {
  TTextFrames made;
  made.Number = number;
  const TFont* font = ChosenFont(settings.Font, settings.Size, made.Problem);
  if (font == nullptr) return made;
  if (settings.Scrolling) {
    TResult<TAnimation> scrolled = ScrollingText(*font, settings.Text, settings.Scroll);
    if (scrolled.Ok()) {
      made.Frames = std::move(scrolled).Value();
    } else {
      made.Problem = Described(*scrolled.Error());
    }
  } else {
    TResult<TCellGrid> stands = StandingText(*font, settings.Text, settings.Standing);
    if (stands.Ok()) {
      made.Frames.Frames.push_back({stands.Value(), settings.DelayMs});
    } else {
      made.Problem = Described(*stands.Error());
    }
  }
  return made;
}

// The font opened once for each name and size.
const TFont* TTextComposer::ChosenFont(const std::string& name, int size, std::string& problem) {
  // The line break keeps name and size apart: "A1" at 2 and "A" at 12 would otherwise share the
  // key "A12".
  const std::string key = name + '\n' + std::to_string(size);
  // A failure is remembered like a font, so the same name and size give the same reason without
  // another OpenFont.
  if (!fontKnown_ || key != fontKey_) {
    fontKey_ = key;
    fontKnown_ = true;
    font_.reset();
    fontProblem_.clear();
    TResult<TFont> opened = OpenFont(name, size);
    if (opened.Ok()) {
      font_.emplace(std::move(opened).Value());
    } else {
      fontProblem_ = Described(*opened.Error());
    }
  }
  problem = fontProblem_;
  return font_ ? &*font_ : nullptr;
}

// On the GUI thread: the answer that Wait did not take, if any.
void TTextComposer::Deliver() {
  std::optional<TTextFrames> answer;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    answer = std::move(answer_);
    answer_.reset();
  }
  // Called with the mutex released, since made_ may call Make or Wait, which lock it.
  if (answer) made_(std::move(*answer));
}
