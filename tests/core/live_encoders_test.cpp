// Live output on memory: the LED frame (wiring, colour order, brightness, current
// budget) and every protocol's bytes, checked field by field against the
// protocols' published layouts.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/live/artnet.h"
#include "core/live/ddp.h"
#include "core/live/e131.h"
#include "core/live/ledframe.h"
#include "core/live/livesender.h"
#include "core/live/opc.h"
#include "core/live/refresh.h"
#include "core/live/serialframes.h"
#include "core/live/target.h"

namespace {

using TBytes = std::vector<std::uint8_t>;

// Palette indices, used both as cell values and to look up the expected channel bytes. Index 0 is
// red, so a zeroed field is a red one and not a dark one.
constexpr int kRed = 0, kGreen = 1, kBlue = 2, kWhite = 6, kGrey = 7, kBlack = 8;

// The array is filled with black explicitly because black is index 8. Zero-initialising it would
// light every dot red and spoil the tests that expect the remaining LEDs to be 0.
TCellIndices Dark() {
  TCellIndices cells;
  cells.fill(kBlack);
  return cells;
}

// Cells are stored row by row, so dot (5, 2) is cell 2 * 32 + 5 = 69.
int At(int x, int y) { return y * FieldCells + x; }

// Reads two bytes, the most significant first, so {0x02, 0x6C} gives 0x026C. There is no bounds
// check, so callers assert the packet's size before they read fields from it.
unsigned Big16(const TBytes& b, std::size_t at) { return (b[at] << 8) | b[at + 1]; }
// The high half is widened before the shift, which keeps the result unsigned even when its top bit
// is set.
unsigned long Big32(const TBytes& b, std::size_t at) {
  return (static_cast<unsigned long>(Big16(b, at)) << 16) | Big16(b, at + 2);
}

// A channel pattern that tells every byte apart from its neighbours.
TBytes Ramp(std::size_t size) {
  TBytes bytes(size);
  // Since 7 is odd, i * 7 alone would repeat exactly every 256 bytes. Adding i / 256 shifts each
  // block by one: byte 0 is 0 and byte 256 is 1. Data taken from the wrong 510-byte universe
  // therefore differs too, by 243 or 244 modulo 256.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
  return bytes;
}

// ---------------------------------------------------------------------------
// The LED frame

TEST(LedFrame, EveryColourOrderPutsTheElementsWhereItsNameSays) {
  // Each of the first three dots lights a different element, so their nine bytes show the whole
  // permutation. With GRB, red (255, 0, 0) goes out as 0, 255, 0 and green (0, 238, 0) as 238, 0,
  // 0.
  TCellIndices cells = Dark();
  cells[0] = kRed;    // 255, 0, 0
  cells[1] = kGreen;  // 0, 238, 0
  cells[2] = kBlue;   // 0, 0, 255
  struct TCase {
    const char* Name;
    TBytes FirstThreeLeds;
  };
  // The last name is in lower case on purpose: it must be read as the same order as BGR.
  const TCase cases[] = {
      {"RGB", {255, 0, 0, 0, 238, 0, 0, 0, 255}}, {"RBG", {255, 0, 0, 0, 0, 238, 0, 255, 0}},
      {"GRB", {0, 255, 0, 238, 0, 0, 0, 0, 255}}, {"GBR", {0, 0, 255, 238, 0, 0, 0, 255, 0}},
      {"BRG", {0, 255, 0, 0, 0, 238, 255, 0, 0}}, {"bgr", {0, 0, 255, 0, 238, 0, 255, 0, 0}},
  };
  for (const TCase& c : cases) {
    TLedOptions options;
    const auto order = ColorOrderOf(c.Name);
    ASSERT_TRUE(order) << c.Name;
    options.Order = *order;
    const TLedFrame frame = LedFrameOf(cells, options);
    // 32 x 32 LEDs of three channels make 3072 bytes. This has to hold before the slices below
    // take iterators into the vector.
    ASSERT_EQ(frame.Channels.size(), 3072u);
    EXPECT_EQ(TBytes(frame.Channels.begin(), frame.Channels.begin() + 9), c.FirstThreeLeds)
        << c.Name;
    // Channel 9 is the first byte of the fourth LED, whose dot is black, so the lit dots have not
    // spilled past their nine bytes.
    EXPECT_EQ(frame.Channels[9], 0) << c.Name;
  }
  // Four letters are refused, and so is a name of the right length that repeats one element and
  // lacks another.
  EXPECT_FALSE(ColorOrderOf("RGBW"));
  EXPECT_FALSE(ColorOrderOf("RRB"));
  EXPECT_EQ(ColorOrderName(TColorOrder::Gbr), "GBR");
}

// The list the window offers and the command line names: every order once, RGB
// (the default) first, each name read back as the order it names.
TEST(LedFrame, TheColourOrderListNamesEveryOrderOnce) {
  const std::vector<std::string> names = ColorOrderNames();
  EXPECT_EQ(names, (std::vector<std::string>{"RGB", "RBG", "GRB", "GBR", "BRG", "BGR"}));
  std::vector<TColorOrder> seen;
  for (const std::string& name : names) {
    const std::optional<TColorOrder> order = ColorOrderOf(name);
    ASSERT_TRUE(order) << name;
    EXPECT_EQ(ColorOrderName(*order), name);
    // The order must not have been seen under an earlier name. The round trip above could not show
    // this by itself if two entries of the list were the same.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), *order), 0) << name;
    seen.push_back(*order);
  }
  // A value-initialised TColorOrder is the order a caller gets without choosing one. An empty
  // optional never equals a value, so this also fails if the first name cannot be read.
  EXPECT_EQ(ColorOrderOf(names.front()), TColorOrder{});
}

// The wiring is applied as rotation, then mirroring, then the reversal of odd rows. Row parity
// counts after the rotation: dot (5, 2) turned by 90 degrees lands on (31 - 2, 5) = (29, 5), and
// although its own row 2 is even, row 5 is odd and runs backwards, giving LED 5 * 32 + 2 = 162.
TEST(LedFrame, OneLitDotLandsOnTheLedTheWiringRulesName) {
  struct TCase {
    int X, Y;
    TWiring Wiring;
    int Led;
  };
  // The wiring's fields are, in order, odd rows reversed, clockwise degrees, mirrored left to
  // right and mirrored top to bottom. For 270 degrees, (5, 2) goes to (2, 31 - 5) = (2, 26), which
  // is LED 834.
  const TCase cases[] = {
      {5, 2, {}, 2 * 32 + 5},
      {5, 3, {true, 0, false, false}, 3 * 32 + 26},    // odd row runs right to left
      {5, 2, {true, 0, false, false}, 2 * 32 + 5},     // even row does not
      {0, 0, {false, 90, false, false}, 31},           // clockwise: top-left to top-right
      {5, 2, {true, 90, false, false}, 5 * 32 + 2},    // to (29, 5), odd row reversed
      {5, 2, {true, 90, true, false}, 5 * 32 + 29},    // to (29, 5), mirrored to (2, 5)
      {5, 2, {false, 180, false, true}, 2 * 32 + 26},  // to (26, 29), mirrored to (26, 2)
      {5, 2, {false, 270, false, false}, 26 * 32 + 2},
  };
  for (const TCase& c : cases) {
    TCellIndices cells = Dark();
    cells[At(c.X, c.Y)] = kWhite;
    TLedOptions options;
    options.Wiring = c.Wiring;
    const TLedFrame frame = LedFrameOf(cells, options);
    // Every LED is checked, not just the expected one, so a dot that lights two LEDs fails as
    // well. White has 255 in each channel, so reading the first of the three is enough.
    for (int led = 0; led < LedCount; ++led) {
      const int expected = led == c.Led ? 255 : 0;
      ASSERT_EQ(frame.Channels[3 * led], expected)
          << "dot (" << c.X << ", " << c.Y << ") rotate " << c.Wiring.Rotate << " LED " << led;
    }
  }
}

// Scaling multiplies first and then divides by 255, rounding down: 238 * 128 / 255 is 119 and 153
// * 128 / 255 is 76. Brightness 0 must still give a full-length frame of zeros, so that the LEDs
// are told to go dark.
TEST(LedFrame, BrightnessScalesEveryValueDown) {
  TCellIndices cells = Dark();
  cells[0] = kGreen;
  cells[1] = kGrey;
  TLedOptions options;
  options.Brightness = 128;
  const TLedFrame frame = LedFrameOf(cells, options);
  EXPECT_EQ(frame.Level, 128);
  EXPECT_EQ(frame.Channels[1], 238 * 128 / 255);
  EXPECT_EQ(frame.Channels[3], 153 * 128 / 255);
  options.Brightness = 0;
  const TLedFrame off = LedFrameOf(cells, options);
  EXPECT_EQ(off.Channels, TBytes(3072, 0));
}

// What a chain draws, worked out here from the bytes alone: each byte / 255
// times the current of the element it goes to, rounded up to a whole mA.
int DrawnMa(const TBytes& channels, TColorOrder order, const TElementCurrents& ma) {
  // Which element each of an LED's three bytes goes to, in `order`.
  const std::string name(ColorOrderName(order));
  long long total = 0;
  for (std::size_t at = 0; at < channels.size(); ++at) {
    const char element = name[at % 3];
    total += channels[at] * (element == 'R' ? ma.Red : element == 'G' ? ma.Green : ma.Blue);
  }
  return static_cast<int>((total + 254) / 255);
}

// A field all of one palette colour.
TCellIndices Uniform(int colour) {
  TCellIndices cells;
  cells.fill(static_cast<std::uint8_t>(colour));
  return cells;
}

TEST(LedFrame, TheCurrentIsWhatTheBytesSentDraw) {
  struct TCase {
    const char* Name;
    int Colour;
    TElementCurrents Ma;
    TColorOrder Order;
    int Brightness;
    int SentMa;
  };
  const TElementCurrents ws2812{16, 11, 15};
  const TCase cases[] = {
      {"Red", kRed, SameCurrents(20), TColorOrder::Rgb, 255, 20480},
      {"White", kWhite, SameCurrents(20), TColorOrder::Rgb, 255, 61440},
      // Grey goes out at 0x99 on all three elements: 1024 x 3 x 153 / 255 x 20.
      {"Grey", kGrey, SameCurrents(20), TColorOrder::Rgb, 255, 36864},
      // Green goes out at 0xEE: 1024 x 238 / 255 x 20 = 19114.7, rounded up.
      {"Green", kGreen, SameCurrents(20), TColorOrder::Rgb, 255, 19115},
      {"Black", kBlack, SameCurrents(20), TColorOrder::Rgb, 255, 0},
      // After brightness: grey's bytes 153 * 128 / 255 = 76.
      {"GreyAtHalf", kGrey, SameCurrents(20), TColorOrder::Rgb, 128, 18312},
      {"NoCurrent", kWhite, SameCurrents(0), TColorOrder::Rgb, 255, 0},
      // A current for each element, whatever the colour order moves where.
      {"WhiteEach", kWhite, ws2812, TColorOrder::Rgb, 255, 1024 * (16 + 11 + 15)},
      {"RedEachGrb", kRed, ws2812, TColorOrder::Grb, 255, 1024 * 16},
      {"GreenEachBgr", kGreen, ws2812, TColorOrder::Bgr, 255, 10514},
      {"BlueEachBrg", 2, ws2812, TColorOrder::Brg, 255, 1024 * 15},
      {"GreyEachGbr", kGrey, ws2812, TColorOrder::Gbr, 255, 25805},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TLedOptions options;
    options.ElementMa = c.Ma;
    options.Order = c.Order;
    options.Brightness = c.Brightness;
    const TLedFrame frame = LedFrameOf(Uniform(c.Colour), options);
    EXPECT_EQ(frame.SentMa, c.SentMa);
    EXPECT_EQ(frame.AskedMa, c.SentMa);
    EXPECT_EQ(DrawnMa(frame.Channels, c.Order, c.Ma), c.SentMa);
    EXPECT_EQ(CurrentMaOf(frame.Channels, c.Order, c.Ma), c.SentMa);
  }
}

TEST(LedFrame, ABudgetDimsTheFrameJustEnoughToStayWithinIt) {
  TCellIndices cells = Dark();
  for (int n = 0; n < 10; ++n) cells[n] = kWhite;   // 10 x 3 x 255
  for (int n = 10; n < 15; ++n) cells[n] = kRed;    // 5 x 255
  for (int n = 15; n < 100; ++n) cells[n] = kGrey;  // 85 x 3 x 153: 3760 mA in all at 20 mA
  struct TCase {
    TElementCurrents Ma;
    int BudgetMa, Brightness;
    int Level;
    bool Over;
    int AskedMa, SentMa;
  };
  const TCase cases[] = {
      {SameCurrents(20), 0, 255, 255, false, 3760, 3760},     // no budget
      {SameCurrents(20), 3760, 255, 255, false, 3760, 3760},  // exactly within
      {SameCurrents(20), 3759, 255, 254, true, 3760, 3738},
      {SameCurrents(20), 350, 255, 24, true, 3760, 346},
      {SameCurrents(20), 350, 100, 24, true, 1475, 346},
      {SameCurrents(20), 350, 20, 20, false, 295, 295},  // brightness 20 is within already
      {SameCurrents(60), 350, 255, 8, true, 11280, 306},
      {{16, 11, 15}, 1000, 255, 96, true, 2642, 987},
      {SameCurrents(20), 1, 255, 0, true, 3760, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.BudgetMa);
    TLedOptions options;
    options.ElementMa = c.Ma;
    options.BudgetMa = c.BudgetMa;
    options.Brightness = c.Brightness;
    const TLedFrame frame = LedFrameOf(cells, options);
    EXPECT_EQ(frame.Level, c.Level);
    EXPECT_EQ(frame.OverBudget, c.Over);
    EXPECT_EQ(frame.AskedMa, c.AskedMa);
    EXPECT_EQ(frame.SentMa, c.SentMa);
    EXPECT_EQ(frame.Channels[0], 255 * c.Level / 255);
    EXPECT_EQ(frame.Channels[3 * 15], 153 * c.Level / 255);
    EXPECT_EQ(DrawnMa(frame.Channels, options.Order, c.Ma), c.SentMa);
    EXPECT_EQ(BudgetText(frame, options).has_value(), c.Over);
    if (c.BudgetMa > 0) {
      EXPECT_LE(frame.SentMa, c.BudgetMa);
    }
    // Just enough: one level more would draw more than the budget.
    if (c.Over) {
      TLedOptions brighter = options;
      brighter.BudgetMa = 0;
      brighter.Brightness = c.Level + 1;
      EXPECT_GT(LedFrameOf(cells, brighter).SentMa, c.BudgetMa);
    }
  }
  TLedOptions options;
  options.BudgetMa = 350;
  const auto text = BudgetText(LedFrameOf(cells, options), options);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text,
            "draws 3760 mA, over the budget of 350 mA: dimmed to 9.4% (level 24 of 255), 346 mA");
}

