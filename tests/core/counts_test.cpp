// Lit-dot counts and the percentage text.
#include "core/field/counts.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <random>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace {

// The low byte is red, the next green and the third blue, so 0x0000FFFF is red plus green, which
// is yellow.
constexpr TColor kRed = 0x000000FF;
constexpr TColor kYellow = 0x0000FFFF;
constexpr TColor kWhite = 0x00FFFFFF;
constexpr TColor kGrey = 0x00999999;

// The reference text: %.3g keeps three significant digits and drops trailing zeros and a bare
// point. The smallest non-zero share, 100/1024 = 0.0977, is far above the 0.0001 below which %g
// turns to an exponent. snprintf follows LC_NUMERIC, so the comparison needs a locale with a full
// stop.
std::string CFormat(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3g", value);
  return text;
}

// ---------------------------------------------------------------------------
// PercentText

TEST(PercentText, MatchesTheCLibraryForEveryCount) {
  for (int count = 0; count <= CellCount; ++count) {
    // count * 100.0 / 1024 is exact in a double, as it divides a small whole number by a power of
    // two. Halfway cases are therefore true ties: 32 gives exactly 3.125, which becomes 3.12.
    EXPECT_EQ(PercentText(count), CFormat(count * 100.0 / 1024)) << count;
  }
}

TEST(PercentText, KnownValues) {
  const std::pair<int, const char*> table[] = {
      {0, "0"},
      {1, "0.0977"},
      {5, "0.488"},
      {10, "0.977"},
      {11, "1.07"},
      {15, "1.46"},
      {32, "3.12"},
      {96, "9.38"},
      {100, "9.77"},
      {256, "25"},
      {512, "50"},
      {1000, "97.7"},
      {1023, "99.9"},
      {1024, "100"},
      // Exactly halfway: rounded to the even digit.
      {192, "18.8"},
      {320, "31.2"},
      {448, "43.8"},
      {576, "56.2"},
      {704, "68.8"},
      {832, "81.2"},
      {960, "93.8"},
  };
  for (const auto& [count, text] : table) EXPECT_EQ(PercentText(count), text) << count;
}

TEST(PercentText, IsShortFixedPointWithoutASign) {
  for (int count = 0; count <= CellCount; ++count) {
    const std::string text = PercentText(count);
    SCOPED_TRACE(count);
    ASSERT_FALSE(text.empty());
    // The longest text is "0.0977", for a single cell.
    EXPECT_LE(text.size(), 6u) << text;
    // Digits and a full stop are all that may occur, which rules out a sign, an exponent and a
    // decimal comma.
    EXPECT_EQ(text.find_first_not_of("0123456789."), std::string::npos) << text;
    EXPECT_NE(text.back(), '.') << text;
    // A closing zero is wrong only after a point: "50" and "100" must keep theirs.
    if (text.find('.') != std::string::npos) {
      EXPECT_NE(text.back(), '0') << text;
    }
    // Counts 1 to 10 are below one percent (10 gives 0.977, 11 gives 1.07) and must keep the zero
    // before the point. rfind with position 0 tests the prefix only.
    if (count > 0 && count < 11) {
      EXPECT_EQ(text.rfind("0.", 0), 0u) << text;
    }
  }
}

// A locale that writes a decimal comma, found among those installed or built into
// `scratch`; empty when there is none to be had.
std::string CommaLocale(const std::filesystem::path& scratch) {
  // Trying a name also switches the whole process to it when setlocale succeeds. The name that
  // passes is left active, and the caller relies on this: it formats its texts without setting the
  // locale again.
  auto usable = [](const char* name) {
    return std::setlocale(LC_NUMERIC, name) != nullptr &&
           std::strcmp(std::localeconv()->decimal_point, ",") == 0;
  };
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8"}) {
    if (usable(name)) return name;
  }
  // localedef builds the locale from this source; without it there is nothing to compile.
  if (!std::filesystem::exists("/usr/share/i18n/locales/de_DE")) return {};
  std::filesystem::create_directories(scratch);
  // The output name contains a slash, so localedef writes to that folder rather than to the
  // system's locale archive. The timeout keeps a stuck build from stalling the test.
  const std::string command = "timeout 120 localedef -i de_DE -f UTF-8 '" +
                              (scratch / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
  // Only a failure to launch the command ends here. A build that fails with an exit status is
  // caught below, when the locale does not load.
  if (std::system(command.c_str()) == -1) return {};
  // LOCPATH names the parent folder, in which the C library looks up "de_DE.UTF-8". It has to be
  // set before setlocale is tried again.
  setenv("LOCPATH", scratch.c_str(), 1);
  if (usable("de_DE.UTF-8")) return "de_DE.UTF-8";
  unsetenv("LOCPATH");
  return {};
}

