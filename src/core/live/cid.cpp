#include "core/live/cid.h"

#include <sys/random.h>

#include <cerrno>
#include <random>

TCid NewCid() {
  TCid cid{};
  std::size_t filled = 0;
  while (filled < cid.size()) {
    const ssize_t got = getrandom(cid.data() + filled, cid.size() - filled, 0);
    if (got > 0) {
      filled += static_cast<std::size_t>(got);
    } else if (got < 0 && errno != EINTR) {
      // No getrandom (an old kernel): the library's own non-deterministic source.
      std::random_device device;
      for (std::uint8_t& byte : cid) byte = static_cast<std::uint8_t>(device());
      break;
    }
  }
  cid[6] = static_cast<std::uint8_t>((cid[6] & 0x0F) | 0x40);  // version 4
  cid[8] = static_cast<std::uint8_t>((cid[8] & 0x3F) | 0x80);  // RFC 4122 variant
  return cid;
}

std::string CidText(const TCid& cid) {
  static constexpr char Digits[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < cid.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += Digits[cid[i] >> 4];
    text += Digits[cid[i] & 0x0F];
  }
  return text;
}

TResult<TCid> ParseCid(std::string_view text) {
  const auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  constexpr std::string_view Form = "a UUID of 32 hexadecimal digits as 8-4-4-4-12";
  if (text.size() != 36) return InvalidArgument(std::string(Form));
  TCid read{};
  std::size_t at = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[i] != '-') return InvalidArgument(std::string(Form));
      continue;
    }
    const int value = digit(text[i]);
    if (value < 0) return InvalidArgument(std::string(Form));
    read[at / 2] = static_cast<std::uint8_t>(read[at / 2] | (at % 2 == 0 ? value << 4 : value));
    ++at;
  }
  if (read == TCid{}) return InvalidArgument("the nil UUID names no source");
  return read;
}
