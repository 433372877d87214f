// Live output of the current frame: while on, it listens to the field's picture
// (and is told of every change of the current frame the field does not show),
// and every change, whatever made it, hands the current frame's cells, whole and
// at the display's size, to a worker (TLiveStream) that sends them to the display
// as `speckwork-cli send` sends that frame. A command that paints many cells goes
// out as one frame once it has run. Failures come back on the GUI
// thread. A stream turned off ends on its own and is let go as soon as its
// worker says it has finished. A test light takes the field's place for as
// long as it is shown, on a stream of its own settings; ending it sends the
// field again where the output is on.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/field/cellgrid.h"
#include "core/field/field.h"
#include "core/live/livestream.h"
#include "platform/Image.h"
#include "platform/Mailbox.h"

class TLiveOutput {
 public:
  // The current frame's cells, whole.
  using TCells = std::function<TCellGrid()>;
  // A failure of the output, "TARGET: reason"; on the GUI thread.
  using TFailure = std::function<void(const std::string& failure)>;

  TLiveOutput(TGraphicControl& field, TCells cells, TFailure failed);
  // Ends every stream; each waits for its worker for its bound at most.
  ~TLiveOutput();
  TLiveOutput(const TLiveOutput&) = delete;
  TLiveOutput& operator=(const TLiveOutput&) = delete;

  // Turns off a stream that is on (and a test light), and starts one to
  // `settings`' target with the field as it is; with `crop`, every frame's part
  // it names is sent.
  void Start(const TLiveSettings& settings, const std::optional<TCrop>& crop = std::nullopt);
  // Nothing more is sent: the worker ends the stream and stops by itself.
  void Stop();
  // Whether the field's output is on (also while a test light holds it back).
  bool On() const { return fieldSettings_.has_value(); }
  // The current frame may have changed where the field does not show it (past a
  // view of a larger frame): it goes out as a change of the field does.
  void FrameChanged();

  // Sends `frame` to `settings`' target in place of the field: a stream of its
  // own, made again at each call, so that the settings may change between them.
  void StartTest(const TLiveSettings& settings, TLedFrame frame);
  // The next frame of the test light on its stream, as it is.
  void StepTest(TLedFrame frame);
  // Ends the test light's stream; the field goes out again where the output is on.
  void EndTest();
  bool Testing() const { return testing_; }
  // Whether a stream turned off is still ending.
  bool Ending() const { return !ending_.empty(); }
  // Turns off and ends every stream now, each waiting for its worker for its
  // bound at most: for an end of the program that runs no destructors.
  void End();

 private:
  void SendFrame();
  // Starts a stream to `settings`' target; the field's listens to the field.
  void StartStream(const TLiveSettings& settings, bool field);
  // Hands the stream now (if any) its end, and lets it finish by itself.
  void EndStream();

  TGraphicControl& field_;
  TCells cells_;
  TFailure failed_;
  TMainThreadMailbox mailbox_;                  // before the streams: they report through it
  std::unique_ptr<TLiveStream> live_;           // the field's or the test light's
  std::optional<TLiveSettings> fieldSettings_;  // while the field's output is on
  std::optional<TCrop> crop_;
  bool testing_ = false;
  int liveNumber_ = 0;
  std::map<int, std::unique_ptr<TLiveStream>> ending_;  // by number, until finished
  int listener_ = 0;                                    // on the field, while on
  bool frameQueued_ = false;
  std::optional<TCellGrid> lastCells_;
};
