// How the cost grows with the display: every figure at 1,024, 16,384 and 65,536
// LEDs (frames of 32 x 32, 128 x 128 and 256 x 256 dots), its baseline the same
// work at 1,024 LEDs in the same run. bench/report.py divides each by its LEDs
// and compares the cost per LED with the 1,024 one's; the goal is linear growth.
//   - each live encoder on a frame's colour bytes: E1.31 (with synchronization),
//     Art-Net, DDP, each frame made into the packets of the frame before, as
//     the sender keeps them; tpm2, Adalight and OPC up to the 21,845 LEDs their
//     16-bit length carries (their largest figure is at 21,845);
//   - the writers of a frame: the GIF, the PNG picture of its dots (and the
//     same packed in runs at every size, shown without a goal: a 32 x 32 PNG is
//     packed at zlib's level 9), the rgb888 header of the display;
//   - reading a PNG and a GIF of the frame's size into cells (the PNG also of 64
//     different frames in turn, shown without a goal);
//   - the send pipeline from frame to packets: the frame's cells through the
//     wiring, colour order and brightness to the LED frame, and its packets, for
//     E1.31 with synchronization, Art-Net and DDP.
// Before timing, each reader is checked to give back the frame written, and
// each encoder to carry every colour byte.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/formats/header.h"
#include "core/frames/animation.h"
#include "core/live/artnet.h"
#include "core/live/cid.h"
#include "core/live/ddp.h"
#include "core/live/e131.h"
#include "core/live/ledframe.h"
#include "core/live/ledlimits.h"
#include "core/live/livesender.h"
#include "core/live/opc.h"
#include "core/live/serialframes.h"
#include "core/pictures/pictureinput.h"
#include "core/pictures/pngwrite.h"
#include "instructions.h"

namespace {

using TBytes = std::vector<std::uint8_t>;

// The square frame of `leds` dots (1,024, 16,384 or 65,536); the 16-bit
// protocols' 21,845 LEDs are colour bytes only.
TGridSize SquareOf(long leds) {
  const int side = leds == 1024 ? 32 : leds == 16384 ? 128 : 256;
  return {side, side};
}

// A frame of every palette colour with no period a row could hide; another
// `seed`, another frame.
TCellGrid Cells(TGridSize size, std::uint32_t seed = 12345) {
  TCellGrid cells(size, BlackIndex);
  std::uint32_t state = seed;
  for (auto& index : cells) {
    state = state * 1103515245u + 12345u;
    index = static_cast<std::uint8_t>((state >> 16) % 9);
  }
  return cells;
}

// One panel of the frame's size: every dot an LED.
TLedOptions PanelOptions(TGridSize size) {
  TLedOptions options;
  options.Wiring.PanelWidth = size.Width;
  options.Wiring.PanelHeight = size.Height;
  options.Order = TColorOrder::Grb;
  options.Brightness = 200;
  return options;
}

TBytes Channels(long leds) {
  TBytes channels(3 * static_cast<std::size_t>(leds));
  std::uint32_t state = 54321;
  for (auto& byte : channels) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<std::uint8_t>(state >> 16);
  }
  return channels;
}

void Fail(const char* what) {
  std::fprintf(stderr, "bench_growth: %s\n", what);
  std::exit(1);
}

std::size_t Carried(const std::vector<TPacket>& packets) {
  std::size_t total = 0;
  for (const TPacket& packet : packets) total += packet.Bytes.size();
  return total;
}

template <class Work>
void Run(benchmark::State& state, Work work) {
  for (auto _ : state) {
    auto made = work();
    benchmark::DoNotOptimize(made);
    benchmark::ClobberMemory();
  }
  state.counters["leds"] = static_cast<double>(state.range(0));
}

// ---- The live encoders ----------------------------------------------------------------

