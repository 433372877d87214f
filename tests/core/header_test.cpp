// Firmware headers: the golden headers of the worked example, the masks against
// the colour text file's, the turns and mirrors dot by dot, and every target and
// option combination compiled by the real C and C++ compilers and decoded back to
// the pattern by a small C program written from the documented rules.
#include "core/formats/header.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/formats/patterns.h"
#include "header_literals.h"
#include "test_files.h"

namespace fs = std::filesystem;

namespace {

// These are positions in the palette, whose order the C decoder's own table repeats. Grey is the
// odd one out: it has a colour of its own in the RGB targets but lights no element in colour
// masks, and it is the one colour that mono keeps.
constexpr int kRed = 0, kYellow = 3, kWhite = 6, kGrey = 7, kBlack = 8;

TCellIndices Uniform(int index) {
  TCellIndices cells;
  cells.fill(static_cast<std::uint8_t>(index));
  return cells;
}

// The worked example: black but for (0, 0) red, (7, 0) yellow, (8, 0) grey and
// (31, 1) white.
TCellIndices WorkedExample() {
  TCellIndices cells = Uniform(kBlack);
  cells[0] = kRed;
  cells[7] = kYellow;
  cells[8] = kGrey;
  // Cells run row by row, 32 to a row, so row 1, column 31 is index 32 + 31 = 63. The tests below
  // look for white there in RGB565.
  cells[32 + 31] = kWhite;
  return cells;
}

// A pattern of random palette indices in which every index 0..8 occurs.
TCellIndices RandomPattern(std::mt19937& random) {
  TCellIndices cells;
  // The remainder of the raw generator is used because the standard fixes mt19937's output for a
  // given seed, while it leaves the result of a distribution to each library. A failing pattern
  // can therefore be made again elsewhere.
  for (auto& cell : cells) cell = static_cast<std::uint8_t>(random() % 9);
  for (int index = 0; index < 9; ++index) cells[random() % 1024] = static_cast<std::uint8_t>(index);
  return cells;
}

// For use in shell commands: the quotes keep a path with spaces in one word. The path itself must
// hold no single quote, which would end the quoting early.
std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// --- The worked example -------------------------------------------------------

struct TGolden {
  // The name of a golden header, looked up through GoldenPath, and the options that must reproduce
  // it byte for byte.
  const char* File;
  THeaderOptions Options;
};

// Everything but target and name stays at its default, so a test states just the options it is
// about. The name must be a zero-terminated string.
THeaderOptions Options(THeaderTarget target, const char* name) {
  THeaderOptions options;
  options.Target = target;
  options.Name = name;
  return options;
}

// The array's name is part of the header's text, so each name here must stay the one in its golden
// file, or the comparison fails even when all values agree.
std::vector<TGolden> Goldens() {
  THeaderOptions mono = Options(THeaderTarget::Masks, "example_masks_mono");
  mono.Mono = true;
  THeaderOptions serpentine = Options(THeaderTarget::Rgb888, "example_rgb888_serpentine");
  serpentine.Wiring.Serpentine = true;
  return {
      {"example-masks.h", Options(THeaderTarget::Masks, "example_masks")},
      {"example-masks-mono.h", mono},
      {"example-rgb565.h", Options(THeaderTarget::Rgb565, "example_rgb565")},
      {"example-rgb888-serpentine.h", serpentine},
  };
}

TEST(HeaderGolden, WorkedExampleGivesEachGoldenHeader) {
  TCellIndices example;
  // DecodePattern reports a problem by returning one, so nullopt means it succeeded. These two
  // assertions tie the golden .dat file to WorkedExample(), so that the tests which build the
  // pattern in code speak about the same picture as the golden headers.
  ASSERT_EQ(DecodePattern(ReadAll(GoldenPath("example.dat")), example), std::nullopt);
  ASSERT_EQ(example, WorkedExample());
  for (const TGolden& golden : Goldens()) {
    const fs::path path = GoldenPath(golden.File);
    ASSERT_TRUE(fs::exists(path)) << path;
    EXPECT_EQ(HeaderBytes(example, golden.Options), ReadAll(path)) << golden.File;
  }
}

TEST(HeaderGolden, WorkedExampleValuesAreTheDocumentedOnes) {
  const TCellIndices example = WorkedExample();
  // Masks: row 0 group 0 red bits 0 and 7, green bit 7; row 1 group 3 white in bit 7.
  const std::string masks = HeaderBytes(example, Options(THeaderTarget::Masks, "m"));
  // Red at column 0 gives the red mask bit 0, and yellow at column 7 gives red and green bit 7:
  // red is 0x01 | 0x80 = 0x81, green is 0x80 and blue 0x00. Grey at column 8 would be bit 0 of the
  // second group, which stays zero because grey lights no element.
  EXPECT_NE(masks.find("  {{0x81, 0x80, 0x00}, {0x00, 0x00, 0x00}, {0x00, 0x00, 0x00}, "
                       "{0x00, 0x00, 0x00}}, /* row 0 */\n"),
            std::string::npos);
  // White lights all three elements, and column 31 is bit 31 % 8 = 7 of group 31 / 8 = 3. The
  // closing braces in the searched text pin the match to the last group of the row.
  EXPECT_NE(masks.find("{0x80, 0x80, 0x80}}, /* row 1 */\n"), std::string::npos);
  EXPECT_NE(masks.find("static const uint8_t m[32][4][3] = {\n"), std::string::npos);

  THeaderOptions msb = Options(THeaderTarget::Masks, "m");
  // With the highest bit first, column c of a group is bit 7 - c. Red's 0x81 reads the same either
  // way round, so the green mask, which turns from 0x80 into 0x01, is what tells the two orders
  // apart.
  msb.MsbFirst = true;
  const std::vector<unsigned long> msbValues = Literals(HeaderBytes(example, msb));
  // 32 rows x 4 groups x 3 elements. A row takes 12 values, which is why row 1, group 3 starts at
  // 12 + 9.
  ASSERT_EQ(msbValues.size(), 384u);
  EXPECT_EQ(msbValues[0], 0x81u);       // red at columns 0 and 7: bits 7 and 0
  EXPECT_EQ(msbValues[1], 0x01u);       // yellow at column 7: bit 0
  EXPECT_EQ(msbValues[12 + 9], 0x01u);  // white at column 31 (row 1, group 3): bit 0

  THeaderOptions mono = Options(THeaderTarget::Masks, "m");
  mono.Mono = true;
  const std::vector<unsigned long> monoValues = Literals(HeaderBytes(example, mono));
  // Mono has one mask per group instead of three: 32 x 4 = 128. Grey at column 8 is bit 0 of group
  // 1, and since red, yellow and white count as black here, the other 127 masks are zero.
  ASSERT_EQ(monoValues.size(), 128u);
  EXPECT_EQ(monoValues[1], 0x01u);  // grey at column 8
  EXPECT_EQ(std::count(monoValues.begin(), monoValues.end(), 0ul), 127);

  const std::vector<unsigned long> rgb565 =
      Literals(HeaderBytes(example, Options(THeaderTarget::Rgb565, "c")));
  ASSERT_EQ(rgb565.size(), 1024u);
  EXPECT_EQ(rgb565[0], 0xF800u);
  EXPECT_EQ(rgb565[7], 0xFFE0u);
  // Grey is 153 in each channel: 153 >> 3 = 19 for red and blue, 153 >> 2 = 38 for green, and 19
  // << 11 | 38 << 5 | 19 = 0x9CD3.
  EXPECT_EQ(rgb565[8], 0x9CD3u);
  EXPECT_EQ(rgb565[63], 0xFFFFu);
  // All but the four coloured dots are black. The count catches a stray dot that the single checks
  // above would miss.
  EXPECT_EQ(std::count(rgb565.begin(), rgb565.end(), 0ul), 1020);

  THeaderOptions serpentine = Options(THeaderTarget::Rgb888, "leds");
  serpentine.Wiring.Serpentine = true;
  const std::vector<unsigned long> rgb888 = Literals(HeaderBytes(example, serpentine));
  ASSERT_EQ(rgb888.size(), 1024u);
  EXPECT_EQ(rgb888[0], 0xFF0000u);
  EXPECT_EQ(rgb888[7], 0xFFFF00u);
  EXPECT_EQ(rgb888[8], 0x999999u);
  EXPECT_EQ(rgb888[32], 0xFFFFFFu);  // row 1 runs right to left: column 31 first
  EXPECT_EQ(std::count(rgb888.begin(), rgb888.end(), 0ul), 1020);
}

TEST(HeaderGolden, GreenIsThePalettesGreen) {
  const TCellIndices green = Uniform(1);
  // The palette's green is 238, not 255: 238 >> 2 = 59, and 59 << 5 = 0x0760. A full green would
  // give 0x07E0.
  EXPECT_EQ(Literals(HeaderBytes(green, Options(THeaderTarget::Rgb565, "g")))[0], 0x0760u);
  EXPECT_EQ(Literals(HeaderBytes(green, Options(THeaderTarget::Rgb888, "g")))[0], 0x00EE00u);
}

// --- Masks are the text file's masks -------------------------------------------

TEST(HeaderMasks, EqualTheTextFilesMasks) {
  std::mt19937 random(15);
  for (bool mono : {false, true}) {
    const TCellIndices cells = RandomPattern(random);
    TCellSamples samples;
    // The text writers take colours and not palette indices, so the same pattern is turned into
    // samples for them.
    for (int n = 0; n < CellCount; ++n) samples[n] = Palette[cells[n]];
    const std::string text =
        mono ? MonoPatternBytes(samples).Text : ColorPatternBytes(samples).Text;
    THeaderOptions options = Options(THeaderTarget::Masks, "p");
    options.Mono = mono;
    const std::vector<unsigned long> fromHeader = Literals(HeaderBytes(cells, options));
    // The text holds values alone. The prefix gives it the opening of an initializer, so that the
    // same Literals reads both forms.
    const std::vector<unsigned long> fromText = Literals("= {" + text);
    // Two empty lists would be equal as well, so the number of values is checked on its own.
    EXPECT_EQ(fromHeader.size(), mono ? 128u : 384u);
    EXPECT_EQ(fromHeader, fromText) << (mono ? "mono" : "colour");
  }
}

// --- Turns and mirrors ----------------------------------------------------------

struct TTransformCase {
  // The turn is applied first and the mirrors after it. The cases that combine them depend on that
  // order.
  int Rotate;
  bool FlipX, FlipY;
  int X, Y;  // where the dot at column 3, row 1 ends up
};

TEST(HeaderTransform, DotLandsWhereTurningRightAndMirroringPutIt) {
  // A quarter turn to the right takes (x, y) to (31 - y, x), so (3, 1) lands on (30, 3). A
  // left-right mirror after it gives (31 - 30, 3) = (1, 3); mirroring before the turn would give
  // (30, 28) instead, so the table fixes the order of the steps.
  const TTransformCase cases[] = {
      {0, false, false, 3, 1},    {90, false, false, 30, 3},  {180, false, false, 28, 30},
      {270, false, false, 1, 28}, {0, true, false, 28, 1},    {0, false, true, 3, 30},
      {0, true, true, 28, 30},    {90, true, false, 1, 3},    {90, false, true, 30, 28},
      {90, true, true, 1, 28},    {270, true, false, 30, 28}, {180, true, true, 3, 1},
  };
  TCellIndices cells = Uniform(kBlack);
  // One dot off both the middle lines and the diagonals has a different place in each of the eight
  // ways a square can lie, so no two of them can be confused. Comparing whole grids also catches a
  // dot left behind at its old place.
  cells[1 * 32 + 3] = kRed;
  for (const TTransformCase& c : cases) {
    TCellIndices expected = Uniform(kBlack);
    expected[c.Y * 32 + c.X] = kRed;
    EXPECT_EQ(TransformCells(cells, c.Rotate, c.FlipX, c.FlipY), expected)
        << "rotate " << c.Rotate << " flip-x " << c.FlipX << " flip-y " << c.FlipY;
  }
}

TEST(HeaderTransform, CommentStatesTheSteps) {
  THeaderOptions options = Options(THeaderTarget::Rgb565, "p");
  EXPECT_NE(HeaderBytes(Uniform(kBlack), options).find("Orientation: as drawn."),
            std::string::npos);
  // All three steps at once show the order in which the comment names them. The decoder's
  // undo_steps relies on that same order, taken backwards.
  options.Wiring.Rotate = 270;
  options.Wiring.FlipX = true;
  options.Wiring.FlipY = true;
  EXPECT_NE(HeaderBytes(Uniform(kBlack), options)
                .find("Orientation: turned 270 degrees clockwise, then mirrored left to right, "
                      "then mirrored top to bottom."),
            std::string::npos);
}

TEST(HeaderNames, AnyTextBecomesANameAndNamesStay) {
  // A generated header also defines the name with _WIDTH and _HEIGHT added, so SIZE needs the
  // prefix: SIZE_WIDTH is a macro of C23's <stdint.h>. INT_FAST may stay, as the standard macros
  // of that family carry a number. The literal with \xC3\xBC is split because "be" would otherwise
  // be read as more hexadecimal digits of the escape.
  const std::pair<const char*, const char*> cases[] = {
      {"logo", "logo"},
      {"Logo_2", "Logo_2"},
      {"_x", "x"},
      {"example-masks", "example_masks"},
      {"my--logo_", "my_logo"},
      {"3d", "pattern_3d"},
      {"", "pattern"},
      {"__", "pattern"},
      {"int", "pattern_int"},
      {"class", "pattern_class"},
      {"uint16_t", "pattern_uint16_t"},
      {"main", "pattern_main"},
      {"SIZE", "pattern_SIZE"},
      {"size", "size"},
      {"INT_FAST", "INT_FAST"},
      {"\xC3\xBC"
       "ber",
       "ber"},
      {"a b.c", "a_b_c"},
  };
  for (const auto& [text, name] : cases) {
    EXPECT_EQ(HeaderNameOf(text), name) << text;
    // A name that has been made once must come back unchanged, so converting twice does no harm
    // and a prefix is not added again.
    EXPECT_EQ(HeaderNameOf(name), name) << name;
  }
}

TEST(HeaderTargets, NamesRoundTrip) {
  for (THeaderTarget target :
       {THeaderTarget::Masks, THeaderTarget::Rgb565, THeaderTarget::Rgb888}) {
    EXPECT_EQ(TargetOf(TargetName(target)), target);
  }
  // Target names are matched exactly, case included, and an empty text is no target.
  EXPECT_EQ(TargetOf("RGB565"), std::nullopt);
  EXPECT_EQ(TargetOf(""), std::nullopt);
  EXPECT_TRUE(IsRightAngle(270));
  EXPECT_FALSE(IsRightAngle(45));
  // Angles are not reduced by full turns: 360 is refused although it would turn nothing.
  EXPECT_FALSE(IsRightAngle(360));
}

// --- The size worked out before writing --------------------------------------------

// An animation of `frames` random frames whose delays and loop count take
// numbers of every width the header prints.
TAnimation SizedAnimation(int frames, int longestDelay, std::mt19937& random) {
  TAnimation animation;
  for (int f = 0; f < frames; ++f) {
    TAnimationFrame frame;
    frame.Cells = RandomPattern(random);
    // The delays between the longest ones run 30, 40, 60 and so on up to 1020 at frame 100, so
    // numbers of two, three and four digits stand beside `longestDelay` in one header.
    frame.DelayMs = f % 3 == 0 ? longestDelay : 20 + 10 * f;
    animation.Frames.push_back(frame);
  }
  animation.LoopCount = frames % 3 == 0 ? 0 : frames;
  return animation;
}

// AnimationHeaderSize is what the output budget refuses by, so it must be the
// header's size exactly, for every layout and for frame numbers of every width,
// with short and wide delays; and the header streamed in blocks is the header.
TEST(HeaderSize, IsTheSizeOfTheHeaderWritten) {
  std::mt19937 random(7);
  // Three 16-dot panels across and two down make 48 x 32 dots, wider than the 32 x 32 pattern, and
  // the offset moves the pattern off the edge. The size must therefore follow the wiring and not
  // the pattern.
  TWiring chain;
  chain.PanelWidth = 16;
  chain.PanelHeight = 16;
  chain.PanelsAcross = 3;
  chain.PanelsDown = 2;
  chain.OffsetX = 5;
  THeaderOptions masksMono = Options(THeaderTarget::Masks, "m");
  masksMono.Mono = true;
  masksMono.MsbFirst = true;
  THeaderOptions rgb565 = Options(THeaderTarget::Rgb565, "picture");
  rgb565.Progmem = true;
  rgb565.Wiring.Rotate = 90;
  THeaderOptions rgb888 = Options(THeaderTarget::Rgb888, "leds");
  rgb888.Wiring.Serpentine = true;
  rgb888.Wiring.FlipY = true;
  THeaderOptions chained = Options(THeaderTarget::Rgb888, "wall");
  chained.Wiring = chain;
  chained.Progmem = true;
  // The same layout as `chained` with a gamma, which changes both the colour values and the
  // wording of the header's comment. The size worked out has to take in that wording too.
  THeaderOptions bent = chained;
  bent.Name = "bent";
  bent.Gamma = 2.2;
  for (const THeaderOptions& options :
       {Options(THeaderTarget::Masks, "pattern"), masksMono, rgb565, rgb888, chained, bent}) {
    // These counts lie around the points where a number gains a digit. With 10 frames the count
    // has two digits while an index from 0 still ends at 9; 11 and 101 take that index to two and
    // three digits.
    for (const int frames : {1, 2, 10, 11, 101}) {
      for (const int longestDelay : {100, 655350}) {
        const TAnimation animation = SizedAnimation(frames, longestDelay, random);
        const std::string header = AnimationHeaderBytes(animation, options);
        SCOPED_TRACE(options.Name + ", " + std::to_string(frames) + " frames, delay " +
                     std::to_string(longestDelay));
        EXPECT_EQ(AnimationHeaderSize(animation, options), header.size());
        std::string streamed;
        std::vector<std::size_t> blocks;
        // The sink keeps the bytes to compare with the header made in one piece, and the size of
        // each block to check how the stream cuts its output.
        TOutputStream out([&](std::string_view block) {
          streamed.append(block);
          blocks.push_back(block.size());
          return 0;
        });
        WriteAnimationHeader(animation, options, out);
        // Finish has to come before the comparison, because a last, short block may be held back
        // until then.
        EXPECT_EQ(out.Finish(), 0);
        EXPECT_EQ(streamed, header);
        // The last block may be short, so it is left out. Writing the bound as b + 1 < size()
        // keeps it right for an empty list too, where size() - 1 would wrap round to a huge
        // number.
        for (std::size_t b = 0; b + 1 < blocks.size(); ++b) {
          EXPECT_EQ(blocks[b], TOutputStream::BlockSize);
        }
      }
    }
  }
}

// --- Compiled and decoded by the real compilers ----------------------------------

// The decoder, written from the rules the headers document: the palette, the
// light elements, the bit order, RGB565 and 0x00RRGGBB, the wiring order, and the
// turn and mirrors undone in reverse. It fills `dots[y][x]` with a palette index
// (9 for a value that is no palette colour) and prints the pattern.
const char* const kDecoder = R"(
/* red, green, blue, yellow, violet, aqua, white, grey, black */
static const unsigned palette[9][3] = {{255, 0, 0}, {0, 238, 0}, {0, 0, 255}, {255, 255, 0},
    {255, 0, 255}, {0, 255, 255}, {255, 255, 255}, {153, 153, 153}, {0, 0, 0}};
static int dots[32][32];

static int from_elements(int red, int green, int blue) {
  int i;
  for (i = 0; i < 9; ++i) {
    if (i == 7) continue; /* grey lights no element: no bits is black */
    if ((palette[i][0] != 0) == red && (palette[i][1] != 0) == green &&
        (palette[i][2] != 0) == blue) return i;
  }
  return 9;
}
static int bit(unsigned mask, int column_in_group, int msb_first) {
  return (int)((mask >> (msb_first ? 7 - column_in_group : column_in_group)) & 1u);
}
static void decode_masks(const uint8_t m[32][4][3], int msb_first) {
  int y, x;
  for (y = 0; y < 32; ++y)
    for (x = 0; x < 32; ++x)
      dots[y][x] = from_elements(bit(m[y][x / 8][0], x % 8, msb_first),
                                 bit(m[y][x / 8][1], x % 8, msb_first),
                                 bit(m[y][x / 8][2], x % 8, msb_first));
}
static void decode_mono(const uint8_t m[32][4], int msb_first) {
  int y, x;
  for (y = 0; y < 32; ++y)
    for (x = 0; x < 32; ++x) dots[y][x] = bit(m[y][x / 8], x % 8, msb_first) ? 7 : 8;
}
/* LED i: row i / 32; the column runs right to left in odd rows when zigzag. */
static int column_of(int i, int serpentine) {
  return serpentine && (i / 32) % 2 == 1 ? 31 - i % 32 : i % 32;
}
static void decode_rgb565(const uint16_t* a) {
  int i, p;
  for (i = 0; i < 1024; ++i) {
    unsigned r5 = (unsigned)a[i] >> 11, g6 = ((unsigned)a[i] >> 5) & 63u, b5 = a[i] & 31u;
    dots[i / 32][i % 32] = 9;
    for (p = 0; p < 9; ++p)
      if (palette[p][0] >> 3 == r5 && palette[p][1] >> 2 == g6 && palette[p][2] >> 3 == b5)
        dots[i / 32][i % 32] = p;
  }
}
static void decode_rgb888(const uint32_t* a, int serpentine) {
  int i, p;
  for (i = 0; i < 1024; ++i) {
    int *dot = &dots[i / 32][column_of(i, serpentine)];
    *dot = 9;
    for (p = 0; p < 9; ++p)
      if (a[i] == ((uint32_t)palette[p][0] << 16 | (uint32_t)palette[p][1] << 8 | palette[p][2]))
        *dot = p;
  }
}
/* The header's steps were: turn clockwise, mirror left-right, mirror top-bottom. */
static void undo_steps(int rotate, int flip_x, int flip_y) {
  int copy[32][32], y, x, turn;
  if (flip_y) {
    for (y = 0; y < 32; ++y) for (x = 0; x < 32; ++x) copy[y][x] = dots[31 - y][x];
    for (y = 0; y < 32; ++y) for (x = 0; x < 32; ++x) dots[y][x] = copy[y][x];
  }
  if (flip_x) {
    for (y = 0; y < 32; ++y) for (x = 0; x < 32; ++x) copy[y][x] = dots[y][31 - x];
    for (y = 0; y < 32; ++y) for (x = 0; x < 32; ++x) dots[y][x] = copy[y][x];
  }
  for (turn = 0; turn < rotate / 90; ++turn) {
    /* a quarter turn to the left: the dot at column x, row y goes to column y, row 31 - x */
    for (y = 0; y < 32; ++y) for (x = 0; x < 32; ++x) copy[31 - x][y] = dots[y][x];
    for (y = 0; y < 32; ++y) for (x = 0; x < 32; ++x) dots[y][x] = copy[y][x];
  }
}
static void print(const char* name, int width, int height) {
  int y, x;
  printf("%s %d %d ", name, width, height);
  for (y = 0; y < 32; ++y) for (x = 0; x < 32; ++x) putchar('0' + dots[y][x]);
  putchar('\n');
}
)";

