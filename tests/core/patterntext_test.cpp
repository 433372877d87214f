// The text reader: every text the writers produce reads back to its cells, also
// with other line ends and spacing, and anything else is refused at its place.
#include "core/formats/patterntext.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "test_files.h"

namespace fs = std::filesystem;

namespace {

TCellSamples SamplesOf(const TCellIndices& cells) {
  TCellSamples samples{};
  // Cells and samples share the row-by-row order, so n needs no conversion. Each cell must be 0 to
  // 8, since it indexes Palette unchecked.
  for (int n = 0; n < CellCount; ++n) samples[n] = Palette[cells[n]];
  return samples;
}

TCellIndices RandomCells(unsigned seed) {
  std::mt19937 random(seed);
  TCellIndices cells{};
  // The remainder keeps each cell at 0 to 8, so SamplesOf can look all of them up.
  for (auto& cell : cells) cell = static_cast<std::uint8_t>(random() % 9);
  return cells;
}

// Every CR LF turned into LF, as a checkout with other line-end settings gives.
std::string WithLf(std::string text) {
  std::string out;
  for (const char c : text) {
    // Drops every CR, not only one before an LF; for the writers' texts it is the same, as their
    // CRs stand only in line ends.
    if (c != '\r') out += c;
  }
  return out;
}

// The ASCII `text` in UTF-16 of the given byte order, with or without its mark.
std::string Utf16(const std::string& text, bool littleEndian, bool mark) {
  std::string out = mark ? (littleEndian ? "\xFF\xFE" : "\xFE\xFF") : "";
  for (const char c : text) {
    // The braces build a string of exactly two characters, zero byte included. "{" becomes 7B 00
    // in little-endian order and 00 7B in big-endian order.
    out += littleEndian ? std::string{c, '\0'} : std::string{'\0', c};
  }
  return out;
}

TCellIndices DecodedData(const std::string& data) {
  TCellIndices cells{};
  // EXPECT and not ASSERT, because the function returns a value; after a refusal the test is
  // marked failed and goes on with zeroed cells.
  EXPECT_FALSE(DecodePattern(data, cells));
  return cells;
}

}  // namespace

TEST(PatternText, GoldenColorTextReadsAsItsDataFile) {
  TCellIndices cells{};
  ASSERT_FALSE(DecodePatternText(Golden("example.txt"), cells));
  // Grey cannot be told from black in the colour form: (8, 0) reads black.
  TCellIndices expected = DecodedData(Golden("example.dat"));
  expected[8] = BlackIndex;
  EXPECT_EQ(cells, expected);
}

TEST(PatternText, GoldenMonoTextReadsAsItsDataFile) {
  // Parsing and converting are done as two steps here, so that the form the reader recognised can
  // be checked between them.
  TPatternMasks masks;
  ASSERT_FALSE(ParsePatternText(Golden("example-mono.txt"), masks));
  EXPECT_EQ(masks.Form, TTextForm::Mono);
  EXPECT_EQ(CellsOfMasks(masks), DecodedData(Golden("example-mono.dat")));
}

TEST(PatternText, RandomFieldsRoundTripInBothForms) {
  for (unsigned seed = 1; seed <= 20; ++seed) {
    const TCellIndices cells = RandomCells(seed);
    const TCellSamples samples = SamplesOf(cells);
    TCellIndices colorBack{};
    ASSERT_FALSE(DecodePatternText(ColorPatternBytes(samples).Text, colorBack));
    TCellIndices monoBack{};
    // The colour text is read back with CR LF and this one with LF alone, so both line ends are
    // covered.
    ASSERT_FALSE(DecodePatternText(WithLf(MonoPatternBytes(samples).Text), monoBack));
    for (int n = 0; n < CellCount; ++n) {
      // Each form loses something: colour text turns grey into black, and monochrome text turns
      // everything except grey into black.
      const std::uint8_t color = cells[n] == MonoIndex ? BlackIndex : cells[n];
      ASSERT_EQ(colorBack[n], color) << "seed " << seed << " cell " << n;
      ASSERT_EQ(monoBack[n], cells[n] == MonoIndex ? MonoIndex : BlackIndex) << n;
    }
  }
}

TEST(PatternText, OtherLineEndsAndSpacingReadTheSame) {
  const std::string text = Golden("example.txt");
  TPatternMasks original;
  ASSERT_FALSE(ParsePatternText(text, original));

  // Spacing goes between tokens and never inside a mask: "{0x81,0x80" becomes "{ 0x81,", a line
  // feed, a tab and "0x80".
  std::string spaced;  // a space or tab and a line feed around every token
  for (const char c : WithLf(text)) {
    if (c == '\n' || c == ' ') continue;
    spaced += c;
    if (c == ',') spaced += "\n\t";
    if (c == '{' || c == '}') spaced += ' ';
  }
  std::string upper = text;  // upper-case hex digits, "0X", leading zeros
  // `at` need not move past the replacement: "0X0081" has a capital X, so the search cannot find
  // it again and the loop ends.
  for (std::size_t at = 0; (at = upper.find("0x81", at)) != std::string::npos;) {
    upper.replace(at, 4, "0X0081");
  }
  const std::string withMark = "\xEF\xBB\xBF" + text;  // "UTF-8 with BOM"
  for (const std::string& variant : {WithLf(text), spaced, upper, text + "\n\n", withMark}) {
    TPatternMasks masks;
    ASSERT_FALSE(ParsePatternText(variant, masks)) << variant;
    EXPECT_EQ(masks, original);
  }
}

