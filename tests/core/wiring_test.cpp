// The wiring of a display: panels from every corner, in rows and columns, tiled,
// the pattern at an offset on a larger display, and LED maps with gaps, each
// checked against a mapping worked out here as WLED documents its 2D set-up
// (per panel and for the arrangement of panels: bottomStart, rightStart,
// vertical, serpentine). Also ledmap.json read, written and read back, and the
// picture and the table of a wiring.
#include "core/wiring/wiring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/field/surface.h"
#include "core/live/ledframe.h"
#include "core/live/livesettings.h"
#include "core/wiring/ledmap.h"
#include "core/wiring/wiringpicture.h"
#include "test_files.h"

namespace {

// ---- The reference: WLED's 2D matrix set-up, written from its description ----

// One panel as WLED's 2D configuration describes it: its place on the matrix in
// LEDs, its size, and where its first LED is and how its LEDs run.
struct TWledPanel {
  int XOffset = 0, YOffset = 0, Width = 0, Height = 0;
  bool BottomStart = false, RightStart = false, Vertical = false, Serpentine = false;
};

struct TWledFlags {
  bool BottomStart = false, RightStart = false, Vertical = false, Serpentine = false;
};

// The panels in chain order, as WLED's matrix generator places them: the
// arrangement's flags say which panel comes next, every panel gets `each`.
std::vector<TWledPanel> WledPanels(int panelsX, int panelsY, int width, int height,
                                   TWledFlags arrangement, TWledFlags each) {
  std::vector<TWledPanel> panels;
  const bool v = arrangement.Vertical;
  const int along = v ? panelsY : panelsX;
  const int lines = v ? panelsX : panelsY;
  for (int j = 0; j < lines; ++j) {
    for (int i = 0; i < along; ++i) {
      const int y = (v ? arrangement.RightStart : arrangement.BottomStart) ? lines - j - 1 : j;
      int x = (v ? arrangement.BottomStart : arrangement.RightStart) ? along - i - 1 : i;
      x = arrangement.Serpentine && j % 2 ? along - x - 1 : x;
      panels.push_back({(v ? y : x) * width, (v ? x : y) * height, width, height, each.BottomStart,
                        each.RightStart, each.Vertical, each.Serpentine});
    }
  }
  return panels;
}

// The LED at each place of a matrixWidth x matrixHeight matrix, WLED's way: the
// panels in order, each one's LEDs in order, the next number each.
std::vector<int> WledMapping(const std::vector<TWledPanel>& panels, int matrixWidth,
                             int matrixHeight) {
  std::vector<int> table(static_cast<std::size_t>(matrixWidth * matrixHeight), -1);
  int pix = 0;
  for (const TWledPanel& p : panels) {
    const int h = p.Vertical ? p.Height : p.Width;
    const int v = p.Vertical ? p.Width : p.Height;
    for (int j = 0; j < v; ++j) {
      for (int i = 0; i < h; ++i) {
        const int y = (p.Vertical ? p.RightStart : p.BottomStart) ? v - j - 1 : j;
        int x = (p.Vertical ? p.BottomStart : p.RightStart) ? h - i - 1 : i;
        x = p.Serpentine && j % 2 ? h - x - 1 : x;
        const int index =
            (p.YOffset + (p.Vertical ? x : y)) * matrixWidth + p.XOffset + (p.Vertical ? y : x);
        table[static_cast<std::size_t>(index)] = pix++;
      }
    }
  }
  return table;
}

TCorner CornerFrom(bool bottom, bool right) {
  return bottom ? (right ? TCorner::BottomRight : TCorner::BottomLeft)
                : (right ? TCorner::TopRight : TCorner::TopLeft);
}

// ---- The table of layouts ----

struct TLayoutCase {
  const char* Name;
  int PanelWidth, PanelHeight, PanelsX, PanelsY;
  TWledFlags Each, Arrangement;
  int OffsetX = 0, OffsetY = 0;
};

TWiring WiringOf(const TLayoutCase& c) {
  TWiring w;
  w.PanelWidth = c.PanelWidth;
  w.PanelHeight = c.PanelHeight;
  w.First = CornerFrom(c.Each.BottomStart, c.Each.RightStart);
  w.Columns = c.Each.Vertical;
  w.Serpentine = c.Each.Serpentine;
  w.PanelsAcross = c.PanelsX;
  w.PanelsDown = c.PanelsY;
  w.Panels = {CornerFrom(c.Arrangement.BottomStart, c.Arrangement.RightStart),
              c.Arrangement.Vertical, c.Arrangement.Serpentine};
  w.OffsetX = c.OffsetX;
  w.OffsetY = c.OffsetY;
  return w;
}

//                    bottom right  vertical serpentine
constexpr TWledFlags kTopLeftRows{false, false, false, false};
constexpr TWledFlags kSerpentineTL{false, false, false, true};
constexpr TWledFlags kSerpentineTR{false, true, false, true};
constexpr TWledFlags kSerpentineBL{true, false, false, true};
constexpr TWledFlags kSerpentineBR{true, true, false, true};
constexpr TWledFlags kColumnSerpentine{false, false, true, true};
constexpr TWledFlags kColumnSerpentineBR{true, true, true, true};

const TLayoutCase kLayouts[] = {
    // Four 16 x 16 serpentine panels, the chain starting at each corner: each
    // panel's first LED in that corner and the panel in that corner first.
    {"FourSerpentine16FromTopLeft", 16, 16, 2, 2, kSerpentineTL, {false, false, false, false}},
    {"FourSerpentine16FromTopRight", 16, 16, 2, 2, kSerpentineTR, {false, true, false, false}},
    {"FourSerpentine16FromBottomLeft", 16, 16, 2, 2, kSerpentineBL, {true, false, false, false}},
    {"FourSerpentine16FromBottomRight", 16, 16, 2, 2, kSerpentineBR, {true, true, false, false}},
    // The same panels chained down the columns of panels and back up.
    {"FourSerpentine16PanelsInSerpentineColumns",
     16,
     16,
     2,
     2,
     kSerpentineBL,
     {true, false, true, true}},
    // Four 32 x 8 panels wired in columns, serpentine: standing (8 x 32) four
    // across, and lying (32 x 8) four down.
    {"Four32x8StandingAcross", 8, 32, 4, 1, kColumnSerpentine, kTopLeftRows},
    {"Four32x8LyingDown", 32, 8, 1, 4, kColumnSerpentine, kTopLeftRows},
    {"Four32x8LyingDownFromTheBottomRight",
     32,
     8,
     1,
     4,
     kColumnSerpentineBR,
     {true, true, false, false}},
    // A 64 x 32 HUB75-sized panel with the pattern on its middle half.
    {"Panel64x32PatternAtX16", 64, 32, 1, 1, kTopLeftRows, kTopLeftRows, 16, 0},
    {"Panel64x32SerpentinePatternAtX16", 64, 32, 1, 1, kSerpentineTL, kTopLeftRows, 16, 0},
    // Today's display: one 32 x 32 panel, plain and serpentine.
    {"OnePanel", 32, 32, 1, 1, kTopLeftRows, kTopLeftRows},
    {"OnePanelSerpentine", 32, 32, 1, 1, kSerpentineTL, kTopLeftRows},
    // A panel of odd width from the bottom-right in columns, a pattern below its top.
    {"Panel33x40ColumnsFromBottomRight",
     33,
     40,
     1,
     1,
     {true, true, true, false},
     kTopLeftRows,
     1,
     8},
};

class WiringLayout : public testing::TestWithParam<TLayoutCase> {};

TEST_P(WiringLayout, EveryPlaceHasTheLedWledWouldGiveIt) {
  const TLayoutCase& c = GetParam();
  const TWiring wiring = WiringOf(c);
  ASSERT_FALSE(WiringProblem(wiring));
  const int width = c.PanelWidth * c.PanelsX, height = c.PanelHeight * c.PanelsY;
  const std::vector<int> expected = WledMapping(
      WledPanels(c.PanelsX, c.PanelsY, c.PanelWidth, c.PanelHeight, c.Arrangement, c.Each), width,
      height);
  const TDisplayLayout layout = DisplayLayoutOf(wiring);
  EXPECT_EQ(layout.Width, width);
  EXPECT_EQ(layout.Height, height);
  EXPECT_EQ(layout.LedCount, width * height);
  EXPECT_EQ(LedCountOf(wiring), width * height);
  ASSERT_EQ(layout.LedAt.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(layout.LedAt[i], expected[i]) << "place (" << i % width << ", " << i / width << ")";
  }
}

TEST_P(WiringLayout, EachDotLightsItsLedAndTheLedsAroundThePatternStayBlack) {
  const TLayoutCase& c = GetParam();
  const TWiring wiring = WiringOf(c);
  const int width = c.PanelWidth * c.PanelsX, height = c.PanelHeight * c.PanelsY;
  const std::vector<int> table = WledMapping(
      WledPanels(c.PanelsX, c.PanelsY, c.PanelWidth, c.PanelHeight, c.Arrangement, c.Each), width,
      height);
  std::vector<int> expected(static_cast<std::size_t>(width * height), -1);
  for (int y = 0; y < FieldCells; ++y) {
    for (int x = 0; x < FieldCells; ++x) {
      expected[static_cast<std::size_t>(
          table[static_cast<std::size_t>((y + c.OffsetY) * width + x + c.OffsetX)])] =
          y * FieldCells + x;
    }
  }
  EXPECT_EQ(LedDotsOf(wiring), expected);

  // Every dot a colour of its own: LED by LED the frame shows the dot the table
  // names, and black off the pattern.
  TCellIndices cells;
  for (int n = 0; n < CellCount; ++n) cells[n] = static_cast<std::uint8_t>((n * 7 + n / 32) % 9);
  TLedOptions options;
  options.Wiring = wiring;
  const TLedFrame frame = LedFrameOf(cells, options);
  ASSERT_EQ(frame.Channels.size(), 3 * expected.size());
  for (std::size_t led = 0; led < expected.size(); ++led) {
    const TColor c8 = Palette[expected[led] < 0 ? BlackIndex : cells[expected[led]]];
    ASSERT_EQ(frame.Channels[3 * led], c8 & 0xFF) << "LED " << led;
    ASSERT_EQ(frame.Channels[3 * led + 1], (c8 >> 8) & 0xFF) << "LED " << led;
    ASSERT_EQ(frame.Channels[3 * led + 2], (c8 >> 16) & 0xFF) << "LED " << led;
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, WiringLayout, testing::ValuesIn(kLayouts),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(Wiring, TheDefaultIsTodaysChainAndTurnsStillApplyFirst) {
  TCellIndices cells;
  for (int n = 0; n < CellCount; ++n) cells[n] = static_cast<std::uint8_t>(n % 9);
  for (const bool serpentine : {false, true}) {
    TWiring wiring;
    wiring.Serpentine = serpentine;
    wiring.Rotate = 90;
    wiring.FlipX = true;
    EXPECT_TRUE(IsSinglePanel(wiring));
    const TCellIndices turned = TransformCells(cells, 90, true, false);
    const std::vector<std::uint8_t> wired = WiredCells(cells, wiring);
    ASSERT_EQ(wired.size(), 1024u);
    for (int led = 0; led < 1024; ++led) {
      const int y = led / 32;
      const int x = serpentine && y % 2 ? 31 - led % 32 : led % 32;
      ASSERT_EQ(wired[led], turned[y * 32 + x]) << "LED " << led;
    }
  }
}

TEST(Wiring, ProblemsAreNamed) {
  struct TCase {
    const char* Name;
    void (*Change)(TWiring&);
    const char* Says;
  };
  const TCase cases[] = {
      {"Turn", [](TWiring& w) { w.Rotate = 45; }, "a turn is 0, 90, 180 or 270 degrees"},
      {"PanelTooWide", [](TWiring& w) { w.PanelWidth = 257; }, "a panel is 1 to 256 LEDs a side"},
      {"NoPanels", [](TWiring& w) { w.PanelsDown = 0; }, "the panels are 1 to 64 across and down"},
      {"TooManyLeds",
       [](TWiring& w) {
         w.PanelWidth = w.PanelHeight = 256;
         w.PanelsAcross = 2;
       },
       "2 panels of 256 x 256 are 131072 LEDs: a display is at most 65536 LEDs"},
      {"PatternOffTheDisplay", [](TWiring& w) { w.OffsetX = 1; },
       "the 32 x 32 pattern at (1, 0) runs off the display of 32 x 32"},
      // The map gives every LED's place; speckwork-cli and the window's live
      // output refuse serpentine beside it by this one rule.
      {"SerpentineBesideAMap",
       [](TWiring& w) {
         w.Map = LedMapOf(TWiring{});
         w.Serpentine = true;
       },
       "an LED map and serpentine do not go together: the map says where every LED is"},
      // Nor does any field of the panels: each alone is refused, as send
      // refuses its option beside --map.
      {"PanelSizeBesideAMap",
       [](TWiring& w) {
         w.Map = LedMapOf(TWiring{});
         w.PanelHeight = 16;
       },
       "an LED map and the panels do not go together: the map says where every LED is"},
      {"FirstLedBesideAMap",
       [](TWiring& w) {
         w.Map = LedMapOf(TWiring{});
         w.First = TCorner::BottomRight;
       },
       "an LED map and the panels do not go together: the map says where every LED is"},
      {"ColumnsBesideAMap",
       [](TWiring& w) {
         w.Map = LedMapOf(TWiring{});
         w.Columns = true;
       },
       "an LED map and the panels do not go together: the map says where every LED is"},
      {"PanelCountBesideAMap",
       [](TWiring& w) {
         w.Map = LedMapOf(TWiring{});
         w.PanelsAcross = 2;
       },
       "an LED map and the panels do not go together: the map says where every LED is"},
      {"PanelOrderBesideAMap",
       [](TWiring& w) {
         w.Map = LedMapOf(TWiring{});
         w.Panels.Serpentine = true;
       },
       "an LED map and the panels do not go together: the map says where every LED is"},
      {"PanelsTooSmall",
       [](TWiring& w) {
         w.PanelWidth = 16;
         w.PanelHeight = 8;
         w.PanelsAcross = 2;
         w.PanelsDown = 3;
       },
       "the 32 x 32 pattern at (0, 0) runs off the display of 32 x 24"},
  };
  for (const TCase& c : cases) {
    TWiring wiring;
    c.Change(wiring);
    const TStatus problem = WiringProblem(wiring);
    ASSERT_TRUE(problem) << c.Name;
    EXPECT_EQ(problem->Kind, TErrorKind::InvalidArgument) << c.Name;
    EXPECT_EQ(problem->Reason, c.Says) << c.Name;
  }
  // A map with its pattern at an offset is a wiring send takes: the offset
  // places the frames on the map's display.
  TWiring mapped;
  mapped.Map = LedMapOf(TWiring{.PanelWidth = 40});
  mapped.OffsetX = 8;
  EXPECT_FALSE(WiringProblem(mapped));
  // The place, refused with the way out the program names.
  mapped.OffsetX = 9;
  const TStatus off = FramesPlaceProblem(mapped, FieldGridSize, "crop");
  ASSERT_TRUE(off);
  EXPECT_EQ(off->Reason,
            "the 32 x 32 pattern at (9, 0) runs off the display of 40 x 32 (crop takes a part of "
            "every frame)");
  EXPECT_EQ(FramesPlaceProblem(mapped, {16, 16}, "crop"), std::nullopt);
  // A display that is itself refused is told without it.
  mapped.Serpentine = true;
  EXPECT_EQ(FramesPlaceProblem(mapped, FieldGridSize, "crop")->Reason,
            "an LED map and serpentine do not go together: the map says where every LED is");
  // A display holds one LED for each dot of the largest frame, and no more.
  TWiring largest;
  largest.PanelWidth = largest.PanelHeight = 256;
  EXPECT_FALSE(WiringProblem(largest));  // 65536 LEDs
  largest.PanelWidth = 113;
  largest.PanelHeight = 20;
  largest.PanelsAcross = 29;
  const TStatus over = WiringProblem(largest);  // 65540, the fewest panels make past it
  ASSERT_TRUE(over);
  EXPECT_EQ(over->Reason, "29 panels of 113 x 20 are 65540 LEDs: a display is at most 65536 LEDs");
}

TEST(Wiring, LiveSettingsCountTheUniversesOfTheWholeDisplay) {
  TLiveSettings settings;
  const TResult<TLiveTarget> target = ParseLiveTarget("e131://127.0.0.1");
  ASSERT_TRUE(target.Ok());
  settings.Target = target.Value();
  settings.Led.Wiring.PanelWidth = 64;  // 2048 LEDs: 13 universes of 170
  settings.FirstUniverse = 63987;
  EXPECT_FALSE(LiveSettingsProblem(settings));
  settings.FirstUniverse = 63988;
  const TStatus problem = LiveSettingsProblem(settings);
  ASSERT_TRUE(problem);
  EXPECT_EQ(problem->Kind, TErrorKind::InvalidArgument);
  EXPECT_NE(problem->Reason.find("a frame takes 13 from the first"), std::string::npos)
      << problem->Reason;
  settings.FirstUniverse.reset();
  settings.Led.Wiring.OffsetX = 33;
  const TStatus offset = LiveSettingsProblem(settings);
  ASSERT_TRUE(offset);
  EXPECT_EQ(offset->Reason, "the 32 x 32 pattern at (33, 0) runs off the display of 64 x 32");
}

// ---- LED maps ----

// A 34 x 33 display wired by hand: serpentine rows from the top-left with one
// dummy LED between rows (a strip folded back at each row's end), the display's
// four corners empty, and the pattern at (1, 1). The dummy LEDs and the corner
// LEDs stay dark.
std::string HandWiredMapText(std::vector<int>& expected) {
  constexpr int width = 34, height = 33;
  expected.assign(width * height, -1);
  std::string text = "{\"n\": \"folded strip\",\n \"width\": 34, \"height\": 33,\n \"map\": [\n";
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool corner = (x == 0 || x == width - 1) && (y == 0 || y == height - 1);
      const int along = y % 2 ? width - 1 - x : x;
      const int led = corner ? -1 : y * (width + 1) + along;
      expected[y * width + x] = led;
      text += std::to_string(led);
      text += y == height - 1 && x == width - 1 ? "\n" : x == width - 1 ? ",\n" : ", ";
    }
  }
  return text + "]}\n";
}

TEST(LedMap, AHandWiredMapWithGapsLightsTheLedsItNames) {
  std::vector<int> expected;
  const TResult<TLedMap> map = ParseLedMap(HandWiredMapText(expected), MaxLedCount);
  ASSERT_TRUE(map.Ok()) << map.Error()->Reason;
  EXPECT_EQ(map.Value().Name, "folded strip");
  EXPECT_EQ(map.Value().Leds, expected);
  TWiring wiring;
  wiring.Map = map.Value();
  wiring.OffsetX = 1;
  wiring.OffsetY = 1;
  ASSERT_FALSE(WiringProblem(wiring));
  // The bottom row (32, even) runs left to right and ends in an empty corner, so
  // the last LED named is its place 32: LED 32 * 35 + 32.
  EXPECT_EQ(LedCountOf(wiring), 32 * 35 + 32 + 1);
  const std::vector<int> dots = LedDotsOf(wiring);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const int led = expected[(y + 1) * 34 + x + 1];
      ASSERT_EQ(dots[led], y * 32 + x) << "dot (" << x << ", " << y << ")";
    }
  }
  for (int y = 0; y < 33; ++y) {
    const int dummy = y * 35 + 34;  // the LED between row y and row y + 1
    if (dummy < static_cast<int>(dots.size())) {
      EXPECT_EQ(dots[dummy], -1) << "row " << y;
    }
  }
  TCellIndices white;
  white.fill(6);
  TLedOptions options;
  options.Wiring = wiring;
  const TLedFrame frame = LedFrameOf(white, options);
  int lit = 0;
  for (std::size_t led = 0; led < dots.size(); ++led) lit += frame.Channels[3 * led] == 255;
  EXPECT_EQ(lit, 1024);  // every dot, and nothing else
  EXPECT_EQ(frame.SentMa, 1024 * 3 * 20);
}

