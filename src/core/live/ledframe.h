// The colour bytes a display's LED chain takes for one frame: the cells in wiring
// order, each LED's three bytes in the chain's colour order, dimmed by a
// brightness and, when a current budget is set, by as much as keeps the frame
// within it (an animation's frames all by as much as keeps its heaviest within it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/field/field.h"
#include "core/frames/animation.h"
#include "core/wiring/wiring.h"

// The display of the default wiring: one LED a dot. Another wiring has the LEDs
// LedCountOf gives.
inline constexpr int LedCount = CellCount;
inline constexpr int LedChannelCount = 3 * LedCount;  // 3,072 colour bytes
inline constexpr int DefaultElementMa = 20;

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
  // The current one element (red, green or blue) draws at full brightness, and
  // the most the frame may draw; 0 sets no budget.
  int ElementMa = DefaultElementMa;
  int BudgetMa = 0;
};

struct TLedFrame {
  std::vector<std::uint8_t> Channels;  // 3 bytes an LED of the wiring, LED 0 first
  // The level every value was scaled by (value * Level / 255, rounded down):
  // Brightness, or less when the budget asked for less.
  int Level = 255;
  int FullMa = 0;           // the frame's current at full brightness
  bool OverBudget = false;  // Level was lowered to keep within BudgetMa
};

// The frame for `cells` (palette indices 0..8, row-major) on a usable wiring
// (WiringProblem): every LED of its chain, those off the pattern black. The
// current is the red, green and blue elements the LEDs light times ElementMa
// (grey and black light none), with one LED a dot the physical count's; at
// Level it is FullMa * Level / 255, which never exceeds a budget that is set.
TLedFrame LedFrameOf(const TCellIndices& cells, const TLedOptions& options);

// The frames of an animation, all at one level: the level of its frame that
// draws the most, so a budget dims every frame alike and the brightness holds
// from frame to frame. One frame is LedFrameOf's.
std::vector<TLedFrame> LedFramesOf(std::span<const TAnimationFrame> frames,
                                   const TLedOptions& options);

// The index of the frame that draws the most (FullMa; the first of equals).
std::size_t HeaviestFrameOf(std::span<const TLedFrame> frames);

// What the budget did to a frame, for the user: nothing when it did nothing.
// With `frameCount` > 1, `frame` is the heaviest of an animation's LedFramesOf,
// and the text says that every frame was dimmed alike.
std::optional<std::string> BudgetText(const TLedFrame& frame, const TLedOptions& options,
                                      std::size_t frameCount = 1);