// A desktop toolkit adopts the user's locale at start-up; the percentage text must
// still use a full stop.
TEST(PercentText, UsesAFullStopWhateverTheLocale) {
  // The built locale's folder goes, and the C locale comes back, on every way out.
  struct TLocaleScratch {
    // The process id keeps test processes running at the same time out of each other's folder.
    std::filesystem::path Path = std::filesystem::path(testing::TempDir()) /
                                 ("speckwork-locale-" + std::to_string(getpid()));
    // This runs on the skip and on failures too. Without the reset, later tests in the process
    // that format with snprintf would get a comma. The error_code overload reports failure without
    // throwing, and a folder that was never created is no error.
    ~TLocaleScratch() {
      std::setlocale(LC_NUMERIC, "C");
      unsetenv("LOCPATH");
      std::error_code ignored;
      std::filesystem::remove_all(Path, ignored);
    }
  } scratch;
  const std::string locale = CommaLocale(scratch.Path);
  if (locale.empty()) GTEST_SKIP() << "no locale with a decimal comma available";
  // The comma locale is still active here. The three counts cover two decimals, four decimals with
  // a leading zero, and a whole number with no point.
  const std::string inLocale = PercentText(32);
  const std::string small = PercentText(1);
  const std::string whole = PercentText(512);

  EXPECT_EQ(inLocale, "3.12") << "in " << locale;
  EXPECT_EQ(small, "0.0977") << "in " << locale;
  EXPECT_EQ(whole, "50") << "in " << locale;
}

// ---------------------------------------------------------------------------
// Counts

TCellSamples Field(TColor ground, const std::vector<std::pair<int, TColor>>& cells = {}) {
  // Every cell gets the ground colour first, then the listed cells are overwritten in order, so
  // the last of two entries for one index wins. Indexes must lie in 0 to 1023.
  TCellSamples samples;
  samples.fill(ground);
  for (const auto& [index, colour] : cells) samples[index] = colour;
  return samples;
}

// One field and what both counts must say of it. `physical` is given as red, green, blue, lit;
// `visual` follows the first seven palette entries, and `total` is their sum.
struct CountCase {
  const char* name;
  TCellSamples samples;
  TPhysicalCount physical;
  std::array<int, 7> visual;
  int total;
};
// googletest finds this by argument-dependent lookup and prints the case name instead of the bytes
// of the whole struct.
void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name; }