TEST(LedMap, TheMapFromWledsDocumentationReadsAsWritten) {
  // 6 x 4 places, 27 LEDs: one dummy LED between the serpentine rows.
  const TResult<TLedMap> map = ParseLedMap(
      "{\n\"width\": 6,\n\"height\": 4,\n\"map\": [\n0, 1, 2, 3, 4, 5,\n12, 11, 10, 9, 8, 7,\n"
      "14, 15, 16, 17, 18, 19,\n26, 25, 24, 23, 22, 21\n]\n}\n",
      MaxLedCount);
  ASSERT_TRUE(map.Ok()) << map.Error()->Reason;
  EXPECT_EQ(map.Value().Width, 6);
  EXPECT_EQ(map.Value().Height, 4);
  TWiring wiring;
  wiring.Map = map.Value();
  const TDisplayLayout layout = DisplayLayoutOf(wiring);
  EXPECT_EQ(layout.LedCount, 27);
  EXPECT_EQ(layout.LedAt[6], 12);
  EXPECT_EQ(layout.LedAt[23], 21);
  // Without a width and a height a map is 32 x 32.
  std::string plain = "{\"map\":[";
  for (int i = 0; i < 1024; ++i) plain += (i ? "," : "") + std::to_string(1023 - i);
  const TResult<TLedMap> square = ParseLedMap(plain + "]}", MaxLedCount);
  ASSERT_TRUE(square.Ok()) << square.Error()->Reason;
  EXPECT_EQ(square.Value().Width, 32);
  EXPECT_EQ(square.Value().Leds.front(), 1023);
}