// One header to be made: the options, and the pattern as it is before any turn or mirror, which is
// also what the decoder has to get back to.
struct TCombination {
  THeaderOptions Options;
  TCellIndices Cells;
};

std::vector<TCombination> AllCombinations() {
  std::mt19937 random(1515);
  std::vector<TCombination> all;
  for (THeaderTarget target :
       {THeaderTarget::Masks, THeaderTarget::Rgb565, THeaderTarget::Rgb888}) {
    for (int mono = 0; mono < 2; ++mono) {
      for (int variant = 0; variant < 2; ++variant) {  // msb-first or serpentine
        // RGB565 is given neither a bit order nor zigzag wiring here, so its second variant would
        // repeat the first. That leaves 128 + 64 + 128 = 320 combinations.
        if (variant == 1 && target == THeaderTarget::Rgb565) continue;
        for (int rotate : {0, 90, 180, 270}) {
          for (int flips = 0; flips < 4; ++flips) {
            for (int progmem = 0; progmem < 2; ++progmem) {
              TCombination c;
              c.Options.Target = target;
              c.Options.Mono = mono;
              // `variant` means the bit order for masks and the wiring for RGB888. Each is set for
              // its own target alone, so that a failure points at one option.
              c.Options.MsbFirst = target == THeaderTarget::Masks && variant;
              c.Options.Wiring.Serpentine = target == THeaderTarget::Rgb888 && variant;
              c.Options.Wiring.Rotate = rotate;
              // The two low bits of `flips` are the two mirrors: 0 is neither, 1 left-right, 2
              // top-bottom and 3 both.
              c.Options.Wiring.FlipX = flips & 1;
              c.Options.Wiring.FlipY = flips & 2;
              c.Options.Progmem = progmem;
              // The size before the push numbers the combinations from pattern0 on. The name
              // serves as file name, array name and label of the output line in one shared
              // program, so it must be unique.
              c.Options.Name = "pattern" + std::to_string(all.size());
              c.Cells = RandomPattern(random);
              all.push_back(c);
            }
          }
        }
      }
    }
  }
  return all;
}