// A supply sized by the budget carries what the dimmed bytes draw: a grey field
// is dimmed, and a green one no more than it must be.
TEST(LedFrame, TheBudgetHoldsForGreyAndGreenAsSent) {
  struct TCase {
    const char* Name;
    int Colour;
    int BudgetMa;
    int Level;
    int SentMa;
    int BrighterMa;  // what one level more would draw
  };
  const TCase cases[] = {
      // At 20 mA an element a grey field draws 36,864 mA undimmed.
      {"GreyField", kGrey, 2000, 14, 1928, 2169},
      // Counted as lit elements at full current it would be dimmed to level 124,
      // 9,236 mA as sent.
      {"GreenField", kGreen, 10000, 133, 9959, 10040},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TLedOptions options;
    options.BudgetMa = c.BudgetMa;
    const TLedFrame frame = LedFrameOf(Uniform(c.Colour), options);
    EXPECT_TRUE(frame.OverBudget);
    EXPECT_EQ(frame.Level, c.Level);
    EXPECT_EQ(frame.SentMa, c.SentMa);
    EXPECT_EQ(DrawnMa(frame.Channels, options.Order, options.ElementMa), c.SentMa);
    TLedOptions brighter;
    brighter.Brightness = c.Level + 1;
    EXPECT_EQ(LedFrameOf(Uniform(c.Colour), brighter).SentMa, c.BrighterMa);
  }
}

