#include "core/live/ledframe.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>

namespace {

struct TOrderEntry {
  TColorOrder Order;
  std::string_view Name;
  std::array<int, 3> Source;  // which of red (0), green (1), blue (2) goes first, second, third
};
constexpr TOrderEntry Orders[] = {
    {TColorOrder::Rgb, "RGB", {0, 1, 2}}, {TColorOrder::Rbg, "RBG", {0, 2, 1}},
    {TColorOrder::Grb, "GRB", {1, 0, 2}}, {TColorOrder::Gbr, "GBR", {1, 2, 0}},
    {TColorOrder::Brg, "BRG", {2, 0, 1}}, {TColorOrder::Bgr, "BGR", {2, 1, 0}},
};

const TOrderEntry& EntryOf(TColorOrder order) {
  for (const TOrderEntry& entry : Orders) {
    if (entry.Order == order) return entry;
  }
  return Orders[0];
}

}  // namespace

std::optional<TColorOrder> ColorOrderOf(std::string_view name) {
  for (const TOrderEntry& entry : Orders) {
    if (name.size() != entry.Name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < name.size(); ++i) {
      same = same && std::toupper(static_cast<unsigned char>(name[i])) == entry.Name[i];
    }
    if (same) return entry.Order;
  }
  return std::nullopt;
}

std::string_view ColorOrderName(TColorOrder order) { return EntryOf(order).Name; }

std::vector<std::string> ColorOrderNames() {
  std::vector<std::string> names;
  for (const TOrderEntry& entry : Orders) names.emplace_back(entry.Name);
  return names;
}

namespace {

// A value scaled to `level` (0..255): value * level / 255, rounded down.
constexpr std::uint8_t Scaled(int value, int level) {
  return static_cast<std::uint8_t>(value * level / 255);
}

// The red, green and blue bytes an LED of palette colour `index` is sent at
// full level.
std::array<std::uint8_t, 3> RgbOf(std::uint8_t index) {
  const TColor c = Palette[index];  // 0x00BBGGRR
  return {RedOf(c), GreenOf(c), BlueOf(c)};
}

// A current in 1/255 mA, exact: each element's bytes summed over the LEDs,
// times its current.
using TCurrent255 = long long;
using TElementSums = std::array<long long, 3>;  // red, green, blue

TCurrent255 Weighed(const TElementSums& sums, const TElementCurrents& ma) {
  return sums[0] * std::max(ma.Red, 0) + sums[1] * std::max(ma.Green, 0) +
         sums[2] * std::max(ma.Blue, 0);
}

int WholeMaOf(TCurrent255 current) { return static_cast<int>((current + 254) / 255); }

// The palette colour of each LED: a palette index past black is black.
using TWired = std::vector<std::uint8_t>;
// `dots` is the wiring's LedDotsOf, worked out once for all frames, for
// `count` cells; a dot past them is black.
TWired WiredOf(const std::uint8_t* cells, std::size_t count, const std::vector<int>& dots) {
  TWired wired(dots.size(), static_cast<std::uint8_t>(BlackIndex));
  for (std::size_t led = 0; led < dots.size(); ++led) {
    if (dots[led] < 0 || static_cast<std::size_t>(dots[led]) >= count) continue;
    const std::uint8_t index = cells[static_cast<std::size_t>(dots[led])];
    wired[led] = index <= BlackIndex ? index : BlackIndex;
  }
  return wired;
}

// The LEDs of each palette colour: all a frame's current depends on, since
// every LED of one colour is sent the same bytes.
using TColourCounts = std::array<int, Palette.size()>;
TColourCounts CountsOf(const TWired& wired) {
  TColourCounts counts{};
  for (const std::uint8_t index : wired) ++counts[index];
  return counts;
}

// What the frame's bytes draw at `level`: the LEDs of each colour sent its
// bytes as LedFrameAt scales and bends them.
TCurrent255 Current255At(const TColourCounts& counts, const TElementCurrents& ma, int level,
                         const TGammaTable& gamma) {
  TElementSums sums{};
  for (std::size_t index = 0; index < counts.size(); ++index) {
    const std::array<std::uint8_t, 3> rgb = RgbOf(static_cast<std::uint8_t>(index));
    for (std::size_t c = 0; c < 3; ++c) sums[c] += counts[index] * gamma[Scaled(rgb[c], level)];
  }
  return Weighed(sums, ma);
}

// The level of a frame: Brightness, or with a budget the highest level up to it
// whose bytes, after the gamma, draw no more than the budget. What the bytes
// draw grows with the level (the gamma never lowers a larger value below a
// smaller one), so the level is found by halving.
int LevelOf(const TColourCounts& counts, const TLedOptions& options, const TGammaTable& gamma) {
  const int brightness = std::clamp(options.Brightness, 0, 255);
  if (options.BudgetMa <= 0) return brightness;
  const TCurrent255 allowed = static_cast<TCurrent255>(options.BudgetMa) * 255;
  if (Current255At(counts, options.ElementMa, brightness, gamma) <= allowed) return brightness;
  int within = 0;  // level 0 sends nothing and draws nothing
  int over = brightness;
  while (over - within > 1) {
    const int middle = (within + over) / 2;
    (Current255At(counts, options.ElementMa, middle, gamma) <= allowed ? within : over) = middle;
  }
  return within;
}

// The frame for the wired cells with every value scaled to `level`, then bent
// by the gamma.
TLedFrame LedFrameAt(const TWired& wired, const TColourCounts& counts, const TLedOptions& options,
                     int level, const TGammaTable& gamma) {
  TLedFrame frame;
  const int brightness = std::clamp(options.Brightness, 0, 255);
  frame.Level = level;
  frame.OverBudget = level < brightness;

  // The 256 values a byte can take, scaled and bent once for the frame.
  std::array<std::uint8_t, 256> scaled{};
  for (int v = 0; v < 256; ++v) scaled[v] = gamma[Scaled(v, frame.Level)];

  const std::array<int, 3> source = EntryOf(options.Order).Source;
  frame.Channels.resize(3 * wired.size());
  std::uint8_t* out = frame.Channels.data();
  for (const std::uint8_t index : wired) {
    const std::array<std::uint8_t, 3> rgb = RgbOf(index);
    *out++ = scaled[rgb[source[0]]];
    *out++ = scaled[rgb[source[1]]];
    *out++ = scaled[rgb[source[2]]];
  }
  frame.SentMa = CurrentMaOf(frame.Channels, options.Order, options.ElementMa);
  frame.AskedMa = level == brightness
                      ? frame.SentMa
                      : WholeMaOf(Current255At(counts, options.ElementMa, brightness, gamma));
  return frame;
}

}  // namespace

