// The LZW code of a GIF image (GIF89a, appendix F): greedy LZW over the image's
// table indices with a clear code first, a clear code whenever the 4,096 codes
// run out, and the end-of-information code last, packed least significant bit
// first into data sub-blocks of up to 255 bytes. It writes what giflib's
// EGifPutLine writes for the same indices, code for code and byte for byte, but
// finds a string's code in a table whose look-up takes the same few steps
// however full the table is.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

class TGifLzw {
 public:
  // Appends the image data of `pixels` (each below 1 << codeSize, codeSize 2
  // to 8) to `out`: the minimum code size byte, the sub-blocks and the empty
  // block that ends them.
  void Append(std::span<const std::uint8_t> pixels, int codeSize, std::string& out);

 private:
  // Open addressing, a slot for each of 16,384 hashes: the string's prefix code
  // (12 bits) and last index (8 bits) above its own code (12 bits); an empty
  // slot is all ones, which no string is. The table is at most a quarter full,
  // so that a look-up takes about one probe even just before it is cleared (at
  // half full the probes of a frame of 65,536 random dots made it a fifth
  // slower a dot than one of 16,384).
  static constexpr int SlotBits = 14;
  static constexpr std::uint32_t Empty = 0xFFFFFFFFu;
  std::vector<std::uint32_t> Slots = std::vector<std::uint32_t>(std::size_t{1} << SlotBits, Empty);
  // The slots filled since the table was last cleared, to clear only them.
  std::vector<std::uint16_t> Filled = std::vector<std::uint16_t>(4096);
  int FilledCount = 0;

  void Clear();
};
