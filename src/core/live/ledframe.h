// The colour bytes a display's LED chain takes for one frame: the cells in wiring
// order, each LED's three bytes in the chain's colour order, dimmed by a
// brightness and, when a current budget is set, by as much as keeps the frame
// within it (an animation's frames all by as much as keeps each of them within
// it), then bent by a gamma. The current a frame draws is worked out from those
// bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/field/field.h"
#include "core/field/gamma.h"
#include "core/frames/animation.h"
#include "core/wiring/wiring.h"

// The display of the default wiring: one LED a dot. Another wiring has the LEDs
// LedCountOf gives.
inline constexpr int LedCount = CellCount;
inline constexpr int LedChannelCount = 3 * LedCount;  // 3,072 colour bytes
inline constexpr int DefaultElementMa = 20;

// The current each element of an LED draws at full value (255): red, green and
// blue, each on its own as firmware libraries model an LED (a WS2812's are
// about 16, 11 and 15 mA), or all alike (20 mA, the usual rule of thumb).
struct TElementCurrents {
  int Red = DefaultElementMa;
  int Green = DefaultElementMa;
  int Blue = DefaultElementMa;
  friend bool operator==(const TElementCurrents&, const TElementCurrents&) = default;
};
constexpr TElementCurrents SameCurrents(int ma) { return {ma, ma, ma}; }

// The order in which an LED takes its red, green and blue bytes.
enum class TColorOrder { Rgb, Rbg, Grb, Gbr, Brg, Bgr };

// "RGB", "GRB", ... (any case) and back.
std::optional<TColorOrder> ColorOrderOf(std::string_view name);
std::string_view ColorOrderName(TColorOrder order);
// Every colour order's name, RGB first, in the order the choices are offered:
// "RGB", "RBG", "GRB", "GBR", "BRG", "BGR".
std::vector<std::string> ColorOrderNames();

struct TLedOptions {
  TWiring Wiring;
  TColorOrder Order = TColorOrder::Rgb;
  int Brightness = 255;  // 0..255: every value is scaled by Brightness / 255
  // Then each scaled value v is sent as round(255 x (v / 255)^Gamma) (gamma.h);
  // 1 sends it as it is.
  double Gamma = DefaultGamma;
  // What each element draws at full value, and the most the frame may draw; 0
  // sets no budget.
  TElementCurrents ElementMa{};
  int BudgetMa = 0;
};

struct TLedFrame {
  std::vector<std::uint8_t> Channels;  // 3 bytes an LED of the wiring, LED 0 first
  // The level every value was scaled by (value * Level / 255, rounded down,
  // before the gamma): Brightness, or less when the budget asked for less.
  int Level = 255;
  // What the frame draws (CurrentMaOf): AskedMa at Brightness, before a budget
  // dims it; SentMa as Channels are sent, at Level.
  int AskedMa = 0;
  int SentMa = 0;
  bool OverBudget = false;  // Level was lowered to keep within BudgetMa
  friend bool operator==(const TLedFrame&, const TLedFrame&) = default;
};

// The current an LED chain draws for `channels` (3 bytes an LED in `order`):
// each byte / 255 times its element's current, summed over the chain and
// rounded up to a whole mA, so that a supply sized by it is never short. Grey
// is sent at 0x99 on all three elements and draws 60 % of white; green is sent
// at 0xEE.
int CurrentMaOf(std::span<const std::uint8_t> channels, TColorOrder order,
                const TElementCurrents& elementMa);

// The frame for `cells` (palette indices 0..8, row-major) on a wiring usable for
// their size (WiringProblem): every LED of its chain, those off the pattern black. With a
// budget, Level is the highest level up to Brightness whose bytes, after the
// gamma, draw no more than BudgetMa (SentMa <= BudgetMa).
TLedFrame LedFrameOf(const TCellGrid& cells, const TLedOptions& options);

// The frame that lights the wiring's chain LED by LED: `leds` holds the palette
// index of each LED, LED 0 first; an index past black is black, the LEDs of the
// chain (LedCountOf) past the end of `leds` are black, and indices past the
// chain are left out. Dimmed as LedFrameOf dims a frame.
TLedFrame LedFrameOfLeds(std::span<const std::uint8_t> leds, const TLedOptions& options);

// The frames of an animation (of one size), all at one level: the highest that
// keeps every frame within the budget, so a budget dims every frame alike and
// the brightness holds from frame to frame. One frame is LedFrameOf's.
std::vector<TLedFrame> LedFramesOf(std::span<const TAnimationFrame> frames,
                                   const TLedOptions& options);

// The index of the frame that draws the most at the brightness asked (AskedMa;
// the first of equals): the one a power supply must carry.
std::size_t HeaviestFrameOf(std::span<const TLedFrame> frames);

// What the budget did to a frame, for the user: nothing when it did nothing.
// With `frameCount` > 1, `frame` is the heaviest of an animation's LedFramesOf,
// and the text says that every frame was dimmed alike.
std::optional<std::string> BudgetText(const TLedFrame& frame, const TLedOptions& options,
                                      std::size_t frameCount = 1);