TEST(LedMap, EveryLayoutRoundTripsThroughLedmapJson) {
  for (const TLayoutCase& c : kLayouts) {
    const TWiring wiring = WiringOf(c);
    const TLedMap map = LedMapOf(wiring);
    const std::string text = LedMapText(map);
    const TResult<TLedMap> back = ParseLedMap(text, MaxLedCount);
    ASSERT_TRUE(back.Ok()) << c.Name << ": " << back.Error()->Reason;
    EXPECT_EQ(back.Value(), map) << c.Name;
    // The map read back wires the display as the panels did, pattern and all.
    TWiring mapped;
    mapped.Map = back.Value();
    mapped.OffsetX = c.OffsetX;
    mapped.OffsetY = c.OffsetY;
    EXPECT_EQ(LedDotsOf(mapped), LedDotsOf(wiring)) << c.Name;
    EXPECT_EQ(LedMapText(back.Value()), text) << c.Name;
  }
  std::vector<int> ignored;
  TLedMap named = ParseLedMap(HandWiredMapText(ignored), MaxLedCount).Value();
  named.Name = "a \"quoted\" name\\ with\ta tab";
  const TResult<TLedMap> back = ParseLedMap(LedMapText(named), MaxLedCount);
  ASSERT_TRUE(back.Ok()) << back.Error()->Reason;
  EXPECT_EQ(back.Value(), named);
  // The form written is one row of the display a line.
  const std::string text = LedMapText(LedMapOf(WiringOf(kLayouts[0])));
  EXPECT_EQ(text.rfind("{\"width\":32,\"height\":32,\"map\":[\n0,1,2,", 0), 0u) << text;
  EXPECT_NE(text.find(",15,256,257,"), std::string::npos);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1 + 32 + 1);
}