TEST(LedFrame, AnAnimationIsDimmedAsAWholeByItsHeaviestFrame) {
  // 100 white dots (300 elements, 6000 mA), then 400 (1200 elements, 24000 mA),
  // then none.
  std::vector<TAnimationFrame> frames(3);
  for (TAnimationFrame& frame : frames) frame.Cells = Dark();
  for (int n = 0; n < 100; ++n) frames[0].Cells[n] = kWhite;
  for (int n = 0; n < 400; ++n) frames[1].Cells[n] = kWhite;
  struct TCase {
    int BudgetMa, Brightness;
    int Level;
    bool Over;
    std::array<int, 3> AskedMa, SentMa;
  };
  const TCase cases[] = {
      {0, 255, 255, false, {6000, 24000, 0}, {6000, 24000, 0}},  // no budget
      // 1500 * 255 / 24000; the light frame alone would get 63
      {1500, 255, 15, true, {6000, 24000, 0}, {353, 1412, 0}},
      // the light frame alone fits; the heavy one does not
      {6000, 255, 63, true, {6000, 24000, 0}, {1483, 5930, 0}},
      {24000, 255, 255, false, {6000, 24000, 0}, {6000, 24000, 0}},  // exactly within
      {1500, 10, 10, false, {236, 942, 0}, {236, 942, 0}},           // within already
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.BudgetMa);
    TLedOptions options;
    options.BudgetMa = c.BudgetMa;
    options.Brightness = c.Brightness;
    const std::vector<TLedFrame> made = LedFramesOf(frames, options);
    ASSERT_EQ(made.size(), 3u);
    EXPECT_EQ(HeaviestFrameOf(made), 1u);
    for (std::size_t n = 0; n < made.size(); ++n) {
      EXPECT_EQ(made[n].Level, c.Level) << n;
      EXPECT_EQ(made[n].OverBudget, c.Over) << n;
      EXPECT_EQ(made[n].AskedMa, c.AskedMa[n]) << n;
      EXPECT_EQ(made[n].SentMa, c.SentMa[n]) << n;
      // Frame by frame the same bytes as one frame dimmed to that level.
      TLedOptions atLevel = options;
      atLevel.BudgetMa = 0;
      atLevel.Brightness = c.Level;
      EXPECT_EQ(made[n].Channels, LedFrameOf(frames[n].Cells, atLevel).Channels) << n;
      if (c.BudgetMa > 0) {
        EXPECT_LE(made[n].SentMa, c.BudgetMa) << n;
      }
    }
  }
  // One frame is LedFrameOf's.
  TLedOptions options;
  options.BudgetMa = 1500;
  const std::vector<TLedFrame> one = LedFramesOf(std::span(frames).first(1), options);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].Level, LedFrameOf(frames[0].Cells, options).Level);
  EXPECT_EQ(one[0].Level, 63);
  // Said once, of the heaviest frame, for all.
  const std::vector<TLedFrame> made = LedFramesOf(frames, options);
  const auto text = BudgetText(made[HeaviestFrameOf(made)], options, made.size());
  ASSERT_TRUE(text);
  EXPECT_EQ(*text,
            "draws 24000 mA, over the budget of 1500 mA: every frame dimmed to 5.9% (level 15 of "
            "255), 1412 mA");
}

// The frame that draws the most, as its bytes are sent, is the one a power
// supply must carry: what `counts` names as the peak and a budget is said of.
TEST(LedFrame, TheHeaviestFrameIsTheOneWhoseBytesDrawTheMost) {
  TCellIndices halfYellow = Dark();
  for (int n = 0; n < 512; ++n) halfYellow[n] = 3;
  TCellIndices yellowAndBlue = halfYellow;
  for (int n = 512; n < 1024; ++n) yellowAndBlue[n] = 2;
  const TCellIndices red = Uniform(kRed), blue = Uniform(2), grey = Uniform(kGrey),
                     white = Uniform(kWhite), green = Uniform(kGreen), dark = Dark();
  struct TCase {
    const char* Name;
    std::vector<TCellIndices> Frames;
    TElementCurrents Ma;
    std::size_t Heaviest;
    int CurrentMa;
  };
  const TCase cases[] = {
      // Grey lights no element in the counts but draws 60 % of white.
      {"RedThenGrey", {red, grey}, SameCurrents(20), 1, 36864},
      {"GreyThenWhite", {grey, white}, SameCurrents(20), 1, 61440},
      {"RedThenBlue", {red, blue}, SameCurrents(20), 0, 20480},  // the first of equals
      {"WhiteInTheMiddle", {red, white, blue}, SameCurrents(20), 1, 61440},
      {"HalfYellowWeighsAllRed", {red, halfYellow}, SameCurrents(20), 0, 20480},
      {"MixedOutweighsAllRed", {red, yellowAndBlue, blue}, SameCurrents(20), 1, 30720},
      // Green goes out at 0xEE: a green field draws less than a red one.
      {"GreenThenRed", {green, red}, SameCurrents(20), 1, 20480},
      // With a current for each element, red (16 mA) outweighs blue (15 mA).
      {"RedThenBlueEach", {red, blue}, {16, 11, 15}, 0, 16384},
      {"BlueThenRedEach", {blue, red}, {16, 11, 15}, 1, 16384},
      {"GreyThenRedEach", {grey, red}, {16, 11, 15}, 0, 25805},
      {"Dark", {dark, dark}, SameCurrents(20), 0, 0},
      {"NoCurrent", {red, white}, SameCurrents(0), 0, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<TAnimationFrame> frames;
    for (const TCellIndices& cells : c.Frames) frames.push_back(TAnimationFrame{cells, 100});
    TLedOptions options;
    options.ElementMa = c.Ma;
    const std::vector<TLedFrame> made = LedFramesOf(frames, options);
    const std::size_t heaviest = HeaviestFrameOf(made);
    EXPECT_EQ(heaviest, c.Heaviest);
    EXPECT_EQ(made[heaviest].SentMa, c.CurrentMa);
    for (const TLedFrame& frame : made) {
      EXPECT_EQ(frame.SentMa, DrawnMa(frame.Channels, options.Order, c.Ma));
      EXPECT_LE(frame.SentMa, c.CurrentMa);
    }
  }
  EXPECT_EQ(HeaviestFrameOf({}), 0u);
}

// ---------------------------------------------------------------------------
// E1.31: ANSI E1.31-2016, data packet, field offsets of its table 4-1.

// A CID from its text, for packets whose bytes are checked.
TCid CidFrom(std::string_view text) {
  const TResult<TCid> cid = ParseCid(text);
  EXPECT_EQ(cid.Error(), std::nullopt) << text;
  return cid.Ok() ? cid.Value() : TCid{};
}

const TCid kCid = CidFrom("5f0c2a9e-3d41-4b7a-9c12-0e8d6b4f7a31");

// A universe carries 510 channels, which is 170 whole LEDs, so no LED is split between two
// universes. 3072 channels thus fill six universes and leave 12 channels for a seventh. The data
// starts at offset 126, right after the start code.
TEST(E131, EveryFieldOfADataPacketSitsAtItsPublishedOffset) {
  const TCid cid = CidFrom("00112233-4455-4677-8899-aabbccddeeff");
  TE131Encoder encoder(7, "Bench 1", cid);
  const TBytes channels = Ramp(3072);
  const std::vector<TPacket> packets = encoder.Encode(channels);
  ASSERT_EQ(packets.size(), 7u);  // 6 x 170 LEDs and 4 more
  for (std::size_t u = 0; u < packets.size(); ++u) {
    const TBytes& p = packets[u].Bytes;
    const std::size_t count = u < 6 ? 510 : 12;
    ASSERT_EQ(p.size(), 126 + count);
    EXPECT_EQ(Big16(p, 0), 0x0010u);  // preamble size
    EXPECT_EQ(Big16(p, 2), 0x0000u);  // post-amble size
    // The length 12 is passed explicitly because the identifier is padded with NULs, and a plain C
    // string would end at the first of them.
    EXPECT_EQ(std::string(p.begin() + 4, p.begin() + 16), std::string("ASC-E1.17\0\0\0", 12));
    // The top four bits hold the flags 0x7 and the lower twelve the length from this field to the
    // packet's end. A full packet of 636 bytes gives 636 - 16 = 620, so 0x726C. The two inner
    // layers at 38 and 115 count the same way from their own offsets.
    EXPECT_EQ(Big16(p, 16), 0x7000u | (p.size() - 16));
    EXPECT_EQ(Big32(p, 18), 0x00000004ul);
    EXPECT_EQ(TBytes(p.begin() + 22, p.begin() + 38),
              (TBytes{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x46, 0x77, 0x88, 0x99, 0xaa, 0xbb, 0xcc,
                      0xdd, 0xee, 0xff}));
    EXPECT_EQ(Big16(p, 38), 0x7000u | (p.size() - 38));
    EXPECT_EQ(Big32(p, 40), 0x00000002ul);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&p[44])), "Bench 1");
    EXPECT_EQ(p[107], 0);          // the name's 64 bytes end in NUL
    EXPECT_EQ(p[108], 100);        // priority
    EXPECT_EQ(Big16(p, 109), 0u);  // synchronization address
    EXPECT_EQ(p[111], 0);          // first sequence number
    EXPECT_EQ(p[112], 0);          // options
    EXPECT_EQ(Big16(p, 113), 7 + u);
    EXPECT_EQ(Big16(p, 115), 0x7000u | (p.size() - 115));
    EXPECT_EQ(p[117], 0x02);
    EXPECT_EQ(p[118], 0xA1);
    EXPECT_EQ(Big16(p, 119), 0x0000u);
    EXPECT_EQ(Big16(p, 121), 0x0001u);
    // The property count includes the start code, so 510 channels are announced as 511.
    EXPECT_EQ(Big16(p, 123), count + 1);
    EXPECT_EQ(p[125], 0x00);  // start code
    EXPECT_EQ(TBytes(p.begin() + 126, p.end()),
              TBytes(channels.begin() + 510 * u, channels.begin() + 510 * u + count));
    EXPECT_EQ(packets[u].Universe, static_cast<int>(7 + u));
  }
}

