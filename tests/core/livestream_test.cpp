// The live stream's worker on a sender and a clock of the test's own: the latest
// frame wins, frames go out at most one a FrameInterval, a failed target is tried
// again a RetryInterval later with the newest frame, every protocol's last frame
// goes out again within a second while nothing changes, E1.31's repeats and
// announcements come when TRefreshSchedule has them due, an E1.31 stream ends
// with its terminated packets, and ending the stream waits only its bound,
// whatever the sender does. The real sender of each protocol is driven through
// a transport of the test's own. The clock moves only when the test moves it,
// to the time the worker waits for; every wait of the test is bounded.
#include "core/live/livestream.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "core/live/deadlines.h"
#include "core/live/e131.h"
#include "core/live/protocols.h"
#include "core/live/streamparts.h"
#include "core/live/waits.h"

namespace {

using TTime = TStreamClock::TTime;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

// How long the test waits for the worker to get somewhere; far more than it needs.
constexpr milliseconds Bound{10000};

// Time that stands still until the test moves it. The worker's waits are the
// stream's own condition variable, so a move wakes the worker as a new frame
// does. The test learns the worker is waiting, and for when, from WaitsBegun and
// Deadline.
class FakeClock : public TStreamClock {
 public:
  static TTime Start() { return TTime(std::chrono::hours(1)); }
  TTime Now() const override { return TTime(steady_clock::duration(now_.load())); }

  void WaitUntil(std::condition_variable& wake, std::unique_lock<std::mutex>& lock,
                 TTime until) override {
    {
      const std::lock_guard<std::mutex> guard(mutex_);
      wake_ = &wake;
      streamMutex_ = lock.mutex();
      deadline_ = until;
      ++waits_;
      waiting_ = true;
    }
    changed_.notify_all();
    wake.wait(lock);
    const std::lock_guard<std::mutex> guard(mutex_);
    waiting_ = false;
  }

  // The number of waits the worker has begun, once it is in one after the
  // `after`th; -1 when it is not within the bound.
  int AwaitWait(int after) {
    std::unique_lock<std::mutex> lock(mutex_);
    const bool waiting = changed_.wait_for(lock, Bound, [&] { return waiting_ && waits_ > after; });
    return waiting ? waits_ : -1;
  }
  // What the worker's current wait is for: TTime::max() for a new frame alone.
  TTime Deadline() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return deadline_;
  }

  // Moves the time to `to` and wakes the worker. The move happens under the
  // stream's lock, so a worker between reading the time and waiting sees it.
  void AdvanceTo(TTime to) {
    std::condition_variable* wake = nullptr;
    std::mutex* streamMutex = nullptr;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      wake = wake_;
      streamMutex = streamMutex_;
    }
    if (streamMutex == nullptr) {
      now_ = to.time_since_epoch().count();
      return;
    }
    {
      const std::lock_guard<std::mutex> lock(*streamMutex);
      now_ = to.time_since_epoch().count();
    }
    wake->notify_all();
  }

 private:
  std::atomic<steady_clock::rep> now_{Start().time_since_epoch().count()};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::condition_variable* wake_ = nullptr;
  std::mutex* streamMutex_ = nullptr;
  TTime deadline_{};
  int waits_ = 0;
  bool waiting_ = false;
};

enum class Kind { Open, Send, Announce, Close, Drop, SendMade };

struct Event {
  Kind What;
  TTime At;
  int Frame = -1;  // a sent frame's first cell (a made frame's first byte): its number
  bool operator==(const Event&) const = default;
};

// "Send 2 at 20 ms", the time from the fake clock's start.
void PrintTo(const Event& event, std::ostream* out) {
  static const char* const names[] = {"Open", "Send", "Announce", "Close", "Drop", "SendMade"};
  *out << names[static_cast<int>(event.What)];
  if (event.Frame >= 0) *out << ' ' << event.Frame;
  *out << " at " << std::chrono::duration_cast<milliseconds>(event.At - FakeClock::Start()).count()
       << " ms";
}

// What a fake sender did, kept apart from it: a worker left behind may outlive
// the test's frame.
struct SenderLog {
  std::mutex Mutex;
  std::condition_variable Changed;
  std::vector<Event> Events;
  std::vector<std::string> Reports;
  int Finished = 0;

