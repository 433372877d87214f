// The pattern formats on memory: exact bytes of the text and data files, the
// text checked by a real C compiler, and the decoder's refusals.
#include "core/formats/patterns.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "test_files.h"

namespace fs = std::filesystem;

namespace {

// Red sits in the lowest byte, then green, then blue, so 0x0000FFFF is red plus green, which is
// yellow.
constexpr TColor kRed = 0x000000FF;
constexpr TColor kYellow = 0x0000FFFF;
constexpr TColor kWhite = 0x00FFFFFF;
constexpr TColor kGrey = 0x00999999;
constexpr TColor kBlack = 0x00000000;

TCellSamples Uniform(TColor color) {
  TCellSamples samples;
  samples.fill(color);
  return samples;
}

// Samples run row by row, so (31, 1) is sample 1 * 32 + 31 = 63. Nothing checks the range: x and y
// must both be 0 to 31.
void Set(TCellSamples& samples, int x, int y, TColor color) { samples[y * 32 + x] = color; }

// The worked example: black but for (0, 0) red, (7, 0) yellow, (8, 0) grey and
// (31, 1) white.
TCellSamples WorkedExample() {
  // The dots sit on the edges of the eight-dot groups: columns 0 and 7 are the two ends of group
  // 0, column 8 starts group 1 and column 31 ends group 3. A mask with its bits reversed or
  // shifted by one would therefore show.
  TCellSamples samples = Uniform(kBlack);
  Set(samples, 0, 0, kRed);
  Set(samples, 7, 0, kYellow);
  Set(samples, 8, 0, kGrey);
  Set(samples, 31, 1, kWhite);
  return samples;
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// A colour text whose 32 rows all hold four copies of `group` ("{0xff,0x0,0x0}").
std::string UniformColorText(const std::string& group) {
  // With the group "{0x0,0x0,0x0}" a row is 57 characters. The first 31 lines take 2 + 57 + 1 + 2
  // = 62 bytes each and the last takes 64, which gives the 1986 bytes that
  // AllBlackFromEitherWriter expects.
  const std::string row = "{" + group + "," + group + "," + group + "," + group + "}";
  std::vector<std::string> lines;
  lines.push_back("{ " + row + ",");
  for (int y = 1; y < 31; ++y) lines.push_back("  " + row + ",");
  lines.push_back("  " + row + " };");
  return JoinLines(lines);
}

// A monochrome text whose 32 rows all hold four masks `mask` ("0x0").
std::string UniformMonoText(const std::string& mask) {
  const std::string row = "{" + mask + "," + mask + "," + mask + "," + mask + "}";
  // Four rows share a line here, and only the first line is indented, by its opening "{ ". For
  // "0x0" the lines are 76, six times 74, and 76 bytes long, 596 in all.
  const std::string four = row + "," + row + "," + row + "," + row;
  std::vector<std::string> lines;
  lines.push_back("{ " + four + ",");
  for (int line = 1; line < 7; ++line) lines.push_back(four + ",");
  lines.push_back(four + " };");
  return JoinLines(lines);
}

std::string DataOf(std::uint8_t cellByte) {
  // One byte for each of the 32 * 32 cells; the line feed added below makes the size 1025.
  std::string data(1024, static_cast<char>(cellByte));
  return data + "\n";
}

// --- Golden bytes ---------------------------------------------------------------

TEST(ColorPatternBytes, WorkedExample) {
  const TPatternBytes bytes = ColorPatternBytes(WorkedExample());
  EXPECT_EQ(bytes.Text, Golden("example.txt"));
  EXPECT_EQ(bytes.Data, Golden("example.dat"));
}

TEST(MonoPatternBytes, WorkedExample) {
  const TPatternBytes bytes = MonoPatternBytes(WorkedExample());
  EXPECT_EQ(bytes.Text, Golden("example-mono.txt"));
  EXPECT_EQ(bytes.Data, Golden("example-mono.dat"));
}

// The golden files' few facts checked by hand, so that a wrong golden file cannot
// pass as agreement with the writer.
TEST(GoldenFiles, HoldTheWorkedExample) {
  const std::string text = Golden("example.txt");
  // Bit k of a mask is the dot k places from the left of its group. Red at column 0 gives 1 and
  // yellow at column 7 gives 0x80 in both red and green, hence 0x81 and 0x80. Grey at column 8
  // lights no colour, so group 1 stays at zero.
  EXPECT_EQ(text.substr(0, text.find("\r\n")),
            "{ {{0x81,0x80,0x0},{0x0,0x0,0x0},{0x0,0x0,0x0},{0x0,0x0,0x0}},");
  const std::string data = Golden("example.dat");
  ASSERT_EQ(data.size(), 1025u);
  // The explicit length 16 is needed because the string holds a zero byte, where a plain literal
  // would end. Each group of eight is stored from right to left: yellow 3 (column 7) comes first
  // and red 0 (column 0) eighth, then grey 7 (column 8) is the last byte of the second group.
  EXPECT_EQ(data.substr(0, 16), std::string("\3\10\10\10\10\10\10\0\10\10\10\10\10\10\10\7", 16));
  // White at (31, 1) is the first byte of the last group of row 1: 32 + 24 = 56.
  EXPECT_EQ(data[56], 6);
  EXPECT_EQ(Golden("example-mono.txt").substr(0, 20), "{ {0x0,0x1,0x0,0x0},");
  // Grey at (8, 0) is the only dot that the monochrome form keeps, and it is byte 15 of the file.
  // The other colours are written as 8.
  EXPECT_EQ(Golden("example-mono.dat"), DataOf(8).replace(15, 1, 1, '\7'));
}

TEST(PatternBytes, AllBlackFromEitherWriter) {
  const TPatternBytes color = ColorPatternBytes(Uniform(kBlack));
  const TPatternBytes mono = MonoPatternBytes(Uniform(kBlack));
  EXPECT_EQ(color.Text.size(), 1986u);
  EXPECT_EQ(mono.Text.size(), 596u);
  EXPECT_EQ(color.Text, UniformColorText("{0x0,0x0,0x0}"));
  EXPECT_EQ(mono.Text, UniformMonoText("0x0"));
  EXPECT_EQ(color.Data.size(), 1025u);
  EXPECT_EQ(color.Data, DataOf(8));
  EXPECT_EQ(mono.Data, DataOf(8));
}

TEST(ColorPatternBytes, AllRed) {
  const TPatternBytes bytes = ColorPatternBytes(Uniform(kRed));
  const std::string first = "{ {{0xff,0x0,0x0},{0xff,0x0,0x0},{0xff,0x0,0x0},{0xff,0x0,0x0}},\r\n";
  const std::string last = "  {{0xff,0x0,0x0},{0xff,0x0,0x0},{0xff,0x0,0x0},{0xff,0x0,0x0}} };\r\n";
  // Without this check a text shorter than `last` would make the unsigned subtraction below wrap,
  // and substr would throw instead of the test failing plainly.
  ASSERT_GE(bytes.Text.size(), first.size() + last.size());
  EXPECT_EQ(bytes.Text.substr(0, first.size()), first);
  EXPECT_EQ(bytes.Text.substr(bytes.Text.size() - last.size()), last);
  // The two literal lines above tie this comparison to text that UniformColorText did not build.
  EXPECT_EQ(bytes.Text, UniformColorText("{0xff,0x0,0x0}"));
  EXPECT_EQ(bytes.Data, DataOf(0));
}

// Every line end is CR LF, and there is no other CR or LF: the colour text has a
// line for each row of dots, the monochrome text one for every four rows.
TEST(PatternBytes, LineEndsAreCrLf) {
  struct Text {
    const char* Name;
    std::string Bytes;
    int Lines;
  };
  for (const auto& [name, text, expectedLines] :
       {Text{"colour", ColorPatternBytes(WorkedExample()).Text, 32},
        Text{"monochrome", MonoPatternBytes(WorkedExample()).Text, 8}}) {
    SCOPED_TRACE(name);
    int lines = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\r') {
        // A CR as the very last byte ends the test here, since no byte follows it to compare.
        ASSERT_LT(i + 1, text.size());
        EXPECT_EQ(text[i + 1], '\n') << "at " << i;
        ++lines;
      } else if (text[i] == '\n') {
        // `i > 0` has to come first: i is unsigned, so i - 1 at the start of the text would wrap
        // to a huge index.
        EXPECT_TRUE(i > 0 && text[i - 1] == '\r') << "lone LF at " << i;
      }
    }
    EXPECT_TRUE(text.ends_with("\r\n"));
    EXPECT_EQ(lines, expectedLines);
  }
}

