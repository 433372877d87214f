#include "core/utf8.h"

TUtf8Character ReadUtf8(std::string_view bytes, std::size_t at) {
  const auto lead = static_cast<unsigned char>(bytes[at]);
  TUtf8Character read;
  char32_t least = 0;
  if (lead < 0x80) {
    read.CodePoint = lead;
    return read;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    read.Length = 2;
    read.CodePoint = lead & 0x1F;
    least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    read.Length = 3;
    read.CodePoint = lead & 0x0F;
    least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    read.Length = 4;
    read.CodePoint = lead & 0x07;
    least = 0x10000;
  } else {
    read.Problem =
        lead <= 0xBF ? "a continuation byte with no lead" : "a byte that never occurs in UTF-8";
    return read;
  }
  for (std::size_t i = 1; i < read.Length; ++i) {
    const auto next = at + i < bytes.size() ? static_cast<unsigned char>(bytes[at + i]) : 0;
    if ((next & 0xC0) != 0x80) {
      read.Problem = "the sequence is cut short";
      return read;
    }
    read.CodePoint = (read.CodePoint << 6) | (next & 0x3F);
  }
  if (read.CodePoint < least) {
    read.Problem = "an overlong form";
  } else if (read.CodePoint >= 0xD800 && read.CodePoint <= 0xDFFF) {
    read.Problem = "a surrogate";
  } else if (read.CodePoint > 0x10FFFF) {
    read.Problem = "beyond U+10FFFF";
  }
  return read;
}
