#include "core/live/streamparts.h"

namespace {

class TTargetSender : public TStreamSender {
 public:
  TTargetSender(const TLiveSettings& settings, int cancelFd, TOpenTransport open)
      : sender_(settings, cancelFd, std::move(open)) {}
  bool KeepsAlive() const override {
    return sender_.Settings().Target.Protocol == TLiveProtocol::E131;
  }
  TStatus Open() override { return sender_.Open(); }
  TStatus Send(const TCellIndices& cells) override { return sender_.Send(cells); }
  TStatus SendFrame(const TLedFrame& frame) override { return sender_.SendFrame(frame); }
  TStatus Announce() override { return sender_.Announce(); }
  TStatus Close() override { return sender_.Close(); }
  void Drop() override { sender_.Drop(); }

 private:
  TLiveSender sender_;
};

class TSteadyStreamClock : public TStreamClock {
 public:
  TTime Now() const override { return std::chrono::steady_clock::now(); }
  void WaitUntil(std::condition_variable& wake, std::unique_lock<std::mutex>& lock,
                 TTime until) override {
    if (until == TTime::max()) {
      wake.wait(lock);
    } else {
      wake.wait_until(lock, until);
    }
  }
};

}  // namespace

std::unique_ptr<TStreamSender> TargetSender(const TLiveSettings& settings, int cancelFd,
                                            TOpenTransport open) {
  return std::make_unique<TTargetSender>(settings, cancelFd, std::move(open));
}

std::shared_ptr<TStreamClock> SteadyStreamClock() { return std::make_shared<TSteadyStreamClock>(); }