// --- What each colour writes -------------------------------------------------------

struct ColorCase {
  const char* Name;
  TColor Color;
  const char* ColorGroup;  // the colour text's group for a field of this colour
  // The byte that the colour data file holds for every cell of a field in this colour.
  std::uint8_t ColorIndex;
  // The mask of every group in the monochrome text: 0xff when the whole field is grey, 0x0 for the
  // other colours tested.
  const char* MonoMask;
  std::uint8_t MonoIndex;
};

// GoogleTest finds this by the argument's type and prints the case's name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const ColorCase& c, std::ostream* out) { *out << c.Name; }

class EachColor : public testing::TestWithParam<ColorCase> {};

// In a field of one colour the eight dots of a group are alike, so each mask can only be 0x0 or
// 0xff, and one group describes the whole text.
TEST_P(EachColor, WritesItsMasksAndIndex) {
  const ColorCase& c = GetParam();
  const TPatternBytes color = ColorPatternBytes(Uniform(c.Color));
  const TPatternBytes mono = MonoPatternBytes(Uniform(c.Color));
  EXPECT_EQ(color.Text, UniformColorText(c.ColorGroup));
  EXPECT_EQ(color.Data, DataOf(c.ColorIndex));
  EXPECT_EQ(mono.Text, UniformMonoText(c.MonoMask));
  EXPECT_EQ(mono.Data, DataOf(c.MonoIndex));
}