  void Add(Event event) {
    {
      const std::lock_guard<std::mutex> lock(Mutex);
      Events.push_back(event);
    }
    Changed.notify_all();
  }
  // Whether `enough` holds of the log within the bound.
  template <class Enough>
  bool AwaitLog(Enough enough) {
    std::unique_lock<std::mutex> lock(Mutex);
    return Changed.wait_for(lock, Bound, [&] { return enough(*this); });
  }
  std::vector<Event> Taken() {
    const std::lock_guard<std::mutex> lock(Mutex);
    return Events;
  }
};

// A sender that records what it is asked to do, at the fake clock's time. Sends
// fail while FailSends lasts; the first send waits while HoldFirstSend, until
// Release fires, or (when HeedCancel) the stream's cancel fires.
struct SenderScript {
  bool KeepsAlive = false;
  int FailSends = 0;
  bool HoldFirstSend = false;
  bool HeedCancel = true;
};

class FakeSender : public TStreamSender {
 public:
  FakeSender(SenderScript script, std::shared_ptr<FakeClock> clock, std::shared_ptr<SenderLog> log,
             std::shared_ptr<TLiveCancel> release, int cancelFd)
      : script_(script),
        clock_(std::move(clock)),
        log_(std::move(log)),
        release_(std::move(release)),
        cancelFd_(cancelFd) {}

  bool KeepsAlive() const override { return script_.KeepsAlive; }
  TStatus Open() override { return Note(Kind::Open); }
  TStatus Send(const TCellIndices& cells) override {
    log_->Add(Event{Kind::Send, clock_->Now(), cells[0]});
    if (script_.HoldFirstSend) {
      script_.HoldFirstSend = false;
      const int ready = WaitReady(release_->Fd(), POLLIN, steady_clock::now() + Bound,
                                  script_.HeedCancel ? cancelFd_ : -1);
      if (ready < 0) return LiveStopped();
    }
    if (script_.FailSends > 0) {
      --script_.FailSends;
      return TError{TErrorKind::Refused, "Connection refused"};
    }
    return std::nullopt;
  }
  TStatus SendFrame(const TLedFrame& frame) override {
    log_->Add(Event{Kind::SendMade, clock_->Now(), frame.Channels.at(0)});
    return std::nullopt;
  }
  TStatus Announce() override { return Note(Kind::Announce); }
  TStatus Close() override { return Note(Kind::Close); }
  void Drop() override { (void)Note(Kind::Drop); }  // Drop reports nothing

 private:
  TStatus Note(Kind kind) {
    log_->Add(Event{kind, clock_->Now()});
    return std::nullopt;
  }

  SenderScript script_;
  std::shared_ptr<FakeClock> clock_;
  std::shared_ptr<SenderLog> log_;
  std::shared_ptr<TLiveCancel> release_;
  int cancelFd_;
};

// What a transport of the test's own was handed, at the fake clock's time: the
// packets, and the end of each frame.
struct Wire {
  struct Sent {
    TTime At;
    TPacket Packet;  // none (empty) for a frame's end
  };
  std::mutex Mutex;
  std::vector<Sent> Items;

  std::vector<Sent> Taken() {
    const std::lock_guard<std::mutex> lock(Mutex);
    return Items;
  }
  // When each frame ended.
  std::vector<TTime> FramesEnded() {
    std::vector<TTime> ends;
    for (const Sent& sent : Taken()) {
      if (sent.Packet.Bytes.empty()) ends.push_back(sent.At);
    }
    return ends;
  }
};

class WireTransport : public TTransport {
 public:
  WireTransport(std::shared_ptr<Wire> wire, std::shared_ptr<FakeClock> clock)
      : wire_(std::move(wire)), clock_(std::move(clock)) {}
  TStatus Send(const TPacket& packet) override { return Add(packet); }
  TStatus EndFrame() override { return Add(TPacket{}); }

 private:
  TStatus Add(const TPacket& packet) {
    const std::lock_guard<std::mutex> lock(wire_->Mutex);
    wire_->Items.push_back({clock_->Now(), packet});
    return std::nullopt;
  }
  std::shared_ptr<Wire> wire_;
  std::shared_ptr<FakeClock> clock_;
};

// Settings that send to a target of `protocol`, which the test's transport stands in for.
TLiveSettings SettingsFor(const TLiveProtocolInfo& protocol) {
  TLiveSettings settings;
  settings.Target.Protocol = protocol.Protocol;
  settings.Target.Host = "display.test";
  settings.Target.Port = protocol.DefaultPort;
  settings.Target.Device = "/dev/ttyACM0";
  return settings;
}