// The pattern a decoder must see: what the target can show of each dot.
std::string ExpectedLine(const TCombination& c) {
  // This must keep to the format of the decoder's print(): name, width, height, then the 1,024
  // dots as digits, row by row. The width and height there come from the header's own macros, so
  // they are checked as well.
  std::string line = c.Options.Name + " 32 32 ";
  for (std::uint8_t index : c.Cells) {
    int shown = index;
    if (c.Options.Mono) {
      shown = index == kGrey ? kGrey : kBlack;
    } else if (c.Options.Target == THeaderTarget::Masks && index == kGrey) {
      shown = kBlack;  // grey lights no element
    }
    // Indices 0 to 8 each fit one digit. The decoder writes 9 for a value that is no palette
    // colour, which never occurs here and so always shows as a difference.
    line += static_cast<char>('0' + shown);
  }
  return line + "\n";
}

std::string DecodeCall(const TCombination& c) {
  const THeaderOptions& o = c.Options;
  const std::string& n = o.Name;
  std::string call;
  // Mono needs a decoder of its own for masks alone, where it changes the array's shape from
  // [32][4][3] to [32][4]. The colour targets hold one value per dot either way. The flags go
  // through std::to_string, which turns a bool into 0 or 1, plain C arguments.
  switch (o.Target) {
    case THeaderTarget::Masks:
      call = o.Mono ? "decode_mono(" + n + ", " + std::to_string(o.MsbFirst) + ");"
                    : "decode_masks(" + n + ", " + std::to_string(o.MsbFirst) + ");";
      break;
    case THeaderTarget::Rgb565:
      call = "decode_rgb565(" + n + ");";
      break;
    case THeaderTarget::Rgb888:
      call = "decode_rgb888(" + n + ", " + std::to_string(o.Wiring.Serpentine) + ");";
      break;
  }
  // The three calls share the decoder's global `dots`, so their order matters: decode, undo,
  // print. Each decoding writes all 1,024 dots, so nothing of the pattern before it remains.
  return "  " + call + " undo_steps(" + std::to_string(o.Wiring.Rotate) + ", " +
         std::to_string(o.Wiring.FlipX) + ", " + std::to_string(o.Wiring.FlipY) + "); print(\"" +
         n + "\", " + n + "_WIDTH, " + n + "_HEIGHT);\n";
}