TEST(LedMap, ARefusedMapSaysWhereAndWhy) {
  struct TCase {
    const char* Text;
    const char* Says;
  };
  const TCase cases[] = {
      {"",
       "line 1, column 1: expected '{', the start of the map's object, found the end of the "
       "text"},
      {"[0, 1]", "line 1, column 1: expected '{'"},
      {"{\"width\": 2, \"height\": 1, \"map\": [0, 1],}",
       "line 1, column 41: expected a string in double quotes, found '}'"},
      {"{\"width\": 2, \"height\": 1,\n \"map\": [0 1]}",
       "line 2, column 12: expected ',' or ']' in \"map\", found '1'"},
      {"{\"width\": 2, \"height\": 1,\n \"map\": [0, 1.5]}",
       "line 2, column 13: a number with a fraction or an exponent"},
      {"{\"width\": 2, \"height\": 1,\n \"map\": [0, -2]}",
       "line 2, column 13: LED -2: an LED number is 0 to 99, or -1 for no LED"},
      {"{\"width\": 2, \"height\": 1,\n \"map\": [0, 100]}", "line 2, column 13: LED 100:"},
      {"{\"width\": 2, \"height\": 1,\n \"map\": [0, 01]}",
       "line 2, column 13: a number with a leading zero"},
      {"{\"width\": 3, \"height\": 1, \"map\": [4, -1, 4]}",
       "line 1, column 42: LED 4 is at place 2 (2, 0) and at place 0 (0, 0) too"},
      {"{\"width\": 3, \"height\": 2, \"map\": [0, 1, 2]}",
       "line 1, column 34: \"map\" has 3 places, and a width of 3 and height of 2 need 6"},
      {"{\"map\": [0, 1, 2]}", "\"map\" has 3 places and no \"width\" and \"height\""},
      {"{\"width\": 3, \"map\": [0, 1, 2]}", "\"width\" and \"height\" go together"},
      {"{\"width\": 1, \"height\": 1, \"map\": [-1]}", "\"map\" names no LED"},
      {"{\"width\": 0, \"height\": 1, \"map\": []}", "\"width\" is 1 to 4096"},
      {"{\"width\": 1, \"height\": 1}", "no \"map\""},
      {"{\"width\": 1, \"height\": 1, \"map\": [0], \"map\": [0]}",
       "line 1, column 39: \"map\" is given twice"},
      {"{\"width\": 1, \"height\": 1, \"map\": [0], \"rotate\": 90}",
       "line 1, column 39: unknown key \"rotate\""},
      {"{\"width\": 1, \"height\": 1, \"map\": [0]} x",
       "line 1, column 39: text after the map's closing '}'"},
      {"{\"n\": \"a\nb\", \"width\": 1, \"height\": 1, \"map\": [0]}",
       "a control character inside a string"},
      {"{\"n\": \"open", "the string has no closing '\"'"},
  };
  for (const TCase& c : cases) {
    const TResult<TLedMap> map = ParseLedMap(c.Text, 100);
    ASSERT_FALSE(map.Ok()) << c.Text;
    EXPECT_EQ(map.Error()->Kind, TErrorKind::NotAPattern);
    EXPECT_NE(map.Error()->Reason.find(c.Says), std::string::npos)
        << c.Text << "\n  says: " << map.Error()->Reason;
  }
}

