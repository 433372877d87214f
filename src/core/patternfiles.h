// The disk layer of the pattern formats: reading a data file, and saving a pair
// so that a failure never leaves half a pair or a damaged old file behind.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "patterns.h"

// What went wrong with one file: its path and the system's reason.
struct TFileError {
  std::filesystem::path Path;
  std::string Reason;
};

// Reads a data file and decodes it. A file that cannot be read gives the system's
// reason; a file that is not a pattern gives the decoder's.
struct TLoadedPattern {
  std::optional<TFileError> Error;  // empty on success
  bool NotAPattern = false;         // the file was read but is no pattern data file
  TCellIndices Cells{};             // row-major, valid on success
};
TLoadedPattern LoadPatternFile(const std::filesystem::path& path);

// Writes base + ".txt" and base + ".dat". Both go to temporary files in the target
// folder, are flushed and synced, and only then replace the targets, the text
// file first and the data file last. On any failure both old files are left as
// they were and no temporary file remains; the error names the file concerned.
std::optional<TFileError> SavePatternPair(const std::filesystem::path& base,
                                          const TPatternBytes& bytes);

// Test seam: when set, called in place of writing a temporary file's contents;
// returns 0 or an errno value. Lets a test make a write fail as a full disk would.
using TWriteHook = std::function<int(const std::filesystem::path& target, int fd,
                                     const std::string& bytes)>;
void SetPatternWriteHook(TWriteHook hook);