int CurrentMaOf(std::span<const std::uint8_t> channels, TColorOrder order,
                const TElementCurrents& elementMa) {
  TElementSums sums{};
  const std::array<int, 3> source = EntryOf(order).Source;
  const std::size_t whole = channels.size() - channels.size() % 3;
  for (std::size_t at = 0; at < whole; at += 3) {
    sums[static_cast<std::size_t>(source[0])] += channels[at];
    sums[static_cast<std::size_t>(source[1])] += channels[at + 1];
    sums[static_cast<std::size_t>(source[2])] += channels[at + 2];
  }
  return WholeMaOf(Weighed(sums, elementMa));
}

TLedFrame LedFrameOf(const TCellGrid& cells, const TLedOptions& options) {
  const TWired wired = WiredOf(cells.data(), cells.size(), LedDotsOf(options.Wiring, cells.Size()));
  const TColourCounts counts = CountsOf(wired);
  const TGammaTable gamma = GammaTable(options.Gamma);
  return LedFrameAt(wired, counts, options, LevelOf(counts, options, gamma), gamma);
}

TLedFrame LedFrameOfLeds(std::span<const std::uint8_t> leds, const TLedOptions& options) {
  TWired wired(static_cast<std::size_t>(LedCountOf(options.Wiring)),
               static_cast<std::uint8_t>(BlackIndex));
  for (std::size_t led = 0; led < wired.size() && led < leds.size(); ++led) {
    wired[led] = leds[led] <= BlackIndex ? leds[led] : static_cast<std::uint8_t>(BlackIndex);
  }
  const TColourCounts counts = CountsOf(wired);
  const TGammaTable gamma = GammaTable(options.Gamma);
  return LedFrameAt(wired, counts, options, LevelOf(counts, options, gamma), gamma);
}

std::vector<TLedFrame> LedFramesOf(std::span<const TAnimationFrame> frames,
                                   const TLedOptions& options) {
  const std::vector<int> dots =
      LedDotsOf(options.Wiring, frames.empty() ? FieldGridSize : frames.front().Cells.Size());
  std::vector<TWired> wired;
  std::vector<TColourCounts> counts;
  const TGammaTable gamma = GammaTable(options.Gamma);
  int level = std::clamp(options.Brightness, 0, 255);
  for (const TAnimationFrame& frame : frames) {
    wired.push_back(WiredOf(frame.Cells.data(), frame.Cells.size(), dots));
    counts.push_back(CountsOf(wired.back()));
    level = std::min(level, LevelOf(counts.back(), options, gamma));
  }
  std::vector<TLedFrame> made;
  made.reserve(frames.size());
  for (std::size_t n = 0; n < frames.size(); ++n) {
    made.push_back(LedFrameAt(wired[n], counts[n], options, level, gamma));
  }
  return made;
}

std::size_t HeaviestFrameOf(std::span<const TLedFrame> frames) {
  std::size_t heaviest = 0;
  for (std::size_t n = 1; n < frames.size(); ++n) {
    if (frames[n].AskedMa > frames[heaviest].AskedMa) heaviest = n;
  }
  return heaviest;
}

std::optional<std::string> BudgetText(const TLedFrame& frame, const TLedOptions& options,
                                      std::size_t frameCount) {
  if (!frame.OverBudget) return std::nullopt;
  const int asked = std::clamp(options.Brightness, 0, 255);
  const char* dimmed = frameCount > 1 ? "every frame dimmed" : "dimmed";
  char text[220];
  std::snprintf(text, sizeof text,
                "draws %d mA, over the budget of %d mA: %s to %.1f%% (level %d of %d), %d mA",
                frame.AskedMa, options.BudgetMa, dimmed, 100.0 * frame.Level / std::max(asked, 1),
                frame.Level, asked, frame.SentMa);
  return text;
}
