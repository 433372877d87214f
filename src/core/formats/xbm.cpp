/*
 * Builds the bitmap as one string: the size macros, then the array's bytes row by row from row 0.
 */
#include "core/formats/xbm.h"

#include <cstdio>

std::string XbmBytes(const TCellGrid& cells, std::string_view identifier) {
  const std::string name(identifier);
  const int width = cells.Width();
  const int height = cells.Height();
  std::string out = "#define " + name + "_width " + std::to_string(width) + "\n#define " + name +
                    "_height " + std::to_string(height) + "\n" + "static unsigned char " + name +
                    "_bits[] = {";
  // Rounds up, so a width of 33 takes 5 bytes a row.
  const int rowBytes = (width + 7) / 8;
  const int bytes = rowBytes * height;
  for (int n = 0; n < bytes; ++n) {
    const int y = n / rowBytes;
    const int first = n % rowBytes * 8;
    unsigned mask = 0;
    // The second bound keeps At inside the row: at width 33 the fifth byte reads column 32 only.
    for (int k = 0; k < 8 && first + k < width; ++k) {
      if (cells.At(first + k, y) != BlackIndex) mask |= 1u << k;
    }
    char text[8];
    std::snprintf(text, sizeof text, "0x%02x", mask);
    // Breaks before bytes 0, 12, 24, so the first follows the brace on a new line.
    out += n % 12 == 0 ? "\n   " : " ";
    out += text;
    out += n < bytes - 1 ? "," : "};\n";
  }
  return out;
}