// The encoders of many packets make each frame into the packets of the frame
// before, as TLiveSender keeps them.
template <class TEncoder>
void IntoKept(benchmark::State& state, TEncoder& encoder) {
  const TBytes channels = Channels(state.range(0));
  std::vector<TPacket> packets;
  Run(state, [&] {
    encoder.Encode(channels, packets);
    return packets.data();
  });
}
void GrowE131(benchmark::State& state) {
  TE131Encoder encoder(E131MinUniverse, "Speckwork", NewCid(), E131MinUniverse);
  IntoKept(state, encoder);
}
void GrowArtNet(benchmark::State& state) {
  TArtNetEncoder encoder(0);
  IntoKept(state, encoder);
}
void GrowDdp(benchmark::State& state) {
  TDdpEncoder encoder;
  IntoKept(state, encoder);
}
// The least an encoder of kept packets does: the frame's colour bytes copied
// into buffers of DDP's 1,440 bytes kept from frame to frame, no header, no
// sequence. How its cost per LED grows is the memory's own: a frame of 1,024
// LEDs is copied within the processor's first cache, a larger one is not.
void GrowCopyAlone(benchmark::State& state) {
  const TBytes channels = Channels(state.range(0));
  std::vector<TBytes> packets((channels.size() + DdpMaxData - 1) / DdpMaxData);
  Run(state, [&] {
    for (std::size_t start = 0, n = 0; start < channels.size(); start += DdpMaxData, ++n) {
      const std::size_t count = std::min<std::size_t>(DdpMaxData, channels.size() - start);
      packets[n].assign(channels.begin() + static_cast<std::ptrdiff_t>(start),
                        channels.begin() + static_cast<std::ptrdiff_t>(start + count));
    }
    return packets.data();
  });
}
void GrowTpm2(benchmark::State& state) {
  const TBytes channels = Channels(state.range(0));
  Run(state, [&] { return EncodeTpm2(channels); });
}
void GrowAdalight(benchmark::State& state) {
  const TBytes channels = Channels(state.range(0));
  Run(state, [&] { return EncodeAdalight(channels); });
}
void GrowOpc(benchmark::State& state) {
  const TBytes channels = Channels(state.range(0));
  Run(state, [&] { return EncodeOpc(channels); });
}

// ---- The writers ----------------------------------------------------------------------

TAnimation OneFrame(TGridSize size) {
  TAnimation animation;
  animation.Frames.push_back({Cells(size), 100});
  return animation;
}

// The frame's dots as a picture, one pixel a dot, in their palette colours.
TCanvas PictureOf(const TCellGrid& cells) {
  TCanvas canvas(cells.Width(), cells.Height());
  for (int y = 0; y < cells.Height(); ++y) {
    for (int x = 0; x < cells.Width(); ++x) canvas.SetPixel(x, y, Palette[cells.At(x, y)]);
  }
  return canvas;
}

void GrowGifWrite(benchmark::State& state) {
  const TAnimation animation = OneFrame(SquareOf(state.range(0)));
  Run(state, [&] {
    std::string bytes;
    if (EncodeGif(animation, bytes)) Fail("the GIF was not written");
    return bytes;
  });
}
void GrowPngWrite(benchmark::State& state) {
  const TCanvas canvas = PictureOf(Cells(SquareOf(state.range(0))));
  Run(state, [&] {
    std::string bytes;
    if (EncodePng(canvas, bytes)) Fail("the PNG was not written");
    return bytes;
  });
}
// The same frame's PNG packed in runs at every size, 1,024 LEDs included: how the
// packing that the larger pictures take grows on its own.
void GrowPngWriteRuns(benchmark::State& state) {
  const TCanvas canvas = PictureOf(Cells(SquareOf(state.range(0))));
  Run(state, [&] {
    std::string bytes;
    if (EncodePng(canvas, TPngPacking::Runs, bytes)) Fail("the PNG was not written");
    return bytes;
  });
}
void GrowHeaderWrite(benchmark::State& state) {
  const TGridSize size = SquareOf(state.range(0));
  const TCellGrid cells = Cells(size);
  THeaderOptions options;
  options.Target = THeaderTarget::Rgb888;
  options.Wiring = PanelOptions(size).Wiring;
  Run(state, [&] { return HeaderBytes(cells, options); });
}

// ---- The readers ----------------------------------------------------------------------

std::string PngOf(TGridSize size, std::uint32_t seed = 12345) {
  std::string bytes;
  if (EncodePng(PictureOf(Cells(size, seed)), bytes)) Fail("the PNG was not written");
  return bytes;
}
std::string GifOf(TGridSize size) {
  std::string bytes;
  if (EncodeGif(OneFrame(size), bytes)) Fail("the GIF was not written");
  return bytes;
}

void GrowPngRead(benchmark::State& state) {
  const std::string png = PngOf(SquareOf(state.range(0)));
  Run(state, [&] {
    TCellGrid cells;
    if (DecodePatternInput(png, TImageReading{}, cells)) Fail("the PNG was not read");
    return cells.size();
  });
}
// The same read of 64 different frames in turn, shown without a goal: read
// again and again, one frame of 1,024 LEDs is a path of branches short enough
// for the processor to learn, which a frame of 65,536 is not, nor 64 frames of
// 1,024.
void GrowPngReadVaried(benchmark::State& state) {
  std::vector<std::string> pngs;
  for (std::uint32_t seed = 1; seed <= 64; ++seed)
    pngs.push_back(PngOf(SquareOf(state.range(0)), seed));
  std::size_t next = 0;
  Run(state, [&] {
    TCellGrid cells;
    if (DecodePatternInput(pngs[next++ % pngs.size()], TImageReading{}, cells)) {
      Fail("the PNG was not read");
    }
    return cells.size();
  });
}
void GrowGifRead(benchmark::State& state) {
  const std::string gif = GifOf(SquareOf(state.range(0)));
  Run(state, [&] {
    TAnimation animation;
    if (DecodeGifAnimation(gif, animation)) Fail("the GIF was not read");
    return animation.Frames.size();
  });
}

