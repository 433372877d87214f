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
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "field.h"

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

// What went wrong with a pattern file, the one error every decode, load and save
// returns: the file concerned (empty for bytes in memory), what kind of failure it
// was, and a readable reason (the system's text, or the decoder's).
enum class TFileErrorKind {
  Missing,      // the file to read does not exist
  NotReadable,  // it exists but could not be read
  NotAPattern,  // it was read but is no pattern data file
  NotWritable,  // a file of the pair could not be written
};
struct TFileError {
  std::filesystem::path Path;
  TFileErrorKind Kind = TFileErrorKind::NotReadable;
  std::string Reason;
};
// Empty on success. Every call takes its output by reference and returns this.
using TFileResult = std::optional<TFileError>;

// Reads the first 1024 bytes as palette indices into `cells` (row-major); a shorter
// input or a byte above 8 is refused whole, and `cells` is then left as it was.
// Bytes after the 1024th are never looked at.
TFileResult DecodePattern(std::span<const std::uint8_t> bytes, TCellIndices& cells);
TFileResult DecodePattern(std::string_view bytes, TCellIndices& cells);

// The base an overwrite save writes under, from the name of the file last opened:
// the name cut at the first "." of its file-name part, never at a dot in a folder
// name, and whole when the file name holds no "." after its first character
// (pat/heart.old.dat gives pat/heart, pat/.hidden.dat gives pat/.hidden).
std::filesystem::path OverwriteBaseOf(const std::filesystem::path& opened);