// The build hands over the compiler's path as a string, which may be empty but not null. When it
// is empty, the usual command name is looked up on the PATH.
std::string Compiler(const char* configured, const char* fallback) {
  const std::string compiler = configured;
  return compiler.empty() ? fallback : compiler;
}
// The leading space is needed, as this is joined straight onto the language options. With -Werror
// a mere warning in a generated header fails the test, as it would break a firmware project built
// that strictly.
const std::string kFlags = " -pedantic-errors -Wall -Wextra -Werror";
std::string CCompile() {
  return "'" + Compiler(SPECKWORK_C_COMPILER, "cc") + "' -std=c99" + kFlags;
}
std::string CxxCompile() {
  // The source is a .c file, so -x c++ says outright that this round compiles it as C++.
  return "'" + Compiler(SPECKWORK_CXX_COMPILER, "c++") + "' -std=c++17 -x c++" + kFlags;
}

// Runs a shell command; on failure records the diagnostics it left in `log`.
bool RunCommand(const std::string& command, const fs::path& log) {
  // A compiler or program that hangs is stopped: every command has two minutes.
  if (std::system(("timeout 120 " + command + " 2>" + Quoted(log)).c_str()) == 0) return true;
  // The failure is recorded without ending the test, so a caller can go on to its next compiler.
  // The diagnostics are cut at 4,000 characters because one mistake in hundreds of headers can
  // fill pages.
  ADD_FAILURE() << command << "\n" << ReadAll(log).substr(0, 4000);
  return false;
}

