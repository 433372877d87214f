// The outputs' budget on memory: the dump's size worked out before any frame is
// made against the dump written, for every protocol; the stream that passes an
// output on in blocks; the caps' boundaries with their messages; and the wiring
// picture of every shape of display within the pixels one command draws.
#include <gtest/gtest.h>

#include <cerrno>
#include <random>
#include <string>
#include <vector>

#include "cli/outputbudget.h"
#include "cli/packetdump.h"
#include "core/formats/outputstream.h"
#include "core/live/ledframe.h"
#include "core/live/protocols.h"
#include "core/wiring/wiringpicture.h"

namespace {

std::vector<TAnimationFrame> RandomFrames(int count, std::mt19937& random) {
  std::vector<TAnimationFrame> frames(static_cast<std::size_t>(count));
  for (TAnimationFrame& frame : frames) {
    for (auto& cell : frame.Cells) cell = static_cast<std::uint8_t>(random() % 9);
  }
  return frames;
}

TWiring Panel(int width, int height, int offsetX, int offsetY) {
  TWiring wiring;
  wiring.PanelWidth = width;
  wiring.PanelHeight = height;
  wiring.OffsetX = offsetX;
  wiring.OffsetY = offsetY;
  return wiring;
}

// send --dry-run is refused by PacketDumpSize before any frame is made, so it must
// be the dump's size exactly: every protocol, with and without sync, one panel,
// a larger display and one of 255 x 85 LEDs (a serial frame whose offsets take
// five hex digits), and frame numbers of one and two digits.
TEST(PacketDump, SizeIsTheSizeOfTheDumpWritten) {
  std::mt19937 random(11);
  for (const TLiveProtocolInfo& info : LiveProtocols()) {
    for (const bool sync : {false, true}) {
      if (sync && !info.Syncs) continue;
      for (const TWiring& wiring : {TWiring{}, Panel(64, 40, 7, 3), Panel(255, 85, 100, 50)}) {
        for (const int count : {1, 9, 10, 12}) {
          TLiveSettings settings;
          settings.Target.Protocol = info.Protocol;
          settings.Target.Host = "127.0.0.1";
          settings.Target.Port = info.DefaultPort;
          settings.Target.Device = "/dev/null";
          settings.Sync = sync;
          settings.Led.Wiring = wiring;
          const TStatus problem = LiveSettingsProblem(settings);
          ASSERT_FALSE(problem) << info.Scheme << ": " << problem->Reason;
          const std::vector<TLedFrame> frames =
              LedFramesOf(RandomFrames(count, random), settings.Led);
          std::string dump;
          TOutputStream out([&](std::string_view block) {
            dump.append(block);
            return 0;
          });
          WritePacketDump(frames, settings, out);
          ASSERT_EQ(out.Finish(), 0);
          SCOPED_TRACE(std::string(info.Scheme) + (sync ? " --sync, " : ", ") +
                       std::to_string(wiring.PanelWidth) + " x " +
                       std::to_string(wiring.PanelHeight) + ", " + std::to_string(count) +
                       " frames");
          EXPECT_EQ(PacketDumpSize(frames.size(), settings), dump.size());
          EXPECT_EQ(dump.substr(0, 8), "frame 1,");
        }
      }
    }
  }
}

// Pieces of every size come out as the same bytes in full blocks and a last
// shorter one; the first failed write is the stream's error and the last write
// tried, while the bytes put are still counted.
TEST(OutputStream, PassesWholeBlocksInOrderAndStopsAtTheFirstFailure) {
  constexpr std::size_t block = TOutputStream::BlockSize;
  std::string input;
  const std::vector<std::size_t> pieces = {1, block - 2, 1, block, 3 * block + 5, 0, 7};
  for (std::size_t n = 0; n < pieces.size(); ++n) input += std::string(pieces[n], char('a' + n));

  for (const int failAt : {-1, 0, 2}) {
    SCOPED_TRACE("the write that fails: " + std::to_string(failAt));
    std::string written;
    std::vector<std::size_t> sizes;
    TOutputStream out([&](std::string_view bytes) {
      if (static_cast<int>(sizes.size()) == failAt) {
        sizes.push_back(0);
        return ENOSPC;
      }
      written.append(bytes);
      sizes.push_back(bytes.size());
      return 0;
    });
    std::size_t at = 0;
    for (const std::size_t size : pieces) {
      out.Put(std::string_view(input).substr(at, size));
      at += size;
    }
    const int error = out.Finish();
    EXPECT_EQ(out.Count(), input.size());
    if (failAt < 0) {
      EXPECT_EQ(error, 0);
      EXPECT_FALSE(out.Failed());
      EXPECT_EQ(written, input);
      ASSERT_EQ(sizes.size(), input.size() / block + 1);
      for (std::size_t b = 0; b + 1 < sizes.size(); ++b) EXPECT_EQ(sizes[b], block);
      EXPECT_EQ(sizes.back(), input.size() % block);
    } else {
      EXPECT_EQ(error, ENOSPC);
      EXPECT_TRUE(out.Failed());
      EXPECT_EQ(sizes.size(), static_cast<std::size_t>(failAt + 1));
      EXPECT_EQ(written, input.substr(0, static_cast<std::size_t>(failAt) * block));
    }
  }
  TOutputStream counted;
  counted.Put(input);
  EXPECT_EQ(counted.Count(), input.size());
  EXPECT_EQ(counted.Finish(), 0);
}

// Each cap holds its own figure and refuses one past it, naming both.
TEST(OutputBudget, RefusesJustPastEachCapWithTheFigures) {
  EXPECT_FALSE(OutputBytesProblem("the header", MaxOutputBytes));
  const TStatus bytes = OutputBytesProblem("the header", MaxOutputBytes + 1);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->Reason,
            "the header would be 256 MiB (268435457 bytes); one command writes at most 256 MiB");

