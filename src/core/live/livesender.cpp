#include "live/livesender.h"

#include "live/opc.h"
#include "live/serialframes.h"

namespace {

int FirstUniverseOf(const TLiveSettings& settings) {
  if (settings.FirstUniverse) return *settings.FirstUniverse;
  return settings.Target.Protocol == TLiveProtocol::ArtNet ? 0 : E131MinUniverse;
}

}  // namespace

std::optional<std::string> LiveSettingsProblem(const TLiveSettings& settings) {
  const TLiveProtocol protocol = settings.Target.Protocol;
  // In long long: a first universe near INT_MAX must not wrap round to a small one.
  const long long first = FirstUniverseOf(settings);
  const long long count = TE131Encoder::UniverseCount(LedChannelCount);
  const long long last = first + count - 1;
  if (protocol == TLiveProtocol::E131 && (first < E131MinUniverse || last > E131MaxUniverse)) {
    return "E1.31 universes run from 1 to 63999, and a frame takes " + std::to_string(count) +
           " from the first: first universe 1 to " + std::to_string(E131MaxUniverse - (count - 1));
  }
  if (protocol == TLiveProtocol::ArtNet && (first < 0 || last > ArtNetMaxPortAddress)) {
    return "Art-Net port addresses run from 0 to 32767, and a frame takes " +
           std::to_string(count) + " from the first: first port address 0 to " +
           std::to_string(ArtNetMaxPortAddress - (count - 1));
  }
  if (settings.FirstUniverse && protocol != TLiveProtocol::E131 && protocol != TLiveProtocol::ArtNet) {
    return "a universe applies to e131 and artnet only";
  }
  if (settings.Multicast && protocol != TLiveProtocol::E131) return "multicast applies to e131 only";
  if (!settings.Multicast && !IsSerialProtocol(protocol) && settings.Target.Host.empty()) {
    return "a host is needed (E1.31 may leave it out with multicast)";
  }
  if (IsSerialProtocol(protocol) && !IsSerialBaud(settings.Baud)) {
    return "unsupported baud rate " + std::to_string(settings.Baud) +
           ": 9600, 19200, 38400, 57600, 115200, 230400, 460800, 500000, 576000, 921600, "
           "1000000, 1152000, 1500000 or 2000000";
  }
  if (settings.Led.Brightness < 0 || settings.Led.Brightness > 255) return "brightness is 0 to 255";
  if (settings.Led.ElementMa < 0 || settings.Led.BudgetMa < 0) return "a current is 0 mA or more";
  if (settings.Led.Wiring.Rotate != 0 && settings.Led.Wiring.Rotate != 90 &&
      settings.Led.Wiring.Rotate != 180 && settings.Led.Wiring.Rotate != 270) {
    return "a turn is 0, 90, 180 or 270 degrees";
  }
  return std::nullopt;
}

TLiveEncoder::TLiveEncoder(const TLiveSettings& settings)
    : Protocol(settings.Target.Protocol),
      E131(FirstUniverseOf(settings), settings.SourceName, settings.Cid),
      ArtNet(FirstUniverseOf(settings)) {}

std::vector<TPacket> TLiveEncoder::Encode(TChannels channels) {
  switch (Protocol) {
    case TLiveProtocol::E131:
      return E131.Encode(channels);
    case TLiveProtocol::ArtNet:
      return ArtNet.Encode(channels);
    case TLiveProtocol::Opc:
      return EncodeOpc(channels);
    case TLiveProtocol::Ddp:
      return Ddp.Encode(channels);
    case TLiveProtocol::Tpm2:
      return EncodeTpm2(channels);
    case TLiveProtocol::Adalight:
      return EncodeAdalight(channels);
  }
  return {};
}

std::string PacketLabel(TLiveProtocol protocol, const TPacket& packet) {
  const std::vector<std::uint8_t>& b = packet.Bytes;
  const auto big16 = [&](std::size_t at) { return b.size() > at + 1 ? (b[at] << 8) | b[at + 1] : 0; };
  switch (protocol) {
    case TLiveProtocol::E131:
      if (b.size() > 21 && b[21] == 0x08) {
        return "universe discovery, page " + std::to_string(b.size() > 118 ? b[118] + 1 : 1) +
               " of " + std::to_string(b.size() > 119 ? b[119] + 1 : 1);
      }
      return "universe " + std::to_string(big16(113)) +
             (b.size() > 112 && b[112] & E131StreamTerminated ? ", terminated" : "");
    case TLiveProtocol::ArtNet:
      return "port address " + std::to_string(b.size() > 15 ? (b[15] << 8) | b[14] : 0);
    case TLiveProtocol::Opc:
      return "channel 0";
    case TLiveProtocol::Ddp:
      return "offset " + std::to_string((static_cast<unsigned long>(big16(4)) << 16) | big16(6)) +
             (!b.empty() && b[0] & DdpPush ? ", push" : "");
    case TLiveProtocol::Tpm2:
      return "tpm2 frame";
    case TLiveProtocol::Adalight:
      return "Adalight frame";
  }
  return {};
}

std::vector<TPacket> TLiveEncoder::Finish() {
  if (Protocol == TLiveProtocol::E131) return E131.Terminate();
  return {};
}

std::vector<TPacket> TLiveEncoder::Discovery() const {
  if (Protocol == TLiveProtocol::E131) return E131.Discovery();
  return {};
}

TLiveSender::TLiveSender(const TLiveSettings& settings, int cancelFd)
    : Options(settings), Encoder(settings), CancelFd(cancelFd) {}

TLiveResult TLiveSender::Open() {
  const TLiveTarget& target = Options.Target;
  switch (target.Protocol) {
    case TLiveProtocol::Opc:
      return OpenTcp(target.Host, target.Port, Transport, CancelFd);
    case TLiveProtocol::Tpm2:
    case TLiveProtocol::Adalight:
      return OpenSerial(target.Device, Options.Baud, SerialPaceOf(Options.Baud, LedCount), Transport,
                        CancelFd);
    default:
      return OpenUdp(target.Host, target.Port, Options.Multicast, Transport);
  }
}

TLiveResult TLiveSender::Send(const TCellIndices& cells, TLedFrame* frame) {
  TLedFrame made = LedFrameOf(cells, Options.Led);
  TLiveResult result = SendFrame(made);
  if (frame != nullptr) *frame = std::move(made);
  return result;
}

TLiveResult TLiveSender::SendFrame(const TLedFrame& frame) {
  if (!Transport) return TLiveError{TLiveErrorKind::Failed, "not open"};
  for (const TPacket& packet : Encoder.Encode(frame.Channels)) {
    if (TLiveResult error = Transport->Send(packet)) return error;
  }
  return Transport->EndFrame();
}

TLiveResult TLiveSender::Announce() {
  if (!Transport) return TLiveError{TLiveErrorKind::Failed, "not open"};
  for (const TPacket& packet : Encoder.Discovery()) {
    if (TLiveResult error = Transport->Send(packet)) return error;
  }
  return std::nullopt;
}

TLiveResult TLiveSender::Close() {
  if (!Transport) return std::nullopt;
  TLiveResult result;
  for (const TPacket& packet : Encoder.Finish()) {
    if (!result) result = Transport->Send(packet);
  }
  Transport.reset();
  return result;
}
