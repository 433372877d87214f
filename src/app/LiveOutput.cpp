#include "app/LiveOutput.h"

#include "core/live/target.h"

TLiveOutput::TLiveOutput(TGraphicControl& field, TCells cells, TFailure failed)
    : field_(field), cells_(std::move(cells)), failed_(std::move(failed)) {}

TLiveOutput::~TLiveOutput() { End(); }

void TLiveOutput::Start(const TLiveSettings& settings, const std::optional<TCrop>& crop) {
  Stop();
  testing_ = false;
  EndStream();
  fieldSettings_ = settings;
  crop_ = crop;
  StartStream(settings, true);
}

void TLiveOutput::Stop() {
  fieldSettings_.reset();
  if (!testing_) EndStream();
}

void TLiveOutput::StartTest(const TLiveSettings& settings, TLedFrame frame) {
  EndStream();
  testing_ = true;
  StartStream(settings, false);
  live_->Post(std::move(frame));
}

void TLiveOutput::StepTest(TLedFrame frame) {
  if (testing_ && live_) live_->Post(std::move(frame));
}

void TLiveOutput::EndTest() {
  if (!testing_) return;
  EndStream();
  testing_ = false;
  if (fieldSettings_) StartStream(*fieldSettings_, true);
}

void TLiveOutput::End() {
  fieldSettings_.reset();
  testing_ = false;
  EndStream();
  ending_.clear();
}

void TLiveOutput::StartStream(const TLiveSettings& settings, bool field) {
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
  if (!field) return;
  listener_ = field_.AddChangeListener([this](const TRect& /*changed*/) { FrameChanged(); });
  lastCells_.reset();
  SendFrame();
}

void TLiveOutput::EndStream() {
  if (!live_) return;
  if (listener_ != 0) field_.RemoveChangeListener(listener_);
  listener_ = 0;
  live_->Stop();
  ending_.emplace(liveNumber_, std::move(live_));
}

// A command paints many cells; they go out as one frame once it has run.
void TLiveOutput::FrameChanged() {
  if (frameQueued_ || !live_ || listener_ == 0) return;
  frameQueued_ = true;
  mailbox_.Poster()([this] {
    frameQueued_ = false;
    SendFrame();
  });
}

void TLiveOutput::SendFrame() {
  if (!live_ || testing_ || !fieldSettings_) return;
  TCellGrid cells = cells_();
  if (lastCells_ == cells) return;  // the grid redrawn, the view moved, or a frame like the last
  // As send makes a frame: the crop's part of it, or all of it at its size.
  if (crop_) {
    live_->Post(LedFrameOf(CroppedCells(cells, *crop_), fieldSettings_->Led));
  } else if (cells.Size() == FieldGridSize) {
    live_->Post(FieldCellsOf(cells).Value());
  } else {
    live_->Post(LedFrameOf(cells, fieldSettings_->Led));
  }
  lastCells_ = std::move(cells);
}
