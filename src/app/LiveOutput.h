// Live output of the field: while on, it listens to the field's picture, and
// every change, whatever made it, hands the field's cells to a worker
// (TLiveStream) that sends them to the display. A command that paints many
// cells goes out as one frame once it has run. Failures come back on the GUI
// thread. A stream turned off ends on its own and is let go as soon as its
// worker says it has finished.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/field/field.h"
#include "core/live/livestream.h"
#include "platform/Image.h"
#include "platform/Mailbox.h"

class TLiveOutput {
 public:
  // The cells the field shows now.
  using TCells = std::function<TCellIndices()>;
  // A failure of the output, "TARGET: reason"; on the GUI thread.
  using TFailure = std::function<void(const std::string& failure)>;

  TLiveOutput(TGraphicControl& field, TCells cells, TFailure failed);
  // Ends every stream; each waits for its worker for its bound at most.
  ~TLiveOutput();
  TLiveOutput(const TLiveOutput&) = delete;
  TLiveOutput& operator=(const TLiveOutput&) = delete;

  // Turns off a stream that is on, and starts one to `settings`' target with the
  // field as it is.
  void Start(const TLiveSettings& settings);
  // Nothing more is sent: the worker ends the stream and stops by itself.
  void Stop();
  bool On() const { return live_ != nullptr; }
  // Whether a stream turned off is still ending.
  bool Ending() const { return !ending_.empty(); }
  // Turns off and ends every stream now, each waiting for its worker for its
  // bound at most: for an end of the program that runs no destructors.
  void End();

 private:
  void FieldChanged();
  void SendFrame();

  TGraphicControl& field_;
  TCells cells_;
  TFailure failed_;
  TMainThreadMailbox mailbox_;  // before the streams: they report through it
  std::unique_ptr<TLiveStream> live_;
  int liveNumber_ = 0;
  std::map<int, std::unique_ptr<TLiveStream>> ending_;  // by number, until finished
  int listener_ = 0;                                    // on the field, while on
  bool frameQueued_ = false;
  std::optional<TCellIndices> lastCells_;
};