TEST(PatternText, RefusalsNameTheirPlace) {
  const std::string good = WithLf(Golden("example.txt"));
  const std::string row = "  {{0x0,0x0,0x0},{0x0,0x0,0x0},{0x0,0x0,0x0},{0x0,0x0,0x0}}";
  std::string thirtyThree = good;
  // The comma lands in column 60, right after the 59 characters of the last row, where only the
  // closing brace may stand.
  thirtyThree.replace(thirtyThree.rfind(" };"), 3, ",\n" + row + " };");
  std::string thirtyOne = good;
  thirtyOne.erase(thirtyOne.rfind("},\n") + 1, row.size() + 3);
  std::string wideMask = good;
  wideMask.replace(wideMask.find("0x80"), 4, "0x100");
  std::string missingBrace = good;
  missingBrace.erase(missingBrace.find("},{0x0"), 1);  // line 1 group 0 not closed

  const struct {
    const char* name;
    std::string text;
    std::string reason;
  } cases[] = {
      {"empty", "",
       "line 1, column 1: expected \"{\" to open the pattern, found the end of the text"},
      {"data bytes", std::string(1025, '\b'),
       "line 1, column 1: expected \"{\" to open the pattern, found byte 0x08"},
      {"missing brace", missingBrace,
       "line 1, column 18: expected \"}\" after the third mask of a group, found \",\""},
      {"mask above 255", wideMask, "line 1, column 10: the mask 0x100 is above 0xff"},
      {"33 rows", thirtyThree,
       "line 32, column 60: expected \"}\" to close the pattern after 32 rows, found \",\""},
      {"31 rows", thirtyOne, "line 31, column 60: expected \",\" between rows, found \"}\""},
      {"no x", "{ {{0y1", "line 1, column 6: expected \"x\" of a mask such as 0x1f, found \"y\""},
      {"no digits", "{ {0x",
       "line 1, column 6: expected a hexadecimal digit, found the end of the text"},
      {"decimal mask", "{ {{12}", "line 1, column 5: expected a mask such as 0x1f, found \"1\""},
      {"trailing text", good + "int x;",
       "line 33, column 1: expected the end of the text after \";\", found \"i\""},
      {"no semicolon", good.substr(0, good.rfind(';')),
       "line 32, column 62: expected \";\", found the end of the text"},
      {"UTF-8 mark, then a decimal mask", "\xEF\xBB\xBF{ {{12}",
       "line 1, column 5: expected a mask such as 0x1f, found \"1\""},
      {"UTF-16 little-endian", Utf16(good, true, true),
       "line 1, column 1: the text is in UTF-16 (little-endian); a pattern text file is ASCII "
       "or UTF-8"},
      {"UTF-16 big-endian", Utf16(good, false, true),
       "line 1, column 1: the text is in UTF-16 (big-endian); a pattern text file is ASCII or "
       "UTF-8"},
      {"UTF-16 little-endian, no mark", Utf16(good, true, false),
       "line 1, column 1: the text is in UTF-16 (little-endian); a pattern text file is ASCII "
       "or UTF-8"},
      {"UTF-16 big-endian, no mark", Utf16(good, false, false),
       "line 1, column 1: the text is in UTF-16 (big-endian); a pattern text file is ASCII or "
       "UTF-8"},
  };
  for (const auto& c : cases) {
    TPatternMasks masks;
    // A marker that a refused text must leave in place; several of the texts go wrong only after
    // many good masks.
    masks.Masks[0][0][0] = 42;
    const TStatus error = ParsePatternText(c.text, masks);
    // Stops the test if a text is accepted, because the checks below read the error through
    // `error->`.
    ASSERT_TRUE(error) << c.name;
    EXPECT_EQ(error->Kind, TErrorKind::NotAPattern) << c.name;
    EXPECT_EQ(error->Reason, c.reason) << c.name;
    EXPECT_EQ(masks.Masks[0][0][0], 42) << c.name << ": masks changed on error";
  }
}

TEST(PatternText, MonoFormRefusesAColourGroupLater) {
  // The form is fixed by the first row; a colour group in a mono text is refused.
  std::string text = WithLf(Golden("example-mono.txt"));
  // The first row holds 0x1, so the search finds the second row, on the same line. That row opens
  // in column 2 + 17 + 1 + 1 = 21, which puts the inner brace in column 22.
  text.replace(text.find("{0x0,0x0,0x0,0x0}"), 17, "{{0x0,0x0,0x0},0x0,0x0,0x0}");
  TCellIndices cells{};
  const TStatus error = DecodePatternText(text, cells);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Reason, "line 1, column 22: expected a mask such as 0x1f, found \"{\"");
}
