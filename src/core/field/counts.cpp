#include "core/field/counts.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <system_error>

namespace {

// The nine palette colours hash to nine different slots of sixteen as
// (colour * kHashFactor mod 2^32) >> 28, so a sample's palette index is one
// multiply and two table reads away, with no branch to mispredict on a field of
// mixed colours (the nine comparisons this replaces took twice a raw scan).
constexpr std::uint32_t kHashFactor = 0x91B7584Bu;
constexpr int kOutside = 9;  // the histogram's slot for colours outside the palette

constexpr unsigned SlotOf(TColor color) { return (color * kHashFactor) >> 28; }

struct TSlots {
  std::array<TColor, 16> Color{};
  std::array<std::uint8_t, 16> Index{};
};

constexpr TSlots MakeSlots() {
  TSlots slots;
  // No sample holds 0xFF000000 (samples are 0x00BBGGRR), so an empty slot matches none.
  slots.Color.fill(0xFF000000u);
  slots.Index.fill(kOutside);
  for (int i = 0; i < static_cast<int>(Palette.size()); ++i) {
    slots.Color[SlotOf(Palette[i])] = Palette[i];
    slots.Index[SlotOf(Palette[i])] = static_cast<std::uint8_t>(i);
  }
  return slots;
}
constexpr TSlots kSlots = MakeSlots();

constexpr bool EveryColourHasItsSlot() {
  for (int i = 0; i < static_cast<int>(Palette.size()); ++i) {
    if (kSlots.Index[SlotOf(Palette[i])] != i) return false;
  }
  return true;
}
static_assert(EveryColourHasItsSlot(), "the palette's colours must hash to slots of their own");

// How many samples show each palette index 0..8, and colours outside it (9).
std::array<int, 10> Histogram(const TCellSamples& samples) {
  // Four histograms, one for each of four samples in a row, so that a run of one
  // colour does not wait on the increment before it.
  std::array<std::array<int, 10>, 4> counts{};
  const auto indexOf = [](TColor sample) {
    const unsigned slot = SlotOf(sample);
    return kSlots.Color[slot] == sample ? kSlots.Index[slot] : kOutside;
  };
  static_assert(std::tuple_size_v<TCellSamples> % 4 == 0);
  for (std::size_t n = 0; n < samples.size(); n += 4) {
    ++counts[0][indexOf(samples[n])];
    ++counts[1][indexOf(samples[n + 1])];
    ++counts[2][indexOf(samples[n + 2])];
    ++counts[3][indexOf(samples[n + 3])];
  }
  std::array<int, 10> total{};
  for (const auto& part : counts) {
    for (std::size_t i = 0; i < total.size(); ++i) total[i] += part[i];
  }
  return total;
}

// What a sample of each slot's colour adds to the physical count, four 16-bit
// fields of one word: red, green, blue and lit (1024 samples never carry a field
// into the next). Summing these in a register takes one add a sample, where a
// histogram's increments are a load and a store each.
static_assert(std::tuple_size_v<TCellSamples> < 0x10000, "a field's count must fit in 16 bits");
constexpr std::uint64_t Contribution(TColor c) {
  const bool lit = c != Palette[MonoIndex] && c != Palette[BlackIndex];
  return std::uint64_t{LightsRed(c)} | std::uint64_t{LightsGreen(c)} << 16 |
         std::uint64_t{LightsBlue(c)} << 32 | std::uint64_t{lit} << 48;
}

constexpr std::array<std::uint64_t, 16> MakeContributions() {
  std::array<std::uint64_t, 16> adds{};
  for (const TColor c : Palette) adds[SlotOf(c)] = Contribution(c);
  return adds;
}
constexpr std::array<std::uint64_t, 16> kContributions = MakeContributions();

TPhysicalCount Unpack(std::uint64_t sum) {
  TPhysicalCount count;
  count.Red = static_cast<int>(sum & 0xFFFF);
  count.Green = static_cast<int>(sum >> 16 & 0xFFFF);
  count.Blue = static_cast<int>(sum >> 32 & 0xFFFF);
  count.Lit = static_cast<int>(sum >> 48 & 0xFFFF);
  return count;
}

}  // namespace

namespace {

// The counts of a histogram by palette index (the samples' or the cells'; any
// slot past the palette's nine is a colour outside it, which lights nothing):
// the elements each palette colour lights, and every cell but grey and black lit.
template <std::size_t N>
TPhysicalCount PhysicalOfHistogram(const std::array<int, N>& h, std::size_t cells) {
  TPhysicalCount count;
  for (std::size_t i = 0; i < Palette.size(); ++i) {
    if (LightsRed(Palette[i])) count.Red += h[i];
    if (LightsGreen(Palette[i])) count.Green += h[i];
    if (LightsBlue(Palette[i])) count.Blue += h[i];
  }
  count.Lit = static_cast<int>(cells) - h[MonoIndex] - h[BlackIndex];
  return count;
}

template <std::size_t N>
TVisualCount VisualOfHistogram(const std::array<int, N>& h) {
  TVisualCount count;
  for (int i = 0; i < 7; ++i) {
    count.Colors[i] = h[i];
    count.Total += h[i];
  }
  return count;
}

}  // namespace

TPhysicalCount CountPhysical(const TCellSamples& samples) {
  // Each sample is taken to be its slot's palette colour and its contribution
  // added; any bit in which a sample differs from its slot's colour is gathered
  // into `strays`. A field of palette colours, as drawn and as read from a
  // pattern file, is then counted with no branch and no store per sample.
  std::uint64_t sum = 0;
  std::uint32_t strays = 0;
#pragma GCC unroll 4
  for (const TColor sample : samples) {
    const unsigned slot = SlotOf(sample);
    strays |= kSlots.Color[slot] ^ sample;
    sum += kContributions[slot];
  }
  if (strays == 0) return Unpack(sum);

  // Some colour is outside the palette (a picture's, say): it lights no element
  // but counts as lit. Count by the histogram, which tells such colours apart.
  return PhysicalOfHistogram(Histogram(samples), samples.size());
}

TVisualCount CountVisual(const TCellSamples& samples) {
  return VisualOfHistogram(Histogram(samples));
}

namespace {

// How many cells hold each palette index 0..8, an index past the palette as black.
std::array<int, 9> IndexHistogram(const TCellGrid& cells) {
  std::array<int, 9> counts{};
  for (const std::uint8_t index : cells) ++counts[index <= BlackIndex ? index : BlackIndex];
  return counts;
}

}  // namespace

TPhysicalCount CountPhysicalOf(const TCellGrid& cells) {
  return PhysicalOfHistogram(IndexHistogram(cells), cells.size());
}

TVisualCount CountVisualOf(const TCellGrid& cells) {
  return VisualOfHistogram(IndexHistogram(cells));
}

std::string PercentText(int count, double cellsPerPercent) {
  // to_chars writes what "%.3g" writes in the C locale, so the decimal point stays a
  // full stop even after the toolkit has switched the C library to the user's locale.
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, count / cellsPerPercent,
                                    std::chars_format::general, 3);
  if (result.ec != std::errc()) return std::string();
  return std::string(text, result.ptr);
}

TPhysicalCount PeakOfEachElement(std::span<const TPhysicalCount> frames) {
  TPhysicalCount peak;
  for (const TPhysicalCount& c : frames) {
    peak.Red = std::max(peak.Red, c.Red);
    peak.Green = std::max(peak.Green, c.Green);
    peak.Blue = std::max(peak.Blue, c.Blue);
    peak.Lit = std::max(peak.Lit, c.Lit);
  }
  return peak;
}