// Each limit of a map, at exactly the limit and one past it: the LED numbers
// (below the limit the reader is given), the places, the sides.
TEST(LedMap, EachLimitHoldsAtItsEdge) {
  // A map of width x height places (or `places` when given), -1 but for `leds`
  // at its first places.
  const auto mapText = [](int width, int height, const std::vector<long long>& leds,
                          long long places = 0) {
    std::string text = "{\"width\": " + std::to_string(width) +
                       ", \"height\": " + std::to_string(height) + ", \"map\": [";
    if (places == 0) places = static_cast<long long>(width) * height;
    for (long long place = 0; place < places; ++place) {
      if (place > 0) text += ',';
      text += place < static_cast<long long>(leds.size())
                  ? std::to_string(leds[static_cast<std::size_t>(place)])
                  : "-1";
    }
    return text + "]}";
  };
  struct TCase {
    const char* Name;
    int Width, Height;
    std::vector<long long> Leds;
    int Limit;
    const char* Refused;   // what the refusal says; nullptr when read
    long long Places = 0;  // when not width x height
  };
  const TCase cases[] = {
      {"LastLed", 2, 1, {0, 99}, 100, nullptr},
      {"PastTheLastLed",
       2,
       1,
       {0, 100},
       100,
       "line 1, column 37: LED 100: an LED number is 0 to 99, or -1 for no LED"},
      {"LastLedTwice",
       2,
       1,
       {99, 99},
       100,
       "line 1, column 38: LED 99 is at place 1 (1, 0) and at place 0 (0, 0) too"},
      {"OnlyTheLastLed", 1, 1, {99}, 100, nullptr},
      {"NoLed", 2, 1, {-1, 0}, 100, nullptr},
      {"BelowNoLed", 2, 1, {-2, 0}, 100, "LED -2: an LED number is 0 to 99, or -1 for no LED"},
      {"LastOfADisplay", 32, 32, {MaxLedCount - 1}, MaxLedCount, nullptr},
      {"PastTheLastOfADisplay",
       32,
       32,
       {MaxLedCount},
       MaxLedCount,
       "LED 65536: an LED number is 0 to 65535, or -1 for no LED"},
      {"WidestWithTheMostPlaces", 4096, 16, {0}, MaxLedCount, nullptr},
      {"TooWide", 4097, 1, {0}, MaxLedCount, "line 1, column 11: \"width\" is 1 to 4096"},
      {"TooTall", 1, 4097, {0}, MaxLedCount, "\"height\" is 1 to 4096"},
      // Refused as it is read, before its count is held against the size.
      {"ThePlaceAfterTheMost", 4096, 16, {0}, MaxLedCount, "a map has at most 65536 places", 65537},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TResult<TLedMap> map = ParseLedMap(mapText(c.Width, c.Height, c.Leds, c.Places), c.Limit);
    if (c.Refused != nullptr) {
      ASSERT_FALSE(map.Ok());
      EXPECT_NE(map.Error()->Reason.find(c.Refused), std::string::npos) << map.Error()->Reason;
      continue;
    }
    ASSERT_TRUE(map.Ok()) << map.Error()->Reason;
    EXPECT_EQ(map.Value().Width, c.Width);
    EXPECT_EQ(map.Value().Height, c.Height);
    ASSERT_EQ(map.Value().Leds.size(), static_cast<std::size_t>(c.Width) * c.Height);
    for (std::size_t place = 0; place < c.Leds.size(); ++place) {
      EXPECT_EQ(map.Value().Leds[place], c.Leds[place]) << place;
    }
  }

  // The last LED a display may have, lit through the whole chain: the frame is
  // the 196,608 colour bytes of 65,536 LEDs.
  TWiring wiring;
  wiring.Map = ParseLedMap(mapText(32, 32, {MaxLedCount - 1}), MaxLedCount).Value();
  EXPECT_FALSE(WiringProblem(wiring));
  EXPECT_EQ(LedCountOf(wiring), MaxLedCount);
  TCellIndices cells;
  cells.fill(BlackIndex);
  cells[0] = 6;  // white, at place 0: the last LED
  TLedOptions options;
  options.Wiring = wiring;
  const TLedFrame frame = LedFrameOf(cells, options);
  ASSERT_EQ(frame.Channels.size(), 3u * MaxLedCount);
  EXPECT_EQ(frame.Channels.size(), 196608u);
  EXPECT_EQ(std::count(frame.Channels.begin(), frame.Channels.end(), 255), 3);
  EXPECT_EQ(frame.Channels[3 * (MaxLedCount - 1)], 255);
  EXPECT_EQ(frame.Channels.back(), 255);
  // One past it, given by hand, the wiring refuses.
  wiring.Map->Leds[0] = MaxLedCount;
  const TStatus problem = WiringProblem(wiring);
  ASSERT_TRUE(problem);
  EXPECT_EQ(problem->Reason, "the LED map names LED 65536: a display is at most 65536 LEDs");

  // The file: exactly the largest read, and one byte more.
  TemporaryFolder folder;
  const std::filesystem::path path = folder.Path() / "ledmap.json";
  std::string text = mapText(2, 1, {0, 1});
  text.resize(MaxLedMapFileSize, ' ');
  WriteAll(path, text);
  EXPECT_TRUE(ReadLedMapFile(path, MaxLedCount).Ok());
  WriteAll(path, text + " ");
  const TResult<TLedMap> large = ReadLedMapFile(path, MaxLedCount);
  ASSERT_FALSE(large.Ok());
  EXPECT_EQ(large.Error()->Path, path);
}