// A mask says which dots are lit, not how bright they are: green is 0x0000EE00 in the palette and
// still writes 0xff, while 0x0000FF00 is no entry and writes black. The whole value has to match,
// so red with a set high byte is a stranger too. The names become parts of test names, where
// GoogleTest takes only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    PaletteAndStrangers, EachColor,
    testing::Values(ColorCase{"red", 0x000000FF, "{0xff,0x0,0x0}", 0, "0x0", 8},
                    ColorCase{"green", 0x0000EE00, "{0x0,0xff,0x0}", 1, "0x0", 8},
                    ColorCase{"blue", 0x00FF0000, "{0x0,0x0,0xff}", 2, "0x0", 8},
                    ColorCase{"yellow", 0x0000FFFF, "{0xff,0xff,0x0}", 3, "0x0", 8},
                    ColorCase{"violet", 0x00FF00FF, "{0xff,0x0,0xff}", 4, "0x0", 8},
                    ColorCase{"aqua", 0x00FFFF00, "{0x0,0xff,0xff}", 5, "0x0", 8},
                    ColorCase{"white", 0x00FFFFFF, "{0xff,0xff,0xff}", 6, "0x0", 8},
                    ColorCase{"grey", 0x00999999, "{0x0,0x0,0x0}", 7, "0xff", 7},
                    ColorCase{"black", 0x00000000, "{0x0,0x0,0x0}", 8, "0x0", 8},
                    // Colours in no palette entry light nothing and write 8.
                    ColorCase{"pure_green", 0x0000FF00, "{0x0,0x0,0x0}", 8, "0x0", 8},
                    ColorCase{"near_white", 0x00FEFFFF, "{0x0,0x0,0x0}", 8, "0x0", 8},
                    ColorCase{"near_grey", 0x00999998, "{0x0,0x0,0x0}", 8, "0x0", 8},
                    ColorCase{"red_with_high_byte", 0x010000FF, "{0x0,0x0,0x0}", 8, "0x0", 8},
                    ColorCase{"system_colour", 0xFF00000C, "{0x0,0x0,0x0}", 8, "0x0", 8}),
    [](const testing::TestParamInfo<ColorCase>& info) { return std::string(info.param.Name); });

// A colour outside the palette writes 8 whatever the cell before it wrote.
TEST(ColorPatternBytes, StrangerAfterAColourWritesBlack) {
  TCellSamples samples = Uniform(kWhite);
  // Clearing column 6 takes bit 6, 0x40, out of the full mask: 0xff - 0x40 = 0xbf in all three
  // elements. In the data file column 7 is byte 0 and column 6 is byte 1.
  Set(samples, 6, 0, 0x00123456);  // visited right after column 7
  const TPatternBytes bytes = ColorPatternBytes(samples);
  EXPECT_EQ(bytes.Data[0], 6);
  EXPECT_EQ(bytes.Data[1], 8);
  EXPECT_TRUE(bytes.Text.starts_with("{ {{0xbf,0xbf,0xbf},{0xff,0xff,0xff},"))
      << bytes.Text.substr(0, 80);
}

// --- File cell order ---------------------------------------------------------------

