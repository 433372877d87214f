// The text window's frames, made on a thread of their own so that no text and
// no font holds the window up: the latest settings win (settings not yet
// started are replaced, and an answer to settings since changed is dropped by
// its number), and each answer reaches the GUI thread through a mailbox. The
// fonts are opened and used on that thread only.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "core/frames/animation.h"
#include "core/text/font.h"
#include "core/text/textlayout.h"
#include "platform/Mailbox.h"

// What the frames are made from, as the window's controls set it.
struct TTextSettings {
  std::string Text;
  std::string Font;  // a family or a file; the default already put in
  int Size = 0;      // 0: the font's own
  bool Scrolling = false;
  TStandingText Standing;
  TScrollingText Scroll;
  int DelayMs = DefaultFrameDelayMs;  // of standing text's one frame
};

struct TTextFrames {
  std::uint64_t Number = 0;  // of the settings they answer
  TAnimation Frames;         // none when the text cannot be made
  std::string Problem;       // why not, "PATH: reason" where there is a path
};

class TTextComposer {
 public:
  // `made` runs on the GUI thread with every answer that Wait did not take.
  explicit TTextComposer(std::function<void(TTextFrames)> made);
  // Ends the thread once it has made the text it is making, if any (the core's
  // budget bounds that work).
  ~TTextComposer();
  TTextComposer(const TTextComposer&) = delete;
  TTextComposer& operator=(const TTextComposer&) = delete;

  // Makes the frames of `settings`, numbered `number`, after the text being
  // made; settings given before and not started yet are not made.
  void Make(std::uint64_t number, TTextSettings settings);
  // The answer numbered `number` when it comes within `wait`; it then does not
  // go to `made`.
  std::optional<TTextFrames> Wait(std::uint64_t number, std::chrono::milliseconds wait);

 private:
  void Run();
  TTextFrames Compose(std::uint64_t number, const TTextSettings& settings);
  const TFont* ChosenFont(const std::string& name, int size, std::string& problem);
  void Deliver();

  std::function<void(TTextFrames)> made_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<std::pair<std::uint64_t, TTextSettings>> asked_;  // under mutex_
  std::optional<TTextFrames> answer_;                             // under mutex_
  bool ending_ = false;                                           // under mutex_
  // The thread's own: the font last opened, kept for the next settings.
  std::optional<TFont> font_;
  std::string fontKey_;  // the name and size font_ (or fontProblem_) is for
  std::string fontProblem_;
  bool fontKnown_ = false;
  TMainThreadMailbox mailbox_;
  std::thread thread_;  // last, so that it starts once everything it uses is made
};
