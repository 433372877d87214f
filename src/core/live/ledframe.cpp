#include "core/live/ledframe.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>

#include "core/field/counts.h"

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

// The level of a frame that draws `fullMa` at full brightness: Brightness, or
// the highest level whose current fullMa * level / 255 stays within the budget.
int LevelOf(int fullMa, const TLedOptions& options) {
  const int level = std::clamp(options.Brightness, 0, 255);
  if (options.BudgetMa <= 0 || fullMa <= 0) return level;
  const long long allowed = static_cast<long long>(options.BudgetMa) * 255 / fullMa;
  return allowed < level ? static_cast<int>(allowed) : level;
}

// The palette colour of each LED: a palette index past black is black.
using TWired = std::vector<std::uint8_t>;
// `dots` is the wiring's LedDotsOf, worked out once for all frames.
TWired WiredOf(const TCellIndices& cells, const std::vector<int>& dots) {
  TWired wired(dots.size(), static_cast<std::uint8_t>(BlackIndex));
  for (std::size_t led = 0; led < dots.size(); ++led) {
    if (dots[led] < 0) continue;
    const std::uint8_t index = cells[static_cast<std::size_t>(dots[led])];
    wired[led] = index <= BlackIndex ? index : BlackIndex;
  }
  return wired;
}

int FullMaOf(const TWired& wired, const TLedOptions& options) {
  TPhysicalCount count;
  for (const std::uint8_t index : wired) {
    const TColor c = Palette[index];
    count.Red += LightsRed(c);
    count.Green += LightsGreen(c);
    count.Blue += LightsBlue(c);
  }
  return CurrentMaOf(count, std::max(options.ElementMa, 0));
}

// The frame for the wired cells with every value scaled to `level`.
TLedFrame LedFrameAt(const TWired& wired, const TLedOptions& options, int fullMa, int level) {
  TLedFrame frame;
  frame.FullMa = fullMa;
  frame.Level = level;
  frame.OverBudget = level < std::clamp(options.Brightness, 0, 255);

  // The 256 values a byte can take, scaled once for the frame.
  std::array<std::uint8_t, 256> scaled{};
  for (int v = 0; v < 256; ++v) scaled[v] = static_cast<std::uint8_t>(v * frame.Level / 255);

  const std::array<int, 3> source = EntryOf(options.Order).Source;
  frame.Channels.resize(3 * wired.size());
  std::uint8_t* out = frame.Channels.data();
  for (const std::uint8_t index : wired) {
    const TColor c = Palette[index];  // 0x00BBGGRR
    const std::array<std::uint8_t, 3> rgb = {static_cast<std::uint8_t>(c & 0xFF),
                                             static_cast<std::uint8_t>((c >> 8) & 0xFF),
                                             static_cast<std::uint8_t>((c >> 16) & 0xFF)};
    *out++ = scaled[rgb[source[0]]];
    *out++ = scaled[rgb[source[1]]];
    *out++ = scaled[rgb[source[2]]];
  }
  return frame;
}

}  // namespace

TLedFrame LedFrameOf(const TCellIndices& cells, const TLedOptions& options) {
  const TWired wired = WiredOf(cells, LedDotsOf(options.Wiring));
  const int fullMa = FullMaOf(wired, options);
  return LedFrameAt(wired, options, fullMa, LevelOf(fullMa, options));
}

std::vector<TLedFrame> LedFramesOf(std::span<const TAnimationFrame> frames,
                                   const TLedOptions& options) {
  const std::vector<int> dots = LedDotsOf(options.Wiring);
  std::vector<TWired> wired;
  std::vector<int> fullMa;
  int most = 0;
  for (const TAnimationFrame& frame : frames) {
    wired.push_back(WiredOf(frame.Cells, dots));
    fullMa.push_back(FullMaOf(wired.back(), options));
    most = std::max(most, fullMa.back());
  }
  const int level = LevelOf(most, options);
  std::vector<TLedFrame> made;
  made.reserve(frames.size());
  for (std::size_t n = 0; n < frames.size(); ++n) {
    made.push_back(LedFrameAt(wired[n], options, fullMa[n], level));
  }
  return made;
}

std::size_t HeaviestFrameOf(std::span<const TLedFrame> frames) {
  std::size_t heaviest = 0;
  for (std::size_t n = 1; n < frames.size(); ++n) {
    if (frames[n].FullMa > frames[heaviest].FullMa) heaviest = n;
  }
  return heaviest;
}

std::optional<std::string> BudgetText(const TLedFrame& frame, const TLedOptions& options,
                                      std::size_t frameCount) {
  if (!frame.OverBudget) return std::nullopt;
  const int asked = std::clamp(options.Brightness, 0, 255);
  const long long wouldDraw = static_cast<long long>(frame.FullMa) * asked / 255;
  const long long draws = static_cast<long long>(frame.FullMa) * frame.Level / 255;
  const char* dimmed = frameCount > 1 ? "every frame dimmed" : "dimmed";
  char text[220];
  std::snprintf(text, sizeof text,
                "draws %lld mA, over the budget of %d mA: %s to %.1f%% (level %d of %d), %lld mA",
                wouldDraw, options.BudgetMa, dimmed, 100.0 * frame.Level / std::max(asked, 1),
                frame.Level, asked, draws);
  return text;
}