std::uint8_t IndexAt(int x, int y) { return static_cast<std::uint8_t>((x * 5 + y * 3) % 9); }

// A step to the right adds 5 to the index modulo 9, so a row starts 0, 5, 1, 6, 2, and any nine
// neighbours in a row hold nine different indices. Two dots swapped within a group therefore
// always change the bytes.
TCellSamples VariedPalette() {
  TCellSamples samples{};
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) Set(samples, x, y, Palette[IndexAt(x, y)]);
  return samples;
}

TEST(PatternBytes, DataFollowsFileCellOrder) {
  // The order is written out rather than computed, so it does not depend on FileCellColumn, which
  // is tested against it below. Byte 40, for example, is row 40 / 32 = 1 and entry 40 % 32 = 8,
  // column 15; its index is (75 + 3) % 9 = 6, and the monochrome file holds 8 there.
  const int rowOrder[32] = {7,  6,  5,  4,  3,  2,  1,  0,  15, 14, 13, 12, 11, 10, 9,  8,
                            23, 22, 21, 20, 19, 18, 17, 16, 31, 30, 29, 28, 27, 26, 25, 24};
  const TPatternBytes color = ColorPatternBytes(VariedPalette());
  const TPatternBytes mono = MonoPatternBytes(VariedPalette());
  ASSERT_EQ(color.Data.size(), 1025u);
  ASSERT_EQ(mono.Data.size(), 1025u);
  for (int n = 0; n < 1024; ++n) {
    const int y = n / 32;
    const int x = rowOrder[n % 32];
    EXPECT_EQ(static_cast<int>(color.Data[n]), IndexAt(x, y)) << "byte " << n;
    EXPECT_EQ(static_cast<int>(mono.Data[n]), IndexAt(x, y) == 7 ? 7 : 8) << "byte " << n;
    EXPECT_EQ(FileCellColumn(n), x);
    EXPECT_EQ(FileCellRow(n), y);
  }
  // The closing line feed is byte 1024, after the last cell, and belongs to no cell.
  EXPECT_EQ(color.Data[1024], '\n');
  EXPECT_EQ(mono.Data[1024], '\n');
}

// --- The text read by a C compiler -------------------------------------------------

// Which elements each palette index lights, as red 1, green 2, blue 4.
constexpr int kElements[9] = {1, 2, 4, 1 | 2, 1 | 4, 2 | 4, 1 | 2 | 4, 0, 0};

// Samples is what the writers get. Elements and Grey record what each dot should light and are
// filled without the writers' help, so the expected masks are an independent answer.
struct TVariedField {
  TCellSamples Samples{};
  int Elements[32][32]{};  // [y][x]
  bool Grey[32][32]{};
};

// Random palette colours, a few colours outside it, a full white row and a full
// grey row, so that every bit position and both ends of the mask range occur.
TVariedField RandomField() {
  TVariedField field;
  // The seed is fixed and the C++ standard defines the sequence of mt19937, so each run tests the
  // same field.
  std::mt19937 random(20240611);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      // 0 to 8 are palette indices and 9 stands for the colour outside the palette. Every lookup
      // below tests `index < 9` first, because Palette and kElements have no entry 9.
      int index = static_cast<int>(random() % 10);
      TColor color = index < 9 ? Palette[index] : 0x00123456;
      // The two full rows guarantee masks of 255 in both forms, which GivesTheFieldsMasks looks
      // for: white lights all three elements, grey fills the monochrome masks.
      if (y == 5) index = 6, color = Palette[6];
      if (y == 9) index = 7, color = Palette[7];
      Set(field.Samples, x, y, color);
      field.Elements[y][x] = index < 9 ? kElements[index] : 0;
      field.Grey[y][x] = index == 7;
    }
  }
  return field;
}