std::vector<CountCase> CountCases() {
  std::vector<std::pair<int, TColor>> workedExample;
  // 10 red and 5 white cells scattered over the field, the last cell among them.
  for (int i = 0; i < 10; ++i) workedExample.push_back({i * 97 + 50, kRed});
  // The white cells are 1023, 823, 623, 423 and 223, none of them among the red cells 50, 147 up
  // to 923. An overlap would replace a red cell and break the expected 10 and 5.
  for (int i = 0; i < 5; ++i) workedExample.push_back({1023 - i * 200, kWhite});

  std::vector<std::pair<int, TColor>> onePerEntry;
  // All nine entries are placed, black and the mono grey included, yet only seven dots count as
  // lit. Each element is lit by four of them: its own colour, two mixed colours and white.
  for (int k = 0; k < 9; ++k) onePerEntry.push_back({k * 113 + 7, Palette[k]});

  // White adds to all three elements but is one lit dot: 10 red and 5 white cells give red 15,
  // green 5, blue 5, lit 15. An empty `visual` list means seven zeros.
  return {
      {"WorkedExample", Field(clBlack, workedExample), {15, 5, 5, 15}, {10, 0, 0, 0, 0, 0, 5}, 15},
      {"AllBlack", Field(clBlack), {0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0}, 0},
      {"AllWhite", Field(kWhite), {1024, 1024, 1024, 1024}, {0, 0, 0, 0, 0, 0, 1024}, 1024},
      {"AllGrey", Field(kGrey), {0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0}, 0},
      {"OneYellow", Field(clBlack, {{517, kYellow}}), {1, 1, 0, 1}, {0, 0, 0, 1, 0, 0, 0}, 1},
      {"AllYellow", Field(kYellow), {1024, 1024, 0, 1024}, {0, 0, 0, 1024, 0, 0, 0}, 1024},
      // Not the palette's green: lit, but lighting no element and of no colour.
      {"ColourNotInPalette", Field(clBlack, {{0, 0x0000FF00}}), {0, 0, 0, 1}, {}, 0},
      {"NearGreyIsLit", Field(kGrey, {{1023, 0x00989999}}), {0, 0, 0, 1}, {}, 0},
      {"OneOfEachEntry", Field(clBlack, onePerEntry), {4, 4, 4, 7}, {1, 1, 1, 1, 1, 1, 1}, 7},
      {"FirstAndLastCell",
       Field(clBlack, {{0, Palette[2]}, {1023, Palette[5]}}),
       {0, 1, 2, 2},
       {0, 0, 1, 0, 0, 1, 0},
       2},
  };
}

class CountTest : public testing::TestWithParam<CountCase> {};

TEST_P(CountTest, PhysicalAndVisualCounts) {
  const CountCase& c = GetParam();
  const TPhysicalCount physical = CountPhysical(c.samples);
  EXPECT_EQ(physical.Red, c.physical.Red);
  EXPECT_EQ(physical.Green, c.physical.Green);
  EXPECT_EQ(physical.Blue, c.physical.Blue);
  EXPECT_EQ(physical.Lit, c.physical.Lit);

  const TVisualCount visual = CountVisual(c.samples);
  EXPECT_EQ(visual.Colors, c.visual);
  EXPECT_EQ(visual.Total, c.total);
}

INSTANTIATE_TEST_SUITE_P(Counts, CountTest, testing::ValuesIn(CountCases()),
                         [](const testing::TestParamInfo<CountCase>& info) {
                           // googletest requires these names to be unique and made of letters,
                           // digits or underscores.
                           return std::string(info.param.name);
                         });

TEST(Counts, WorkedExampleShownAsPercentages) {
  TCellSamples samples = Field(clBlack);
  // The same 10 red and 5 white as the worked case above, placed elsewhere. 15 of 1024 is 1.4648
  // percent: the text rounds it to 1.46 and the bar position truncates it to 1.
  for (int i = 0; i < 10; ++i) samples[i * 3] = kRed;
  for (int i = 0; i < 5; ++i) samples[600 + i] = kWhite;

  const TPhysicalCount physical = CountPhysical(samples);
  EXPECT_EQ(PercentText(physical.Red), "1.46");
  EXPECT_EQ(PercentText(physical.Green), "0.488");
  EXPECT_EQ(PercentText(physical.Blue), "0.488");
  EXPECT_EQ(PercentText(physical.Lit), "1.46");
  EXPECT_EQ(OccupancyPosition(physical.Lit), 1);

  const TVisualCount visual = CountVisual(samples);
  const char* expected[7] = {"0.977", "0", "0", "0", "0", "0", "0.488"};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(PercentText(visual.Colors[i]), expected[i]) << i;
  EXPECT_EQ(PercentText(visual.Total), "1.46");
  EXPECT_EQ(OccupancyPosition(visual.Total), 1);
}