TEST(LedMap, AFileIsReadWithItsNameOnEveryError) {
  TemporaryFolder folder;
  const std::filesystem::path path = folder.Path() / "ledmap.json";
  WriteAll(path, "{\"width\": 1, \"height\": 1, \"map\": [7]}");
  const TResult<TLedMap> map = ReadLedMapFile(path, 100);
  ASSERT_TRUE(map.Ok());
  EXPECT_EQ(map.Value().Leds, std::vector<int>{7});
  WriteAll(path, "{\"map\": x}");
  const TResult<TLedMap> bad = ReadLedMapFile(path, 100);
  ASSERT_FALSE(bad.Ok());
  EXPECT_EQ(bad.Error()->Path, path);
  EXPECT_EQ(bad.Error()->Reason.rfind("line 1, column 9: ", 0), 0u) << bad.Error()->Reason;
  const TResult<TLedMap> missing = ReadLedMapFile(folder.Path() / "none.json", 100);
  ASSERT_FALSE(missing.Ok());
  EXPECT_EQ(missing.Error()->Kind, TErrorKind::Missing);
}

// ---- The picture and the table ----

TEST(WiringPicture, EachSquareIsWhereItsLedIsAndThePathRunsLedToLed) {
  TWiring wiring = WiringOf(kLayouts[2]);  // four 16 x 16 from the bottom-left
  const TCanvas picture = WiringPicture(wiring);
  const int square = WiringSquareSize(1024, 1024);
  EXPECT_EQ(picture.Width(), 32 * square + 16);
  EXPECT_EQ(picture.Height(), 32 * square + 16);
  const TDisplayLayout layout = DisplayLayoutOf(wiring);
  const auto squareAt = [&](int led) {
    const auto at = std::find(layout.LedAt.begin(), layout.LedAt.end(), led) - layout.LedAt.begin();
    return TGridPoint{static_cast<int>(at % 32), static_cast<int>(at / 32)};
  };
  // The first and last LEDs' squares in their colours, seen below the number's box.
  const TGridPoint first = squareAt(0), last = squareAt(1023);
  EXPECT_EQ(first, (TGridPoint{0, 31}));
  EXPECT_EQ(picture.GetPixel(8 + first.X * square + 2, 8 + (first.Y + 1) * square - 3),
            WiringFirstColor);
  EXPECT_EQ(picture.GetPixel(8 + last.X * square + 2, 8 + (last.Y + 1) * square - 3),
            WiringLastColor);
  // Half way between LED 0 and LED 1 the path; between a panel's last LED and the
  // next one's first the jump.
  const auto between = [&](int led) {
    const TGridPoint a = squareAt(led), b = squareAt(led + 1);
    return picture.GetPixel(8 + (a.X + b.X) * square / 2 + square / 2,
                            8 + (a.Y + b.Y) * square / 2 + square / 2);
  };
  EXPECT_EQ(between(0), WiringPathColor);
  EXPECT_EQ(between(255), WiringJumpColor);
}