// Compiles `text` as the initializer of `declaration` in a program that prints
// every mask, one per line, runs it, and returns what it printed.
std::string CompileAndPrint(const std::string& declaration, const std::string& text,
                            const std::string& printLoop) {
  TemporaryFolder folder;
  const fs::path source = folder.Path() / "masks.c";
  const fs::path program = folder.Path() / "masks";
  const fs::path output = folder.Path() / "masks.out";
  const fs::path diagnostics = folder.Path() / "masks.err";
  // The text brings its own closing "};", so nothing but a line feed has to follow it before main.
  WriteAll(source, "#include <stdio.h>\n" + declaration + " = " + text + "\nint main(void) {\n" +
                       printLoop + "  return 0;\n}\n");
  std::string compiler = SPECKWORK_C_COMPILER;
  if (compiler.empty()) compiler = "cc";
  // The strict flags are part of the test: -Werror turns warnings about missing braces or too many
  // initializers into refusals. -std=c99 also allows the print loops to declare their counters
  // inside `for`.
  const std::string compile =
      "'" + compiler + "' -std=c99 -Wall -Wextra -pedantic-errors -Werror -o '" + program.string() +
      "' '" + source.string() + "' 2>'" + diagnostics.string() + "'";
  if (std::system(compile.c_str()) != 0) {
    // ADD_FAILURE records the failure without leaving the function; the fatal assertions cannot be
    // used in a function that returns a value. The empty result then fails the caller's comparison
    // as well.
    ADD_FAILURE() << "the C compiler refused the text:\n" << ReadAll(diagnostics);
    return {};
  }
  const std::string run = "'" + program.string() + "' >'" + output.string() + "'";
  if (std::system(run.c_str()) != 0) {
    ADD_FAILURE() << "the generated program failed";
    return {};
  }
  return ReadAll(output);
}

// The masks of the eight dots of row y from column 8 * g, as the generated
// program prints them: red, green and blue for the colour text.
std::string ColorMasks(const TVariedField& field, int y, int g) {
  // Elements carries red, green and blue as bits 0 to 2, and the inner loop spreads them over
  // three masks. In the worked example, red at k = 0 and yellow at k = 7 would give "129 128 0".
  int masks[3] = {0, 0, 0};
  for (int k = 0; k < 8; ++k) {
    for (int element = 0; element < 3; ++element) {
      if (field.Elements[y][8 * g + k] & (1 << element)) masks[element] |= 1 << k;
    }
  }
  return std::to_string(masks[0]) + " " + std::to_string(masks[1]) + " " +
         std::to_string(masks[2]) + "\n";
}

// The same for the monochrome text: the grey dots.
std::string GreyMask(const TVariedField& field, int y, int g) {
  int mask = 0;
  for (int k = 0; k < 8; ++k) {
    if (field.Grey[y][8 * g + k]) mask |= 1 << k;
  }
  return std::to_string(mask) + "\n";
}

// One row of the table joins a writer, the C array its text initializes, the statement that prints
// one group, and the function that computes the same line from the field. `Declaration` must name
// the array p, as `Print` reads it by that name.
struct CompiledTextCase {
  const char* Name;
  TPatternBytes (*Write)(const TCellSamples&);
  const char* Declaration;
  const char* Print;  // prints the masks of p[y][g]
  std::string (*Masks)(const TVariedField&, int y, int g);
  const char* FullMasks;  // what a group of eight lit dots prints
};

void PrintTo(const CompiledTextCase& c, std::ostream* out) { *out << c.Name; }

class CompiledText : public testing::TestWithParam<CompiledTextCase> {};

TEST_P(CompiledText, GivesTheFieldsMasks) {
  const CompiledTextCase& c = GetParam();
  const TVariedField field = RandomField();
  const std::string printed = CompileAndPrint(c.Declaration, c.Write(field.Samples).Text,
                                              std::string("  for (int y = 0; y < 32; ++y)\n"
                                                          "    for (int g = 0; g < 4; ++g)\n"
                                                          "      ") +
                                                  c.Print + "\n");
  std::string expected;
  // The order, rows first and then groups, must match the loops of the generated program, because
  // the two outputs are compared as whole strings.
  for (int y = 0; y < 32; ++y) {
    for (int g = 0; g < 4; ++g) expected += c.Masks(field, y, g);
  }
  EXPECT_EQ(printed, expected);
  // Checks the test's own input: without a full group in the field, the upper end of the mask
  // range would go untested.
  EXPECT_NE(expected.find(c.FullMasks), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    ColorAndMono, CompiledText,
    testing::Values(CompiledTextCase{"Color", ColorPatternBytes, "const unsigned char p[32][4][3]",
                                     "printf(\"%d %d %d\\n\", p[y][g][0], p[y][g][1], p[y][g][2]);",
                                     ColorMasks, "255 255 255\n"},
                    CompiledTextCase{"Mono", MonoPatternBytes, "const unsigned char p[32][4]",
                                     "printf(\"%d\\n\", p[y][g]);", GreyMask, "255\n"}),
    [](const auto& info) { return std::string(info.param.Name); });

// --- Decoding ----------------------------------------------------------------------

struct BadDataCase {
  const char* Name;
  // A std::string rather than a char pointer, because the data may hold zero bytes, which is the
  // index of red.
  std::string Bytes;
  const char* Error;
};

// Takes its own copy of the bytes and changes one in place; `at` must be less than the size.
std::string WithByte(std::string bytes, std::size_t at, unsigned char value) {
  bytes[at] = static_cast<char>(value);
  return bytes;
}

void PrintTo(const BadDataCase& c, std::ostream* out) { *out << c.Name; }

class BadData : public testing::TestWithParam<BadDataCase> {};

TEST_P(BadData, IsRefusedWithItsReason) {
  TCellIndices cells{};
  // 5 is a valid index that the refused inputs never hold, so any cell written before the refusal
  // shows up. In the case "a_nine", for example, 17 good bytes come before the bad one.
  cells.fill(5);
  const TStatus error = DecodePattern(GetParam().Bytes, cells);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Kind, TErrorKind::NotAPattern);
  EXPECT_EQ(error->Reason, GetParam().Error);
  TCellIndices untouched{};
  untouched.fill(5);
  EXPECT_EQ(cells, untouched) << "a refused input must leave the cells alone";
}

