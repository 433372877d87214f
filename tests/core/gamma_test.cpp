// Gamma on the bytes that go to LEDs: the curve's values, the gamma as typed, the
// live frames bent after their brightness with the current and the budget worked
// out from the bent bytes, and the colour headers' values and comments.
#include "core/field/gamma.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/formats/header.h"
#include "core/live/ledframe.h"
#include "core/live/livesettings.h"

namespace {

// --- The curve ------------------------------------------------------------------

struct GammaValue {
  double Gamma;
  int Value;
  int Bent;
};

// Worked by hand from round(255 x (v / 255)^G): the palette's grey 0x99 and green
// 0xEE, the middle, the ends, and values a steep curve sends to black.
constexpr GammaValue kValues[] = {
    {2.2, 0, 0},    {2.2, 1, 0},     {2.2, 2, 0},     {2.2, 51, 7},    {2.2, 128, 56},
    {2.2, 153, 83}, {2.2, 200, 149}, {2.2, 238, 219}, {2.2, 254, 253}, {2.2, 255, 255},
    {0.5, 1, 16},   {0.5, 64, 128},  {0.5, 153, 198}, {0.5, 238, 246}, {0.5, 255, 255},
    {5.0, 128, 8},  {5.0, 153, 20},  {5.0, 238, 181}, {5.0, 255, 255}, {0.1, 0, 0},
};

TEST(Gamma, EachValueIsBentAsTheCurveSays) {
  for (const GammaValue& c : kValues) {
    SCOPED_TRACE("gamma " + std::to_string(c.Gamma) + ", value " + std::to_string(c.Value));
    EXPECT_EQ(GammaByte(static_cast<std::uint8_t>(c.Value), c.Gamma), c.Bent);
    EXPECT_EQ(GammaTable(c.Gamma)[static_cast<std::size_t>(c.Value)], c.Bent);
  }
}

TEST(Gamma, OneLeavesEveryByteAndEveryCurveKeepsTheOrderOfValues) {
  const TGammaTable identity = GammaTable(1.0);
  for (int v = 0; v < 256; ++v) EXPECT_EQ(identity[static_cast<std::size_t>(v)], v);
  // The budget's level is found by halving, which needs a curve that never
  // sends a larger value below a smaller one.
  for (const double gamma : {MinGamma, 0.45, 1.8, 2.2, 2.8, MaxGamma}) {
    const TGammaTable table = GammaTable(gamma);
    EXPECT_EQ(table[0], 0);
    EXPECT_EQ(table[255], 255);
    EXPECT_TRUE(std::is_sorted(table.begin(), table.end())) << gamma;
  }
}

struct GammaTyped {
  const char* Text;
  double Gamma;  // 0: refused
};

TEST(Gamma, TypedAsADecimalNumberWithinItsRange) {
  constexpr GammaTyped kTyped[] = {
      {"2.2", 2.2}, {"1", 1.0},  {"1.0", 1.0}, {"0.1", 0.1}, {"5", 5.0},   {"5.000", 5.0},
      {".5", 0.5},  {"2.", 2.0}, {"", 0},      {".", 0},     {"0", 0},     {"0.09", 0},
      {"5.01", 0},  {"-1", 0},   {"+2", 0},    {"2e0", 0},   {"inf", 0},   {"nan", 0},
      {"2,2", 0},   {"1..2", 0}, {" 2", 0},    {"2 ", 0},    {"0x1p1", 0}, {"1.2.3", 0},
  };
  for (const GammaTyped& c : kTyped) {
    SCOPED_TRACE(std::string("'") + c.Text + "'");
    const std::optional<double> read = GammaOf(c.Text);
    if (c.Gamma == 0) {
      EXPECT_EQ(read, std::nullopt);
    } else {
      ASSERT_NE(read, std::nullopt);
      EXPECT_DOUBLE_EQ(*read, c.Gamma);
      EXPECT_EQ(GammaOf(GammaText(*read)), read);
    }
  }
  EXPECT_EQ(GammaText(2.2), "2.2");
  EXPECT_EQ(GammaText(1.0), "1");
}

TEST(Gamma, LiveSettingsRefuseOneOutsideItsRange) {
  TLiveSettings settings;
  settings.Target.Host = "127.0.0.1";
  for (const double gamma : {MinGamma, 2.2, MaxGamma}) {
    settings.Led.Gamma = gamma;
    EXPECT_EQ(LiveSettingsProblem(settings), std::nullopt) << gamma;
  }
  for (const double gamma : {0.0, 0.05, 5.5, std::nan("")}) {
    settings.Led.Gamma = gamma;
    const TStatus problem = LiveSettingsProblem(settings);
    ASSERT_NE(problem, std::nullopt) << gamma;
    EXPECT_EQ(problem->Kind, TErrorKind::InvalidArgument);
    EXPECT_EQ(problem->Reason, std::string("gamma is ") + GammaRule);
  }
}

// --- Live frames -----------------------------------------------------------------

// The palette's red, green and blue bytes, as the LEDs are sent them at full level.
constexpr std::array<std::array<int, 3>, 9> kRgb = {{{255, 0, 0},
                                                     {0, 238, 0},
                                                     {0, 0, 255},
                                                     {255, 255, 0},
                                                     {255, 0, 255},
                                                     {0, 255, 255},
                                                     {255, 255, 255},
                                                     {153, 153, 153},
                                                     {0, 0, 0}}};

// A byte as the frame is documented to send it: scaled to `level` (rounded
// down), then bent.
int SentByte(int value, int level, double gamma) {
  const int scaled = value * level / 255;
  return static_cast<int>(std::lround(255.0 * std::pow(scaled / 255.0, gamma)));
}

// What `cells` draw when every LED of colour i is sent kRgb[i] at `level` and
// bent: each byte / 255 of its element's current, rounded up to a whole mA.
int DrawnMa(const TCellGrid& cells, int level, double gamma, int elementMa) {
  long long sum = 0;
  for (const std::uint8_t index : cells) {
    for (const int value : kRgb[index]) sum += SentByte(value, level, gamma);
  }
  return static_cast<int>((sum * elementMa + 254) / 255);
}

TCellGrid RandomCells(std::mt19937& random) {
  TCellGrid cells(FieldGridSize, static_cast<std::uint8_t>(BlackIndex));
  std::uniform_int_distribution<int> index(0, BlackIndex);
  for (auto& cell : cells) cell = static_cast<std::uint8_t>(index(random));
  return cells;
}

struct FrameCase {
  const char* Name;
  double Gamma;
  int Brightness;
  int BudgetMa;  // 0: none
};

// The bytes sent are the scaled bytes bent, every one; the current told is what
// those bytes draw; a budget keeps the bent bytes within it at the highest level
// that does, so a gamma that darkens the colours lets the frame stay brighter.
TEST(GammaFrames, BytesCurrentAndBudgetFollowTheBentBytes) {
  constexpr FrameCase kCases[] = {
      {"NoGammaNoBudget", 1.0, 255, 0},       {"GammaFull", 2.2, 255, 0},
      {"GammaDimmed", 2.2, 128, 0},           {"GammaUnderBudget", 2.2, 255, 8000},
      {"NoGammaUnderBudget", 1.0, 255, 8000}, {"SteepGammaBudget", 4.0, 200, 1500},
      {"FlatGammaBudget", 0.5, 255, 20000},
  };
  std::mt19937 random(43);
  const TCellGrid cells = RandomCells(random);
  constexpr int kElementMa = 20;
  for (const FrameCase& c : kCases) {
    SCOPED_TRACE(c.Name);
    TLedOptions options;
    options.Gamma = c.Gamma;
    options.Brightness = c.Brightness;
    options.BudgetMa = c.BudgetMa;
    options.ElementMa = SameCurrents(kElementMa);
    const TLedFrame frame = LedFrameOf(cells, options);
    ASSERT_EQ(frame.Channels.size(), 3u * CellCount);
    for (std::size_t led = 0; led < CellCount; ++led) {
      for (std::size_t e = 0; e < 3; ++e) {
        ASSERT_EQ(frame.Channels[3 * led + e],
                  SentByte(kRgb[cells.data()[led]][e], frame.Level, c.Gamma))
            << "LED " << led << ", element " << e;
      }
    }
    EXPECT_EQ(frame.SentMa, DrawnMa(cells, frame.Level, c.Gamma, kElementMa));
    EXPECT_EQ(frame.AskedMa, DrawnMa(cells, c.Brightness, c.Gamma, kElementMa));
    if (c.BudgetMa == 0) {
      EXPECT_EQ(frame.Level, c.Brightness);
      continue;
    }
    EXPECT_LE(frame.SentMa, c.BudgetMa);
    EXPECT_TRUE(frame.OverBudget);
    EXPECT_GT(DrawnMa(cells, frame.Level + 1, c.Gamma, kElementMa), c.BudgetMa);
  }
  // The same budget leaves a frame bent by 2.2 brighter than one sent straight.
  TLedOptions straight;
  straight.BudgetMa = 8000;
  TLedOptions bent = straight;
  bent.Gamma = 2.2;
  EXPECT_GT(LedFrameOf(cells, bent).Level, LedFrameOf(cells, straight).Level);
}

TEST(GammaFrames, AnAnimationIsDimmedAlikeByItsHeaviestBentFrame) {
  std::mt19937 random(5);
  std::vector<TAnimationFrame> frames(3);
  for (TAnimationFrame& frame : frames) frame.Cells = RandomCells(random);
  frames[1].Cells = TCellGrid(FieldGridSize, 6);  // white: the heaviest
  TLedOptions options;
  options.Gamma = 2.2;
  options.BudgetMa = 30000;
  const std::vector<TLedFrame> made = LedFramesOf(frames, options);
  ASSERT_EQ(made.size(), 3u);
  EXPECT_EQ(HeaviestFrameOf(made), 1u);
  EXPECT_EQ(made[1].Level, LedFrameOf(frames[1].Cells, options).Level);
  for (const TLedFrame& frame : made) {
    EXPECT_EQ(frame.Level, made[1].Level);
    EXPECT_LE(frame.SentMa, options.BudgetMa);
  }
}

// --- Headers ---------------------------------------------------------------------

// Every hexadecimal value of the header's initializer, in order.
std::vector<unsigned> ArrayValues(const std::string& header) {
  std::vector<unsigned> values;
  std::size_t at = header.find("= {");
  while ((at = header.find("0x", at)) != std::string::npos) {
    std::size_t used = 0;
    values.push_back(static_cast<unsigned>(std::stoul(header.substr(at + 2, 8), &used, 16)));
    at += 2 + used;
  }
  return values;
}

TEST(GammaHeaders, ColourTargetsHoldTheBentColoursAndSayWhich) {
  TCellGrid cells(TGridSize{9, 1}, 0);
  for (int i = 0; i < 9; ++i) cells.At(i, 0) = static_cast<std::uint8_t>(i);
  const auto bent = [](int index, int e) { return SentByte(kRgb[index][e], 255, 2.2); };

  THeaderOptions rgb888;
  rgb888.Target = THeaderTarget::Rgb888;
  rgb888.Wiring.PanelWidth = 9;
  rgb888.Wiring.PanelHeight = 1;
  rgb888.Gamma = 2.2;
  const std::string header888 = HeaderBytes(cells, rgb888);
  std::vector<unsigned> want888;
  for (int i = 0; i < 9; ++i) {
    want888.push_back(static_cast<unsigned>(bent(i, 0) << 16 | bent(i, 1) << 8 | bent(i, 2)));
  }
  EXPECT_EQ(ArrayValues(header888), want888);
  // The comment names the gamma and lists the values as they are held.
  EXPECT_NE(header888.find("after gamma 2.2"), std::string::npos) << header888;
  EXPECT_NE(header888.find("green 0x0000DB00"), std::string::npos) << header888;
  EXPECT_NE(header888.find("grey 0x00535353"), std::string::npos) << header888;
  EXPECT_EQ(header888.find("0x0000EE00"), std::string::npos) << header888;

  THeaderOptions rgb565 = rgb888;
  rgb565.Target = THeaderTarget::Rgb565;
  const std::string header565 = HeaderBytes(cells, rgb565);
  std::vector<unsigned> want565;
  for (int i = 0; i < 9; ++i) {
    want565.push_back(
        static_cast<unsigned>((bent(i, 0) >> 3) << 11 | (bent(i, 1) >> 2) << 5 | bent(i, 2) >> 3));
  }
  EXPECT_EQ(ArrayValues(header565), want565);
  EXPECT_NE(header565.find("after gamma 2.2"), std::string::npos) << header565;

  // Mono keeps grey alone, bent.
  rgb888.Mono = true;
  const std::string mono = HeaderBytes(cells, rgb888);
  EXPECT_NE(mono.find("grey 0x00535353 and every other dot black 0x00000000"), std::string::npos)
      << mono;

  // A gamma of 1 is the header without one, byte for byte.
  rgb888.Mono = false;
  rgb888.Gamma = 1.0;
  THeaderOptions plain = rgb888;
  plain.Gamma = DefaultGamma;
  EXPECT_EQ(HeaderBytes(cells, rgb888), HeaderBytes(cells, plain));
  EXPECT_EQ(HeaderBytes(cells, rgb888).find("gamma"), std::string::npos);
}

}  // namespace