// 300 frames take the one-byte counter past its end: frame 255 carries 255 and frame 256 carries
// 0. The packets of one frame share a number because each universe has its own count; a counter
// run over packets would differ between them.
TEST(E131, SequenceNumbersCountPerUniverseAndWrap) {
  TE131Encoder encoder(1, "x", kCid);
  const TBytes channels(3072, 0);
  for (int frame = 0; frame < 300; ++frame) {
    const std::vector<TPacket> packets = encoder.Encode(channels);
    for (const TPacket& packet : packets) ASSERT_EQ(packet.Bytes[111], frame % 256) << frame;
  }
  // The last two parts of the group address are the universe's high and low bytes: 63999 is 249 *
  // 256 + 255.
  EXPECT_EQ(E131MulticastGroup(1), "239.255.0.1");
  EXPECT_EQ(E131MulticastGroup(63999), "239.255.249.255");
}

TEST(E131, EachNewCidIsARandomVersion4Uuid) {
  // Two installations never share one: a thousand fresh CIDs are all different,
  // each a version 4 UUID of the RFC 4122 variant, and no byte is stuck.
  std::vector<TCid> made;
  std::array<int, 16> differing{};
  for (int n = 0; n < 1000; ++n) {
    const TCid cid = NewCid();
    // The version is the high half of byte 6, and the variant the top two bits of byte 8, which
    // must be binary 10.
    EXPECT_EQ(cid[6] >> 4, 4);
    EXPECT_EQ(cid[8] >> 6, 2);
    for (const TCid& before : made) ASSERT_NE(cid, before);
    if (!made.empty()) {
      // Counts, for each byte position, how often a CID differs from the one made just before it.
      // The new CID is appended after this step, so made.back() is still the previous one.
      for (std::size_t i = 0; i < cid.size(); ++i) differing[i] += cid[i] != made.back()[i];
    }
    made.push_back(cid);
  }
  // There are 999 pairs. Byte 6 has only four random bits and still differs in about 15 of 16
  // pairs, some 937 times, so 500 leaves a wide margin for chance while a constant byte scores 0.
  for (std::size_t i = 0; i < differing.size(); ++i) EXPECT_GT(differing[i], 500) << "byte " << i;
}

TEST(E131, TheCidIsSentAsGiven) {
  const TCid cid = NewCid();
  TE131Encoder encoder(1, "x", cid);
  const TBytes p = encoder.Encode(TBytes(3, 1))[0].Bytes;
  EXPECT_EQ(TBytes(p.begin() + 22, p.begin() + 38), TBytes(cid.begin(), cid.end()));
}

// The name field holds 63 bytes and its NUL: a longer name is cut after the
// last whole character that fits, never inside one, in the data packets and
// in the universe discovery packets alike.
TEST(E131, ALongSourceNameIsCutAfterAWholeCharacter) {
  const std::string e = "\xC3\xA9";             // é, 2 bytes
  const std::string euro = "\xE2\x82\xAC";      // €, 3 bytes
  const std::string face = "\xF0\x9F\x98\x80";  // U+1F600, 4 bytes
  const auto times = [](int n, const std::string& part) {
    std::string text;
    for (int i = 0; i < n; ++i) text += part;
    return text;
  };
  const struct {
    std::string Name;
    std::string Sent;
  } cases[] = {
      {"Bench 1", "Bench 1"},
      {std::string(63, 'n'), std::string(63, 'n')},
      {std::string(100, 'n'), std::string(63, 'n')},
      {times(40, e), times(31, e)},  // 80 bytes: 31 whole, not a lone 0xC3 at byte 63
      {std::string(62, 'a') + e, std::string(62, 'a')},
      {std::string(61, 'a') + e, std::string(61, 'a') + e},
      {std::string(60, 'a') + euro, std::string(60, 'a') + euro},
      {std::string(61, 'a') + euro, std::string(61, 'a')},
      {std::string(60, 'a') + face, std::string(60, 'a')},
      {std::string(59, 'a') + face + "z", std::string(59, 'a') + face},
      {times(21, euro) + "z", times(21, euro)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(E131SourceNameOf(c.Name), c.Sent);
    TE131Encoder encoder(1, c.Name, kCid);
    const TBytes data = encoder.Encode(TBytes(3, 1))[0].Bytes;
    const TBytes discovery = encoder.Discovery()[0].Bytes;
    for (const TBytes* p : {&data, &discovery}) {
      TBytes field(c.Sent.begin(), c.Sent.end());
      field.resize(64, 0);
      EXPECT_EQ(TBytes(p->begin() + 44, p->begin() + 108), field);
    }
  }
}

TEST(E131, CidTextRoundTripsAndBadTextIsRefusedWithTheReason) {
  const TCid cid = NewCid();
  const TResult<TCid> read = ParseCid(CidText(cid));
  ASSERT_EQ(read.Error(), std::nullopt);
  EXPECT_EQ(read.Value(), cid);
  EXPECT_EQ(CidText(CidFrom("5F0C2A9E-3D41-4B7A-9C12-0E8D6B4F7A31")),
            "5f0c2a9e-3d41-4b7a-9c12-0e8d6b4f7a31");
  const struct {
    const char* text;
    const char* says;
  } refused[] = {
      {"", "8-4-4-4-12"},
      {"5f0c2a9e3d414b7a9c120e8d6b4f7a31", "8-4-4-4-12"},
      {"5f0c2a9e-3d41-4b7a-9c12-0e8d6b4f7a3", "8-4-4-4-12"},
      {"5f0c2a9e-3d41-4b7a-9c12-0e8d6b4f7a31a", "8-4-4-4-12"},
      {"5f0c2a9e-3d41-4b7a-9c12-0e8d6b4f7a3g", "hexadecimal"},
      {"5f0c2a9e+3d41-4b7a-9c12-0e8d6b4f7a31", "8-4-4-4-12"},
      {"{f0c2a9e-3d41-4b7a-9c12-0e8d6b4f7a3}", "hexadecimal"},
      {"00000000-0000-0000-0000-000000000000", "nil"},
  };
  for (const auto& c : refused) {
    const TStatus why = ParseCid(c.text).Error();
    ASSERT_TRUE(why.has_value()) << c.text;
    EXPECT_EQ(why->Kind, TErrorKind::InvalidArgument) << c.text;
    EXPECT_NE(why->Reason.find(c.says), std::string::npos) << c.text << ": " << why->Reason;
  }
}

// Universe discovery: ANSI E1.31-2016, table 4-3.
TEST(E131, UniverseDiscoveryListsTheUniversesAtThePublishedOffsets) {
  // The number of universes follows the last frame sent: 600 channels need two, 510 and 90. The
  // last row ends at 63999, the highest first universe plus six.
  const struct {
    int first;
    std::size_t channels;  // of the frame sent before; 0 for none yet
    std::vector<unsigned> universes;
  } cases[] = {
      {1, 0, {1, 2, 3, 4, 5, 6, 7}},  // before any frame: a whole frame's
      {1, 3072, {1, 2, 3, 4, 5, 6, 7}},
      {9, 3072, {9, 10, 11, 12, 13, 14, 15}},
      {200, 600, {200, 201}},
      {63993, 3072, {63993, 63994, 63995, 63996, 63997, 63998, 63999}},
  };
  for (const auto& c : cases) {
    TE131Encoder encoder(c.first, "Bench 1", kCid);
    // The packets are dropped; encoding is done just so that the encoder knows the size of its
    // frame before Discovery is asked for.
    if (c.channels) encoder.Encode(Ramp(c.channels));
    const std::vector<TPacket> packets = encoder.Discovery();
    ASSERT_EQ(packets.size(), 1u);
    const TBytes& p = packets[0].Bytes;
    const std::size_t n = c.universes.size();
    // Each listed universe takes two bytes after 120 bytes of header, so seven make 134. The
    // innermost length at 112 is then 134 - 112 = 22.
    ASSERT_EQ(p.size(), 120 + 2 * n) << c.first;
    EXPECT_EQ(packets[0].Universe, 64214);
    EXPECT_EQ(Big16(p, 0), 0x0010u);  // preamble size
    EXPECT_EQ(Big16(p, 2), 0x0000u);  // post-amble size
    EXPECT_EQ(std::string(p.begin() + 4, p.begin() + 16), std::string("ASC-E1.17\0\0\0", 12));
    EXPECT_EQ(Big16(p, 16), 0x7000u | (p.size() - 16));
    EXPECT_EQ(Big32(p, 18), 0x00000008ul);  // VECTOR_ROOT_E131_EXTENDED
    EXPECT_EQ(TBytes(p.begin() + 22, p.begin() + 38), TBytes(kCid.begin(), kCid.end()));
    EXPECT_EQ(Big16(p, 38), 0x7000u | (p.size() - 38));
    EXPECT_EQ(Big32(p, 40), 0x00000002ul);  // VECTOR_E131_EXTENDED_DISCOVERY
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&p[44])), "Bench 1");
    EXPECT_EQ(TBytes(p.begin() + 51, p.begin() + 108), TBytes(57, 0));  // the name's padding
    EXPECT_EQ(Big32(p, 108), 0ul);                                      // reserved
    EXPECT_EQ(Big16(p, 112), 0x7000u | (p.size() - 112));
    EXPECT_EQ(Big32(p, 114), 0x00000001ul);  // VECTOR_UNIVERSE_DISCOVERY_UNIVERSE_LIST
    EXPECT_EQ(p[118], 0);                    // page
    EXPECT_EQ(p[119], 0);                    // last page
    std::vector<unsigned> listed;
    for (std::size_t i = 0; i < n; ++i) listed.push_back(Big16(p, 120 + 2 * i));
    EXPECT_EQ(listed, c.universes);
  }
}

