#include "app/LiveOutput.h"

#include "core/live/target.h"

TLiveOutput::TLiveOutput(TGraphicControl& field, TCells cells, TFailure failed)
    : field_(field), cells_(std::move(cells)), failed_(std::move(failed)) {}

TLiveOutput::~TLiveOutput() { End(); }

void TLiveOutput::Start(const TLiveSettings& settings) {
  Stop();
  const TMainThreadMailbox::TPoster post = mailbox_.Poster();
  const std::string where = LiveTargetText(settings.Target);
  const int number = ++liveNumber_;
  live_ = std::make_unique<TLiveStream>(
      settings,
      [this, post, where](const std::string& reason) {
        post([this, failure = where + ": " + reason] { failed_(failure); });
      },
      // A stream turned off goes once its worker has finished with it.
      [this, post, number] { post([this, number] { ending_.erase(number); }); });
  listener_ = field_.AddChangeListener([this](const TRect& /*changed*/) { FieldChanged(); });
  lastCells_.reset();
  SendFrame();
}

void TLiveOutput::Stop() {
  if (!live_) return;
  field_.RemoveChangeListener(listener_);
  live_->Stop();
  ending_.emplace(liveNumber_, std::move(live_));
}

void TLiveOutput::End() {
  Stop();
  ending_.clear();
}

// A command paints many cells; they go out as one frame once it has run.
void TLiveOutput::FieldChanged() {
  if (frameQueued_) return;
  frameQueued_ = true;
  mailbox_.Poster()([this] {
    frameQueued_ = false;
    SendFrame();
  });
}

void TLiveOutput::SendFrame() {
  if (!live_) return;
  const TCellIndices cells = cells_();
  if (lastCells_ == cells) return;  // the grid redrawn, or a frame like the last
  lastCells_ = cells;
  live_->Post(cells);
}
