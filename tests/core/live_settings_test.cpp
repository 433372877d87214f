// The ranges live output checks before anything is sent: first universes and
// port addresses at the integer edges, where a sum would wrap, and the serial
// target forms that look like a network target's.
#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/live/livesender.h"
#include "core/live/livesettings.h"
#include "core/live/protocols.h"
#include "core/live/target.h"

namespace {

// 32 x 32 places, the first of them LED `led`: a chain of led + 1 LEDs.
TWiring MapNaming(int led) {
  // The map says how long the chain is by the highest LED it names, not by how many places it has.
  // Place 0 names `led` and the other 1023 hold -1, so MapNaming(21845) stands for 21,846 LEDs on
  // a grid of only 1024 places.
  TWiring wiring;
  TLedMap map{32, 32, std::vector<int>(1024, -1), ""};
  map.Leds[0] = led;
  wiring.Map = map;
  return wiring;
}

// 29 panels of 113 x 20, 65,540 LEDs: the fewest panels make past 65,536.
TWiring PanelsPastTheLargestDisplay() {
  // One panel is 113 x 20 = 2260 LEDs, so 28 of them make 63,280 and 29 make 65,540, four past the
  // limit. The refusals tested below quote these figures, so changing a size here changes the
  // expected text there.
  TWiring wiring;
  wiring.PanelWidth = 113;
  wiring.PanelHeight = 20;
  wiring.PanelsAcross = 29;
  return wiring;
}

// A frame of 32 x 32 LEDs takes 7 universes of 510 channels.
TEST(LiveSettings, FirstUniversesAtTheEdgesOfEachRangeAndOfInt) {
  // An empty First leaves the setting unset, which is a different case from 0: Art-Net takes both,
  // while E1.31 takes the unset one and refuses 0.
  struct TCase {
    const char* Target;
    std::optional<int> First;
    bool Ok;
  };
  // 1024 LEDs are 3072 channels: six full universes and 12 channels in a seventh. The last
  // universe is therefore first + 6, which puts the highest first at 63999 - 6 = 63993 for E1.31
  // and 32767 - 6 = 32761 for Art-Net. From INT_MAX - 5 that sum no longer fits an int, so a check
  // that adds before comparing could let the row through.
  const TCase cases[] = {
      {"e131://h", std::nullopt, true},
      {"e131://h", 1, true},
      {"e131://h", 63993, true},  // 63993..63999
      {"e131://h", 63994, false},
      {"e131://h", 63999, false},
      {"e131://h", 64000, false},
      {"e131://h", 0, false},
      {"e131://h", -1, false},
      {"e131://h", INT_MAX - 5, false},
      {"e131://h", INT_MAX, false},
      {"e131://h", INT_MIN, false},
      {"artnet://h", std::nullopt, true},
      {"artnet://h", 0, true},
      {"artnet://h", 32761, true},  // 32761..32767
      {"artnet://h", 32762, false},
      {"artnet://h", 32767, false},
      {"artnet://h", 32768, false},
      {"artnet://h", -1, false},
      {"artnet://h", INT_MAX, false},
      {"artnet://h", INT_MIN, false},
      {"ddp://h", INT_MAX, false},
  };
  // The wiring stays at its default in each row, so the seven universes come from the standard
  // frame and only the target and the first universe vary.
  for (const TCase& c : cases) {
    TLiveSettings settings;
    const TResult<TLiveTarget> target = ParseLiveTarget(c.Target);
    ASSERT_TRUE(target.Ok()) << c.Target;
    settings.Target = target.Value();
    settings.FirstUniverse = c.First;
    // A status holds a problem or nothing, so an empty one means the settings are accepted; that
    // is why `!problem` is what gets compared with Ok.
    const TStatus problem = LiveSettingsProblem(settings);
    EXPECT_EQ(!problem, c.Ok) << c.Target << " from " << c.First.value_or(-999) << ": "
                              << (problem ? problem->Reason : "accepted");
    // The target's first letter tells the protocols of this table apart. Refusals below the range
    // and above it must both name the whole range, so that first universe 0 and INT_MAX get the
    // same advice.
    if (problem && c.Target[0] == 'e') {
      EXPECT_NE(problem->Reason.find("first universe 1 to 63993"), std::string::npos)
          << problem->Reason;
    }
    // The DDP row matches neither letter: it is refused for having a universe at all, so there is
    // no range for its reason to name.
    if (problem && c.Target[0] == 'a') {
      EXPECT_NE(problem->Reason.find("first port address 0 to 32761"), std::string::npos)
          << problem->Reason;
    }
  }
}

TEST(LiveTarget, ASerialDeviceWrittenAsANetworkTargetIsShownItsForm) {
  struct TCase {
    const char* Text;
    const char* Says;    // part of the reason; nullptr when taken
    const char* Device;  // when taken
  };
  const TCase cases[] = {
      {"tpm2://dev/ttyACM0", "tpm2:/dev/ttyACM0", nullptr},
      {"adalight://dev/ttyUSB1", "adalight:/dev/ttyUSB1", nullptr},
      {"tpm2:ttyACM0", "tpm2:/dev/ttyACM0", nullptr},
      {"tpm2:///dev/ttyACM0", nullptr, "/dev/ttyACM0"},
      {"adalight:/dev/ttyUSB1", nullptr, "/dev/ttyUSB1"},
  };
  for (const TCase& c : cases) {
    const TResult<TLiveTarget> target = ParseLiveTarget(c.Text);
    // Each row fills either Says or Device, and the null one picks the branch. A row with both
    // null would go on to the device comparison with no device to compare.
    if (c.Says == nullptr) {
      ASSERT_TRUE(target.Ok()) << c.Text << ": " << target.Error()->Reason;
      EXPECT_EQ(target.Value().Device, c.Device) << c.Text;
    } else {
      ASSERT_FALSE(target.Ok()) << c.Text;
      // Only the suggested form is looked for here; the full sentences are compared in the test of
      // refusals below.
      EXPECT_NE(target.Error()->Reason.find(c.Says), std::string::npos)
          << c.Text << ": " << target.Error()->Reason;
    }
  }
}

// Every refusal of a target or of settings is InvalidArgument with the reason
// both programs show, word for word.
TEST(LiveSettings, EachRefusalIsAnInvalidArgumentWithItsReason) {
  // Two refusals end in this same list, the one for a missing target and the one for an unknown
  // protocol, so a new protocol's form has to be added in one place here.
  const std::string forms =
      "e131://HOST, artnet://HOST, opc://HOST, ddp://HOST, tpm2:DEVICE or adalight:DEVICE";
  // Reason is a std::string rather than a literal because the first two rows are joined to `forms`
  // at run time.
  const struct {
    const char* Text;
    std::string Reason;
  } targets[] = {
      {"ddp", "no target: " + forms},
      {"ftp://h", "unknown protocol 'ftp': " + forms},
      {"tpm2://dev", "a serial device is a path after one ':', as in tpm2:/dev"},
      {"adalight:ttyUSB0", "a serial device is a path: adalight:/dev/ttyACM0"},
      {"opc:h", "a network target is opc://HOST[:PORT]"},
      {"ddp://[::1", "a bracketed host needs its ']'"},
      {"ddp://[::1]9", "a port follows the host after ':'"},
      {"ddp://-h", "a host may not start with '-'"},
      {"ddp://h$", "a host holds letters, digits, '.', '-' and '_'"},
      {"ddp://h:0x10", "invalid port '0x10': 1 to 65535"},
  };
  for (const auto& c : targets) {
    const TResult<TLiveTarget> target = ParseLiveTarget(c.Text);
    ASSERT_FALSE(target.Ok()) << c.Text;
    EXPECT_EQ(target.Error()->Kind, TErrorKind::InvalidArgument) << c.Text;
    EXPECT_EQ(target.Error()->Reason, c.Reason) << c.Text;
  }

  // Each row starts from default settings with its own target, and Change then spoils them. The
  // lambdas capture nothing, which is what lets them convert to a plain function pointer.
  const struct {
    const char* Target;
    void (*Change)(TLiveSettings&);
    const char* Reason;
  } settings[] = {
      {"e131://h", [](TLiveSettings& s) { s.FirstUniverse = 63994; },
       "E1.31 universes run from 1 to 63999, and a frame takes 7 from the first: first universe "
       "1 to 63993"},
      {"ddp://h", [](TLiveSettings& s) { s.FirstUniverse = 1; },
       "a universe applies to e131 and artnet only"},
      {"opc://h", [](TLiveSettings& s) { s.Multicast = true; }, "multicast applies to e131 only"},
      {"artnet://", [](TLiveSettings&) {},
       "a host is needed (E1.31 may leave it out with multicast)"},
      {"adalight:/dev/x", [](TLiveSettings& s) { s.Baud = 300; },
       "unsupported baud rate 300: 9600, 19200, 38400, 57600, 115200, 230400, 460800, 500000, "
       "576000, 921600, 1000000, 1152000, 1500000 or 2000000"},
      {"ddp://h", [](TLiveSettings& s) { s.Led.Brightness = -1; }, "brightness is 0 to 255"},
      {"ddp://h", [](TLiveSettings& s) { s.Led.ElementMa.Green = -1; },
       "a current is 0 mA or more"},
      {"ddp://h", [](TLiveSettings& s) { s.Led.ElementMa.Blue = 10001; },
       "the element current is 0 to 10000 mA"},
      {"ddp://h", [](TLiveSettings& s) { s.Led.ElementMa.Red = 10001; },
       "the element current is 0 to 10000 mA"},
      {"ddp://h", [](TLiveSettings& s) { s.Led.BudgetMa = 10000001; },
       "the current budget is 1 to 10000000 mA, or none"},
      {"ddp://h", [](TLiveSettings& s) { s.Led.Wiring.Rotate = 45; },
       "a turn is 0, 90, 180 or 270 degrees"},
      {"e131://h", [](TLiveSettings& s) { s.SourceName = "Caf\xC3"; },
       "the source name is not UTF-8 at byte 3: the sequence is cut short"},
      // The wiring, refused as send refuses it.
      {"ddp://h",
       [](TLiveSettings& s) {
         // The map is made from the default wiring, so it is a proper map by itself, and the
         // refusal comes from combining it with serpentine.
         s.Led.Wiring.Map = LedMapOf(TWiring{});
         s.Led.Wiring.Serpentine = true;
       },
       "an LED map and serpentine do not go together: the map says where every LED is"},
      {"ddp://h",
       [](TLiveSettings& s) {
         // The same proper map again, now with a second row of panels: the panel layout would give
         // LED positions that the map already gives.
         s.Led.Wiring.Map = LedMapOf(TWiring{});
         s.Led.Wiring.PanelsDown = 2;
       },
       "an LED map and the panels do not go together: the map says where every LED is"},
      {"ddp://h", [](TLiveSettings& s) { s.Led.Wiring.PanelWidth = 16; },
       "the 32 x 32 pattern at (0, 0) runs off the display of 16 x 32"},
      {"ddp://h",
       [](TLiveSettings& s) {
         // The map makes the display 40 x 32. A pattern 32 wide at offset 9 ends at 41, one column
         // too far, whereas offset 8 would end at exactly 40.
         s.Led.Wiring.Map = LedMapOf(TWiring{.PanelWidth = 40});
         s.Led.Wiring.OffsetX = 9;
       },
       "the 32 x 32 pattern at (9, 0) runs off the display of 40 x 32"},
      // A display past what its protocol carries, in the protocol's words.
      {"e131://h", [](TLiveSettings& s) { s.Led.Wiring = PanelsPastTheLargestDisplay(); },
       "29 panels of 113 x 20 are 65540 LEDs: E1.31 carries at most 65536 LEDs, in 386 "
       "universes of 170 LEDs (the last of 86)"},
      {"artnet://h", [](TLiveSettings& s) { s.Led.Wiring = MapNaming(65536); },
       "the LED map names LED 65536: Art-Net carries at most 65536 LEDs, in 386 port addresses "
       "(universes) of 170 LEDs (the last of 86)"},
      {"ddp://h", [](TLiveSettings& s) { s.Led.Wiring = PanelsPastTheLargestDisplay(); },
       "29 panels of 113 x 20 are 65540 LEDs: DDP carries at most 65536 LEDs, their 196608 "
       "colour bytes at offsets 0 to 196607 in 137 packets"},
      {"tpm2:/dev/x", [](TLiveSettings& s) { s.Led.Wiring = MapNaming(21845); },
       "the LED map names LED 21845: tpm2 carries at most 21845 LEDs (its 16-bit length counts "
       "65535 colour bytes)"},
      {"adalight:/dev/x", [](TLiveSettings& s) { s.Led.Wiring = MapNaming(21845); },
       "the LED map names LED 21845: Adalight carries at most 21845 LEDs (65535 colour bytes, as "
       "tpm2)"},
      {"opc://h",
       [](TLiveSettings& s) {
         // 256 x 128 is 32,768 LEDs on a single panel, or 98,304 colour bytes, more than a 16-bit
         // length can count. The reason then speaks of one panel instead of a number of panels.
         s.Led.Wiring.PanelWidth = 256;
         s.Led.Wiring.PanelHeight = 128;
       },
       "a panel of 256 x 128 is 32768 LEDs: OPC carries at most 21845 LEDs (its 16-bit length "
       "counts 65535 colour bytes)"},
  };
  for (const auto& c : settings) {
    TLiveSettings refused;
    const TResult<TLiveTarget> target = ParseLiveTarget(c.Target);
    ASSERT_TRUE(target.Ok()) << c.Target;
    refused.Target = target.Value();
    c.Change(refused);
    const TStatus problem = LiveSettingsProblem(refused);
    // This must stop the test when nothing was refused, because the lines after it read through
    // `problem`.
    ASSERT_TRUE(problem) << c.Reason;
    EXPECT_EQ(problem->Kind, TErrorKind::InvalidArgument) << c.Reason;
    EXPECT_EQ(problem->Reason, c.Reason);
  }
}

// Each protocol carries a display up to its own limit and refuses one LED more:
// E1.31, Art-Net and DDP 65,536 LEDs, the 16-bit lengths 21,845. At the limit
// the frame's packets reach the protocol's last universe or offset.
TEST(LiveSettings, EachProtocolCarriesItsLimitOfLedsAndRefusesOneMore) {
  struct TCase {
    const char* Target;
    int Leds;
    const char* ProtocolName;
    const char* LastPacket;  // the label of the frame's last data packet at the limit
  };
  // 65,536 LEDs at 170 a universe take 386 universes: 385 full ones and one of 86. E1.31 counts
  // them from 1 and ends at 386, Art-Net from 0 and ends at 385. DDP's 196,608 bytes go out 1440
  // to a packet, so the 137th starts at 136 x 1440 = 195840. For the 16-bit lengths, 21,845 x 3 =
  // 65,535.
  const TCase cases[] = {
      {"e131://h", 65536, "E1.31", "universe 386"},
      {"artnet://h", 65536, "Art-Net", "port address 385"},
      {"ddp://h", 65536, "DDP", "offset 195840, push"},
      {"opc://h", 21845, "OPC", "channel 0"},
      {"tpm2:/dev/x", 21845, "tpm2", "tpm2 frame"},
      {"adalight:/dev/x", 21845, "Adalight", "Adalight frame"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Target);
    TLiveSettings settings;
    settings.Target = ParseLiveTarget(c.Target).Value();
    // LEDs are numbered from 0, so a chain of c.Leds ends at LED c.Leds - 1.
    settings.Led.Wiring = MapNaming(c.Leds - 1);
    ASSERT_FALSE(LiveSettingsProblem(settings)) << LiveSettingsProblem(settings)->Reason;
    // The limit belongs to the display and not to the pattern drawn on it, so the settings are
    // also checked with no pattern size given.
    ASSERT_FALSE(LiveSettingsProblem(settings, std::nullopt));
    // Three bytes an LED, with the count widened before it is used as a size. The fill value does
    // not matter, as only the last packet's label is examined.
    const std::vector<std::uint8_t> channels(3 * static_cast<std::size_t>(c.Leds), 0x22);
    TLiveEncoder encoder(settings);
    const std::vector<TPacket> packets = encoder.Encode(channels);
    ASSERT_FALSE(packets.empty());
    EXPECT_EQ(PacketLabel(settings.Target.Protocol, packets.back()), c.LastPacket);

    // Naming LED c.Leds makes the chain one longer than the limit. This is why the reason shows
    // the same number twice, as in "names LED 21845: tpm2 carries at most 21845 LEDs".
    settings.Led.Wiring = MapNaming(c.Leds);
    // Both entries are spelled as optionals of a grid size because a braced list in a range-for
    // needs one common type; a bare std::nullopt would not compile beside the other.
    for (const std::optional<TGridSize> pattern :
         {std::optional(FieldGridSize), std::optional<TGridSize>()}) {
      const TStatus problem = LiveSettingsProblem(settings, pattern);
      ASSERT_TRUE(problem);
      EXPECT_EQ(problem->Kind, TErrorKind::InvalidArgument);
      // Protocols finish the sentence differently, with universes, offsets or a 16-bit length, so
      // only this shared beginning is compared.
      const std::string says = "the LED map names LED " + std::to_string(c.Leds) + ": " +
                               c.ProtocolName + " carries at most " + std::to_string(c.Leds) +
                               " LEDs";
      EXPECT_EQ(problem->Reason.substr(0, says.size()), says);
    }
  }
}

// The limits both programs offer, at their edges: a budget of 0 is no budget
// and is taken; any other value outside a range is refused.
TEST(LiveSettings, TheLimitsHoldAtTheirEdges) {
  struct TCase {
    const char* What;
    int Brightness, ElementMa, BudgetMa;
    bool Ok;
  };
  // The edges are taken from the range constants, so the rows follow if a range is changed. Each
  // refused row puts one value outside its range and keeps the other two inside, so that value
  // alone can be the cause.
  const TCase cases[] = {
      {"the defaults", 255, DefaultElementMa, NoBudgetMa, true},
      {"lowest", BrightnessRange.Low, ElementMaRange.Low, BudgetMaRange.Low, true},
      {"highest", BrightnessRange.High, ElementMaRange.High, BudgetMaRange.High, true},
      {"brightness below", BrightnessRange.Low - 1, 20, 0, false},
      {"brightness above", BrightnessRange.High + 1, 20, 0, false},
      {"element below", 255, ElementMaRange.Low - 1, 0, false},
      {"element above", 255, ElementMaRange.High + 1, 0, false},
      {"budget below none", 255, 20, NoBudgetMa - 1, false},
      {"budget above", 255, 20, BudgetMaRange.High + 1, false},
  };
  for (const TCase& c : cases) {
    TLiveSettings settings;
    const TResult<TLiveTarget> target = ParseLiveTarget("ddp://h");
    ASSERT_TRUE(target.Ok());
    settings.Target = target.Value();
    settings.Led.Brightness = c.Brightness;
    settings.Led.ElementMa = SameCurrents(c.ElementMa);
    settings.Led.BudgetMa = c.BudgetMa;
    const TStatus problem = LiveSettingsProblem(settings);
    EXPECT_EQ(!problem, c.Ok) << c.What << ": " << (problem ? problem->Reason : "accepted");
  }
  // No budget lies just below the budgets: the window's box runs on from it.
  EXPECT_EQ(NoBudgetMa, 0);
  // With none at 0 and the smallest budget at 1 there is no gap between them, so one run of whole
  // numbers covers both.
  EXPECT_EQ(BudgetMaRange.Low, NoBudgetMa + 1);
  EXPECT_EQ(BrightnessRange.Text(), "0 to 255");
}

// Element currents as both programs take them, and back as the window keeps them.
TEST(LiveSettings, ElementCurrentsAreOneForAllOrOneAnElement) {
  struct TCase {
    const char* Text;
    std::optional<TElementCurrents> Currents;
  };
  // The refused rows cover a wrong count of numbers, empty parts, spaces, signs and other
  // separators. The last one, 99999999999, does not fit a 32-bit int and must be refused rather
  // than wrapped into some current within range.
  const TCase cases[] = {
      {"20", SameCurrents(20)},
      {"0", SameCurrents(0)},
      {"10000", SameCurrents(10000)},
      {"16,11,15", TElementCurrents{16, 11, 15}},
      {"0,10000,1", TElementCurrents{0, 10000, 1}},
      {"20,20,20", SameCurrents(20)},
      {"10001", std::nullopt},
      {"-1", std::nullopt},
      {"16,11", std::nullopt},
      {"16,11,15,1", std::nullopt},
      {"16,,15", std::nullopt},
      {"16,11,15,", std::nullopt},
      {",16", std::nullopt},
      {"16, 11, 15", std::nullopt},
      {"+16", std::nullopt},
      {"16;11;15", std::nullopt},
      {"16,11,10001", std::nullopt},
      {"", std::nullopt},
      {"99999999999", std::nullopt},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    const TResult<TElementCurrents> read = ParseElementCurrents(c.Text);
    ASSERT_EQ(read.Ok(), c.Currents.has_value());
    if (!read.Ok()) {
      EXPECT_EQ(read.Error()->Kind, TErrorKind::InvalidArgument);
      // One reason serves all the refusals, whichever part of the text was wrong, because it
      // describes both accepted forms.
      EXPECT_EQ(read.Error()->Reason,
                "0 to 10000 mA, for all three elements or for red, green and blue as R,G,B "
                "(16,11,15)");
      // A refused text has no currents to compare or write back, and c.Currents is empty for it
      // too.
      continue;
    }
    EXPECT_EQ(read.Value(), *c.Currents);
    // Written back, the same currents read again; one number when all are alike.
    const std::string text = ElementCurrentsText(read.Value());
    // A comma must be missing exactly when green and blue equal red. So "20,20,20" is written back
    // as "20", and "16,11,15" keeps its three numbers.
    EXPECT_EQ(text.find(',') == std::string::npos, read.Value() == SameCurrents(read.Value().Red));
    EXPECT_EQ(ParseElementCurrents(text).Value(), read.Value());
  }
  EXPECT_EQ(ElementCurrentsText({16, 11, 15}), "16,11,15");
  EXPECT_EQ(ElementCurrentsText(SameCurrents(18)), "18");
}

// The source name is UTF-8 as the standard has it: any text is taken, however
// long (it is cut when sent), and every byte sequence UTF-8 forbids is refused
// with what is wrong and where.
TEST(LiveSettings, ASourceNameThatIsNotUtf8IsRefusedWithTheByte) {
  // The byte in a reason is where the faulty sequence starts, not where it breaks: in \xE2\x82z
  // the fault shows at the z, yet byte 0 is named. Some rows sit just past an edge:
  // \xF4\x8F\xBF\xBF is U+10FFFF and taken, \xF4\x90\x80\x80 would be U+110000; \xED\xA0\x80 would
  // be U+D800, the first surrogate.
  const struct {
    std::string Name;
    const char* Reason;  // nullptr: taken
  } cases[] = {
      {"", nullptr},
      {"Speckwork", nullptr},
      {"Caf\xC3\xA9 \xE2\x98\x95 \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF", nullptr},
      {std::string(200, 'n'), nullptr},
      {"ab\x80", "at byte 2: a continuation byte with no lead"},
      {"\xC0\xAF", "at byte 0: a byte that never occurs in UTF-8"},
      {"x\xF5\x80\x80\x80", "at byte 1: a byte that never occurs in UTF-8"},
      {"\xFF", "at byte 0: a byte that never occurs in UTF-8"},
      {"Caf\xC3", "at byte 3: the sequence is cut short"},
      {"\xE2\x82z", "at byte 0: the sequence is cut short"},
      {"\xE0\x80\xAF", "at byte 0: an overlong form"},
      {"\xF0\x8F\xBF\xBF", "at byte 0: an overlong form"},
      {"ok \xED\xA0\x80", "at byte 3: a surrogate"},
      {"\xF4\x90\x80\x80", "at byte 0: beyond U+10FFFF"},
  };
  for (const auto& c : cases) {
    TLiveSettings settings;
    settings.Target = ParseLiveTarget("e131://h").Value();
    settings.SourceName = c.Name;
    const TStatus problem = LiveSettingsProblem(settings);
    if (c.Reason == nullptr) {
      // The name of 200 letters passes here too: length is no ground for refusal.
      EXPECT_EQ(problem, std::nullopt) << c.Name;
      continue;
    }
    ASSERT_TRUE(problem) << c.Reason;
    EXPECT_EQ(problem->Kind, TErrorKind::InvalidArgument);
    EXPECT_EQ(problem->Reason, "the source name is not UTF-8 " + std::string(c.Reason));
  }
}

// Every protocol has one row, and what the rest of live output asks of a
// protocol is that row's: its scheme read back from a target, its port, its
// transport, its universes and its encoder's packets with their labels.
TEST(LiveProtocols, EachProtocolIsOneRowThatEverythingReads) {
  std::set<std::string_view> schemes;
  for (const TLiveProtocolInfo& info : LiveProtocols()) {
    SCOPED_TRACE(std::string(info.Scheme));
    // insert reports false in `second` when the scheme is already there, so two rows sharing a
    // scheme fail here.
    EXPECT_TRUE(schemes.insert(info.Scheme).second);
    // Addresses are compared, not contents: the lookup has to hand back the very row of the table,
    // and a copy with equal fields would fail.
    EXPECT_EQ(&ProtocolInfo(info.Protocol), &info);
    EXPECT_EQ(ProtocolName(info.Protocol), info.Scheme);
    const bool serial = info.Transport == TLiveTransportKind::Serial;
    EXPECT_EQ(IsSerialProtocol(info.Protocol), serial);
    EXPECT_EQ(DefaultPortOf(info.Protocol), info.DefaultPort);
    // Port 0 stands for no port, so the serial rows must have it and the network rows must not.
    EXPECT_EQ(info.DefaultPort == 0, serial);

    TLiveSettings settings;
    const std::string text = std::string(info.Scheme) + (serial ? ":/dev/x" : "://h");
    const TResult<TLiveTarget> target = ParseLiveTarget(text);
    ASSERT_TRUE(target.Ok()) << text;
    settings.Target = target.Value();
    EXPECT_EQ(settings.Target.Protocol, info.Protocol);
    EXPECT_EQ(settings.Target.Port, info.DefaultPort);
    EXPECT_EQ(LiveTargetText(settings.Target),
              serial ? text : text + ":" + std::to_string(info.DefaultPort));
    // With no first universe set, the row's own first applies; a protocol without universes
    // answers 1.
    EXPECT_EQ(FirstUniverseOf(settings), info.Universes ? info.Universes->First : 1);
    // 1 lies within both universe ranges, so whether it is refused depends only on the row having
    // universes.
    settings.FirstUniverse = 1;
    EXPECT_EQ(!LiveSettingsProblem(settings), info.Universes != nullptr);
    // The universe is cleared before multicast is tried. Left set, it would have the settings
    // refused for protocols without universes, and the multicast answer would not be tested by
    // itself.
    settings.FirstUniverse.reset();
    settings.Multicast = true;
    EXPECT_EQ(!LiveSettingsProblem(settings), info.Multicast);

    // The encoder the sender makes from the row; each packet named by it.
    settings.Multicast = false;
    // Multicast is off again by now, so the encoder gets plain settings that hold for each
    // protocol.
    TLiveEncoder encoder(settings);
    const std::vector<std::uint8_t> channels(LedChannelCount, 0x11);
    const std::vector<TPacket> packets = encoder.Encode(channels);
    ASSERT_FALSE(packets.empty());
    for (const TPacket& packet : packets) {
      EXPECT_FALSE(PacketLabel(info.Protocol, packet).empty());
      EXPECT_EQ(PacketLabel(info.Protocol, packet), info.Label(packet));
    }
    // Closing and discovery packets come only from the protocols whose row says they keep a stream
    // alive; for the others both calls must give nothing.
    EXPECT_EQ(encoder.Finish().empty(), !info.KeepsAlive);
    EXPECT_EQ(encoder.Discovery().empty(), !info.KeepsAlive);
  }
  // The set has one entry for each distinct scheme, so a protocol added to the table changes this
  // count.
  EXPECT_EQ(schemes.size(), 6u);
  // The protocols whose every packet is a whole frame name it by the protocol.
  const TPacket any;
  // A packet with nothing filled in is enough here, since these three labels do not depend on what
  // the packet holds.
  EXPECT_EQ(PacketLabel(TLiveProtocol::Opc, any), "channel 0");
  EXPECT_EQ(PacketLabel(TLiveProtocol::Tpm2, any), "tpm2 frame");
  EXPECT_EQ(PacketLabel(TLiveProtocol::Adalight, any), "Adalight frame");
}

}  // namespace