class LiveStreamTest : public testing::Test {
 protected:
  // Starts the stream on a sender playing `script`, and waits for its worker's
  // first wait (for a frame).
  void Start(SenderScript script) {
    auto clock = clock_;
    auto log = log_;
    auto release = release_;
    StartWith([=](int cancelFd) -> std::unique_ptr<TStreamSender> {
      return std::make_unique<FakeSender>(script, clock, log, release, cancelFd);
    });
  }
  // Starts the stream on the real sender of `settings`, whose packets go to
  // `wire` at the fake clock's time.
  void StartSending(const TLiveSettings& settings, const std::shared_ptr<Wire>& wire) {
    auto clock = clock_;
    StartWith([=](int cancelFd) {
      return TargetSender(settings, cancelFd, [=](std::unique_ptr<TTransport>& transport) {
        transport = std::make_unique<WireTransport>(wire, clock);
        return TStatus();
      });
    });
  }
  void StartWith(const TLiveStream::TMakeSender& makeSender) {
    auto log = log_;
    stream_ = std::make_unique<TLiveStream>(
        makeSender, clock_,
        [log](const std::string& reason) {
          const std::lock_guard<std::mutex> lock(log->Mutex);
          log->Reports.push_back(reason);
        },
        [log] {
          {
            const std::lock_guard<std::mutex> lock(log->Mutex);
            ++log->Finished;
          }
          log->Changed.notify_all();
        });
    start_ = clock_->Now();
    waits_ = clock_->AwaitWait(0);
    ASSERT_EQ(waits_, 1);
    ASSERT_EQ(clock_->Deadline(), TTime::max());
  }
  // Waits for the worker to be waiting again after what the test just did; its
  // deadline, or TTime::min() when it does not wait within the bound.
  TTime NextWait() {
    waits_ = clock_->AwaitWait(waits_);
    return waits_ < 0 ? TTime::min() : clock_->Deadline();
  }
  // Moves the clock to `at` after the start and waits for the worker to wait again.
  TTime MoveTo(milliseconds at) {
    clock_->AdvanceTo(start_ + at);
    return NextWait();
  }
  // Moves the clock to the worker's deadline and waits for its next wait.
  TTime RunToDeadline() {
    clock_->AdvanceTo(clock_->Deadline());
    return NextWait();
  }
  static TCellIndices Frame(int number) {
    TCellIndices cells{};
    cells[0] = static_cast<std::uint8_t>(number);
    return cells;
  }
  Event Sent(int frame, milliseconds at) const { return Event{Kind::Send, start_ + at, frame}; }
  // When the worker, idle, sends again the frame it sent at `at`.
  TTime Refresh(milliseconds at) const { return start_ + at + TRefreshSchedule::KeepAliveSpacing; }
  Event Did(Kind what, milliseconds at) const { return Event{what, start_ + at}; }
  int Finished() {
    const std::lock_guard<std::mutex> lock(log_->Mutex);
    return log_->Finished;
  }
  std::vector<std::string> Reports() {
    const std::lock_guard<std::mutex> lock(log_->Mutex);
    return log_->Reports;
  }

  std::shared_ptr<FakeClock> clock_ = std::make_shared<FakeClock>();
  std::shared_ptr<SenderLog> log_ = std::make_shared<SenderLog>();
  std::shared_ptr<TLiveCancel> release_ = std::make_shared<TLiveCancel>();
  std::unique_ptr<TLiveStream> stream_;
  TTime start_{};
  int waits_ = 0;
};

constexpr milliseconds Interval = TLiveStream::FrameInterval;
constexpr milliseconds Retry = TLiveStream::RetryInterval;

TEST_F(LiveStreamTest, FramesHandedOverDuringASendLeaveOnlyTheLatestToSend) {
  Start({.HoldFirstSend = true});
  stream_->Post(Frame(1));
  ASSERT_TRUE(log_->AwaitLog([](SenderLog& l) { return l.Events.size() == 2; }));
  for (int frame = 2; frame <= 5; ++frame) stream_->Post(Frame(frame));
  release_->Fire();
  // The newest is due one interval after the first went out, and no sooner.
  EXPECT_EQ(NextWait(), start_ + Interval);
  EXPECT_EQ(RunToDeadline(), Refresh(Interval));
  EXPECT_EQ(log_->Taken(),
            (std::vector<Event>{Did(Kind::Open, {}), Sent(1, {}), Sent(5, Interval)}));
}

