#include "core/field/gamma.h"

#include <charconv>
#include <cmath>
#include <system_error>

std::uint8_t GammaByte(std::uint8_t v, double gamma) {
  // 1 is exact by itself, but the identity is spelled out so that no rounding
  // of pow can ever move a byte of an output without gamma.
  if (gamma == 1.0) return v;
  return static_cast<std::uint8_t>(std::lround(255.0 * std::pow(v / 255.0, gamma)));
}

TGammaTable GammaTable(double gamma) {
  TGammaTable table{};
  for (int v = 0; v < 256; ++v) {
    table[static_cast<std::size_t>(v)] = GammaByte(static_cast<std::uint8_t>(v), gamma);
  }
  return table;
}

std::optional<double> GammaOf(std::string_view text) {
  // Digits with at most one full stop between or after them: no sign, exponent,
  // "inf" or "nan", which from_chars would take.
  bool digit = false;
  int stops = 0;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c != '.' || ++stops > 1) {
      return std::nullopt;
    }
  }
  if (!digit) return std::nullopt;
  double gamma = 0;
  const auto read =
      std::from_chars(text.data(), text.data() + text.size(), gamma, std::chars_format::fixed);
  if (read.ec != std::errc() || read.ptr != text.data() + text.size()) return std::nullopt;
  if (!(gamma >= MinGamma && gamma <= MaxGamma)) return std::nullopt;
  return gamma;
}

std::string GammaText(double gamma) {
  char text[32];
  const auto written = std::to_chars(text, text + sizeof text, gamma);
  return std::string(text, written.ec == std::errc() ? written.ptr : text);
}
