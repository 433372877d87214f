#include "core/live/livesender.h"

#include "core/live/serialframes.h"

TLiveEncoder::TLiveEncoder(const TLiveSettings& settings)
    : Encoder(ProtocolInfo(settings.Target.Protocol)
                  .MakeEncoder(FirstUniverseOf(settings), settings.SourceName, settings.Cid,
                               settings.Sync)) {}

std::vector<TPacket> TLiveEncoder::Encode(TChannels channels) { return Encoder->Encode(channels); }

void TLiveEncoder::EncodeInto(TChannels channels, std::vector<TPacket>& packets) {
  Encoder->EncodeInto(channels, packets);
}

std::vector<TPacket> TLiveEncoder::Finish() { return Encoder->Finish(); }

std::vector<TPacket> TLiveEncoder::Discovery() const { return Encoder->Discovery(); }

std::string PacketLabel(TLiveProtocol protocol, const TPacket& packet) {
  return ProtocolInfo(protocol).Label(packet);
}

TLiveSender::TLiveSender(const TLiveSettings& settings, int cancelFd, TOpenTransport open)
    : Options(settings), Encoder(settings), CancelFd(cancelFd), OpenInstead(std::move(open)) {}

TStatus TLiveSender::Open() {
  if (OpenInstead) return OpenInstead(Transport);
  const TLiveTarget& target = Options.Target;
  switch (ProtocolInfo(target.Protocol).Transport) {
    case TLiveTransportKind::Tcp:
      return OpenTcp(target.Host, target.Port, Addresses, Transport, CancelFd);
    case TLiveTransportKind::Serial:
      return OpenSerial(target.Device, Options.Baud,
                        SerialPaceOf(Options.Baud, LedCountOf(Options.Led.Wiring)), Transport,
                        CancelFd);
    case TLiveTransportKind::Udp:
      break;
  }
  return OpenUdp(target.Host, target.Port, Options.Multicast, Addresses, Transport, CancelFd);
}

TStatus TLiveSender::Send(const TCellIndices& cells, TLedFrame* frame) {
  TLedFrame made = LedFrameOf(cells, Options.Led);
  TStatus result = SendFrame(made);
  if (frame != nullptr) *frame = std::move(made);
  return result;
}

TStatus TLiveSender::SendFrame(const TLedFrame& frame) {
  if (!Transport) return TError{TErrorKind::Failed, "not open"};
  Encoder.EncodeInto(frame.Channels, Packets);
  for (const TPacket& packet : Packets) {
    if (TStatus error = Transport->Send(packet)) return Sent(error);
  }
  return Transport->EndFrame();
}

TStatus TLiveSender::Sent(TStatus error) {
  if (error && error->Kind != TErrorKind::Refused) Addresses.Doubt();
  return error;
}

TStatus TLiveSender::Announce() {
  if (!Transport) return TError{TErrorKind::Failed, "not open"};
  for (const TPacket& packet : Encoder.Discovery()) {
    if (TStatus error = Transport->Send(packet)) return Sent(error);
  }
  return std::nullopt;
}

TStatus TLiveSender::Close() {
  if (!Transport) return std::nullopt;
  TStatus result;
  for (const TPacket& packet : Encoder.Finish()) {
    if (!result) result = Transport->Send(packet);
  }
  Transport.reset();
  return result;
}
