/*
 * Turns a chosen test light into one palette index per LED of the chain, then into a frame.
 * TestLightFrame passes the list from TestLightLeds to LedFrameOfLeds with the caller's options.
 * TestLightProblem is for the caller to ask: TestLightLeds does not call it, and lights nothing
 * for an LED number outside the chain.
 */
#include "core/live/testlights.h"

#include <iterator>

namespace {

constexpr std::uint8_t WhiteIndex = 6;

}  // namespace

TStatus TestLightProblem(TTestLight light, int number, const TWiring& wiring) {
  if (light != TTestLight::Led) return std::nullopt;
  const int count = LedCountOf(wiring);
  if (number >= 0 && number < count) return std::nullopt;
  return InvalidArgument("LED " + std::to_string(number) + ": the chain's LEDs are 0 to " +
                         std::to_string(count - 1));
}

std::vector<std::uint8_t> TestLightLeds(TTestLight light, int number, const TWiring& wiring) {
  const int count = LedCountOf(wiring);
  std::vector<std::uint8_t> leds(static_cast<std::size_t>(count),
                                 static_cast<std::uint8_t>(BlackIndex));
  // Has to come before the switch, since Chase takes a remainder by `count`.
  if (count == 0) return leds;
  switch (light) {
    case TTestLight::Led:
      if (number >= 0 && number < count) leds[static_cast<std::size_t>(number)] = WhiteIndex;
      break;
    case TTestLight::Chase:
      // The second remainder brings negative steps into range: with 10 LEDs, step -3 gives -3,
      // then 7.
      leds[static_cast<std::size_t>(((number % count) + count) % count)] = WhiteIndex;
      break;
    case TTestLight::PanelFirsts: {
      const int perPanel = wiring.Map ? count : wiring.PanelWidth * wiring.PanelHeight;
      constexpr std::size_t colours = std::size(TestPanelColours);
      // With 8 by 8 panels and 192 LEDs, this lights LEDs 0, 64 and 128.
      for (int panel = 0; panel * perPanel < count; ++panel) {
        leds[static_cast<std::size_t>(panel * perPanel)] =
            TestPanelColours[static_cast<std::size_t>(panel) % colours];
      }
      break;
    }
    case TTestLight::Corners: {
      const TDisplayLayout layout = DisplayLayoutOf(wiring);
      const TGridPoint corners[] = {{0, 0},
                                    {layout.Width - 1, 0},
                                    {0, layout.Height - 1},
                                    {layout.Width - 1, layout.Height - 1}};
      // On a display one LED wide the left and right corners coincide and the later colour stays:
      // green above, yellow below.
      for (std::size_t c = 0; c < std::size(corners); ++c) {
        const std::size_t place =
            static_cast<std::size_t>(corners[c].Y) * layout.Width + corners[c].X;
        const int led = layout.LedAt[place];
        if (led >= 0 && led < count) leds[static_cast<std::size_t>(led)] = TestCornerColours[c];
      }
      break;
    }
    case TTestLight::White:
      leds.assign(leds.size(), WhiteIndex);
      break;
  }
  return leds;
}

TLedFrame TestLightFrame(TTestLight light, int number, const TLedOptions& options) {
  return LedFrameOfLeds(TestLightLeds(light, number, options.Wiring), options);
}