// On fields of palette colours the two counts agree: the lit dots are those of the
// seven colours, and each element's count is the sum of the colours that light it.
TEST(Counts, AgreeOnFieldsOfPaletteColours) {
  // A fixed seed gives the same fields on every run. Unsigned overflow wraps by definition, and
  // the upper bits are used because the low bits of such a generator repeat after short cycles.
  unsigned state = 12345;
  for (int round = 0; round < 50; ++round) {
    TCellSamples samples;
    for (TColor& s : samples) {
      state = state * 1103515245u + 12345u;
      s = Palette[(state >> 16) % 9];
    }
    const TPhysicalCount physical = CountPhysical(samples);
    const TVisualCount visual = CountVisual(samples);
    const auto& v = visual.Colors;
    EXPECT_EQ(physical.Lit, visual.Total);
    // Entries 0, 1 and 2 light red, green and blue alone, 3 lights red and green, 4 red and blue,
    // 5 green and blue, and 6 all three. Reordering the palette breaks these sums.
    EXPECT_EQ(physical.Red, v[0] + v[3] + v[4] + v[6]);
    EXPECT_EQ(physical.Green, v[1] + v[3] + v[5] + v[6]);
    EXPECT_EQ(physical.Blue, v[2] + v[4] + v[5] + v[6]);
    int sum = 0;
    for (const int n : v) sum += n;
    EXPECT_EQ(visual.Total, sum);
  }
}

// Colours outside the palette, near ones and ones that share a palette colour's
// place in the counts' lookup among them, against the counts' definitions
// written out colour by colour.
TEST(Counts, MatchTheirDefinitionsForAnyColour) {
  // The standard fixes this generator's output for a given seed, so a failing round can be
  // repeated.
  std::mt19937 random(2024);
  for (int round = 0; round < 200; ++round) {
    TCellSamples samples;
    for (TColor& s : samples) {
      const TColor palette = Palette[random() % 9];
      switch (random() % 3) {
        case 0:
          s = palette;
          break;
        case 1:
          // The shift stays within the 24 colour bits. Grey 0x00999999 with bit 0 flipped becomes
          // 0x00999998, which is lit but no longer the palette's grey.
          s = palette ^ (1u << (random() % 24));  // one bit away from a palette colour
          break;
        default:
          s = random() & 0x00FFFFFFu;
      }
    }
    TPhysicalCount expected;
    std::array<int, 7> colours{};
    for (const TColor s : samples) {
      expected.Red += LightsRed(s);
      expected.Green += LightsGreen(s);
      expected.Blue += LightsBlue(s);
      // Lit is defined by exclusion: anything but exact black and exact mono grey counts. The
      // seven colours need an exact match instead, so Lit may exceed the visual total here, unlike
      // on fields of palette colours.
      expected.Lit += s != Palette[BlackIndex] && s != Palette[MonoIndex];
      for (int i = 0; i < 7; ++i) colours[i] += s == Palette[i];
    }
    const TPhysicalCount physical = CountPhysical(samples);
    // ASSERT stops at the first wrong round rather than repeating the failure through the
    // remaining ones.
    ASSERT_EQ(physical.Red, expected.Red) << round;
    ASSERT_EQ(physical.Green, expected.Green) << round;
    ASSERT_EQ(physical.Blue, expected.Blue) << round;
    ASSERT_EQ(physical.Lit, expected.Lit) << round;
    const TVisualCount visual = CountVisual(samples);
    ASSERT_EQ(visual.Colors, colours) << round;
    int total = 0;
    for (const int n : colours) total += n;
    ASSERT_EQ(visual.Total, total) << round;
  }
}

// ---------------------------------------------------------------------------
// Occupancy bar