  EXPECT_FALSE(OutputPixelsProblem("the GIF", "frames", {0, 64, 1024, 1024}));
  EXPECT_FALSE(OutputPixelsProblem("the PNGs", "PNGs", {0, 1016, 257, 257}));
  const TStatus pixels = OutputPixelsProblem("the GIF", "frames", {0, 65, 1024, 1024});
  ASSERT_TRUE(pixels);
  EXPECT_EQ(pixels->Reason,
            "the GIF would draw 68157440 pixels (65 frames of 1024 x 1024); one command draws "
            "at most 67108864 pixels");

  const std::pair<std::uint64_t, const char*> sizes[] = {
      {0, "0 bytes"},           {1, "1 byte"},
      {1023, "1023 bytes"},     {1024, "1 KiB"},
      {1536, "1.5 KiB"},        {1023487, "999 KiB"},
      {1023488, "0.976 MiB"},   {MaxOutputBytes, "256 MiB"},
      {2720562729, "2.53 GiB"},
  };
  for (const auto& [size, text] : sizes) EXPECT_EQ(ByteSizeText(size), text) << size;
}

// speckwork-cli wiring draws its picture without a budget of its own: the
// largest displays of every shape the wiring takes must fit the pixel cap. The
// numbered ones (up to 64 x 64 places) with numbers of five digits, the others
// as long and as square as a map or the panels make them.
TEST(OutputBudget, EveryWiringPictureIsWithinThePixelsOneCommandDraws) {
  const auto mapOf = [](int width, int height, int firstLed) {
    std::vector<int> leds(static_cast<std::size_t>(width) * height, -1);
    for (std::size_t n = 0; n < leds.size() && firstLed + static_cast<int>(n) < MaxLedCount; ++n)
      leds[n] = firstLed + static_cast<int>(n);
    TWiring wiring;
    wiring.Map = TLedMap{width, height, leds, {}};
    return wiring;
  };
  TWiring strip = Panel(256, 1, 0, 0);
  strip.PanelsAcross = MaxPanelsAlong;
  TWiring tall = Panel(1, 256, 0, 0);
  tall.PanelsDown = MaxPanelsAlong;
  const std::pair<const char*, TWiring> displays[] = {
      {"64 x 64, numbers of five digits", mapOf(64, 64, MaxLedCount - 4096)},
      {"4096 x 1, numbers of five digits", mapOf(4096, 1, MaxLedCount - 4096)},
      {"1 x 4096, numbers of five digits", mapOf(1, 4096, MaxLedCount - 4096)},
      {"256 x 256", mapOf(256, 256, 0)},
      {"65536 x 1", mapOf(MaxLedMapPlaces, 1, 0)},
      {"1 x 65536", mapOf(1, MaxLedMapPlaces, 0)},
      {"64 strips of 256", strip},
      {"64 columns of 256", tall},
  };
  for (const auto& [name, wiring] : displays) {
    SCOPED_TRACE(name);
    const TWiringPictureSize size = WiringPictureSize(wiring);
    EXPECT_FALSE(OutputPixelsProblem("the picture", "picture", {0, 1, size.Width, size.Height}));
  }
}

}  // namespace
