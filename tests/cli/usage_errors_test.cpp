// The command line's usage errors as values: each reading of options that refuses
// what it is given says so as InvalidArgument, with no path and the message the
// program prints, word for word; what it takes comes back as the value.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cli/animationinput.h"
#include "cli/headeroptions.h"
#include "cli/numberedname.h"
#include "cli/options.h"
#include "cli/outputs.h"

namespace {

// Fills Options directly instead of going through ParseArguments, so the checks on option values
// are tested apart from the parsing of words. A flag is given here with an empty value, and
// Operands is left as it starts.
TArguments ArgumentsOf(std::initializer_list<std::pair<const std::string, std::string>> options) {
  TArguments arguments;
  for (const auto& [name, value] : options) arguments.Options.emplace(name, value);
  return arguments;
}

// One row of the table. Read is a callable, so the reading under test runs inside the test body,
// where its outcome is checked, and not while the table is being built.
struct TUsageCase {
  const char* What;
  std::function<TStatus()> Read;
  std::string Message;  // empty: taken
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// TUsageCase. It makes a failing case show its name in place of a dump of the object.
void PrintTo(const TUsageCase& c, std::ostream* out) { *out << c.What; }

class UsageErrors : public testing::TestWithParam<TUsageCase> {};

// A status converts to true when it holds an error. A case with an empty Message must therefore
// give a false status, and the other cases must match in kind, path and whole message.
TEST_P(UsageErrors, AreInvalidArgumentsWithTheMessageThatIsPrinted) {
  const TUsageCase& c = GetParam();
  const TStatus error = c.Read();
  if (c.Message.empty()) {
    // The streamed text is evaluated only when the expectation fails, which is when there is an
    // error to dereference.
    EXPECT_FALSE(error) << error->Reason;
    return;
  }
  // ASSERT rather than EXPECT: the lines below dereference error, so the test must stop here when
  // nothing was refused.
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Kind, TErrorKind::InvalidArgument);
  EXPECT_TRUE(error->Path.empty()) << error->Path;
  EXPECT_EQ(error->Reason, c.Message);
}

// A second member of true marks an option that takes a value; left out, it is false and the option
// is a flag.
const TOptionSpec kSpecs[] = {{"--help"}, {"--mono"}, {"--scale", true}};

TStatus Parsed(std::vector<std::string> words) { return ParseArguments(words, kSpecs).Error(); }

// The result of FormatNamed is dereferenced unchecked, so format must be a name it knows, as
// "png", "gif" and "h" are in the cases below.
TStatus Checked(const char* format, const TArguments& arguments) {
  return FormatNamed(format)->Check(arguments);
}

// A folder that is there, named without a closing '/'.
std::string Folder() {
  // TempDir may end in '/', and a closing '/' is already refused by the "out/" case. Stripping it
  // makes the refusal depend on the folder being there. The size check keeps a bare "/" from
  // becoming empty.
  std::string folder = testing::TempDir();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UsageErrors,
    testing::Values(
        TUsageCase{"unknown option",
                   [] {
                     return Parsed({"--bogus", "a"});
                   },
                   "unrecognized option '--bogus'"},
        TUsageCase{"unknown option after a value",
                   [] {
                     // --scale=2 is taken and the next word refused: a name that merely begins
                     // with a known one does not count as it.
                     return Parsed({"--scale=2", "--scales=3"});
                   },
                   "unrecognized option '--scales'"},
        TUsageCase{"missing value",
                   [] {
                     // --scale is the last word, so no word is left to be its value.
                     return Parsed({"a", "--scale"});
                   },
                   "option '--scale' requires an argument"},
        TUsageCase{"value of a flag", [] { return Parsed({"--mono=yes"}); },
                   "option '--mono' doesn't allow an argument"},
        TUsageCase{"options after --",
                   [] {
                     return Parsed({"--", "--bogus", "-x"});
                   },
                   ""},
        TUsageCase{"two frame numbers", [] { return NumberedNameOf("f%d-%02d.dat").Error(); },
                   "OUTPUT 'f%d-%02d.dat' holds more than one frame number"},
        TUsageCase{"an empty OUTPUT", [] { return RefusedOutput(""); },
                   "OUTPUT is empty: give a file name or the base of a pair"},
        TUsageCase{"a folder OUTPUT", [] { return RefusedOutput("out/"); },
                   "OUTPUT 'out/' is a folder: give a file name, or the base of a pair, inside it"},
        TUsageCase{"an existing folder", [] { return RefusedOutput(Folder()); },
                   "OUTPUT '" + Folder() +
                       "' is a folder: give a file name, or the base of a pair, inside it"},
        TUsageCase{"an image format not written", [] { return RefusedOutput("out.JPG"); },
                   "OUTPUT 'out.JPG': speckwork-cli does not write .jpg; it writes .dat, .txt, "
                   ".png, .xbm, .gif, .h, .fseq, .out, or a pair BASE.txt and BASE.dat for any "
                   "other name"},
        TUsageCase{"standard output", [] { return RefusedOutput("-"); }, ""},
        TUsageCase{"a pair's base", [] { return RefusedOutput("heart"); }, ""},
        TUsageCase{"a scale out of range",
                   [] {
                     // One past the upper limit of 32.
                     return Checked("png", ArgumentsOf({{"--scale", "33"}}));
                   },
                   "invalid --scale '33': a whole number from 1 to 32"},
        TUsageCase{"scale with field",
                   [] {
                     // The scale of 2 is in range by itself, so what is refused is the
                     // combination.
                     return Checked("gif", ArgumentsOf({{"--scale", "2"}, {"--field", ""}}));
                   },
                   "--scale and --field do not go together"},
        TUsageCase{"round without field",
                   [] {
                     return Checked("png", ArgumentsOf({{"--round", ""}}));
                   },
                   "--round needs --field"},
        TUsageCase{"an unknown header target",
                   [] {
                     return Checked("h", ArgumentsOf({{"--target", "rgb444"}}));
                   },
                   "invalid --target 'rgb444': masks, rgb565 or rgb888"},
        TUsageCase{"a header turn of 45",
                   [] {
                     return Checked("h", ArgumentsOf({{"--rotate", "45"}}));
                   },
                   "invalid --rotate '45': 0, 90, 180 or 270 (degrees clockwise)"},
        TUsageCase{
            "msb-first on colours",
            [] {
              return Checked("h", ArgumentsOf({{"--target", "rgb565"}, {"--msb-first", ""}}));
            },
            "--msb-first applies to --target masks only"},
        TUsageCase{"serpentine on masks",
                   [] {
                     // With no --target given, the target is not rgb888, so the option is refused.
                     return Checked("h", ArgumentsOf({{"--serpentine", ""}}));
                   },
                   "--serpentine applies to --target rgb888 only"},
        TUsageCase{"a delay under 20 ms",
                   [] {
                     // 10 is a multiple of 10, so this tests the lower limit and not the step.
                     return AnimationOptionsOf(ArgumentsOf({{"--delay", "10"}})).Error();
                   },
                   "invalid --delay '10': 20 to 655350 ms in steps of 10 (a GIF's 10 ms plays as "
                   "100 ms)"},
        TUsageCase{"too many plays",
                   [] {
                     // One past the limit. A GIF stores repeats after the first play in 16 bits,
                     // so 65535 repeats make 65536 plays.
                     return AnimationOptionsOf(ArgumentsOf({{"--loop", "65537"}})).Error();
                   },
                   "invalid --loop '65537': plays from 1 to 65536, or 0 for forever"},
        TUsageCase{
            "lit-only with mono",
            [] {
              return AnimationOptionsOf(ArgumentsOf({{"--lit-only", ""}, {"--mono", ""}})).Error();
            },
            "--lit-only and --mono do not go together: --lit-only chooses no grey, the "
            "only dot --mono keeps"}));

TEST(UsageValues, WhatIsTakenComesBackAsTheValue) {
  // -h is expected back as --help, and a lone "-" as an operand. The "--" ends the options and is
  // itself dropped, so the --mono after it is an operand and not a flag.
  const std::vector<std::string> words = {"-h", "in.dat", "--scale=4", "-", "--", "--mono"};
  const TResult<TArguments> arguments = ParseArguments(words, kSpecs);
  ASSERT_TRUE(arguments.Ok()) << arguments.Error()->Reason;
  EXPECT_TRUE(arguments.Value().Has("--help"));
  EXPECT_FALSE(arguments.Value().Has("--mono"));
  EXPECT_EQ(arguments.Value().Value("--scale"), "4");
  EXPECT_EQ(arguments.Value().Operands, (std::vector<std::string>{"in.dat", "-", "--mono"}));

  // Two layers: the result tells an error from a success, and the optional inside tells a name
  // with a frame number from a plain one.
  const TResult<std::optional<TNumberedName>> numbered = NumberedNameOf("f%03d.dat");
  ASSERT_TRUE(numbered.Ok() && numbered.Value());
  EXPECT_EQ(NameOfFrame(*numbered.Value(), 7), "f007.dat");
  // None of these holds a frame number: a lone '%' at the end, '%x', and a '0' with no width after
  // it. They are plain names, not errors.
  for (const char* plain : {"heart", "100%", "a%x%", "%0d"}) {
    const TResult<std::optional<TNumberedName>> none = NumberedNameOf(plain);
    ASSERT_TRUE(none.Ok()) << plain;
    EXPECT_FALSE(none.Value()) << plain;
  }

  // The name is expected to come from the file name without its ".h". Comparing with
  // HeaderNameOf("my heart") leaves the exact spelling of the result open here.
  const TResult<THeaderOptions> header =
      HeaderOptionsOf(ArgumentsOf({{"--target", "rgb888"}, {"--rotate", "90"}}), "my heart.h");
  ASSERT_TRUE(header.Ok()) << header.Error()->Reason;
  EXPECT_EQ(header.Value().Target, THeaderTarget::Rgb888);
  EXPECT_EQ(header.Value().Wiring.Rotate, 90);
  EXPECT_EQ(header.Value().Name, HeaderNameOf("my heart"));

  // A loop of 0, meaning forever, must come back as 0 and not be refused as below 1.
  const TResult<TAnimationOptions> animation =
      AnimationOptionsOf(ArgumentsOf({{"--delay", "250"}, {"--loop", "0"}, {"--dither", ""}}));
  ASSERT_TRUE(animation.Ok()) << animation.Error()->Reason;
  EXPECT_EQ(animation.Value().DelayMs, 250);
  EXPECT_EQ(animation.Value().LoopCount, 0);
  EXPECT_TRUE(animation.Value().Reading.Dither);
}

}  // namespace
