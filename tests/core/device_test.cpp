// The controller's answers read and its requests made, on memory: hosts, playlist
// entries, /json/info's fields, the live view and the texts shown from a device.
#include "core/device/device.h"

#include <gtest/gtest.h>

#include <string>

#include "core/device/doublemapping.h"

namespace {

TEST(DeviceHost, TakesAHostAloneAndRefusesAnythingElse) {
  struct TCase {
    const char* Text;
    const char* Host;  // nullptr: refused
  };
  // The refused rows each spoil one thing in a form that is accepted elsewhere in the table:
  // another scheme, a user part, a path, a port just outside 1 to 65535 (0 and 65536), letters
  // after the port, an unclosed or empty bracket, or a line break that would carry a second header
  // into a request.
  const TCase cases[] = {
      {"sign.local", "sign.local"},
      {"http://sign.local/", "sign.local"},
      {"10.0.0.7:8080", "10.0.0.7:8080"},
      {"[fe80::1]:80", "[fe80::1]:80"},
      {"[::1]", "[::1]"},
      {"https://sign.local", nullptr},
      {"file:///etc/passwd", nullptr},
      {"user@sign.local", nullptr},
      {"sign.local/json", nullptr},
      {"sign.local:0", nullptr},
      {"sign.local:65536", nullptr},
      {"sign.local:80x", nullptr},
      {"-sign", nullptr},
      {"[::1", nullptr},
      {"[::1]x", nullptr},
      {"[]", nullptr},
      {"", nullptr},
      {"sign.local\r\nHost: x", nullptr},
  };
  for (const TCase& c : cases) {
    const TResult<std::string> host = DeviceHostOf(c.Text);
    if (c.Host == nullptr) {
      EXPECT_FALSE(host.Ok()) << c.Text;
    } else {
      // ASSERT leaves the test when parsing failed, so Value() on the next line is read only from
      // a result that holds one.
      ASSERT_TRUE(host.Ok()) << c.Text << ": " << host.Error()->Reason;
      EXPECT_EQ(host.Value(), c.Host);
    }
  }
}

TEST(DevicePlaylist, EntriesAreAPresetAndTenthsOfASecond) {
  struct TCase {
    const char* Text;
    int Preset;  // 0: refused
    int Tenths;
  };
  // The accepted rows fix the scale and both ends: 20 seconds become 200 tenths, 0.1 becomes 1 and
  // 65535 becomes 655350. One tenth more, 65535.1, is refused, as are presets 0 and 251, a zero
  // duration, a second decimal, an exponent and a point with no digit after it.
  const TCase cases[] = {
      {"3:20", 3, 200},
      {"250:0.1", 250, 1},
      {"1:65535", 1, 655350},
      {"7:5.5", 7, 55},
      {"0:5", 0, 0},
      {"251:5", 0, 0},
      {"3:0", 0, 0},
      {"3:0.0", 0, 0},
      {"3:1.25", 0, 0},
      {"3:", 0, 0},
      {"3", 0, 0},
      {":5", 0, 0},
      {"3:65535.1", 0, 0},
      {"3:-1", 0, 0},
      {"3:1e2", 0, 0},
      {"3:99999999999", 0, 0},
      {"x:5", 0, 0},
      {"3:5.", 0, 0},
  };
  for (const TCase& c : cases) {
    const TResult<TPlaylistEntry> entry = PlaylistEntryOf(c.Text);
    if (c.Preset == 0) {
      EXPECT_FALSE(entry.Ok()) << c.Text;
    } else {
      ASSERT_TRUE(entry.Ok()) << c.Text;
      // The extra parentheses keep the comma inside the braces from being taken as a separator of
      // macro arguments.
      EXPECT_EQ(entry.Value(), (TPlaylistEntry{c.Preset, c.Tenths})) << c.Text;
    }
  }
}

TEST(DeviceInfo, EveryFieldIsCheckedBeforeItIsUsed) {
  // Two adjacent raw strings join into one JSON object. It is accepted first, so the refusals
  // below can be put down to the one field each of them changes or leaves out.
  const TResult<TDeviceInfo> good =
      ParseDeviceInfo(R"({"ver":"16.0.1","name":"Sign","arch":"ESP32-S3","leds":{"count":512,)"
                      R"("matrix":{"w":32,"h":16}},"fs":{"u":100,"t":1400}})");
  ASSERT_TRUE(good.Ok()) << good.Error()->Reason;
  EXPECT_EQ(good.Value().Major, 16);
  EXPECT_EQ(good.Value().Width, 32);
  EXPECT_EQ(good.Value().Height, 16);
  // The fs numbers count thousands of bytes: 1400 in total less 100 used leaves 1300, which is
  // 1,300,000 bytes.
  EXPECT_EQ(good.Value().FreeBytes(), 1300000);
  EXPECT_EQ(ImageProblem(good.Value()), std::nullopt);

  struct TCase {
    const char* Json;
    const char* Reason;
  };
  // The count 18446744073709551615 is the largest unsigned 64-bit value and would turn into -1 if
  // it were narrowed to a signed type unchecked. The last row lacks its closing brace, so it must
  // fail as JSON before a field is looked at.
  const TCase refused[] = {
      {R"([1,2])", "is not a JSON object"},
      {R"({"leds":{"count":1}})", "no firmware version"},
      {R"({"ver":16,"leds":{"count":1}})", "no firmware version"},
      {R"({"ver":"v16","leds":{"count":1}})", "no firmware version"},
      {R"({"ver":"16.0"})", "gives no LEDs"},
      {R"({"ver":"16.0","leds":{"count":-1}})", "no LED count"},
      {R"({"ver":"16.0","leds":{"count":16385}})", "no LED count"},
      {R"({"ver":"16.0","leds":{"count":1.5}})", "no LED count"},
      {R"({"ver":"16.0","leds":{"count":18446744073709551615}})", "no LED count"},
      {R"({"ver":"16.0","leds":{"count":1,"matrix":{"w":256,"h":2}}})", "2D size out of range"},
      {R"({"ver":"16.0","leds":{"count":1,"matrix":{"w":0,"h":2}}})", "2D size out of range"},
      {R"({"ver":"16.0","leds":{"count":1,"matrix":{"w":"32","h":2}}})", "2D size out of range"},
      {R"({"ver":"99999.0","leds":{"count":1}})", "version out of range"},
      {R"({"ver":"16.0","leds":{"count":1})", "is not JSON"},
  };
  for (const TCase& c : refused) {
    const TResult<TDeviceInfo> info = ParseDeviceInfo(c.Json);
    ASSERT_FALSE(info.Ok()) << c.Json;
    // Only a fragment of the reason is looked for, so the wording around it may change without
    // breaking the test.
    EXPECT_NE(info.Error()->Reason.find(c.Reason), std::string::npos)
        << c.Json << ": " << info.Error()->Reason;
  }
  // Free space that makes no sense is no free space known.
  const TResult<TDeviceInfo> odd =
      ParseDeviceInfo(R"({"ver":"16.0","leds":{"count":1},"fs":{"u":9,"t":1}})");
  ASSERT_TRUE(odd.Ok());
  // Used 9 of 1 would give a negative remainder. The answer as a whole is still accepted, and just
  // the free space is reported as unknown.
  EXPECT_EQ(odd.Value().FreeBytes(), std::nullopt);
}

TEST(DeviceLiveView, HoldsExactlyItsPlacesAndSixDigitColours) {
  const TResult<TLiveView> view =
      ParseLiveView(R"({"leds":["FF0000","00ff00","000000","123456"],"n":2,"w":2,"h":2})", 16);
  ASSERT_TRUE(view.Ok()) << view.Error()->Reason;
  // The parsed colours are numbers with red in the high byte, unlike the canvas colours, which is
  // why the pixel checks below build theirs with RgbColor.
  EXPECT_EQ(view.Value().Colors, (std::vector<std::uint32_t>{0xFF0000, 0x00FF00, 0, 0x123456}));
  // Two by two places on a 4 x 4 picture give each place 2 x 2 pixels, so pixel (1, 1) still shows
  // place (0, 0), (2, 0) shows place (1, 0) and (3, 3) shows place (1, 1).
  const TCanvas picture = ViewPicture(view.Value(), 4, 4);
  EXPECT_EQ(picture.GetPixel(1, 1), RgbColor(0xFF, 0, 0));
  EXPECT_EQ(picture.GetPixel(2, 0), RgbColor(0, 0xFF, 0));
  EXPECT_EQ(picture.GetPixel(3, 3), RgbColor(0x12, 0x34, 0x56));
  const char* refused[] = {
      R"({"leds":["FF0000"],"n":1,"w":2,"h":2})",           // fewer colours than places
      R"({"leds":["FF0000","FF0000"],"n":1,"w":1,"h":1})",  // more
      R"({"leds":["FF000"],"n":1,"w":1,"h":1})",            // five digits
      R"({"leds":["FF00GG"],"n":1,"w":1,"h":1})",
      R"({"leds":[16711680],"n":1,"w":1,"h":1})",
      R"({"leds":["FF0000"],"w":1,"h":1})",  // no step
      R"({"leds":["FF0000"],"n":0,"w":1,"h":1})",
      R"({"leds":{},"n":1,"w":1,"h":1})",
  };
  for (const char* json : refused) EXPECT_FALSE(ParseLiveView(json, 16).Ok()) << json;
  // A view larger than the display the device said it has.
  EXPECT_FALSE(ParseLiveView(R"({"leds":["0","0","0","0"],"n":1,"w":2,"h":2})", 3).Ok());
  // The accepted frame has four leading bytes and three colour bytes for its single place. Raising
  // the third byte to 2 without adding colour bytes gets it refused, and so does a second byte of
  // 1.
  EXPECT_TRUE(ParseLiveFrame(std::string("L\x02\x01\x01\x01\x02\x03", 7)).Ok());
  EXPECT_FALSE(ParseLiveFrame(std::string("L\x02\x02\x01\x01\x02\x03", 7)).Ok());
  EXPECT_FALSE(ParseLiveFrame(std::string("L\x01\x01\x01\x01\x02\x03", 7)).Ok());
}

TEST(DeviceJson, NestingIsBoundedBeforeParsing) {
  // The brackets balance, so depth is the sole thing wrong with this text. A recursive parser let
  // loose on 100,000 levels could exhaust the stack, hence a check that comes before parsing.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  const TResult<std::vector<TStoredPreset>> presets = ParsePresets(deep);
  ASSERT_FALSE(presets.Ok());
  EXPECT_NE(presets.Error()->Reason.find("nested more than 32 deep"), std::string::npos);
  // Brackets inside strings are text.
  EXPECT_TRUE(ParsePresets(R"({"1":{"n":"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["}})").Ok());
}

TEST(DeviceText, ShowsUtf8AndNoControlCharacters) {
  EXPECT_EQ(ShownText("Öffnung"), "Öffnung");
  // The escape byte becomes one question mark and the printable rest of the sequence stays as
  // text, so it can no longer steer a terminal.
  EXPECT_EQ(ShownText("a\x1b[2Jb\x07"), "a?[2Jb?");
  // The bytes C2 85 are one control character in UTF-8 and give one question mark, not two. FF
  // can't occur in UTF-8 and gives one as well.
  EXPECT_EQ(ShownText("\xc2\x85x\xff"), "?x?");
  // The limit counts the kept text alone; the three dots come on top of it.
  EXPECT_EQ(ShownText("abcdef", 3), "abc...");
}

TEST(DeviceMapping, OnlyPlainRowsGoToADeviceThatMapsItself) {
  TDeviceInfo matrix;
  matrix.Width = 32;
  matrix.Height = 32;
  // The strip keeps its default size, and that is what sets it apart from the matrix in the last
  // check.
  TDeviceInfo strip;
  TWiring plain;
  TWiring serpentine;
  serpentine.Serpentine = true;
  TWiring turned;  // turns the pattern, not the LEDs
  turned.Rotate = 90;
  TWiring panels;
  // Two by two panels of 16 make up the same 32 x 32 as the matrix, so the sizes agree and the
  // panel order is the reason for the problem.
  panels.PanelWidth = panels.PanelHeight = 16;
  panels.PanelsAcross = panels.PanelsDown = 2;
  EXPECT_EQ(DoubleMappingProblem(matrix, plain), std::nullopt);
  EXPECT_EQ(DoubleMappingProblem(matrix, turned), std::nullopt);
  EXPECT_NE(DoubleMappingProblem(matrix, serpentine), std::nullopt);
  EXPECT_NE(DoubleMappingProblem(matrix, panels), std::nullopt);
  EXPECT_EQ(DoubleMappingProblem(strip, panels), std::nullopt);
}

TEST(DeviceMapping, AGroupAddressIsNoOneHostToAsk) {
  struct TCase {
    const char* Host;
    bool Group;
  };
  const TCase cases[] = {
      {"192.168.1.40", false},    {"wled-sign.local", false},
      {"239.255.0.1", true},      {"224.0.0.1", true},
      {"223.255.255.255", false}, {"240.0.0.1", false},
      {"255.255.255.255", true},  {"::1", false},
      {"fe80::1%eth0", false},    {"ff02::1", true},
      {"ff02::1%eth0", true},     {"fe02::1", false},
  };
  for (const TCase& c : cases) EXPECT_EQ(IsGroupAddress(c.Host), c.Group) << c.Host;
}

}  // namespace