// ---------------------------------------------------------------------------
// Art-Net 4: ArtDmx.

TEST(ArtNet, ArtDmxFieldsFollowThePublishedLayout) {
  // Starting at 0x1FE makes the port address cross a net during the frame: packet 2 is 0x200,
  // whose SubUni byte goes back to 0 while Net goes from 1 to 2. An encoder that raises just the
  // low byte fails there.
  TArtNetEncoder encoder(0x1FE);  // net 1, sub-net 15, universe 14
  const TBytes channels = Ramp(3072);
  const std::vector<TPacket> packets = encoder.Encode(channels);
  ASSERT_EQ(packets.size(), 7u);
  for (std::size_t u = 0; u < packets.size(); ++u) {
    const TBytes& p = packets[u].Bytes;
    const std::size_t count = u < 6 ? 510 : 12;
    const unsigned port = 0x1FE + u;
    ASSERT_EQ(p.size(), 18 + count);
    EXPECT_EQ(std::string(p.begin(), p.begin() + 8), std::string("Art-Net\0", 8));
    EXPECT_EQ(p[8], 0x00);  // OpCode 0x5000, low byte first
    EXPECT_EQ(p[9], 0x50);
    EXPECT_EQ(p[10], 0);  // ProtVerHi
    EXPECT_EQ(p[11], 14);
    EXPECT_EQ(p[12], 1);  // first sequence
    EXPECT_EQ(p[13], 0);
    EXPECT_EQ(p[14], port & 0xFF) << port;  // SubUni
    EXPECT_EQ(p[15], port >> 8) << port;    // Net
    // The length is sent high byte first, unlike the OpCode at offset 8, which goes low byte
    // first.
    EXPECT_EQ(Big16(p, 16), count);
    EXPECT_EQ(TBytes(p.begin() + 18, p.end()),
              TBytes(channels.begin() + 510 * u, channels.begin() + 510 * u + count));
  }
}

// In ArtDmx a sequence of 0 tells the receiver not to check the order, so the count runs from 1 to
// 255 and then to 1 again: frame 255 carries 255 and frame 256 carries 1. The length has to be
// even, so three channels become four, the added one being 0.
TEST(ArtNet, SequenceSkipsZeroAndOddLengthsArePadded) {
  TArtNetEncoder encoder(0);
  const TBytes one = {9, 8, 7};
  for (int frame = 1; frame <= 600; ++frame) {
    const TBytes p = encoder.Encode(one)[0].Bytes;
    ASSERT_EQ(p[12], (frame - 1) % 255 + 1) << frame;
    ASSERT_EQ(Big16(p, 16), 4u);
    ASSERT_EQ(TBytes(p.begin() + 18, p.end()), (TBytes{9, 8, 7, 0}));
  }
}

// ---------------------------------------------------------------------------
// Open Pixel Control, DDP, tpm2 and Adalight.

TEST(Opc, OneSetPixelColoursMessageToChannelZero) {
  const TBytes channels = Ramp(3072);
  const std::vector<TPacket> packets = EncodeOpc(channels);
  ASSERT_EQ(packets.size(), 1u);
  const TBytes& p = packets[0].Bytes;
  ASSERT_EQ(p.size(), 3076u);
  // The four header bytes are channel 0, command 0 and the length high byte first: 0x0C00 is 3072.
  EXPECT_EQ((TBytes{p[0], p[1], p[2], p[3]}), (TBytes{0, 0, 0x0C, 0x00}));
  EXPECT_EQ(TBytes(p.begin() + 4, p.end()), channels);
}

// 3072 channels split into 1440, 1440 and 192. Over 32 frames that makes 96 packets, enough for
// the 1 to 15 count to go round six times, and since 3 divides 15 the other test covers frames of
// mixed sizes.
TEST(Ddp, AFrameIsSplitAt1440BytesWithPushOnTheLast) {
  TDdpEncoder encoder;
  const TBytes channels = Ramp(3072);
  int packetNumber = 0;  // across frames
  for (int frame = 1; frame <= 32; ++frame) {
    const std::vector<TPacket> packets = encoder.Encode(channels);
    ASSERT_EQ(packets.size(), 3u);
    const std::size_t sizes[] = {1440, 1440, 192};
    TBytes joined;
    for (std::size_t i = 0; i < 3; ++i) {
      const TBytes& p = packets[i].Bytes;
      ASSERT_EQ(p.size(), 10 + sizes[i]);
      EXPECT_EQ(p[0] & 0xC0, 0x40);  // version 1
      EXPECT_EQ(p[0] & 0x01, i == 2 ? 1 : 0) << "push";
      EXPECT_EQ(p[0] & 0x3E, 0);
      // Every packet the next number, 1 to 15 and round again, across frames.
      EXPECT_EQ(p[1], packetNumber++ % 15 + 1) << frame << " " << i;
      EXPECT_EQ(p[2], 0x0B);  // RGB, 8 bits a channel
      EXPECT_EQ(p[3], 1);
      // The offset counts channel bytes from the start of the frame, not packets, so the three
      // packets carry 0, 1440 and 2880.
      EXPECT_EQ(Big32(p, 4), 1440ul * i);
      EXPECT_EQ(Big16(p, 8), sizes[i]);
      joined.insert(joined.end(), p.begin() + 10, p.end());
    }
    ASSERT_EQ(joined, channels);
  }
}