TEST_F(LiveStreamTest, NoTwoSendsComeCloserThanTheFrameInterval) {
  Start({});
  stream_->Post(Frame(1));
  EXPECT_EQ(NextWait(), Refresh({}));
  // Frames that come later than the interval go at once; those sooner wait for it.
  struct Step {
    milliseconds PostAt;
    milliseconds SentAt;
  };
  const Step steps[] = {{Interval - milliseconds(1), Interval},
                        {Interval + milliseconds(5), 2 * Interval},
                        {5 * Interval, 5 * Interval}};
  std::vector<Event> wanted = {Did(Kind::Open, {}), Sent(1, {})};
  int frame = 1;
  for (const Step& step : steps) {
    MoveTo(step.PostAt);
    stream_->Post(Frame(++frame));
    if (step.SentAt != step.PostAt) {
      ASSERT_EQ(NextWait(), start_ + step.SentAt) << frame;
      // A moment short of it the worker goes on waiting.
      clock_->AdvanceTo(start_ + step.SentAt - milliseconds(1));
      ASSERT_EQ(NextWait(), start_ + step.SentAt) << frame;
      EXPECT_EQ(log_->Taken().size(), wanted.size()) << frame;
      clock_->AdvanceTo(start_ + step.SentAt);
    }
    ASSERT_EQ(NextWait(), Refresh(step.SentAt)) << frame;
    wanted.push_back(Sent(frame, step.SentAt));
  }
  EXPECT_EQ(log_->Taken(), wanted);
}

// The deadlines run on from each other, not from the sends: a frame sent late
// leaves the next deadline where it was, so the stream catches up; one sent a
// whole interval late or more starts them again from itself, so no two go out
// in a burst.
TEST_F(LiveStreamTest, FramesGoOutOnDeadlinesThatALateFrameDoesNotMove) {
  Start({});
  struct Step {
    milliseconds PostAt;
    milliseconds SentAt;
  };
  const Step steps[] = {
      {{}, {}},                               // on time; the next is due at 20
      {milliseconds(30), milliseconds(30)},   // 10 late: still due at 40, not 50
      {milliseconds(30), milliseconds(40)},   // the one after it keeps the deadline
      {milliseconds(85), milliseconds(85)},   // 25 late, more than an interval
      {milliseconds(85), milliseconds(105)},  // so the next is due 20 after it, not at once
      {milliseconds(106), milliseconds(125)},
  };
  std::vector<Event> wanted = {Did(Kind::Open, {})};
  int frame = 0;
  for (const Step& step : steps) {
    if (clock_->Now() < start_ + step.PostAt) MoveTo(step.PostAt);
    stream_->Post(Frame(++frame));
    if (step.SentAt != step.PostAt) {
      ASSERT_EQ(NextWait(), start_ + step.SentAt) << frame;
      clock_->AdvanceTo(start_ + step.SentAt);
    }
    ASSERT_EQ(NextWait(), Refresh(step.SentAt)) << frame;
    wanted.push_back(Sent(frame, step.SentAt));
  }
  EXPECT_EQ(log_->Taken(), wanted);
}

// A frame already made (a test light's) takes its turn as the field's cells do:
// the latest of either kind goes out on the next deadline, and is the one kept
// alive, as it is.
TEST_F(LiveStreamTest, AFrameAlreadyMadeIsSentKeptAliveAndReplacedAsCellsAre) {
  Start({});
  const auto made = [](int number) {
    TLedFrame frame;
    frame.Channels = {static_cast<std::uint8_t>(number), 0, 0};
    return frame;
  };
  const auto sentMade = [&](int number, milliseconds at) {
    return Event{Kind::SendMade, start_ + at, number};
  };
  stream_->Post(Frame(1));
  EXPECT_EQ(NextWait(), Refresh({}));
  stream_->Post(made(7));
  EXPECT_EQ(NextWait(), start_ + Interval);
  constexpr milliseconds again = TRefreshSchedule::KeepAliveSpacing;
  EXPECT_EQ(RunToDeadline(), Refresh(Interval));
  EXPECT_EQ(RunToDeadline(), Refresh(Interval + again));
  // The cells come just after the made frame went out again: one interval on.
  stream_->Post(Frame(2));
  EXPECT_EQ(NextWait(), start_ + 2 * Interval + again);
  EXPECT_EQ(RunToDeadline(), Refresh(2 * Interval + again));
  EXPECT_EQ(RunToDeadline(), Refresh(2 * Interval + 2 * again));
  EXPECT_EQ(log_->Taken(),
            (std::vector<Event>{Did(Kind::Open, {}), Sent(1, {}), sentMade(7, Interval),
                                sentMade(7, Interval + again), Sent(2, 2 * Interval + again),
                                Sent(2, 2 * Interval + 2 * again)}));
}

