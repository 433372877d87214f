// Test lights on memory: which LEDs of the chain each lights, in which colour,
// for one panel, four panels wired from the bottom-left and an LED map, worked
// out here from the layouts' own descriptions; and their frames as any frame is
// sent (colour order, brightness, budget).
#include "core/live/testlights.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

constexpr std::uint8_t Red = 0, Green = 1, Blue = 2, Yellow = 3, White = 6, Black = 8;

// Four 16 x 16 serpentine panels, 2 x 2, the first LED of each and the first
// panel at the bottom-left, the panels in rows.
TWiring FourPanels() {
  TWiring w;
  w.PanelWidth = w.PanelHeight = 16;
  w.PanelsAcross = w.PanelsDown = 2;
  w.First = TCorner::BottomLeft;
  w.Serpentine = true;
  w.Panels.First = TCorner::BottomLeft;
  return w;
}
// Its LED at place (x, y): the panel counted from the bottom-left, rows of a
// panel from its bottom, every odd row right to left.
int FourPanelLedOf(int x, int y) {
  const int panel = (1 - y / 16) * 2 + x / 16;
  const int line = 15 - y % 16;
  const int along = line % 2 == 1 ? 15 - x % 16 : x % 16;
  return panel * 256 + line * 16 + along;
}

// A 3 x 2 map with no LED at its top-left place: LEDs 0..4 row by row after it.
TWiring SmallMap() {
  TWiring w;
  w.Map = TLedMap{3, 2, {-1, 0, 1, 2, 3, 4}, {}};
  return w;
}

// The lit LEDs of a chain and their colours.
std::map<int, int> Lit(const std::vector<std::uint8_t>& leds) {
  std::map<int, int> lit;
  for (std::size_t led = 0; led < leds.size(); ++led) {
    if (leds[led] != Black) lit[static_cast<int>(led)] = leds[led];
  }
  return lit;
}

