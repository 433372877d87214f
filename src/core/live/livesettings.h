// The settings of live output and the limits of each number in them, the one
// place both programs take them from: the window's boxes offer these ranges and
// speckwork-cli send's options accept them. LiveSettingsProblem then checks
// what the numbers mean together with the protocol.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/live/cid.h"
#include "core/live/ledframe.h"
#include "core/live/serialframes.h"
#include "core/live/target.h"
#include "core/result.h"

// The smallest and largest value a number may be given.
struct TSettingRange {
  int Low = 0;
  int High = 0;
  constexpr bool Holds(int value) const { return value >= Low && value <= High; }
  // "0 to 255", as a message gives the range.
  std::string Text() const { return std::to_string(Low) + " to " + std::to_string(High); }
};

inline constexpr TSettingRange BrightnessRange{0, 255};
// What a baud rate may be typed as; IsSerialBaud says which of these a serial
// device takes.
inline constexpr TSettingRange BaudRange{1, 4000000};
inline constexpr TSettingRange ElementMaRange{0, 10000};

// Element currents as typed: one for all three elements ("20"), or one each for
// red, green and blue ("16,11,15"), each in ElementMaRange. InvalidArgument
// saying what is taken otherwise. Both programs take them so, and the window
// keeps them so in its settings.
TResult<TElementCurrents> ParseElementCurrents(std::string_view text);
// The currents as ParseElementCurrents takes them: one number when all three
// are the same, else "R,G,B".
std::string ElementCurrentsText(const TElementCurrents& currents);
// A current budget that is set. A budget of 0 mA is no budget (TLedOptions):
// the window offers it as "none" below this range, and speckwork-cli send has
// none unless --budget-ma is given, which refuses 0 (a budget it would dim
// every frame to black for, had 0 meant a budget).
inline constexpr TSettingRange BudgetMaRange{1, 10000000};
inline constexpr int NoBudgetMa = 0;
static_assert(NoBudgetMa == BudgetMaRange.Low - 1,
              "the window offers no budget just below the budgets");
// A first universe or port address as typed; LiveSettingsProblem checks it
// with its whole frame against the protocol's own numbers.
inline constexpr TSettingRange FirstUniverseRange{0, 63999};

inline constexpr std::string_view DefaultSourceName = "Speckwork";

struct TLiveSettings {
  TLiveTarget Target;
  TLedOptions Led;
  // E1.31: the first universe (default 1); Art-Net: the first port address
  // (default 0). Nothing takes the protocol's default.
  std::optional<int> FirstUniverse;
  bool Multicast = false;  // E1.31 only
  // E1.31's universe synchronization, on the first universe, or Art-Net's
  // ArtSync after each frame; off, the packets are those of a receiver that
  // knows neither.
  bool Sync = false;
  int Baud = DefaultBaud;  // serial protocols only
  // E1.31: what receivers show for this source, UTF-8 (LiveSettingsProblem
  // refuses other bytes), cut after a whole character at 63 bytes.
  std::string SourceName{DefaultSourceName};
  // E1.31: the CID that names this source. The window and speckwork-cli put the
  // installation's own here; left as it is, it is new for these settings.
  TCid Cid = NewCid();
};

// The first universe the settings send from: the one given, else the protocol's own.
int FirstUniverseOf(const TLiveSettings& settings);

// Why the settings cannot be used, as InvalidArgument; nothing when they can:
// universes past the protocol's last, multicast on another protocol than E1.31,
// sync on one that has none, a baud rate no serial device takes, a brightness
// or a gamma outside its range, a current below 0 or above its range, a source name that is
// not UTF-8, a wiring WiringProblem refuses for frames of `pattern` (a turn that
// is no right angle among them), or without a pattern one DisplayProblem
// refuses, each with more LEDs than the protocol carries refused in its words
// (LedLimitOf). A frame takes as many universes as the wiring's LEDs need.
TStatus LiveSettingsProblem(const TLiveSettings& settings,
                            std::optional<TGridSize> pattern = FieldGridSize);