// All headers go into one C program that decodes each array and prints the pattern it finds. One
// build and one run per compiler then cover every combination, and a clash between two headers
// would show as well.
TEST(HeaderCompiled, EveryCombinationCompilesAndDecodesToThePattern) {
  TemporaryFolder folder;
  const std::vector<TCombination> all = AllCombinations();
  std::string program = "#include <stdio.h>\n#include <stdint.h>\n";
  std::string calls;
  std::string expected;
  for (const TCombination& c : all) {
    const std::string file = c.Options.Name + ".h";
    WriteAll(folder.Path() / file, HeaderBytes(c.Cells, c.Options));
    program += "#include \"" + file + "\"\n";
    program += "#include \"" + file + "\"\n";  // the guard makes a second include harmless
    // The calls and the expected lines grow in the same loop, since the whole output is compared
    // as one text and its order must match.
    calls += DecodeCall(c);
    expected += ExpectedLine(c);
  }
  program += kDecoder;
  program += "int main(void) {\n" + calls + "  return 0;\n}\n";
  const fs::path source = folder.Path() / "decode.c";
  WriteAll(source, program);

  const fs::path log = folder.Path() / "log";
  for (const std::string& compile : {CCompile(), CxxCompile()}) {
    const fs::path binary = folder.Path() / "decode";
    // The C and C++ rounds share this path. Removing the file first makes sure that the program
    // run is the one just compiled.
    fs::remove(binary);
    if (!RunCommand(compile + " -o " + Quoted(binary) + " " + Quoted(source), log)) continue;
    const fs::path output = folder.Path() / "decoded";
    if (!RunCommand(Quoted(binary) + " >" + Quoted(output), log)) continue;
    EXPECT_EQ(ReadAll(output), expected) << compile;
  }
}

