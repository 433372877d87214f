// The disk layer of the pattern formats: reading a data file, and saving a pair
// so that a failure never leaves half a pair or a damaged old file behind.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "patterns.h"

// Reads a data file and decodes it into `cells` (row-major). A file that is not
// there is Missing and one that cannot be read NotReadable, with the system's
// reason; a file that is no pattern is NotAPattern, with the decoder's. On any
// error `cells` is left as it was.
TFileResult LoadPatternFile(const std::filesystem::path& path, TCellIndices& cells);

// Writes base + ".txt" and base + ".dat". Both go to temporary files in the target
// folder, are flushed and synced, and only then replace the targets, the text
// file first and the data file last. On any failure both old files are left as
// they were and no temporary file remains; the error (NotWritable) names the file
// concerned.
TFileResult SavePatternPair(const std::filesystem::path& base,
                                          const TPatternBytes& bytes);

// Writes one file the same safe way: a synced temporary file in the target's
// folder renamed over it (through a symbolic link, keeping the link). On failure
// the old file is as it was and no temporary file remains.
TFileResult SavePatternFile(const std::filesystem::path& target, const std::string& bytes);

// Test seam: when set, called in place of writing a temporary file's contents;
// returns 0 or an errno value. Lets a test make a write fail as a full disk would.
using TWriteHook = std::function<int(const std::filesystem::path& target, int fd,
                                     const std::string& bytes)>;
void SetPatternWriteHook(TWriteHook hook);
