#include "core/frames/giflzw.h"

namespace {

constexpr int MaxCode = 4095;  // the codes run out when the next would be this

std::uint32_t SlotOf(std::uint32_t key, int bits) {
  // Fibonacci hashing: the key's bits spread over the slot number.
  return (key * 0x9E3779B1u) >> (32 - bits);
}

// Packs codes into bytes and the bytes into sub-blocks, straight into `out`.
class TCodeWriter {
 public:
  explicit TCodeWriter(std::string& out) : Out(out) {}

  void Put(int code, int bits) {
    Bits |= static_cast<std::uint32_t>(code) << Count;
    Count += bits;
    while (Count >= 8) {
      Byte(static_cast<char>(Bits & 0xFF));
      Bits >>= 8;
      Count -= 8;
    }
  }

  // The last bits padded to a byte, the last sub-block and the empty one.
  void Finish() {
    if (Count > 0) Byte(static_cast<char>(Bits & 0xFF));
    if (Length > 0) Out[BlockStart] = static_cast<char>(Length);
    Out.push_back('\0');
  }

 private:
  // A sub-block is begun at the first byte and after every 255.
  void Byte(char byte) {
    if (Length == 0 || Length == 255) {
      if (Length == 255) Out[BlockStart] = static_cast<char>(255);
      BlockStart = Out.size();
      Out.push_back('\0');  // the sub-block's length, set once it is known
      Length = 0;
    }
    Out.push_back(byte);
    ++Length;
  }

  std::string& Out;
  std::uint32_t Bits = 0;
  int Count = 0;
  std::size_t BlockStart = 0;
  int Length = 0;
};

}  // namespace

void TGifLzw::Clear() {
  for (int i = 0; i < FilledCount; ++i) Slots[Filled[static_cast<std::size_t>(i)]] = Empty;
  FilledCount = 0;
}

void TGifLzw::Append(std::span<const std::uint8_t> pixels, int codeSize, std::string& out) {
  out.push_back(static_cast<char>(codeSize));
  TCodeWriter writer(out);
  const int clearCode = 1 << codeSize;
  const int endCode = clearCode + 1;
  int nextCode = endCode + 1;
  int bits = codeSize + 1;
  int widerAt = 1 << bits;  // the next code that needs one bit more
  // After each code, the codes widen once the next code to be made needs it.
  const auto put = [&](int code) {
    writer.Put(code, bits);
    if (nextCode >= widerAt && code <= MaxCode) widerAt = 1 << ++bits;
  };
  Clear();
  put(clearCode);
  if (!pixels.empty()) {
    constexpr std::uint32_t mask = (1u << SlotBits) - 1;
    int current = pixels[0];
    for (std::size_t i = 1; i < pixels.size(); ++i) {
      const std::uint8_t pixel = pixels[i];
      const std::uint32_t key = static_cast<std::uint32_t>(current) << 8 | pixel;
      std::uint32_t slot = SlotOf(key, SlotBits);
      std::uint32_t entry = Slots[slot];
      while (entry != Empty && entry >> 12 != key) {
        slot = (slot + 1) & mask;
        entry = Slots[slot];
      }
      if (entry != Empty) {
        current = static_cast<int>(entry & 0xFFF);
        continue;
      }
      put(current);
      current = pixel;
      if (nextCode >= MaxCode) {
        put(clearCode);
        nextCode = endCode + 1;
        bits = codeSize + 1;
        widerAt = 1 << bits;
        Clear();
      } else {
        Slots[slot] = key << 12 | static_cast<std::uint32_t>(nextCode++);
        Filled[static_cast<std::size_t>(FilledCount++)] = static_cast<std::uint16_t>(slot);
      }
    }
    put(current);
  }
  put(endCode);
  writer.Finish();
}