// Names that once gave headers that did not compile somewhere, or used reserved
// identifiers: types, macros and their families from <stdint.h> and <stddef.h>,
// keywords of C23 and C++20/23, reserved forms, and bytes outside ASCII.
constexpr const char* kHostileNames[] = {"uint64_t",
                                         "int_least8_t",
                                         "intptr_t",
                                         "uintmax_t",
                                         "INT8_MAX",
                                         "SIZE",
                                         "UINT8",
                                         "INTMAX",
                                         "WCHAR",
                                         "PTRDIFF",
                                         "NULL",
                                         "offsetof",
                                         "size_t",
                                         "concept",
                                         "requires",
                                         "char8_t",
                                         "co_await",
                                         "consteval",
                                         "typeof",
                                         "constexpr",
                                         "bool",
                                         "_Pragma",
                                         "__LINE__",
                                         "_Bool",
                                         "main",
                                         "linux",
                                         "unix",
                                         "\xC3\xBC"
                                         "ber",
                                         "x__y",
                                         "_x_",
                                         "UINT_FAST8",
                                         "INT64_C",
                                         "PROGMEM"};

TEST(HeaderCompiled, EveryNameCompilesInEveryLanguageVersion) {
  TemporaryFolder folder;
  // The standard headers come before the generated ones, so their types and macros are already in
  // force when a generated name meets them, and a clash becomes an error.
  std::string program = "#include <stdint.h>\n#include <stddef.h>\n";
  std::string uses;
  std::vector<std::string> names;
  for (const char* text : kHostileNames) {
    const std::string name = HeaderNameOf(text);
    // C++ reserves names with a double underscore anywhere. One at the end is ruled out below for
    // the same reason: adding _WIDTH to "x_" would give "x__WIDTH".
    EXPECT_EQ(name.find("__"), std::string::npos) << text;
    EXPECT_TRUE(name[0] != '_' && name.back() != '_') << text;
    // All the headers are included in one program, so two texts that gave the same name would
    // define the same array twice.
    EXPECT_EQ(std::count(names.begin(), names.end(), name), 0) << text << " gave " << name;
    names.push_back(name);
    THeaderOptions options = Options(THeaderTarget::Masks, name.c_str());
    // Every second name, starting with the second, takes the header with PROGMEM, so both forms
    // meet difficult names.
    options.Progmem = names.size() % 2 == 0;
    const std::string file = "h" + std::to_string(names.size()) + ".h";
    WriteAll(folder.Path() / file, HeaderBytes(Uniform(kRed), options));
    program += "#include \"" + file + "\"\n";
    // Each array and both its macros are used in an expression, so a name has to work there and
    // not only in its definition.
    uses += "  sum += " + name + "[1][2][0] + " + name + "_WIDTH + " + name + "_HEIGHT;\n";
  }
  program += "int main(void) {\n  int sum = 0;\n" + uses + "  return sum == 0;\n}\n";
  const fs::path source = folder.Path() / "names.c";
  WriteAll(source, program);

  const std::string c = "'" + Compiler(SPECKWORK_C_COMPILER, "cc") + "' -x c";
  const std::string cxx = "'" + Compiler(SPECKWORK_CXX_COMPILER, "c++") + "' -x c++";
  const fs::path log = folder.Path() / "log";
  // What a name clashes with depends on the language version: `concept` and `requires` are
  // keywords from C++20 on, `typeof` and `constexpr` in C from C23 on, and the gnu modes may
  // define `linux` and `unix` as macros.
  for (const std::string& compile :
       {c + " -std=c99", c + " -std=c17", c + " -std=c2x", c + " -std=gnu17", cxx + " -std=c++17",
        cxx + " -std=c++20", cxx + " -std=c++2b", cxx + " -std=gnu++20"}) {
    // RunCommand records a failure itself, so its result is not needed and the other versions are
    // still tried. The program is only checked and never linked or run, hence -fsyntax-only.
    RunCommand(compile + kFlags + " -fsyntax-only " + Quoted(source), log);
  }
}

