#include "core/live/protocols.h"

#include "core/listtext.h"
#include "core/live/artnet.h"
#include "core/live/ddp.h"
#include "core/live/e131.h"
#include "core/live/opc.h"
#include "core/live/serialframes.h"

namespace {

class TE131Protocol final : public TProtocolEncoder {
 public:
  // With `sync` the frames are synchronized on their first universe.
  TE131Protocol(int firstUniverse, const std::string& sourceName, const TCid& cid, bool sync)
      : Encoder(firstUniverse, sourceName, cid, sync ? firstUniverse : 0) {}
  std::vector<TPacket> Encode(TChannels channels) override { return Encoder.Encode(channels); }
  void EncodeInto(TChannels channels, std::vector<TPacket>& packets) override {
    Encoder.Encode(channels, packets);
  }
  std::vector<TPacket> Finish() override { return Encoder.Terminate(); }
  std::vector<TPacket> Discovery() const override { return Encoder.Discovery(); }

 private:
  TE131Encoder Encoder;
};

// An encoder that keeps nothing but its own sequence numbers.
template <class TEncoder>
class TSequencedProtocol final : public TProtocolEncoder {
 public:
  explicit TSequencedProtocol(TEncoder encoder) : Encoder(std::move(encoder)) {}
  std::vector<TPacket> Encode(TChannels channels) override { return Encoder.Encode(channels); }
  void EncodeInto(TChannels channels, std::vector<TPacket>& packets) override {
    Encoder.Encode(channels, packets);
  }

 private:
  TEncoder Encoder;
};

// An encoder that keeps nothing from frame to frame.
template <std::vector<TPacket> (*EncodeFrame)(TChannels)>
class TPlainProtocol final : public TProtocolEncoder {
 public:
  std::vector<TPacket> Encode(TChannels channels) override { return EncodeFrame(channels); }
};

template <std::vector<TPacket> (*EncodeFrame)(TChannels)>
std::unique_ptr<TProtocolEncoder> MakePlain(int, const std::string&, const TCid&, bool) {
  return std::make_unique<TPlainProtocol<EncodeFrame>>();
}

constexpr TUniverseNumbers E131Universes{"E1.31",         "universes",     "universe",
                                         E131MinUniverse, E131MaxUniverse, E131MinUniverse};
constexpr TUniverseNumbers ArtNetPortAddresses{"Art-Net", "port addresses",     "port address",
                                               0,         ArtNetMaxPortAddress, 0};

const TLiveProtocolInfo Protocols[] = {
    {TLiveProtocol::E131, "e131", TLiveTransportKind::Udp, E131Port, &E131Universes, true, true,
     true,
     [](int first, const std::string& sourceName, const TCid& cid,
        bool sync) -> std::unique_ptr<TProtocolEncoder> {
       return std::make_unique<TE131Protocol>(first, sourceName, cid, sync);
     },
     &TE131Encoder::Label},
    {TLiveProtocol::ArtNet, "artnet", TLiveTransportKind::Udp, ArtNetPort, &ArtNetPortAddresses,
     false, true, false,
     [](int first, const std::string&, const TCid&,
        bool sync) -> std::unique_ptr<TProtocolEncoder> {
       return std::make_unique<TSequencedProtocol<TArtNetEncoder>>(TArtNetEncoder(first, sync));
     },
     &TArtNetEncoder::Label},
    {TLiveProtocol::Opc, "opc", TLiveTransportKind::Tcp, OpcPort, nullptr, false, false, false,
     &MakePlain<EncodeOpc>, [](const TPacket&) -> std::string { return "channel 0"; }},
    {TLiveProtocol::Ddp, "ddp", TLiveTransportKind::Udp, DdpPort, nullptr, false, false, false,
     [](int, const std::string&, const TCid&, bool) -> std::unique_ptr<TProtocolEncoder> {
       return std::make_unique<TSequencedProtocol<TDdpEncoder>>(TDdpEncoder());
     },
     &TDdpEncoder::Label},
    {TLiveProtocol::Tpm2, "tpm2", TLiveTransportKind::Serial, 0, nullptr, false, false, false,
     &MakePlain<EncodeTpm2>, [](const TPacket&) -> std::string { return "tpm2 frame"; }},
    {TLiveProtocol::Adalight, "adalight", TLiveTransportKind::Serial, 0, nullptr, false, false,
     false, &MakePlain<EncodeAdalight>,
     [](const TPacket&) -> std::string { return "Adalight frame"; }},
};

}  // namespace

std::span<const TLiveProtocolInfo> LiveProtocols() { return Protocols; }

const TLiveProtocolInfo& ProtocolInfo(TLiveProtocol protocol) {
  for (const TLiveProtocolInfo& info : Protocols) {
    if (info.Protocol == protocol) return info;
  }
  return Protocols[0];
}

std::string SchemesWhere(bool (*has)(const TLiveProtocolInfo& info)) {
  std::vector<std::string_view> schemes;
  for (const TLiveProtocolInfo& info : Protocols) {
    if (has(info)) schemes.push_back(info.Scheme);
  }
  return ListText(schemes, "and");
}
