// A frame's packets made into the packets of the frame before, as the sender
// keeps them: the same packets, sequence for sequence, as frames made afresh,
// whatever the sizes of the frames in turn, and no new storage for a frame of
// the size of the one before.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/live/artnet.h"
#include "core/live/cid.h"
#include "core/live/ddp.h"
#include "core/live/e131.h"
#include "core/live/livesender.h"

namespace {

using TBytes = std::vector<std::uint8_t>;

TBytes Channels(std::size_t count, std::uint8_t seed) {
  TBytes channels(count);
  for (std::size_t i = 0; i < count; ++i) channels[i] = static_cast<std::uint8_t>(seed + i * 7);
  return channels;
}

// Two encoders alike, one making each frame afresh, the other into the packets
// it made before; the frames grow, shrink, come back, and run past a packet.
template <class TEncoder>
void ReusedAsAfresh(const char* what, TEncoder fresh, TEncoder reusing) {
  SCOPED_TRACE(what);
  const std::size_t sizes[] = {3 * 1024, 3 * 65536, 3 * 65536, 30, 3 * 171, 3 * 65536, 3};
  std::vector<TPacket> kept;
  std::uint8_t seed = 1;
  for (const std::size_t size : sizes) {
    SCOPED_TRACE(std::to_string(size) + " channels");
    const TBytes channels = Channels(size, seed++);
    const std::vector<TPacket> wanted = fresh.Encode(channels);
    reusing.Encode(channels, kept);
    ASSERT_EQ(kept.size(), wanted.size());
    for (std::size_t i = 0; i < kept.size(); ++i) {
      EXPECT_EQ(kept[i].Bytes, wanted[i].Bytes) << "packet " << i;
      EXPECT_EQ(kept[i].Universe, wanted[i].Universe) << "packet " << i;
    }
  }
  // A frame of the size of the last one is made in the same storage.
  std::vector<const std::uint8_t*> storage;
  for (const TPacket& packet : kept) storage.push_back(packet.Bytes.data());
  reusing.Encode(Channels(3, 9), kept);
  ASSERT_EQ(kept.size(), storage.size());
  for (std::size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(kept[i].Bytes.data(), storage[i]);
}

TEST(PacketReuse, EveryEncoderOfManyPacketsMakesTheSamePacketsIntoTheLastOnes) {
  const TCid cid = NewCid();
  ReusedAsAfresh("E1.31", TE131Encoder(1, "Speckwork", cid), TE131Encoder(1, "Speckwork", cid));
  ReusedAsAfresh("E1.31 with sync", TE131Encoder(7, "Speckwork", cid, 7),
                 TE131Encoder(7, "Speckwork", cid, 7));
  ReusedAsAfresh("Art-Net", TArtNetEncoder(0), TArtNetEncoder(0));
  ReusedAsAfresh("Art-Net with ArtSync", TArtNetEncoder(16, true), TArtNetEncoder(16, true));
  ReusedAsAfresh("DDP", TDdpEncoder(), TDdpEncoder());
}

// The live encoder of every protocol, made into kept packets, gives what it
// gives afresh: the encoders that keep nothing included.
TEST(PacketReuse, TheLiveEncoderOfEveryProtocolMakesTheSamePacketsIntoTheLastOnes) {
  for (const TLiveProtocolInfo& info : LiveProtocols()) {
    SCOPED_TRACE(std::string(info.Scheme));
    TLiveSettings settings;
    settings.Target.Protocol = info.Protocol;
    settings.Sync = info.Syncs;
    TLiveEncoder fresh(settings);
    TLiveEncoder reusing(settings);
    std::vector<TPacket> kept;
    for (const std::size_t size : {std::size_t{3 * 1024}, std::size_t{3 * 2000}, std::size_t{30}}) {
      const TBytes channels = Channels(size, static_cast<std::uint8_t>(size));
      const std::vector<TPacket> wanted = fresh.Encode(channels);
      reusing.EncodeInto(channels, kept);
      ASSERT_EQ(kept.size(), wanted.size());
      for (std::size_t i = 0; i < kept.size(); ++i) {
        EXPECT_EQ(kept[i].Bytes, wanted[i].Bytes) << "packet " << i;
        EXPECT_EQ(kept[i].Universe, wanted[i].Universe) << "packet " << i;
      }
    }
  }
}

}  // namespace
