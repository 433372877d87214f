// The ranges live output checks before anything is sent: first universes and
// port addresses at the integer edges, where a sum would wrap, and the serial
// target forms that look like a network target's.
#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>

#include "live/livesender.h"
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

}  // namespace