TEST(TestLights, EachLightsTheLedsItNamesInTheirColours) {
  struct TCase {
    const char* Name;
    TWiring Wiring;
    TTestLight Light;
    int Number;
    std::map<int, int> Lit;
  };
  const TCase cases[] = {
      {"LedOnOnePanel", TWiring{}, TTestLight::Led, 5, {{5, White}}},
      {"LastLed", FourPanels(), TTestLight::Led, 1023, {{1023, White}}},
      {"ChaseStep", TWiring{}, TTestLight::Chase, 40, {{40, White}}},
      {"ChaseGoesRound", TWiring{}, TTestLight::Chase, 1024 + 3, {{3, White}}},
      {"ChaseOnAMap", SmallMap(), TTestLight::Chase, 7, {{2, White}}},
      {"OnePanelsFirst", TWiring{}, TTestLight::PanelFirsts, 0, {{0, Red}}},
      {"FourPanelsFirsts",
       FourPanels(),
       TTestLight::PanelFirsts,
       0,
       {{0, Red}, {256, Green}, {512, Blue}, {768, Yellow}}},
      {"AMapIsOnePanel", SmallMap(), TTestLight::PanelFirsts, 0, {{0, Red}}},
      {"CornersOfOnePanel",
       TWiring{},
       TTestLight::Corners,
       0,
       {{0, Red}, {31, Green}, {992, Blue}, {1023, Yellow}}},
      {"CornersOfFourPanels",
       FourPanels(),
       TTestLight::Corners,
       0,
       {{FourPanelLedOf(0, 0), Red},
        {FourPanelLedOf(31, 0), Green},
        {FourPanelLedOf(0, 31), Blue},
        {FourPanelLedOf(31, 31), Yellow}}},
      // No LED at the map's top-left: three corners light.
      {"CornersOfAMap", SmallMap(), TTestLight::Corners, 0, {{1, Green}, {2, Blue}, {4, Yellow}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_FALSE(DisplayProblem(c.Wiring));
    EXPECT_FALSE(TestLightProblem(c.Light, c.Number, c.Wiring));
    const std::vector<std::uint8_t> leds = TestLightLeds(c.Light, c.Number, c.Wiring);
    EXPECT_EQ(static_cast<int>(leds.size()), LedCountOf(c.Wiring));
    EXPECT_EQ(Lit(leds), c.Lit);
  }
  // Checked against the layout's own numbering: the four-panel corners are
  // where that build's data line is at its ends and panel edges.
  EXPECT_EQ(FourPanelLedOf(0, 31), 0);
  EXPECT_EQ(FourPanelLedOf(31, 0), 1008);
}

TEST(TestLights, EveryLedWhiteAndPanelColoursGoRound) {
  const std::vector<std::uint8_t> white = TestLightLeds(TTestLight::White, 0, FourPanels());
  EXPECT_EQ(white, std::vector<std::uint8_t>(1024, White));
  // Eight panels of 8 x 16: the colours of seven panels, then red again.
  TWiring eight;
  eight.PanelWidth = 8;
  eight.PanelHeight = 16;
  eight.PanelsAcross = 4;
  eight.PanelsDown = 2;
  std::map<int, int> firsts;
  for (int panel = 0; panel < 8; ++panel) firsts[panel * 128] = panel < 7 ? panel : Red;
  EXPECT_EQ(Lit(TestLightLeds(TTestLight::PanelFirsts, 0, eight)), firsts);
}

TEST(TestLights, AnLedOutsideTheChainIsRefused) {
  for (const int number : {-1, 1024, 5000}) {
    const TStatus problem = TestLightProblem(TTestLight::Led, number, TWiring{});
    ASSERT_TRUE(problem) << number;
    EXPECT_EQ(problem->Kind, TErrorKind::InvalidArgument);
    EXPECT_EQ(problem->Reason,
              "LED " + std::to_string(number) + ": the chain's LEDs are 0 to 1023");
    EXPECT_TRUE(Lit(TestLightLeds(TTestLight::Led, number, TWiring{})).empty());
  }
  EXPECT_EQ(TestLightProblem(TTestLight::Led, 5, SmallMap())->Reason,
            "LED 5: the chain's LEDs are 0 to 4");
  EXPECT_FALSE(TestLightProblem(TTestLight::Led, 4, SmallMap()));
  EXPECT_FALSE(TestLightProblem(TTestLight::Chase, 5000, TWiring{}));
}

// A test light's frame is sent as any frame: in the colour order, dimmed by the
// brightness, and within the budget the live output applies.
TEST(TestLights, TheFrameKeepsTheColourOrderBrightnessAndBudget) {
  TLedOptions options;
  options.Wiring = FourPanels();
  options.Order = TColorOrder::Grb;
  options.Brightness = 128;
  const TLedFrame firsts = TestLightFrame(TTestLight::PanelFirsts, 0, options);
  ASSERT_EQ(firsts.Channels.size(), 3u * 1024);
  const auto bytes = [&](const TLedFrame& frame, int led) {
    const std::size_t at = 3 * static_cast<std::size_t>(led);
    return std::vector<int>{frame.Channels[at], frame.Channels[at + 1], frame.Channels[at + 2]};
  };
  EXPECT_EQ(bytes(firsts, 0), (std::vector<int>{0, 128, 0}));      // red, green first
  EXPECT_EQ(bytes(firsts, 256), (std::vector<int>{119, 0, 0}));    // green: 238 * 128 / 255
  EXPECT_EQ(bytes(firsts, 768), (std::vector<int>{128, 128, 0}));  // yellow
  EXPECT_EQ(bytes(firsts, 1), (std::vector<int>{0, 0, 0}));

  // All white at a budget of 1,500 mA: dimmed just as a white field is.
  options.Brightness = 255;
  options.BudgetMa = 1500;
  options.Wiring = TWiring{};
  const TLedFrame white = TestLightFrame(TTestLight::White, 0, options);
  EXPECT_TRUE(white.OverBudget);
  EXPECT_LE(white.SentMa, 1500);
  EXPECT_EQ(white.AskedMa, 1024 * 60);
  TCellIndices field{};
  field.fill(White);
  EXPECT_EQ(white, LedFrameOf(TCellGrid(field), options));
}

TEST(LedFrameOfLeds, TakesTheChainsLedsAndNoMore) {
  TLedOptions options;
  options.Wiring = SmallMap();  // 5 LEDs
  // Short: the rest black. An index past black is black. Long: cut to the chain.
  const struct {
    std::vector<std::uint8_t> Leds;
    std::vector<std::uint8_t> Channels;
  } cases[] = {
      {{Red}, {255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {{9, 200, Blue}, {0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0}},
      {{Black, Black, Black, Black, White, Red},
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LedFrameOfLeds(c.Leds, options).Channels, c.Channels);
  }
}

}  // namespace