TEST(Ddp, SequenceNumbersOfFramesOfEverySize) {
  // Frames of one, two and three packets in turn: the numbers run on through
  // them, never 0, and only each frame's last packet pushes.
  TDdpEncoder encoder;
  // The sizes lie on both sides of the split: 1440 must stay one packet and 2880 two, with no
  // empty packet behind them, while 1441 needs a second packet for a single byte.
  const std::size_t sizes[] = {3, 1440, 1441, 3072, 2880, 1};
  std::vector<int> numbers;
  std::vector<bool> pushes;
  for (int round = 0; round < 4; ++round) {
    for (std::size_t size : sizes) {
      for (const TPacket& packet : encoder.Encode(Ramp(size))) {
        numbers.push_back(packet.Bytes[1]);
        // The masked flag becomes a bool, whatever bit DdpPush is. With the flip below, a push on
        // an earlier packet and a missing push on the last one both leave a true entry.
        pushes.push_back(packet.Bytes[0] & DdpPush);
      }
      pushes.back() = !pushes.back();  // the frame's last: flipped, so every entry should be false
    }
  }
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    EXPECT_EQ(numbers[i], static_cast<int>(i % 15 + 1)) << i;
    EXPECT_FALSE(pushes[i]) << i;
  }
  // The packet counts of the six sizes add up to 10, so four rounds give 40 numbers. Without this
  // check, a lost packet would go unnoticed, since the numbering would still run on.
  EXPECT_EQ(numbers.size(), 4u * (1 + 1 + 2 + 3 + 2 + 1));
}

// ---------------------------------------------------------------------------
// Keeping a frame alive, on made-up times.

// E1.31's three sends of unchanged data, then the keep-alive; and the keep-alive
// alone, as the window's stream keeps every other protocol's frame alive.
TEST(RefreshSchedule, ThreeSendsOfUnchangedDataThenAKeepAliveWithinTheSecond) {
  using namespace std::chrono_literals;
  for (const int sends : {TRefreshSchedule::UnchangedSends, 1}) {
    SCOPED_TRACE(sends);
    const TRefreshSchedule::TTime start{};  // any time
    TRefreshSchedule schedule(sends);
    // A frame, then always its due time: the sends are at these times.
    schedule.FrameSent(start, true);
    std::vector<std::chrono::milliseconds> gaps;
    TRefreshSchedule::TTime at = start;
    for (int n = 0; n < 8; ++n) {
      const TRefreshSchedule::TTime due = schedule.RefreshDue();
      gaps.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(due - at));
      at = due;
      schedule.FrameSent(at, false);
    }
    // `sends` close together (the first and the rest), then every 800-900 ms.
    for (int n = 0; n < sends - 1; ++n) EXPECT_LE(gaps[n], 50ms) << n;
    for (int n = sends - 1; n < 8; ++n) {
      EXPECT_GE(gaps[n], 800ms) << n;
      EXPECT_LE(gaps[n], 900ms) << n;
    }
    // New data starts them again, from when it went out.
    schedule.FrameSent(at + 300ms, true);
    TRefreshSchedule::TTime last = at + 300ms;
    for (int n = 1; n < sends; ++n) {
      EXPECT_LE(schedule.RefreshDue() - last, 50ms) << n;
      last = schedule.RefreshDue();
      schedule.FrameSent(last, false);
    }
    EXPECT_GE(schedule.RefreshDue() - last, 800ms);
  }
}

TEST(RefreshSchedule, UniversesAreAnnouncedAtOnceThenEveryTenSeconds) {
  using namespace std::chrono_literals;
  // The clock starts an hour in, so a schedule that has announced nothing can have a due time that
  // is already past.
  const TRefreshSchedule::TTime start = TRefreshSchedule::TTime{} + 1h;
  TRefreshSchedule schedule;
  EXPECT_LE(schedule.AnnouncementDue(), start);  // due before the first time
  schedule.Announced(start);
  EXPECT_EQ(schedule.AnnouncementDue(), start + 10s);
  schedule.Announced(start + 10s);
  EXPECT_EQ(schedule.AnnouncementDue(), start + 20s);
  // Frames sent meanwhile change nothing about it.
  schedule.FrameSent(start + 12s, true);
  EXPECT_EQ(schedule.AnnouncementDue(), start + 20s);
}

TEST(SerialFrames, Tpm2AndAdalightFraming) {
  // The tpm2 frame is four bytes of header, the data and one end byte: 4 + 3072 + 1 = 3077. Its
  // length is sent high byte first.
  const TBytes channels = Ramp(3072);
  const TBytes tpm2 = EncodeTpm2(channels)[0].Bytes;
  ASSERT_EQ(tpm2.size(), 3077u);
  EXPECT_EQ((TBytes{tpm2[0], tpm2[1], tpm2[2], tpm2[3]}), (TBytes{0xC9, 0xDA, 0x0C, 0x00}));
  EXPECT_EQ(tpm2.back(), 0x36);
  EXPECT_EQ(TBytes(tpm2.begin() + 4, tpm2.end() - 1), channels);

  const TBytes ada = EncodeAdalight(channels)[0].Bytes;
  ASSERT_EQ(ada.size(), 3078u);
  // The header holds the number of LEDs minus one, high byte first, so 1024 LEDs are sent as
  // 0x03FF. The sixth byte is both of those combined by exclusive or with 0x55; for a single LED
  // the count is 0 and the check byte is 0x55 itself.
  EXPECT_EQ(TBytes(ada.begin(), ada.begin() + 6),
            (TBytes{'A', 'd', 'a', 0x03, 0xFF, 0x03 ^ 0xFF ^ 0x55}));
  EXPECT_EQ(TBytes(ada.begin() + 6, ada.end()), channels);
  const TBytes small = EncodeAdalight(TBytes(3, 5))[0].Bytes;
  EXPECT_EQ(TBytes(small.begin(), small.begin() + 6), (TBytes{'A', 'd', 'a', 0, 0, 0x55}));
}

TEST(SerialFrames, PaceKeepsToTheLineRateAndWaitsForTheShow) {
  const TSerialPace pace = SerialPaceOf(115200, 1024);
  EXPECT_EQ(pace.ChunkBytes, 32);
  // A byte takes ten bits on the line, so 32 bytes at 115200 baud last 2777 microseconds, rounded
  // down. The show time below is 30 microseconds for each of the 1024 LEDs and 300 more.
  EXPECT_EQ(pace.ChunkTime.count(), 32 * 10 * 1000000LL / 115200);
  EXPECT_EQ(pace.ShowTime.count(), 30 * 1024 + 300);
  EXPECT_TRUE(IsSerialBaud(115200));
  EXPECT_FALSE(IsSerialBaud(115201));
}

// A frame of 3,077 bytes written in chunks by a sender that wakes `late` after
// each time the pacer gives (and, for one chunk, `lateOnce` more): the line may
// never be ahead of the bytes, nor the next frame start before the receiver has
// shown this one from when the line carried its last byte.
TEST(SerialFrames, PacerMeasuresThePauseFromTheLastByteReallyCarried) {
  using namespace std::chrono;
  using TPoint = TSerialPacer::TClock::time_point;
  struct TCase {
    const char* Name;
    microseconds Late;
    std::size_t LateChunk;
    microseconds LateOnce;
  };
  // 3077 bytes in chunks of 32 make 97 chunks, so chunk 96 is the last one and holds 5 bytes.
  // Where LateOnce is 0, the chunk number has no effect.
  const TCase cases[] = {
      {"on time", microseconds(0), 0, microseconds(0)},
      {"each wake-up 50 us late", microseconds(50), 0, microseconds(0)},
      {"the last chunk 5 ms late", microseconds(0), 96, microseconds(5000)},
      {"a chunk in the middle 20 ms late", microseconds(10), 40, microseconds(20000)},
  };
  const TSerialPace pace = SerialPaceOf(115200, 1024);
  // The conversion comes before the division to keep the fraction. On a clock of nanoseconds, 2777
  // us / 32 is 86781 ns; in whole microseconds it would be 86, and over 3077 bytes the line's
  // model would drift by about 2.4 ms, far beyond the 100 us allowed below.
  const auto byteTime =
      duration_cast<TSerialPacer::TClock::duration>(pace.ChunkTime) / pace.ChunkBytes;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TSerialPacer pacer(pace);
    const TPoint start = TPoint{} + seconds(100);
    TPoint lineEnd = start;  // when the line has carried every byte written so far
    std::size_t chunkNumber = 0;
    for (std::size_t done = 0; done < 3077; ++chunkNumber) {
      const std::size_t chunk = std::min<std::size_t>(pace.ChunkBytes, 3077 - done);
      // A new pacer has seen no write yet, so the maximum with start keeps the first chunk from
      // being placed before the test's own clock begins.
      TPoint at = std::max(start, pacer.NextWrite()) + c.Late;
      if (chunkNumber == c.LateChunk) at += c.LateOnce;
      // Never more than a chunk and a quarter ahead of the line.
      EXPECT_LE(lineEnd - at, pace.ChunkTime + pace.ChunkTime / 4);
      pacer.Written(at, chunk);
      // If the line is still busy, the chunk queues behind the earlier bytes; if a late wake-up
      // has let it run idle, carrying begins at the write itself. Adding to lineEnd alone would
      // lose the idle time.
      lineEnd = std::max(lineEnd, at) + byteTime * chunk;
      done += chunk;
    }
    // The model keeps to the line within rounding, never behind it.
    EXPECT_GE(pacer.LineFree(), lineEnd - microseconds(100));
    EXPECT_LE(pacer.LineFree(), lineEnd + microseconds(100));
    pacer.EndFrame();
    // The pause is measured from lineEnd and not from the last write. When the last chunk is 5 ms
    // late, the next frame has to move back by the lateness too, or the receiver would still be
    // showing this one.
    EXPECT_GE(pacer.NextWrite() - lineEnd, pace.ShowTime - microseconds(100));
  }
}