TEST(Occupancy, WholePercentTruncated) {
  // The pairs sit on both sides of a step: 1013 is 98.93 percent and gives 98, 1014 is 99.02 and
  // gives 99. 1023 stays at 99, so only a full field shows 100.
  const std::pair<int, int> table[] = {{0, 0},     {1, 0},     {10, 0},    {11, 1},
                                       {15, 1},    {256, 25},  {512, 50},  {1013, 98},
                                       {1014, 99}, {1023, 99}, {1024, 100}};
  for (const auto& [count, position] : table)
    EXPECT_EQ(OccupancyPosition(count), position) << count;
  for (int count = 0; count <= CellCount; ++count) {
    EXPECT_EQ(OccupancyPosition(count), static_cast<int>(count * 100.0 / 1024)) << count;
  }
}

// ---------------------------------------------------------------------------
// The peak of an animation: each element's own peak, and the elements each frame
// lights (the frame that draws the most is chosen by the bytes it is sent:
// live_encoders_test.cpp)

TEST(Peak, EachElementPeaksOnItsOwnAndEachFrameLightsItsElements) {
  const TPhysicalCount allRed = CountPhysical(Field(kRed));
  const TPhysicalCount allBlue = CountPhysical(Field(Palette[2]));
  const TPhysicalCount allWhite = CountPhysical(Field(kWhite));
  const TPhysicalCount allGrey = CountPhysical(Field(kGrey));
  const TPhysicalCount dark = CountPhysical(Field(clBlack));
  TCellSamples halfYellow = Field(clBlack);
  for (int n = 0; n < 512; ++n) halfYellow[n] = kYellow;
  const TPhysicalCount yellowHalf = CountPhysical(halfYellow);  // 512 red, 512 green
  TCellSamples yellowAndBlue = halfYellow;
  // The blue fills exactly the cells the yellow left dark. All 1024 dots are lit, but 1536
  // elements are, because each yellow dot lights two.
  for (int n = 512; n < 1024; ++n) yellowAndBlue[n] = Palette[2];
  const TPhysicalCount mixed = CountPhysical(yellowAndBlue);  // 512 red, 512 green, 512 blue
  // EachElement takes the maximum of each member separately, Lit included, so its values may come
  // from different frames. LitElements holds one number per frame, in frame order.
  struct TCase {
    const char* Name;
    std::vector<TPhysicalCount> Frames;
    TPhysicalCount EachElement;
    std::vector<int> LitElements;  // of each frame
  };
  const TCase cases[] = {
      // The per-element peak says red 1024 and blue 1024; no frame lights both.
      {"RedThenBlue", {allRed, allBlue}, {1024, 0, 1024, 1024}, {1024, 1024}},
      {"WhiteInTheMiddle",
       {allRed, allWhite, allBlue},
       {1024, 1024, 1024, 1024},
       {1024, 3072, 1024}},
      {"AllRedThenHalfYellow", {allRed, yellowHalf}, {1024, 512, 0, 1024}, {1024, 1024}},
      {"HalfYellowThenAllBlue",
       {yellowHalf, allBlue, dark},
       {512, 512, 1024, 1024},
       {1024, 1024, 0}},
      {"MixedLeadsInNoElement",
       {allRed, mixed, allBlue},
       {1024, 512, 1024, 1024},
       {1024, 1536, 1024}},
      // Grey is no lit dot and lights no element in the counts.
      {"GreyLightsNothing", {allGrey, dark}, {0, 0, 0, 0}, {0, 0}},
      {"OneFrame", {yellowHalf}, {512, 512, 0, 512}, {1024}},
      {"NoFrames", {}, {0, 0, 0, 0}, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // With no frames every peak must be zero.
    const TPhysicalCount each = PeakOfEachElement(c.Frames);
    EXPECT_EQ(each.Red, c.EachElement.Red);
    EXPECT_EQ(each.Green, c.EachElement.Green);
    EXPECT_EQ(each.Blue, c.EachElement.Blue);
    EXPECT_EQ(each.Lit, c.EachElement.Lit);
    std::vector<int> lit;
    // The number is red plus green plus blue, not the lit dots: the half-yellow frame has 512 lit
    // dots and 1024 lit elements, all white has 3072.
    for (const TPhysicalCount& frame : c.Frames) lit.push_back(LitElementsOf(frame));
    EXPECT_EQ(lit, c.LitElements);
  }
}

}  // namespace