// The length is checked before the bytes. The colour text, at well over 1024 bytes, gets past that
// check and fails on its "{", byte 123; the monochrome text has only 596 bytes and is refused for
// its size. The value 255 must be reported as such and not as -1, which a signed char would give.
INSTANTIATE_TEST_SUITE_P(
    Refused, BadData,
    testing::Values(
        BadDataCase{"empty", "", "the file holds 0 bytes; a pattern data file holds at least 1024"},
        BadDataCase{"one_byte", std::string(1, '\x08'),
                    "the file holds 1 byte; a pattern data file holds at least 1024"},
        BadDataCase{"1023_bytes", std::string(1023, '\x08'),
                    "the file holds 1023 bytes; a pattern data file holds at least 1024"},
        BadDataCase{"a_nine", WithByte(DataOf(8), 17, 9),
                    "byte 17 holds 9; a palette index is 0 to 8"},
        BadDataCase{"255_first", WithByte(DataOf(0), 0, 255),
                    "byte 0 holds 255; a palette index is 0 to 8"},
        BadDataCase{"255_last_cell", WithByte(DataOf(0), 1023, 255),
                    "byte 1023 holds 255; a palette index is 0 to 8"},
        BadDataCase{"colour_text_file", ColorPatternBytes(WorkedExample()).Text,
                    "byte 0 holds 123; a palette index is 0 to 8"},
        BadDataCase{"mono_text_file", MonoPatternBytes(WorkedExample()).Text,
                    "the file holds 596 bytes; a pattern data file holds at least 1024"}),
    [](const testing::TestParamInfo<BadDataCase>& info) { return std::string(info.param.Name); });

TEST(DecodePattern, PutsEveryByteInItsCell) {
  // Data bytes are in file order but cells are row by row: byte 0 has to land in cells[7], where
  // the index is 35 % 9 = 8.
  const TCellSamples samples = VariedPalette();
  TCellIndices cells{};
  const TStatus error = DecodePattern(ColorPatternBytes(samples).Data, cells);
  ASSERT_FALSE(error) << error->Reason;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) EXPECT_EQ(cells[y * 32 + x], IndexAt(x, y)) << x << "," << y;
}

TEST(DecodePattern, IgnoresEverythingAfterTheLastCell) {
  const std::string data = ColorPatternBytes(VariedPalette()).Data;
  TCellIndices reference{};
  ASSERT_FALSE(DecodePattern(data, reference));
  // The inputs are 1024, 1025 and 4026 bytes long, so the size in a failure message tells which
  // one failed.
  const std::string trailing[] = {
      data.substr(0, 1024),                    // without the closing line feed
      data.substr(0, 1024) + "\xff",           // a bad byte where the line feed was
      data + std::string(3000, '\xff') + "{",  // a long tail of bytes no index can be
  };
  for (const std::string& bytes : trailing) {
    // Fresh cells for each input, so that the result of an earlier one cannot pass for this one.
    TCellIndices cells{};
    const TStatus error = DecodePattern(bytes, cells);
    ASSERT_FALSE(error) << bytes.size() << ": " << error->Reason;
    EXPECT_EQ(cells, reference) << bytes.size();
  }
}

}  // namespace
