// The ranges live output checks before anything is sent: first universes and
// port addresses at the integer edges, where a sum would wrap, and the serial
// target forms that look like a network target's.
#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "live/livesender.h"
#include "live/livesettings.h"
#include "live/protocols.h"
#include "live/target.h"

namespace {

// A frame of 32 x 32 LEDs takes 7 universes of 510 channels.
TEST(LiveSettings, FirstUniversesAtTheEdgesOfEachRangeAndOfInt) {
  struct TCase {
    const char* Target;
    std::optional<int> First;
    bool Ok;
  };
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
  for (const TCase& c : cases) {
    TLiveSettings settings;
    ASSERT_FALSE(ParseLiveTarget(c.Target, settings.Target));
    settings.FirstUniverse = c.First;
    const std::optional<std::string> problem = LiveSettingsProblem(settings);
    EXPECT_EQ(!problem, c.Ok) << c.Target << " from " << c.First.value_or(-999) << ": "
                              << problem.value_or("accepted");
    if (problem && c.Target[0] == 'e') {
      EXPECT_NE(problem->find("first universe 1 to 63993"), std::string::npos) << *problem;
    }
    if (problem && c.Target[0] == 'a') {
      EXPECT_NE(problem->find("first port address 0 to 32761"), std::string::npos) << *problem;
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
    TLiveTarget target;
    const std::optional<std::string> error = ParseLiveTarget(c.Text, target);
    if (c.Says == nullptr) {
      EXPECT_FALSE(error) << c.Text << ": " << *error;
      EXPECT_EQ(target.Device, c.Device) << c.Text;
    } else {
      ASSERT_TRUE(error) << c.Text;
      EXPECT_NE(error->find(c.Says), std::string::npos) << c.Text << ": " << *error;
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
    ASSERT_FALSE(ParseLiveTarget("ddp://h", settings.Target));
    settings.Led.Brightness = c.Brightness;
    settings.Led.ElementMa = c.ElementMa;
    settings.Led.BudgetMa = c.BudgetMa;
    const std::optional<std::string> problem = LiveSettingsProblem(settings);
    EXPECT_EQ(!problem, c.Ok) << c.What << ": " << problem.value_or("accepted");
  }
  // No budget lies just below the budgets: the window's box runs on from it.
  EXPECT_EQ(NoBudgetMa, 0);
  EXPECT_EQ(BudgetMaRange.Low, NoBudgetMa + 1);
  EXPECT_EQ(BrightnessRange.Text(), "0 to 255");
}

// Every protocol has one row, and what the rest of live output asks of a
// protocol is that row's: its scheme read back from a target, its port, its
// transport, its universes and its encoder's packets with their labels.
TEST(LiveProtocols, EachProtocolIsOneRowThatEverythingReads) {
  std::set<std::string_view> schemes;
  for (const TLiveProtocolInfo& info : LiveProtocols()) {
    SCOPED_TRACE(std::string(info.Scheme));
    EXPECT_TRUE(schemes.insert(info.Scheme).second);
    EXPECT_EQ(&ProtocolInfo(info.Protocol), &info);
    EXPECT_EQ(ProtocolName(info.Protocol), info.Scheme);
    const bool serial = info.Transport == TLiveTransportKind::Serial;
    EXPECT_EQ(IsSerialProtocol(info.Protocol), serial);
    EXPECT_EQ(DefaultPortOf(info.Protocol), info.DefaultPort);
    EXPECT_EQ(info.DefaultPort == 0, serial);

    TLiveSettings settings;
    const std::string text = std::string(info.Scheme) + (serial ? ":/dev/x" : "://h");
    ASSERT_FALSE(ParseLiveTarget(text, settings.Target));
    EXPECT_EQ(settings.Target.Protocol, info.Protocol);
    EXPECT_EQ(settings.Target.Port, info.DefaultPort);
    EXPECT_EQ(LiveTargetText(settings.Target),
              serial ? text : text + ":" + std::to_string(info.DefaultPort));
    EXPECT_EQ(FirstUniverseOf(settings), info.Universes ? info.Universes->First : 1);
    settings.FirstUniverse = 1;
    EXPECT_EQ(!LiveSettingsProblem(settings), info.Universes != nullptr);
    settings.FirstUniverse.reset();
    settings.Multicast = true;
    EXPECT_EQ(!LiveSettingsProblem(settings), info.Multicast);

    // The encoder the sender makes from the row; each packet named by it.
    settings.Multicast = false;
    TLiveEncoder encoder(settings);
    const std::vector<std::uint8_t> channels(LedChannelCount, 0x11);
    const std::vector<TPacket> packets = encoder.Encode(channels);
    ASSERT_FALSE(packets.empty());
    for (const TPacket& packet : packets) {
      EXPECT_FALSE(PacketLabel(info.Protocol, packet).empty());
      EXPECT_EQ(PacketLabel(info.Protocol, packet), info.Label(packet));
    }
    EXPECT_EQ(encoder.Finish().empty(), !info.KeepsAlive);
    EXPECT_EQ(encoder.Discovery().empty(), !info.KeepsAlive);
  }
  EXPECT_EQ(schemes.size(), 6u);
  // The protocols whose every packet is a whole frame name it by the protocol.
  const TPacket any;
  EXPECT_EQ(PacketLabel(TLiveProtocol::Opc, any), "channel 0");
  EXPECT_EQ(PacketLabel(TLiveProtocol::Tpm2, any), "tpm2 frame");
  EXPECT_EQ(PacketLabel(TLiveProtocol::Adalight, any), "Adalight frame");
}

}  // namespace
