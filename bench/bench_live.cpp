// Live output: encoding one frame's 3,072 colour bytes for each protocol, beside
// the same packets made by hand: each packet allocated at its size, its header
// left zero and its share of the colour bytes copied in. Before timing, each
// encoder is checked to carry the same colour bytes in the same packet sizes, so
// that the baseline never does less.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/live/artnet.h"
#include "core/live/ddp.h"
#include "core/live/e131.h"
#include "core/live/ledframe.h"
#include "core/live/opc.h"
#include "core/live/serialframes.h"
#include "instructions.h"

namespace {

using TBytes = std::vector<std::uint8_t>;

// Fills the cells from a linear congruential generator with a fixed seed, so each run encodes the
// same bytes. The first step gives state 3554416254, whose upper half is 54236, and 54236 % 9
// makes the first index 2.
TBytes Channels() {
  TCellIndices cells;
  std::uint32_t state = 12345;
  for (auto& index : cells) {
    state = state * 1103515245u + 12345u;
    // The shift drops the low 16 bits because the low bits of a generator modulo 2^32 repeat after
    // short periods. The remainder keeps each index in 0 to 8.
    index = static_cast<std::uint8_t>((state >> 16) % 9);
  }
  return LedFrameOf(cells, TLedOptions{}).Channels;
}
// Must stay above Checked: within one source file, namespace-scope objects initialise in order of
// definition, and Checked reads these bytes.
const TBytes Frame = Channels();

// The packets of a protocol by hand: (header size, data size) for each packet.
struct TShape {
  std::size_t Header;
  // Colour bytes in a full packet; the last one may hold fewer. It must be above zero, or the loop
  // in ByHand would never advance.
  std::size_t MaxData;
  std::size_t Trailer;
};

// Cuts the channels into runs of MaxData. With 3,072 bytes and 510 a packet that gives six full
// packets (3,060 bytes) and a seventh with 12. Empty channels give no packets.
std::vector<TBytes> ByHand(const TBytes& channels, const TShape& shape) {
  std::vector<TBytes> packets;
  for (std::size_t at = 0; at < channels.size(); at += shape.MaxData) {
    const std::size_t count = std::min(shape.MaxData, channels.size() - at);
    // The vector's constructor zeroes all its bytes, which is what leaves header and trailer zero.
    TBytes packet(shape.Header + count + shape.Trailer);
    std::memcpy(packet.data() + shape.Header, channels.data() + at, count);
    packets.push_back(std::move(packet));
  }
  return packets;
}

// 510 bytes are 170 whole LEDs of three bytes, so no LED is split between two packets.
constexpr TShape E131Shape{E131HeaderSize, 510, 0};
constexpr TShape ArtNetShape{ArtNetHeaderSize, 510, 0};
constexpr TShape OpcShape{OpcHeaderSize, 3072, 0};
constexpr TShape DdpShape{DdpHeaderSize, DdpMaxData, 0};
// The whole frame fits one packet: 4 + 3,072 + 1 = 3,077 bytes.
constexpr TShape Tpm2Shape{4, 3072, 1};
constexpr TShape AdalightShape{6, 3072, 0};

// Compares packet count, sizes and colour bytes; header and trailer contents are left out, as the
// baseline has only zeros there.
void Check(const char* what, const std::vector<TPacket>& packets, const TShape& shape) {
  const std::vector<TBytes> hand = ByHand(Frame, shape);
  bool same = packets.size() == hand.size();
  for (std::size_t i = 0; same && i < packets.size(); ++i) {
    const TBytes& p = packets[i].Bytes;
    // The size test comes first so that memcmp stays inside both buffers and the subtraction can't
    // wrap below zero.
    same = p.size() == hand[i].size() &&
           std::memcmp(p.data() + shape.Header, hand[i].data() + shape.Header,
                       p.size() - shape.Header - shape.Trailer) == 0;
  }
  if (!same) {
    std::fprintf(stderr, "bench_live: %s differs from its baseline\n", what);
    std::exit(1);
  }
}

template <class Encode>
void Run(benchmark::State& state, Encode encode) {
  for (auto _ : state) {
    std::vector<TPacket> packets = encode();
    benchmark::DoNotOptimize(packets.data());
    benchmark::ClobberMemory();
  }
}

void Baseline(benchmark::State& state, const TShape& shape) {
  for (auto _ : state) {
    std::vector<TBytes> packets = ByHand(Frame, shape);
    benchmark::DoNotOptimize(packets.data());
    benchmark::ClobberMemory();
  }
}

void EncodeE131(benchmark::State& state) {
  // Built outside the timed loop, so neither construction nor NewCid counts towards the figures.
  TE131Encoder encoder(1, "Speckwork", NewCid());
  Run(state, [&] { return encoder.Encode(Frame); });
}
void EncodeE131_Baseline(benchmark::State& state) { Baseline(state, E131Shape); }
void EncodeArtNet(benchmark::State& state) {
  TArtNetEncoder encoder(0);
  Run(state, [&] { return encoder.Encode(Frame); });
}
void EncodeArtNet_Baseline(benchmark::State& state) { Baseline(state, ArtNetShape); }
void EncodeOpcFrame(benchmark::State& state) {
  Run(state, [] { return EncodeOpc(Frame); });
}
void EncodeOpcFrame_Baseline(benchmark::State& state) { Baseline(state, OpcShape); }
void EncodeDdp(benchmark::State& state) {
  TDdpEncoder encoder;
  Run(state, [&] { return encoder.Encode(Frame); });
}
void EncodeDdp_Baseline(benchmark::State& state) { Baseline(state, DdpShape); }
void EncodeTpm2Frame(benchmark::State& state) {
  Run(state, [] { return EncodeTpm2(Frame); });
}
void EncodeTpm2Frame_Baseline(benchmark::State& state) { Baseline(state, Tpm2Shape); }
void EncodeAdalightFrame(benchmark::State& state) {
  Run(state, [] { return EncodeAdalight(Frame); });
}
void EncodeAdalightFrame_Baseline(benchmark::State& state) { Baseline(state, AdalightShape); }

// Its initialiser runs the checks before main, so a mismatch exits with status 1 before any
// benchmark starts.
const bool Checked = [] {
  TE131Encoder e131(1, "Speckwork", NewCid());
  Check("E1.31", e131.Encode(Frame), E131Shape);
  TArtNetEncoder artnet(0);
  Check("Art-Net", artnet.Encode(Frame), ArtNetShape);
  Check("OPC", EncodeOpc(Frame), OpcShape);
  TDdpEncoder ddp;
  Check("DDP", ddp.Encode(Frame), DdpShape);
  Check("tpm2", EncodeTpm2(Frame), Tpm2Shape);
  Check("Adalight", EncodeAdalight(Frame), AdalightShape);
  return true;
}();

}  // namespace

BENCHMARK(EncodeE131)->Apply(Iterated);
BENCHMARK(EncodeE131_Baseline)->Apply(Iterated);
BENCHMARK(EncodeArtNet)->Apply(Iterated);
BENCHMARK(EncodeArtNet_Baseline)->Apply(Iterated);
BENCHMARK(EncodeOpcFrame)->Apply(Iterated);
BENCHMARK(EncodeOpcFrame_Baseline)->Apply(Iterated);
BENCHMARK(EncodeDdp)->Apply(Iterated);
BENCHMARK(EncodeDdp_Baseline)->Apply(Iterated);
BENCHMARK(EncodeTpm2Frame)->Apply(Iterated);
BENCHMARK(EncodeTpm2Frame_Baseline)->Apply(Iterated);
BENCHMARK(EncodeAdalightFrame)->Apply(Iterated);
BENCHMARK(EncodeAdalightFrame_Baseline)->Apply(Iterated);
BENCHMARK_MAIN();
