#include "core/live/ledlimits.h"

#include <string>
#include <string_view>

#include "core/live/artnet.h"
#include "core/live/ddp.h"
#include "core/live/e131.h"

namespace {

// "386 universes of 170 LEDs (the last of 86)": the groups a display of
// MaxLedCount LEDs is sent in.
std::string GroupsText(int perGroup, const char* plural) {
  const int groups = (MaxLedCount + perGroup - 1) / perGroup;
  const int last = MaxLedCount - (groups - 1) * perGroup;
  return std::to_string(groups) + " " + plural + " of " + std::to_string(perGroup) +
         " LEDs (the last of " + std::to_string(last) + ")";
}

std::string AtMost(const char* protocol, int leds) {
  return std::string(protocol) + " carries at most " + std::to_string(leds) + " LEDs";
}

TLedLimit E131Limit() {
  return {MaxLedCount,
          AtMost("E1.31", MaxLedCount) + ", in " + GroupsText(E131LedsPerUniverse, "universes")};
}

TLedLimit ArtNetLimit() {
  return {MaxLedCount, AtMost("Art-Net", MaxLedCount) + ", in " +
                           GroupsText(ArtNetLedsPerUniverse, "port addresses (universes)")};
}

TLedLimit DdpLimit() {
  const int bytes = 3 * MaxLedCount;
  const int packets = (bytes + DdpMaxData - 1) / DdpMaxData;
  return {MaxLedCount, AtMost("DDP", MaxLedCount) + ", their " + std::to_string(bytes) +
                           " colour bytes at offsets 0 to " + std::to_string(bytes - 1) + " in " +
                           std::to_string(packets) + " packets"};
}

// The words say why around the colour bytes: "(its 16-bit length counts 65535
// colour bytes)".
TLedLimit SixteenBitLimit(const char* protocol, std::string_view before, std::string_view after) {
  return {SixteenBitLengthLeds, AtMost(protocol, SixteenBitLengthLeds) + " (" +
                                    std::string(before) + std::to_string(3 * SixteenBitLengthLeds) +
                                    " colour bytes" + std::string(after) + ")"};
}

}  // namespace

const TLedLimit& LedLimitOf(TLiveProtocol protocol) {
  static const TLedLimit e131 = E131Limit();
  static const TLedLimit artnet = ArtNetLimit();
  static const TLedLimit ddp = DdpLimit();
  static const TLedLimit opc = SixteenBitLimit("OPC", "its 16-bit length counts ", "");
  static const TLedLimit tpm2 = SixteenBitLimit("tpm2", "its 16-bit length counts ", "");
  static const TLedLimit adalight = SixteenBitLimit("Adalight", "", ", as tpm2");
  // Every protocol named, so that a new one without a limit does not compile
  // (-Wswitch, an error in the checked builds).
  switch (protocol) {
    case TLiveProtocol::E131:
      return e131;
    case TLiveProtocol::ArtNet:
      return artnet;
    case TLiveProtocol::Ddp:
      return ddp;
    case TLiveProtocol::Opc:
      return opc;
    case TLiveProtocol::Tpm2:
      return tpm2;
    case TLiveProtocol::Adalight:
      return adalight;
  }
  return DisplayLedLimit();
}