// ---- The send pipeline ----------------------------------------------------------------

void Pipeline(benchmark::State& state, TLiveProtocol protocol) {
  const TGridSize size = SquareOf(state.range(0));
  const TCellGrid cells = Cells(size);
  TLiveSettings settings;
  settings.Target.Protocol = protocol;
  settings.Target.Host = "127.0.0.1";
  settings.Sync = protocol != TLiveProtocol::Ddp;
  settings.Led = PanelOptions(size);
  if (TStatus problem = LiveSettingsProblem(settings, size)) Fail(problem->Reason.c_str());
  TLiveEncoder encoder(settings);
  std::vector<TPacket> packets;  // kept from frame to frame, as TLiveSender keeps them
  Run(state, [&] {
    encoder.EncodeInto(LedFrameOf(cells, settings.Led).Channels, packets);
    return packets.data();
  });
}
void GrowSendE131(benchmark::State& state) { Pipeline(state, TLiveProtocol::E131); }
void GrowSendArtNet(benchmark::State& state) { Pipeline(state, TLiveProtocol::ArtNet); }
void GrowSendDdp(benchmark::State& state) { Pipeline(state, TLiveProtocol::Ddp); }

// Every reader gives back the frame it was given, and every encoder carries
// every colour byte of the largest frame its protocol takes, before any timing.
const bool Checked = [] {
  for (const long leds : {1024L, 16384L, 65536L}) {
    const TGridSize size = SquareOf(leds);
    TCellGrid png;
    if (DecodePatternInput(PngOf(size), TImageReading{}, png) || png != Cells(size)) {
      Fail("the PNG read differs from the frame written");
    }
    TAnimation gif;
    if (DecodeGifAnimation(GifOf(size), gif) || gif.Frames.size() != 1 ||
        gif.Frames[0].Cells != Cells(size)) {
      Fail("the GIF read differs from the frame written");
    }
  }
  const TBytes most = Channels(MaxLedCount);
  TE131Encoder e131(E131MinUniverse, "Speckwork", NewCid(), E131MinUniverse);
  TArtNetEncoder artnet(0);
  TDdpEncoder ddp;
  if (Carried(e131.Encode(most)) != most.size() + 386 * E131HeaderSize + E131SyncPacketSize ||
      Carried(artnet.Encode(most)) != most.size() + 386 * ArtNetHeaderSize ||
      Carried(ddp.Encode(most)) != most.size() + 137 * DdpHeaderSize) {
    Fail("an encoder does not carry every colour byte of 65,536 LEDs");
  }
  const TBytes serial = Channels(SixteenBitLengthLeds);
  if (Carried(EncodeTpm2(serial)) != serial.size() + 5 ||
      Carried(EncodeAdalight(serial)) != serial.size() + 6 ||
      Carried(EncodeOpc(serial)) != serial.size() + OpcHeaderSize) {
    Fail("a 16-bit encoder does not carry every colour byte of 21,845 LEDs");
  }
  return true;
}();

void Sizes(benchmark::internal::Benchmark* benchmark) {
  benchmark->Arg(1024)->Arg(16384)->Arg(65536);
  Iterated(benchmark);
}
void SixteenBitSizes(benchmark::internal::Benchmark* benchmark) {
  benchmark->Arg(1024)->Arg(16384)->Arg(SixteenBitLengthLeds);
  Iterated(benchmark);
}

}  // namespace

BENCHMARK(GrowE131)->Apply(Sizes);
BENCHMARK(GrowArtNet)->Apply(Sizes);
BENCHMARK(GrowDdp)->Apply(Sizes);
BENCHMARK(GrowCopyAlone)->Apply(Sizes);
BENCHMARK(GrowTpm2)->Apply(SixteenBitSizes);
BENCHMARK(GrowAdalight)->Apply(SixteenBitSizes);
BENCHMARK(GrowOpc)->Apply(SixteenBitSizes);
BENCHMARK(GrowGifWrite)->Apply(Sizes);
BENCHMARK(GrowPngWrite)->Apply(Sizes);
BENCHMARK(GrowPngWriteRuns)->Apply(Sizes);
BENCHMARK(GrowHeaderWrite)->Apply(Sizes);
BENCHMARK(GrowPngRead)->Apply(Sizes);
BENCHMARK(GrowPngReadVaried)->Apply(Sizes);
BENCHMARK(GrowGifRead)->Apply(Sizes);
BENCHMARK(GrowSendE131)->Apply(Sizes);
BENCHMARK(GrowSendArtNet)->Apply(Sizes);
BENCHMARK(GrowSendDdp)->Apply(Sizes);
BENCHMARK_MAIN();
