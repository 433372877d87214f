// speckwork-cli send [OPTION]... TARGET INPUT...
// speckwork-cli send [OPTION]... TARGET --text TEXT
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>

#include "cli/animationinput.h"
#include "cli/commands.h"
#include "cli/devicecheck.h"
#include "cli/gammaoption.h"
#include "cli/help.h"
#include "cli/options.h"
#include "cli/output.h"
#include "cli/outputbudget.h"
#include "cli/packetdump.h"
#include "cli/sourceid.h"
#include "cli/status.h"
#include "cli/textoptions.h"
#include "cli/wiringoptions.h"
#include "core/live/deadlines.h"
#include "core/live/ledlimits.h"
#include "core/live/livesender.h"
#include "core/live/refresh.h"
#include "core/live/waits.h"

namespace {

constexpr std::string_view kCommand = "send";
constexpr TOptionSpec kOptions[] = {
    {"--help"},
    {"--version"},
    {"--dry-run"},
    {"--repeat"},
    {"--multicast"},
    {"--sync"},
    {"--universe", true},
    {"--baud", true},
    {"--order", true},
    {"--brightness", true},
    GammaOption,
    {"--element-ma", true},
    {"--budget-ma", true},
    {"--serpentine"},
    {"--rotate", true},
    {"--flip-x"},
    {"--flip-y"},
    {"--source-name", true},
    {"--delay", true},
    {"--loop", true},
    {"--nearest"},
    {"--fit"},
    {"--display", true},
    {"--dither"},
    {"--lit-only"},
    {"--crop", true},
    {"--cid", true},
    // Text in place of INPUTs, with the text command's options.
    {"--text", true},
    {"--font", true},
    {"--size", true},
    {"--colour", true},
    {"--background", true},
    {"--scroll", true},
    {"--step", true},
    {"--gap", true},
    {"--align", true},
};

// Its own options, then the wiring's.
std::vector<TOptionSpec> SendOptions() {
  std::vector<TOptionSpec> specs(std::begin(kOptions), std::end(kOptions));
  specs.insert(specs.end(), std::begin(DeviceCheckOptions), std::end(DeviceCheckOptions));
  specs.insert(specs.end(), std::begin(WiringOptionSpecs), std::end(WiringOptionSpecs));
  return specs;
}

using Clock = std::chrono::steady_clock;

volatile sig_atomic_t Interrupted = 0;
volatile sig_atomic_t CancelWriteFd = -1;  // the live cancel's end, fired by the handler
// The same for the question to the target's host, which libcurl reads.
std::atomic<bool> InterruptedQuestion{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");
extern "C" void OnInterrupt(int) {
  Interrupted = 1;
  InterruptedQuestion = true;
  const int saved = errno;
  const char byte = 1;
  if (CancelWriteFd >= 0 && ::write(CancelWriteFd, &byte, 1) < 0) {
  }
  errno = saved;
}

// SIGINT, SIGTERM, SIGHUP (the terminal gone) and SIGPIPE (a pipe the program
// writes to gone) end the playing at once: a wait on the target is cut short by
// `cancel`, and the stream is then ended as its protocol says. No SA_RESTART:
// a wait is cut short at once.
void CatchInterrupts(const TLiveCancel& cancel) {
  CancelWriteFd = cancel.FireFd();
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaction(signal, &action, nullptr);
}

// Waits until `deadline`; false when interrupted first.
bool WaitUntil(Clock::time_point deadline) {
  while (!Interrupted) {
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return true;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    timespec pause{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    nanosleep(&pause, nullptr);
  }
  return false;
}

// The settings the options give for sending to `target`; InvalidArgument with
// the usage error's message when one is wrong.
TResult<TLiveSettings> SettingsOf(const TArguments& arguments, const TLiveTarget& target,
                                  const TWiring& wiring) {
  TLiveSettings settings;
  settings.Target = target;
  settings.Led.Wiring = wiring;
  struct TNumber {
    std::string_view Name;
    TSettingRange Range;
    std::string Allowed;
    int* Into;
  };
  int universe = 0;
  const TNumber numbers[] = {
      {"--universe", FirstUniverseRange, "a universe or port address", &universe},
      {"--baud", BaudRange, "a baud rate", &settings.Baud},
      {"--brightness", BrightnessRange, BrightnessRange.Text(), &settings.Led.Brightness},
      // No budget is the option left out: a budget given is 1 mA or more.
      {"--budget-ma", BudgetMaRange, BudgetMaRange.Text() + " mA", &settings.Led.BudgetMa},
  };
  for (const TNumber& number : numbers) {
    if (!arguments.Has(number.Name)) continue;
    const std::string text = arguments.Value(number.Name);
    const std::optional<int> value = NumberIn(text, number.Range.Low, number.Range.High);
    if (!value) {
      return InvalidArgument("invalid " + std::string(number.Name) + " '" + text +
                             "': " + number.Allowed);
    }
    *number.Into = *value;
  }
  if (arguments.Has("--element-ma")) {
    const std::string text = arguments.Value("--element-ma");
    const TResult<TElementCurrents> currents = ParseElementCurrents(text);
    if (!currents.Ok()) {
      return InvalidArgument("invalid --element-ma '" + text + "': " + currents.Error()->Reason);
    }
    settings.Led.ElementMa = currents.Value();
  }
  if (arguments.Has("--universe")) settings.FirstUniverse = universe;
  const TResult<double> gamma = GammaOptionOf(arguments);
  if (!gamma.Ok()) return *gamma.Error();
  settings.Led.Gamma = gamma.Value();
  const TResult<int> rotate = RotateOf(arguments);
  if (!rotate.Ok()) return *rotate.Error();
  settings.Led.Wiring.Rotate = rotate.Value();
  const TResult<TColorOrder> order = ColorOrderOptionOf(arguments, settings.Led.Order);
  if (!order.Ok()) return *order.Error();
  settings.Led.Order = order.Value();
  settings.Led.Wiring.Serpentine = arguments.Has("--serpentine");
  settings.Led.Wiring.FlipX = arguments.Has("--flip-x");
  settings.Led.Wiring.FlipY = arguments.Has("--flip-y");
  settings.Multicast = arguments.Has("--multicast");
  settings.Sync = arguments.Has("--sync");
  if (arguments.Has("--source-name")) settings.SourceName = arguments.Value("--source-name");
  if (arguments.Has("--baud") && !IsSerialProtocol(settings.Target.Protocol)) {
    return InvalidArgument("--baud applies to " + SchemesWhere([](const TLiveProtocolInfo& info) {
                             return info.Transport == TLiveTransportKind::Serial;
                           }) +
                           " only");
  }
  if (arguments.Has("--cid")) {
    if (settings.Target.Protocol != TLiveProtocol::E131) {
      return InvalidArgument("--cid applies to e131 only");
    }
    const std::string text = arguments.Value("--cid");
    const TResult<TCid> cid = ParseCid(text);
    if (!cid.Ok()) return InvalidArgument("invalid --cid '" + text + "': " + cid.Error()->Reason);
    settings.Cid = cid.Value();
  } else if (settings.Target.Protocol == TLiveProtocol::E131) {
    settings.Cid = InstallationCid();
  }
  // The frames' place on the display is checked once they are read.
  if (TStatus problem = LiveSettingsProblem(settings, std::nullopt)) return *problem;
  return settings;
}

// The frame that fills the wiring's display from the pattern's place on: the
// display's size (panels and tiles, or the LED map's) less the offset, turned
// back by the wiring's turn, and at most a frame's side. The text is made at this
// size unless --display names another.
TGridSize TextDisplayOf(const TWiring& wiring) {
  const TDisplayLayout layout = DisplayLayoutOf(wiring);
  const auto side = [](int room) { return std::clamp(room, 1, MaxFrameSide); };
  const TGridSize room{side(layout.Width - wiring.OffsetX), side(layout.Height - wiring.OffsetY)};
  // A quarter turn swaps the sides either way; two sides of 256 at most are a
  // frame's 65,536 dots at most.
  return TurnedSize(room, wiring.Rotate);
}

}  // namespace

int RunSend(std::span<const std::string> words) {
  const TResult<TArguments> parsed = ParseArguments(words, SendOptions());
  if (!parsed.Ok()) return ReportUsage(kCommand, parsed.Error()->Reason);
  const TArguments& arguments = parsed.Value();
  if (arguments.Has("--help")) return PrintStandardOutput(SendHelp());
  if (arguments.Has("--version")) return PrintStandardOutput(VersionText);
  const bool text = arguments.Has("--text");
  if (text && arguments.Operands.size() != 1) {
    return ReportUsage(kCommand, "send --text TEXT takes a TARGET and no INPUT");
  }
  if (!text && arguments.Operands.size() < 2)
    return ReportUsage(kCommand, "send needs a TARGET and an INPUT");
  if (text) {
    for (const TOptionSpec& spec : ImageReadingOptions) {
      // --display names the display the text stands on or scrolls across.
      if (spec.Name != "--display" && arguments.Has(spec.Name)) {
        return ReportUsage(kCommand, std::string(spec.Name) + " applies to INPUTs, not --text");
      }
    }
  } else {
    for (const TOptionSpec& spec : TextOptions) {
      if (arguments.Has(spec.Name)) {
        return ReportUsage(kCommand, std::string(spec.Name) + " applies to --text only");
      }
    }
  }

  const std::string& targetText = arguments.Operands[0];
  const TResult<TLiveTarget> target = ParseLiveTarget(targetText);
  if (!target.Ok()) {
    return ReportUsage(kCommand, "invalid TARGET '" + targetText + "': " + target.Error()->Reason);
  }
  TWiring wiring;
  // A display larger than the protocol carries is refused in the protocol's words.
  if (TStatus refusal = WiringOptionsOf(arguments, wiring, LedLimitOf(target.Value().Protocol))) {
    return ReportWiringRefusal(kCommand, *refusal);
  }
  const TResult<TLiveSettings> read = SettingsOf(arguments, target.Value(), wiring);
  if (!read.Ok()) return ReportUsage(kCommand, read.Error()->Reason);
  const TLiveSettings& settings = read.Value();
  const TResult<TDeviceCheck> check = DeviceCheckOf(arguments, settings);
  if (!check.Ok()) return ReportUsage(kCommand, check.Error()->Reason);

  const TResult<TAnimationOptions> readOptions =
      AnimationOptionsOf(text ? WithoutTextDisplay(arguments) : arguments);
  if (!readOptions.Ok()) return ReportUsage(kCommand, readOptions.Error()->Reason);
  const TAnimationOptions& animationOptions = readOptions.Value();

  TAnimationInput input;
  if (text) {
    const TResult<TTextRequest> request =
        TextRequestOf(arguments, TextDisplayOf(settings.Led.Wiring));
    if (!request.Ok()) return ReportUsage(kCommand, request.Error()->Reason);
    TResult<TAnimation> made = MakeTextAnimation(request.Value(), arguments.Value("--text"));
    if (!made.Ok()) {
      return ReportFailure(ExitInput, made.Error()->Path.string(), made.Error()->Reason);
    }
    input.Animation = std::move(made).Value();
    input.GifLoopCount = input.Animation.LoopCount;
  } else {
    const std::span<const std::string> inputs(arguments.Operands.begin() + 1,
                                              arguments.Operands.end());
    if (TStatus error = ReadAnimationInputs(inputs, animationOptions.Reading,
                                            animationOptions.DelayMs, input)) {
      return ReportFailure(ExitInput, error->Path.string(), error->Reason);
    }
  }
  if (TStatus refused = CropFrames(animationOptions, input.Animation)) {
    return ReportUsage(kCommand, refused->Reason);
  }
  const TAnimation& animation = input.Animation;
  if (TStatus problem = FramesPlaceProblem(settings.Led.Wiring, AnimationSize(animation))) {
    return ReportWiringRefusal(kCommand, *problem);
  }
  const int plays = animationOptions.LoopCount.value_or(input.GifLoopCount.value_or(0));
  const bool oneFrame = animation.Frames.size() == 1;
  const bool dryRun = arguments.Has("--dry-run");
  const bool repeat = arguments.Has("--repeat");

  // The dump's size is known from the wiring and the frame count: one too large is
  // refused before any frame is made.
  if (dryRun) {
    if (TStatus problem =
            OutputBytesProblem("the dump", PacketDumpSize(animation.Frames.size(), settings))) {
      return ReportFailure(ExitTooLarge, "standard output", problem->Reason);
    }
  }

  // Every frame made once, all at the level of the frame that draws the most, and
  // what the budget did said once, of that frame.
  const std::vector<TLedFrame> frames = LedFramesOf(animation.Frames, settings.Led);
  const std::size_t heaviest = HeaviestFrameOf(frames);
  if (auto text = BudgetText(frames[heaviest], settings.Led, frames.size())) {
    PrintStandardError(std::string(ProgramName) + ": " +
                       (oneFrame ? "frame" : "frame " + std::to_string(heaviest + 1)) + ": " +
                       *text + "\n");
  }

  if (dryRun) {
    TOutputStream out(WriteStandardOutputBlock);
    WritePacketDump(frames, settings, out);
    if (const int error = out.Finish()) {
      return ReportFailure(ExitOutput, "standard output", StandardOutputError(error).Reason);
    }
    return ExitSuccess;
  }

  const std::string where = LiveTargetText(settings.Target);
  const TLiveCancel cancel;
  CatchInterrupts(cancel);
  // Asked once, before the first frame: a --repeat does not ask again. Stopped
  // while it is asked, nothing went out.
  const TStatus refusal = CheckDevice(check.Value(), settings, where, &InterruptedQuestion);
  if (Interrupted) return ExitSuccess;
  if (refusal) return ReportFailure(ExitTarget, where, refusal->Reason);
  TLiveSender sender(settings, cancel.Fd());
  if (TStatus error = sender.Open()) {
    // Stopped while the target was looked up or opened: nothing went out, so
    // there is no stream to end.
    if (Interrupted) return ExitSuccess;
    return ReportFailure(ExitTarget, where, error->Reason);
  }
  // Each send's result: without --repeat the first failure ends the run. With it
  // a failure is said on standard error (once until the target works again), the
  // connection is dropped and the next frame makes it again: a receiver that
  // restarts is ridden out.
  std::string lastReported;
  const auto ride = [&](TStatus error) -> TStatus {
    if (Interrupted) return std::nullopt;
    if (!error) {
      lastReported.clear();
      return std::nullopt;
    }
    if (!repeat) return error;
    sender.Drop();
    if (error->Reason != lastReported) {
      PrintStandardError(std::string(ProgramName) + ": " + where + ": " + error->Reason + "\n");
      lastReported = error->Reason;
    }
    return std::nullopt;
  };
  const auto deliver = [&](const TLedFrame& frame) -> TStatus {
    TStatus error;
    if (!sender.IsOpen()) error = sender.Open();
    if (!error) error = sender.SendFrame(frame);
    return ride(error);
  };
  // Sends a frame and keeps it for `delay` from its deadline (or, for one frame,
  // until interrupted): with --repeat sent again as TRefreshSchedule says, three
  // times and then at the keep-alive pace; for E1.31 the universes announced
  // every 10 s meanwhile. The frames of an animation are due on absolute
  // deadlines (TFrameDeadlines), so the time each takes to send never adds up.
  const bool announces = ProtocolInfo(settings.Target.Protocol).KeepsAlive;
  TRefreshSchedule schedule;
  const TLedFrame* lastSent = nullptr;
  const auto announce = [&](Clock::time_point now) -> TStatus {
    if (!announces || schedule.AnnouncementDue() > now) return std::nullopt;
    schedule.Announced(now);
    if (!sender.IsOpen()) return std::nullopt;  // made again with the next frame
    return ride(sender.Announce());
  };
  TFrameDeadlines deadlines(Clock::now());
  const auto show = [&](const TLedFrame& frame, std::optional<Clock::duration> delay) -> TStatus {
    const Clock::time_point sent = Clock::now();
    if (TStatus error = deliver(frame)) return error;
    std::optional<Clock::time_point> until;
    if (delay) until = deadlines.Sent(sent, *delay);
    schedule.FrameSent(sent, lastSent == nullptr || lastSent->Channels != frame.Channels);
    lastSent = &frame;
    if (TStatus error = announce(sent)) return error;
    if (!repeat && !until) return std::nullopt;
    while (!Interrupted) {
      Clock::time_point next = until.value_or(Clock::time_point::max());
      if (repeat) next = std::min(next, schedule.RefreshDue());
      if (announces) next = std::min(next, schedule.AnnouncementDue());
      if (until && next >= *until) {
        WaitUntil(*until);
        return std::nullopt;
      }
      if (!WaitUntil(next)) return std::nullopt;
      if (TStatus error = announce(next)) return error;
      if (repeat && schedule.RefreshDue() <= next) {
        if (TStatus error = deliver(frame)) return error;
        schedule.FrameSent(next, false);
      }
    }
    return std::nullopt;
  };

  TStatus failure;
  if (oneFrame) {
    failure = show(frames[0], std::nullopt);
  } else {
    deadlines.Restart(Clock::now());
    for (int play = 0; (plays == 0 || play < plays) && !Interrupted && !failure; ++play) {
      for (std::size_t n = 0; n < frames.size() && !Interrupted && !failure; ++n) {
        failure = show(frames[n], std::chrono::milliseconds(animation.Frames[n].DelayMs));
      }
    }
  }
  // However the run ends, the stream ends as its protocol says: E1.31 tells its
  // receivers, even after a failure, through a socket made again if need be.
  if (!sender.IsOpen() && ProtocolInfo(settings.Target.Protocol).KeepsAlive) (void)sender.Open();
  const TStatus closed = sender.Close();
  if (!failure && !Interrupted) failure = closed;
  if (failure) return ReportFailure(ExitTarget, where, failure->Reason);
  return ExitSuccess;
}