// Up to 64 x 64 places each LED's number stands in its square; past that the
// numbers are left out, the squares shrink to 8 pixels and the path stays, so
// 256 x 256 places are a picture of 2064 x 2064.
TEST(WiringPicture, ALargeDisplayKeepsThePathAndLeavesTheNumbersOut) {
  const auto panel = [](int width, int height) {
    TWiring wiring;
    wiring.PanelWidth = width;
    wiring.PanelHeight = height;
    return wiring;
  };
  // 256 x 256 places, its first 21,845 holding LEDs row by row.
  std::vector<int> places(65536, -1);
  for (int led = 0; led < MaxLedCount; ++led) places[static_cast<std::size_t>(led)] = led;
  TWiring mapped;
  mapped.Map = TLedMap{256, 256, places, {}};
  struct TCase {
    const char* Name;
    TWiring Wiring;
    bool Numbered;
  };
  const TCase cases[] = {
      {"64 x 64", panel(64, 64), true},
      {"128 x 32", panel(128, 32), true},
      {"65 x 64", panel(65, 64), false},
      {"256 x 256", mapped, false},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    const TDisplayLayout layout = DisplayLayoutOf(test.Wiring);
    const int square = WiringSquareSize(layout.LedCount, layout.Width * layout.Height);
    EXPECT_EQ(square == 8, !test.Numbered) << square;
    const TWiringPictureSize size = WiringPictureSize(test.Wiring);
    const TCanvas picture = WiringPicture(test.Wiring, {1, 1});
    EXPECT_EQ(picture.Width(), layout.Width * square + 16);
    EXPECT_EQ(picture.Height(), layout.Height * square + 16);
    EXPECT_EQ(size.Width, picture.Width());
    EXPECT_EQ(size.Height, picture.Height());
    // LED 0 at the top-left: its number's box over its square's corner, or the
    // square's own colour there; LED 1's square in the colour of a place off the
    // 1 x 1 pattern, and half way from it to LED 2 the path.
    const TColor corner = picture.GetPixel(8 + 3, 8 + 3);
    if (test.Numbered) {
      EXPECT_NE(corner, WiringFirstColor);
    } else {
      EXPECT_EQ(corner, WiringFirstColor);
      EXPECT_EQ(picture.GetPixel(8 + square + 2, 8 + 2), WiringAroundColor);
    }
    EXPECT_EQ(picture.GetPixel(8 + 2 * square, 8 + square / 2), WiringPathColor);
    // The last LED's square, and the path into it from the one before.
    const auto at = std::find(layout.LedAt.begin(), layout.LedAt.end(), layout.LedCount - 1) -
                    layout.LedAt.begin();
    const int x = static_cast<int>(at % layout.Width), y = static_cast<int>(at / layout.Width);
    EXPECT_EQ(picture.GetPixel(8 + x * square + 2, 8 + (y + 1) * square - 3), WiringLastColor);
    EXPECT_EQ(picture.GetPixel(8 + x * square + square / 2 - 1, 8 + y * square + square / 2),
              WiringPathColor);
  }
}

