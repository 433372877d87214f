#include "core/formats/xbm.h"

#include <cstdio>

std::string XbmBytes(const TCellIndices& cells, std::string_view identifier) {
  const std::string name(identifier);
  std::string out = "#define " + name + "_width 32\n#define " + name + "_height 32\n" +
                    "static unsigned char " + name + "_bits[] = {";
  constexpr int kBytes = CellCount / 8;
  for (int n = 0; n < kBytes; ++n) {
    unsigned mask = 0;
    for (int k = 0; k < 8; ++k) {
      if (cells[n * 8 + k] != BlackIndex) mask |= 1u << k;
    }
    char text[8];
    std::snprintf(text, sizeof text, "0x%02x", mask);
    out += n % 12 == 0 ? "\n   " : " ";
    out += text;
    out += n < kBytes - 1 ? "," : "};\n";
  }
  return out;
}