// ---------------------------------------------------------------------------
// Targets and settings

TEST(LiveTarget, ParsesEveryFormAndRefusesTheRest) {
  struct TCase {
    const char* Text;
    bool Ok;
    TLiveTarget Expected;
  };
  const TCase cases[] = {
      {"e131://198.18.0.2", true, {TLiveProtocol::E131, "198.18.0.2", 5568, ""}},
      {"artnet://wled-matrix.local", true, {TLiveProtocol::ArtNet, "wled-matrix.local", 6454, ""}},
      {"opc://localhost:7891", true, {TLiveProtocol::Opc, "localhost", 7891, ""}},
      {"ddp://[fe80::1%veth0]:4049", true, {TLiveProtocol::Ddp, "fe80::1%veth0", 4049, ""}},
      {"ddp://[::1]", true, {TLiveProtocol::Ddp, "::1", 4048, ""}},
      {"e131://", true, {TLiveProtocol::E131, "", 5568, ""}},
      {"tpm2:/dev/ttyACM0", true, {TLiveProtocol::Tpm2, "", 0, "/dev/ttyACM0"}},
      {"adalight:/dev/ttyUSB0", true, {TLiveProtocol::Adalight, "", 0, "/dev/ttyUSB0"}},
      {"ddp://host:0", false, {}},
      {"ddp://host:65536", false, {}},
      {"ddp://host:", false, {}},
      {"ddp://host:12x", false, {}},
      {"ddp://-oProxyCommand=x", false, {}},
      {"ddp://a b", false, {}},
      {"ddp://a;rm", false, {}},
      {"ddp:host", false, {}},
      {"tpm2:ttyACM0", false, {}},
      {"http://host", false, {}},
      {"host", false, {}},
  };
  for (const TCase& c : cases) {
    const TResult<TLiveTarget> target = ParseLiveTarget(c.Text);
    EXPECT_EQ(target.Ok(), c.Ok) << c.Text << ": "
                                 << (target.Ok() ? std::string() : target.Error()->Reason);
    if (c.Ok && target.Ok()) {
      EXPECT_EQ(target.Value(), c.Expected) << c.Text;
    }
  }
  const TResult<TLiveTarget> target = ParseLiveTarget("ddp://[::1]:9");
  ASSERT_TRUE(target.Ok());
  EXPECT_EQ(LiveTargetText(target.Value()), "ddp://[::1]:9");
}

TEST(LiveSettings, RefusesWhatNoReceiverCouldTake) {
  const auto settingsOf = [](const char* target, auto change) {
    TLiveSettings settings;
    const TResult<TLiveTarget> parsed = ParseLiveTarget(target);
    EXPECT_TRUE(parsed.Ok()) << target;
    if (parsed.Ok()) settings.Target = parsed.Value();
    change(settings);
    return settings;
  };
  const auto none = [](TLiveSettings&) {};
  EXPECT_FALSE(LiveSettingsProblem(settingsOf("e131://h", none)));
  EXPECT_FALSE(
      LiveSettingsProblem(settingsOf("e131://h", [](auto& s) { s.FirstUniverse = 63993; })));
  EXPECT_TRUE(
      LiveSettingsProblem(settingsOf("e131://h", [](auto& s) { s.FirstUniverse = 63994; })));
  EXPECT_TRUE(LiveSettingsProblem(settingsOf("e131://h", [](auto& s) { s.FirstUniverse = 0; })));
  EXPECT_FALSE(LiveSettingsProblem(settingsOf("artnet://h", [](auto& s) { s.FirstUniverse = 0; })));
  EXPECT_FALSE(
      LiveSettingsProblem(settingsOf("artnet://h", [](auto& s) { s.FirstUniverse = 32761; })));
  EXPECT_TRUE(
      LiveSettingsProblem(settingsOf("artnet://h", [](auto& s) { s.FirstUniverse = 32762; })));
  EXPECT_TRUE(LiveSettingsProblem(settingsOf("ddp://h", [](auto& s) { s.FirstUniverse = 1; })));
  EXPECT_TRUE(LiveSettingsProblem(settingsOf("ddp://h", [](auto& s) { s.Multicast = true; })));
  EXPECT_TRUE(LiveSettingsProblem(settingsOf("ddp://", none)));
  EXPECT_FALSE(LiveSettingsProblem(settingsOf("e131://", [](auto& s) { s.Multicast = true; })));
  EXPECT_TRUE(LiveSettingsProblem(settingsOf("tpm2:/dev/x", [](auto& s) { s.Baud = 1234; })));
  EXPECT_TRUE(LiveSettingsProblem(settingsOf("ddp://h", [](auto& s) { s.Led.Brightness = 256; })));
  EXPECT_TRUE(LiveSettingsProblem(settingsOf("ddp://h", [](auto& s) { s.Led.BudgetMa = -1; })));
}

TEST(LiveEncoder, ArtNetStartsAtPortAddressZeroAndE131AtUniverseOne) {
  TLiveSettings settings;
  settings.Target = ParseLiveTarget("artnet://h").Value();
  EXPECT_EQ(TLiveEncoder(settings).Encode(TBytes(3, 0))[0].Universe, 0);
  settings.Target = ParseLiveTarget("e131://h").Value();
  EXPECT_EQ(TLiveEncoder(settings).Encode(TBytes(3, 0))[0].Universe, 1);
  settings.FirstUniverse = 9;
  EXPECT_EQ(TLiveEncoder(settings).Encode(TBytes(3, 0))[0].Universe, 9);
}

}  // namespace

namespace {

TEST(E131, TerminatingSendsTheLastFrameThreeTimesAUniverseWithTheOption) {
  TE131Encoder encoder(1, "x", kCid);
  // This earlier frame has other data, so a Terminate that repeats the wrong frame is caught. It
  // also uses up sequence number 0, and the next frame number 1.
  encoder.Encode(TBytes(600, 0x11));
  const TBytes last = Ramp(600);  // two universes
  const std::vector<TPacket> sent = encoder.Encode(last);
  const std::vector<TPacket> packets = encoder.Terminate();
  ASSERT_EQ(packets.size(), 6u);
  // The packets go round by round, universe 1 and then 2, three times. So i % 2 picks the universe
  // and i / 2 the round, and the sequence numbers are 2, 3 and 4 in both universes.
  for (std::size_t i = 0; i < packets.size(); ++i) {
    const TBytes& p = packets[i].Bytes;
    const TBytes& data = sent[i % 2].Bytes;
    EXPECT_EQ(p[112], 0x40) << i;  // Stream_Terminated
    EXPECT_EQ(Big16(p, 113), 1 + i % 2);
    EXPECT_EQ(p[111], 2 + i / 2);  // the sequence goes on
    ASSERT_EQ(p.size(), 126u + (i % 2 == 0 ? 510 : 90));
    // A receiver that overlooks the option still shows the last frame.
    EXPECT_EQ(TBytes(p.begin() + 126, p.end()), TBytes(data.begin() + 126, data.end())) << i;
    EXPECT_EQ(
        TBytes(p.begin() + 126, p.end()),
        TBytes(last.begin() + 510 * (i % 2), last.begin() + 510 * (i % 2) + (p.size() - 126)));
  }
}

}  // namespace