TEST(HeaderCompiled, AvrBuildTakesTheProgramMemoryBranch) {
  TemporaryFolder folder;
  fs::create_directories(folder.Path() / "avr");
  // Stands in for avr-libc: PROGMEM is an attribute there; here one that a
  // misplaced PROGMEM would make the compiler refuse.
  WriteAll(folder.Path() / "avr" / "pgmspace.h",
           "#define PROGMEM __attribute__((section(\".progmem.data\")))\n"
           "#define SPECKWORK_PGMSPACE_SEEN 1\n");
  // Nothing is included ahead of the generated headers, so they must bring in <stdint.h>
  // themselves.
  std::string source = "";
  for (THeaderTarget target :
       {THeaderTarget::Masks, THeaderTarget::Rgb565, THeaderTarget::Rgb888}) {
    THeaderOptions options = Options(target, TargetName(target).data());
    options.Progmem = true;
    WriteAll(folder.Path() / (options.Name + ".h"), HeaderBytes(WorkedExample(), options));
    source += "#include \"" + options.Name + ".h\"\n";
  }
  source +=
      "#ifndef SPECKWORK_PGMSPACE_SEEN\n#error avr/pgmspace.h was not included\n#endif\n"
      "int main(void) { return masks[0][0][0] + rgb565[0] + (int)rgb888[0]; }\n";
  WriteAll(folder.Path() / "avr.c", source);
  const fs::path log = folder.Path() / "log";
  for (const std::string& compile : {CCompile(), CxxCompile()}) {
    // Defining __AVR__ on an ordinary compiler selects the AVR branch. It stops at the object
    // file, since the point is where PROGMEM stands and not what a program would read.
    RunCommand(compile + " -D__AVR__ -I" + Quoted(folder.Path()) + " -c -o " +
                   Quoted(folder.Path() / "avr.o") + " " + Quoted(folder.Path() / "avr.c"),
               log);
  }
}