TEST(FrameDeadlines, EachDeadlineRunsOnFromTheOneBeforeUnlessAWholeDelayWasMissed) {
  const TTime start = FakeClock::Start();
  struct Step {
    milliseconds SentAt;  // after the start
    milliseconds Delay;
    milliseconds NextDue;
  };
  const Step steps[] = {
      {{}, milliseconds(20), milliseconds(20)},
      {milliseconds(21), milliseconds(20), milliseconds(40)},    // late by 1
      {milliseconds(59), milliseconds(20), milliseconds(60)},    // late by 19
      {milliseconds(80), milliseconds(100), milliseconds(160)},  // late by 20 of a longer delay
      {milliseconds(259), milliseconds(100), milliseconds(260)},
      {milliseconds(380), milliseconds(20), milliseconds(400)},  // late by 100: from the send
      {milliseconds(400), milliseconds(20), milliseconds(420)},
  };
  TFrameDeadlines deadlines(start);
  EXPECT_EQ(deadlines.Due(), start);
  for (const Step& step : steps) {
    EXPECT_EQ(deadlines.Sent(start + step.SentAt, step.Delay), start + step.NextDue)
        << step.SentAt.count();
    EXPECT_EQ(deadlines.Due(), start + step.NextDue);
  }
  deadlines.Restart(start + milliseconds(1000));
  EXPECT_EQ(deadlines.Due(), start + milliseconds(1000));
}

// A failed send is reported and the target let go; a RetryInterval later the
// target is opened again and the newest frame sent: the failed one, or one that
// came meanwhile.
TEST_F(LiveStreamTest, AFailedTargetIsTriedAgainAfterTheRetryIntervalWithTheNewestFrame) {
  for (const bool newer : {false, true}) {
    SCOPED_TRACE(newer ? "a newer frame came" : "no newer frame");
    clock_ = std::make_shared<FakeClock>();
    log_ = std::make_shared<SenderLog>();
    Start({.FailSends = 1});
    stream_->Post(Frame(1));
    ASSERT_EQ(NextWait(), start_ + Retry);
    if (newer) {
      stream_->Post(Frame(2));
      ASSERT_EQ(NextWait(), start_ + Retry);
    }
    EXPECT_EQ(RunToDeadline(), Refresh(Retry));
    EXPECT_EQ(log_->Taken(),
              (std::vector<Event>{Did(Kind::Open, {}), Sent(1, {}), Did(Kind::Drop, {}),
                                  Did(Kind::Open, Retry), Sent(newer ? 2 : 1, Retry)}));
    EXPECT_EQ(Reports(), std::vector<std::string>{"Connection refused"});
    stream_.reset();
  }
}

// E1.31: the universes announced with the first frame and every 10 s; the frame
// sent three times 25 ms apart, then every 850 ms while nothing changes; a new
// frame starts the three again.
TEST_F(LiveStreamTest, AKeptAliveStreamRepeatsAndAnnouncesAsTheScheduleHasThemDue) {
  Start({.KeepsAlive = true});
  stream_->Post(Frame(1));
  const milliseconds repeat = TRefreshSchedule::RepeatSpacing;
  const milliseconds keepAlive = TRefreshSchedule::KeepAliveSpacing;
  const milliseconds announce = TRefreshSchedule::AnnouncementSpacing;
  const milliseconds until = announce + milliseconds(500);
  std::vector<Event> wanted = {Did(Kind::Open, {}), Sent(1, {}), Did(Kind::Announce, {}),
                               Sent(1, repeat), Sent(1, 2 * repeat)};
  for (milliseconds at = 2 * repeat + keepAlive; at < until; at += keepAlive) {
    if (at - keepAlive < announce && announce < at) wanted.push_back(Did(Kind::Announce, announce));
    wanted.push_back(Sent(1, at));
  }
  for (TTime due = NextWait(); due < start_ + until; due = RunToDeadline()) {
    ASSERT_NE(due, TTime::min());
  }
  EXPECT_EQ(log_->Taken(), wanted);

  // A new frame: sent at once, then three times again before the slow pace.
  const std::size_t before = wanted.size();
  const milliseconds now = until;
  MoveTo(now);
  stream_->Post(Frame(2));
  EXPECT_EQ(NextWait(), start_ + now + repeat);
  EXPECT_EQ(RunToDeadline(), start_ + now + 2 * repeat);
  EXPECT_EQ(RunToDeadline(), start_ + now + 2 * repeat + keepAlive);
  const std::vector<Event> events = log_->Taken();
  ASSERT_EQ(events.size(), before + 3);
  EXPECT_EQ(std::vector<Event>(events.begin() + static_cast<std::ptrdiff_t>(before), events.end()),
            (std::vector<Event>{Sent(2, now), Sent(2, now + repeat), Sent(2, now + 2 * repeat)}));
}

