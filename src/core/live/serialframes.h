// The serial protocols of LED strips driven by a microcontroller:
//
//   tpm2      0xC9, 0xDA (data frame), the data's length (two bytes, most
//             significant first), the colour bytes, 0x36.
//   Adalight  "Ada", the LED count less one (two bytes, most significant first),
//             those two bytes XOR 0x55, the colour bytes.
//
// and how fast to write them so that a receiver with a small buffer, busy
// showing the previous frame, loses nothing.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/live/packet.h"

inline constexpr std::uint8_t Tpm2Start = 0xC9;
inline constexpr std::uint8_t Tpm2DataFrame = 0xDA;
inline constexpr std::uint8_t Tpm2End = 0x36;
inline constexpr int DefaultBaud = 115200;

std::vector<TPacket> EncodeTpm2(TChannels channels);
std::vector<TPacket> EncodeAdalight(TChannels channels);

// The pace of a serial send: the bytes go out in chunks no larger than half a
// small receive buffer, never faster than the line carries them (10 bits a byte),
// and after each frame the receiver is given the time a WS2812 chain takes to
// show it (30 us an LED, and its 300 us latch), during which it may not read.
struct TSerialPace {
  int ChunkBytes = 32;
  std::chrono::microseconds ChunkTime{};
  std::chrono::microseconds ShowTime{};
};
TSerialPace SerialPaceOf(int baud, int ledCount);

// When to write each chunk, from the times the chunks were really written. The
// line carries a chunk from when it was written, or from when it has carried
// the one before, whichever is later; the next chunk is written a quarter of a
// chunk's time before the line is free, so it never idles and the receiver is
// never more than a chunk and a quarter behind. The pause after a frame runs
// from when the line has carried its last byte: a write made late (the sender
// woke late) moves the end of the frame, and the pause, with it, so the next
// frame never starts while the receiver is still showing.
class TSerialPacer {
 public:
  using TClock = std::chrono::steady_clock;
  explicit TSerialPacer(const TSerialPace& pace) : Pace(pace) {}
  // The earliest time for the next write.
  TClock::time_point NextWrite() const { return Next; }
  // `bytes` were written at `at`.
  void Written(TClock::time_point at, std::size_t bytes);
  // The frame's last byte was written.
  void EndFrame() { Next = LineFreeAt + Pace.ShowTime; }
  // When the line has carried every byte written.
  TClock::time_point LineFree() const { return LineFreeAt; }

 private:
  TSerialPace Pace;
  TClock::time_point LineFreeAt{};
  TClock::time_point Next{};
};

// The baud rates a serial device can be set to; true for those.
bool IsSerialBaud(int baud);