TEST(HeaderCompiled, AnyNameGivesAHeaderThatCompiles) {
  TemporaryFolder folder;
  const char* const names[] = {"int",     "3d logo", "my-logo.v2",  "",       "uint8_t",
                               "_hidden", "main",    "caf\xc3\xa9", "static", "Logo"};
  std::string source = "#include <stdint.h>\n";
  int n = 0;
  for (const char* name : names) {
    // The text goes in as it is, not through HeaderNameOf as in the test of every language
    // version, so here HeaderBytes itself has to make a usable name of it.
    THeaderOptions options = Options(THeaderTarget::Masks, name);
    // Without __AVR__ the header must still compile when PROGMEM is asked for, as when the same
    // file is built on a desktop computer.
    options.Progmem = true;
    // Files are numbered because the texts themselves, one of them empty, will not all do as file
    // names.
    const std::string file = "h" + std::to_string(n++) + ".h";
    WriteAll(folder.Path() / file, HeaderBytes(WorkedExample(), options));
    source += "#include \"" + file + "\"\n";
  }
  source += "int main(void) { return 0; }\n";
  WriteAll(folder.Path() / "names.c", source);
  const fs::path log = folder.Path() / "log";
  for (const std::string& compile : {CCompile(), CxxCompile()}) {
    RunCommand(compile + " -c -o " + Quoted(folder.Path() / "names.o") + " " +
                   Quoted(folder.Path() / "names.c"),
               log);
  }
}

}  // namespace