// Receivers let go of a source that falls silent (WLED's realtime mode after
// 2.5 s): whatever the protocol, the latest frame goes out again within a second
// for as long as nothing new comes, E1.31's three quick repeats aside. Each
// protocol's own sender, to the test's transport, for ten seconds of idling.
TEST_F(LiveStreamTest, EveryProtocolSendsTheLatestFrameAgainWithinASecondWhileIdle) {
  const milliseconds idle{10000};
  for (const TLiveProtocolInfo& protocol : LiveProtocols()) {
    SCOPED_TRACE(std::string(protocol.Scheme));
    clock_ = std::make_shared<FakeClock>();
    log_ = std::make_shared<SenderLog>();
    const auto wire = std::make_shared<Wire>();
    StartSending(SettingsFor(protocol), wire);
    stream_->Post(Frame(1));
    for (TTime due = NextWait(); due <= start_ + idle; due = RunToDeadline()) {
      ASSERT_NE(due, TTime::min());
    }
    const std::vector<TTime> ends = wire->FramesEnded();
    ASSERT_GE(ends.size(), 2u);
    EXPECT_EQ(ends.front(), start_);
    for (std::size_t n = 1; n < ends.size(); ++n) {
      EXPECT_LE(ends[n] - ends[n - 1], std::chrono::seconds(1)) << "frame " << n;
    }
    EXPECT_LE(start_ + idle - ends.back(), std::chrono::seconds(1));
    // Every send carries the same frame: packets of the same sizes to the same universes.
    std::vector<std::vector<std::pair<std::size_t, int>>> frames(1);
    for (const Wire::Sent& sent : wire->Taken()) {
      if (sent.Packet.Bytes.empty()) {
        frames.emplace_back();
      } else if (sent.Packet.Universe != E131DiscoveryUniverse) {
        frames.back().emplace_back(sent.Packet.Bytes.size(), sent.Packet.Universe);
      }
    }
    frames.pop_back();
    for (const auto& frame : frames) EXPECT_EQ(frame, frames.front());
    stream_.reset();
  }
}

