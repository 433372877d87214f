#include "core/formats/patterns.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

namespace {

// "0x%x" of a mask, appended. to_chars writes the same lower-case hex digits
// without parsing a format for each of the 384 masks of a colour pattern.
void AppendMask(std::string& out, unsigned mask) {
  char text[8] = {'0', 'x'};
  const auto result = std::to_chars(text + 2, text + sizeof text, mask, 16);
  out.append(text, result.ptr);
}

// One group's bits from the eight cells of group g in row y, by `lights`.
template <class Lights>
unsigned GroupMask(const TCellSamples& samples, int y, int g, Lights lights) {
  unsigned mask = 0;
  for (int k = 0; k < 8; ++k) {
    if (lights(samples[y * FieldCells + 8 * g + k])) mask |= 1u << k;
  }
  return mask;
}

template <class IndexOf>
std::string DataBytes(const TCellSamples& samples, IndexOf indexOf) {
  std::string data(PatternDataSize, '\0');
  for (int n = 0; n < CellCount; ++n) {
    const TColor s = samples[FileCellRow(n) * FieldCells + FileCellColumn(n)];
    data[n] = static_cast<char>(indexOf(s));
  }
  data[CellCount] = '\n';
  return data;
}

}  // namespace

TPatternBytes ColorPatternBytes(const TCellSamples& samples) {
  TPatternBytes bytes;
  bytes.Text.reserve(4096);
  bytes.Text += "{ ";
  for (int y = 0; y < FieldCells; ++y) {
    bytes.Text += '{';
    for (int g = 0; g < 4; ++g) {
      bytes.Text += '{';
      AppendMask(bytes.Text, GroupMask(samples, y, g, LightsRed));
      bytes.Text += ',';
      AppendMask(bytes.Text, GroupMask(samples, y, g, LightsGreen));
      bytes.Text += ',';
      AppendMask(bytes.Text, GroupMask(samples, y, g, LightsBlue));
      if (g < 3) {
        bytes.Text += "},";
      } else if (y < FieldCells - 1) {
        bytes.Text += "}},\r\n  ";
      } else {
        bytes.Text += "}} };\r\n";
      }
    }
  }
  bytes.Data = DataBytes(samples, IndexOfColor);
  return bytes;
}

TPatternBytes MonoPatternBytes(const TCellSamples& samples) {
  const auto isGrey = [](TColor c) { return c == Palette[MonoIndex]; };
  TPatternBytes bytes;
  bytes.Text.reserve(1024);
  bytes.Text += "{ ";
  for (int y = 0; y < FieldCells; ++y) {
    bytes.Text += '{';
    for (int g = 0; g < 4; ++g) {
      AppendMask(bytes.Text, GroupMask(samples, y, g, isGrey));
      if (g < 3) {
        bytes.Text += ',';
      } else if (y < FieldCells - 1) {
        bytes.Text += y % 4 == 3 ? "},\r\n" : "},";
      } else {
        bytes.Text += "} };\r\n";
      }
    }
  }
  bytes.Data = DataBytes(samples, [&](TColor c) { return isGrey(c) ? MonoIndex : BlackIndex; });
  return bytes;
}

TStatus DecodePattern(std::span<const std::uint8_t> bytes, TCellIndices& cells) {
  const auto refused = [](std::string reason) {
    return TError{{}, TErrorKind::NotAPattern, std::move(reason)};
  };
  if (bytes.size() < static_cast<std::size_t>(CellCount)) {
    return refused("the file holds " + std::to_string(bytes.size()) +
                   (bytes.size() == 1 ? " byte" : " bytes") +
                   "; a pattern data file holds at least 1024");
  }
  // The bytes are checked in one pass of their own, which the compiler can do many
  // at a time, before the cells are placed.
  std::uint8_t highest = 0;
  for (int n = 0; n < CellCount; ++n) highest = std::max(highest, bytes[n]);
  if (highest > BlackIndex) {
    int n = 0;
    while (bytes[n] <= BlackIndex) ++n;
    return refused("byte " + std::to_string(n) + " holds " + std::to_string(bytes[n]) +
                   "; a palette index is 0 to 8");
  }
  // Each group of eight bytes holds its columns from the rightmost to the leftmost.
  for (int group = 0; group < CellCount; group += 8) {
    for (int k = 0; k < 8; ++k) cells[group + 7 - k] = bytes[group + k];
  }
  return std::nullopt;
}

TStatus DecodePattern(std::string_view bytes, TCellIndices& cells) {
  return DecodePattern(std::span<const std::uint8_t>(
                           reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                       cells);
}

std::filesystem::path OverwriteBaseOf(const std::filesystem::path& opened) {
  const std::string name = opened.string();
  const std::size_t slash = name.rfind('/');
  const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = name.find('.', start + 1);
  if (dot == std::string::npos) return opened;
  return std::filesystem::path(name.substr(0, dot));
}