namespace {

// Seven packets follow from 3072 channels, so the last E1.31 one is universe 5 + 6 = 11, and
// Art-Net's fourth is port address 510 + 3 = 513. Discovery numbers its pages from 0 in the packet
// but from 1 in the label.
TEST(PacketLabel, NamesEachPacketByWhatItsBytesSay) {
  const TBytes channels = Ramp(3072);
  TE131Encoder e131(5, "x", kCid);
  e131.Encode(channels);
  EXPECT_EQ(PacketLabel(TLiveProtocol::E131, e131.Encode(channels)[6]), "universe 11");
  EXPECT_EQ(PacketLabel(TLiveProtocol::E131, e131.Terminate()[0]), "universe 5, terminated");
  EXPECT_EQ(PacketLabel(TLiveProtocol::E131, e131.Discovery()[0]),
            "universe discovery, page 1 of 1");
  EXPECT_EQ(PacketLabel(TLiveProtocol::ArtNet, TArtNetEncoder(0x1FE).Encode(channels)[3]),
            "port address 513");
  TDdpEncoder ddp;
  const std::vector<TPacket> packets = ddp.Encode(channels);
  EXPECT_EQ(PacketLabel(TLiveProtocol::Ddp, packets[1]), "offset 1440");
  EXPECT_EQ(PacketLabel(TLiveProtocol::Ddp, packets[2]), "offset 2880, push");
}

}  // namespace

// ---------------------------------------------------------------------------
// Synchronization: E1.31-2016's universe synchronization (the address in the
// data packets' framing layer, table 4-1; the synchronization packet, table
// 4-2) and Art-Net 4's ArtSync.

namespace {

// The synchronization packet table 4-2 lays out, written out byte by byte.
TBytes SyncPacketByHand(const TCid& cid, std::uint8_t sequence, unsigned address) {
  TBytes p = {
      0x00, 0x10, 0x00, 0x00, 'A', 'S', 'C', '-',  'E',
      '1',  '.',  '1',  '7',  0,   0,   0,   0x70, 49 - 16,  // flags and length of the root layer
      0x00, 0x00, 0x00, 0x08};                               // VECTOR_ROOT_E131_EXTENDED
  p.insert(p.end(), cid.begin(), cid.end());
  const TBytes framing = {0x70,
                          49 - 38,  // flags and length of the framing layer
                          0x00,
                          0x00,
                          0x00,
                          0x01,  // VECTOR_E131_EXTENDED_SYNCHRONIZATION
                          sequence,
                          static_cast<std::uint8_t>(address >> 8),
                          static_cast<std::uint8_t>(address),
                          0x00,
                          0x00};  // reserved
  p.insert(p.end(), framing.begin(), framing.end());
  return p;
}

TEST(E131Sync, EachFrameNamesItsAddressAndEndsWithASyncPacketOfItsOwnSequence) {
  TE131Encoder plain(3, "Bench 1", kCid);
  TE131Encoder synced(3, "Bench 1", kCid, 3);
  const TBytes channels = Ramp(3072);
  for (int frame = 0; frame < 300; ++frame) {
    const std::vector<TPacket> without = plain.Encode(channels);
    const std::vector<TPacket> with = synced.Encode(channels);
    ASSERT_EQ(without.size(), 7u);
    ASSERT_EQ(with.size(), 8u);
    for (std::size_t u = 0; u < 7; ++u) {
      // The same data packet but for its synchronization address.
      TBytes p = with[u].Bytes;
      ASSERT_EQ(Big16(p, 109), 3u) << u;
      p[109] = p[110] = 0;
      ASSERT_EQ(p, without[u].Bytes) << u;
    }
    const TPacket& sync = with[7];
    ASSERT_EQ(sync.Bytes, SyncPacketByHand(kCid, static_cast<std::uint8_t>(frame), 3)) << frame;
    EXPECT_EQ(sync.Universe, 3);  // with multicast, to the address's group
  }
}

TEST(E131Sync, EachTerminatingRoundIsSynchronizedAndDiscoveryIsNot) {
  TE131Encoder encoder(1, "x", kCid, 1);
  encoder.Encode(Ramp(600));  // two universes, synchronization 0
  const std::vector<TPacket> packets = encoder.Terminate();
  ASSERT_EQ(packets.size(), 9u);
  for (std::size_t i = 0; i < packets.size(); ++i) {
    if (i % 3 == 2) {
      EXPECT_EQ(packets[i].Bytes, SyncPacketByHand(kCid, static_cast<std::uint8_t>(1 + i / 3), 1))
          << i;
    } else {
      EXPECT_EQ(packets[i].Bytes[112], 0x40) << i;
      EXPECT_EQ(Big16(packets[i].Bytes, 109), 1u) << i;
    }
  }
  const std::vector<TPacket> discovery = encoder.Discovery();
  ASSERT_EQ(discovery.size(), 1u);
  EXPECT_EQ(discovery[0].Bytes.size(), 124u);  // two universes listed, no more
}

TEST(ArtNetSync, AnArtSyncFollowsEachFrameAndTheArtDmxStayAsTheyWere) {
  TArtNetEncoder plain(4);
  TArtNetEncoder synced(4, true);
  const TBytes channels = Ramp(3072);
  for (int frame = 0; frame < 3; ++frame) {
    const std::vector<TPacket> without = plain.Encode(channels);
    const std::vector<TPacket> with = synced.Encode(channels);
    ASSERT_EQ(with.size(), without.size() + 1);
    for (std::size_t u = 0; u < without.size(); ++u) EXPECT_EQ(with[u].Bytes, without[u].Bytes);
    // ID, OpSync 0x5200 low byte first, protocol version 14 high byte first,
    // Aux1 and Aux2.
    EXPECT_EQ(with.back().Bytes,
              (TBytes{'A', 'r', 't', '-', 'N', 'e', 't', 0, 0x00, 0x52, 0, 14, 0, 0}));
  }
}

TEST(LiveSync, TheSettingReachesTheEncodersAndIsRefusedWhereNoProtocolHasIt) {
  struct Case {
    const char* Target;
    bool Allowed;
    std::size_t Packets;  // of a frame with sync
  };
  const Case cases[] = {{"e131://h", true, 8},     {"artnet://h", true, 8},
                        {"ddp://h", false, 3},     {"opc://h", false, 1},
                        {"tpm2:/dev/x", false, 1}, {"adalight:/dev/x", false, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Target);
    TLiveSettings settings;
    const TResult<TLiveTarget> target = ParseLiveTarget(c.Target);
    ASSERT_TRUE(target.Ok());
    settings.Target = target.Value();
    const std::size_t unsynced = TLiveEncoder(settings).Encode(Ramp(3072)).size();
    settings.Sync = true;
    const TStatus problem = LiveSettingsProblem(settings);
    if (c.Allowed) {
      EXPECT_FALSE(problem);
      EXPECT_EQ(TLiveEncoder(settings).Encode(Ramp(3072)).size(), c.Packets);
      EXPECT_EQ(unsynced, c.Packets - 1);
    } else {
      ASSERT_TRUE(problem);
      EXPECT_EQ(problem->Kind, TErrorKind::InvalidArgument);
      EXPECT_EQ(problem->Reason, "sync applies to e131 and artnet only");
      EXPECT_EQ(unsynced, c.Packets);
    }
  }
}

TEST(LiveSync, EachSyncPacketIsLabelledByWhatItIs) {
  const TBytes channels = Ramp(3072);
  TE131Encoder e131(5, "x", kCid, 5);
  EXPECT_EQ(PacketLabel(TLiveProtocol::E131, e131.Encode(channels)[7]),
            "synchronization, universe 5");
  EXPECT_EQ(PacketLabel(TLiveProtocol::E131, e131.Encode(channels)[0]), "universe 5");
  EXPECT_EQ(PacketLabel(TLiveProtocol::ArtNet, TArtNetEncoder(0, true).Encode(channels)[7]),
            "ArtSync");
}

}  // namespace