// However an E1.31 stream ends, stopped or let go of, its sender ends it as the
// protocol says: after the frames, the last frame's packets three times with the
// Stream_Terminated option, universe by universe, and nothing after them.
TEST_F(LiveStreamTest, AnE131StreamEndsWithItsTerminatedPacketsWhenStoppedOrLetGo) {
  const TLiveProtocolInfo& e131 = ProtocolInfo(TLiveProtocol::E131);
  for (const bool stop : {true, false}) {
    SCOPED_TRACE(stop ? "stopped" : "let go of");
    clock_ = std::make_shared<FakeClock>();
    log_ = std::make_shared<SenderLog>();
    const auto wire = std::make_shared<Wire>();
    StartSending(SettingsFor(e131), wire);
    stream_->Post(Frame(1));
    ASSERT_NE(NextWait(), TTime::min());
    if (stop) {
      stream_->Stop();
      ASSERT_TRUE(log_->AwaitLog([](SenderLog& l) { return l.Finished == 1; }));
    }
    stream_.reset();
    EXPECT_EQ(Finished(), 1);
    const std::vector<Wire::Sent> sent = wire->Taken();
    const auto terminated = [](const TPacket& packet) {
      return packet.Universe != E131DiscoveryUniverse && packet.Bytes.size() > 112 &&
             (packet.Bytes[112] & E131StreamTerminated) != 0;
    };
    const auto first = std::find_if(sent.begin(), sent.end(),
                                    [&](const Wire::Sent& s) { return terminated(s.Packet); });
    ASSERT_EQ(sent.end() - first, 21) << "three rounds of the 7 universes, and nothing after";
    // The last frame's data: those of its first packet of universe 1.
    const auto frame = std::find_if(sent.begin(), sent.end(), [](const Wire::Sent& s) {
      return s.Packet.Universe == 1 && !s.Packet.Bytes.empty();
    });
    ASSERT_NE(frame, first);
    for (std::size_t n = 0; n < 21; ++n) {
      const TPacket& packet = first[static_cast<std::ptrdiff_t>(n)].Packet;
      EXPECT_TRUE(terminated(packet)) << n;
      EXPECT_EQ(packet.Universe, static_cast<int>(1 + n % 7)) << n;
      if (packet.Universe == 1) {
        EXPECT_TRUE(std::equal(packet.Bytes.begin() + E131HeaderSize, packet.Bytes.end(),
                               frame->Packet.Bytes.begin() + E131HeaderSize,
                               frame->Packet.Bytes.end()))
            << n;
      }
    }
  }
}

// Stopped, the worker drops the frame still waiting, ends the stream and says it
// has finished; the stream goes at once.
TEST_F(LiveStreamTest, StopDropsTheWaitingFrameEndsTheStreamAndSaysItFinished) {
  Start({});
  stream_->Post(Frame(1));
  ASSERT_EQ(NextWait(), Refresh({}));
  stream_->Post(Frame(2));
  ASSERT_EQ(NextWait(), start_ + Interval);
  stream_->Stop();
  ASSERT_TRUE(log_->AwaitLog([](SenderLog& l) { return l.Finished == 1; }));
  EXPECT_TRUE(stream_->Finished());
  const auto closing = steady_clock::now();
  stream_.reset();
  EXPECT_LT(steady_clock::now() - closing, TLiveStream::EndingGrace);
  EXPECT_EQ(log_->Taken(),
            (std::vector<Event>{Did(Kind::Open, {}), Sent(1, {}), Did(Kind::Close, {})}));
  EXPECT_EQ(Finished(), 1);
  EXPECT_TRUE(Reports().empty());
}

// A worker stuck in a send: the stream's end cancels its waits after one
// EndingGrace, and a worker that does not heed that is left behind after the
// second. Either way the stream goes within the bound, nothing is reported, and
// the worker says when it has finished, also when left behind.
TEST_F(LiveStreamTest, EndingAStreamWhoseWorkerIsStuckWaitsOnlyItsBound) {
  for (const bool heeds : {true, false}) {
    SCOPED_TRACE(heeds ? "the send heeds the cancel" : "the send ignores the cancel");
    clock_ = std::make_shared<FakeClock>();
    log_ = std::make_shared<SenderLog>();
    release_ = std::make_shared<TLiveCancel>();
    Start({.HoldFirstSend = true, .HeedCancel = heeds});
    stream_->Post(Frame(1));
    ASSERT_TRUE(log_->AwaitLog([](SenderLog& l) { return l.Events.size() == 2; }));
    const auto closing = steady_clock::now();
    stream_.reset();
    const auto took = steady_clock::now() - closing;
    EXPECT_GE(took, TLiveStream::EndingGrace);
    EXPECT_LT(took, 2 * TLiveStream::EndingGrace + milliseconds(500));
    if (heeds) {
      EXPECT_EQ(Finished(), 1);
      // Cut short, the send failed: the target was let go, not ended.
      EXPECT_EQ(log_->Taken(),
                (std::vector<Event>{Did(Kind::Open, {}), Sent(1, {}), Did(Kind::Drop, {})}));
    } else {
      EXPECT_EQ(Finished(), 0);
      release_->Fire();
      ASSERT_TRUE(log_->AwaitLog([](SenderLog& l) { return l.Finished == 1; }));
      // The send went through after all: the worker ended the stream on its own.
      EXPECT_EQ(log_->Taken(),
                (std::vector<Event>{Did(Kind::Open, {}), Sent(1, {}), Did(Kind::Close, {})}));
    }
    EXPECT_TRUE(Reports().empty());
  }
}

}  // namespace
