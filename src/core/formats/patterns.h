// The pattern formats, on memory. A pattern is saved as a pair of files with one
// base name: the data file (base + ".dat", one palette index per cell and a line
// feed) and the text file (base + ".txt", a C brace initializer of bit masks).
//
// File cell order: rows 0..31; within a row, groups of eight columns 0..3; within a
// group, columns from the rightmost to the leftmost. In a group mask bit k stands
// for column 8g + k, so the leftmost dot of a group is bit 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "core/field/field.h"
#include "core/result.h"

inline constexpr std::size_t PatternDataSize = CellCount + 1;  // 1024 indices and "\n"

// The column and row of the n-th cell (0..1023) in file cell order.
constexpr int FileCellColumn(int n) { return 8 * ((n % 32) / 8) + 7 - n % 8; }
constexpr int FileCellRow(int n) { return n / 32; }

// The bytes of a pair as they go to disk. Text line ends are CR LF.
struct TPatternBytes {
  std::string Text;
  std::string Data;
};

// Colour pair: red, green and blue masks per group; the data file holds each
// cell's palette index, 8 for a colour outside the palette.
TPatternBytes ColorPatternBytes(const TCellSamples& samples);
// Monochrome pair: one mask per group, set for grey; the data file holds 7 for a
// grey cell and 8 for every other.
TPatternBytes MonoPatternBytes(const TCellSamples& samples);

// Reads the first 1024 bytes as palette indices into `cells` (row-major); a shorter
// input or a byte above 8 is refused whole, and `cells` is then left as it was.
// Bytes after the 1024th are never looked at.
TStatus DecodePattern(std::span<const std::uint8_t> bytes, TCellIndices& cells);
TStatus DecodePattern(std::string_view bytes, TCellIndices& cells);

// The base an overwrite save writes under, from the name of the file last opened:
// the name cut at the first "." of its file-name part, never at a dot in a folder
// name, and whole when the file name holds no "." after its first character
// (pat/heart.old.dat gives pat/heart, pat/.hidden.dat gives pat/.hidden).
std::filesystem::path OverwriteBaseOf(const std::filesystem::path& opened);