TEST(WiringTable, OneLineARowWithEachPlacesLed) {
  TWiring wiring;
  wiring.PanelWidth = 34;
  wiring.PanelHeight = 32;
  wiring.OffsetX = 2;
  wiring.Serpentine = true;
  const std::string table = WiringTable(wiring);
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < table.size()) {
    const std::size_t end = table.find('\n', start);
    lines.push_back(table.substr(start, end - start));
    start = end + 1;
  }
  ASSERT_EQ(lines.size(), 34u);
  EXPECT_EQ(lines[0],
            "# one panel of 34 x 32 LEDs in rows from the top-left LED, serpentine; 1088 LEDs; "
            "the pattern at (2, 0) on the display of 34 x 32");
  EXPECT_EQ(lines[2].substr(0, 15), "   0    1    2 ");
  EXPECT_EQ(lines[3].substr(0, 15), "  67   66   65 ");
  EXPECT_EQ(lines[3].size(), 34u * 5 - 1);
  std::vector<int> gapped(1024, 0);
  for (int i = 0; i < 1024; ++i) gapped[i] = i == 5 ? -1 : i;
  TWiring mapped;
  mapped.Map = TLedMap{32, 32, gapped, {}};
  EXPECT_EQ(WiringTable(mapped).rfind("# an LED map of 32 x 32 places; 1024 LEDs\n", 0), 0u);
  EXPECT_NE(WiringTable(mapped).find("\n   0    1    2    3    4    .    6 "), std::string::npos);
}

}  // namespace
