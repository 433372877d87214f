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

// Writes base + ".txt" and base + ".dat", the text file first and the data file
// last, so that a pattern is never read back from half a pair. The save:
// - writes through symbolic links, also dangling ones, and keeps the links;
// - replaces only files the saver may write itself (else NotWritable,
//   "Permission denied", before anything is written);
// - keeps each replaced file's owner, group, mode, access ACL and user.*
//   attributes: it replaces the file atomically where all of them can be kept and
//   the file has no other hard link, and otherwise writes over it in place after a
//   synced backup copy, which is put back if that write fails;
// - on failure leaves both old files as they were and no file of its own behind.
// Temporary and backup files are named ".heart.txt.speckwork-XXXXXX" after the file
// they belong to; one left by a killed save is removed by the pair's next
// successful save. Saves into one folder take turns, so two saves of one pair
// never mix it. Errors (NotWritable) name the file concerned.
TFileResult SavePatternPair(const std::filesystem::path& base, const TPatternBytes& bytes);

// Writes one file the same safe way and with the same guarantees.
TFileResult SavePatternFile(const std::filesystem::path& target, const std::string& bytes);

// Test seam: when set, called in place of writing a file's new contents (into a
// temporary file, or over the old file in place); returns 0 or an errno value. Lets a test make a write fail as a full disk would.
using TWriteHook = std::function<int(const std::filesystem::path& target, int fd,
                                     const std::string& bytes)>;
void SetPatternWriteHook(TWriteHook hook);

// Test seam for crash tests: when `step` > 0, the process kills itself with
// SIGKILL just before the step-th call that changes the disk, counted from here
// over the saves that follow. PatternSaveSteps tells how many such calls were made
// since the seam was last set.
void SetPatternKillStep(int step);
int PatternSaveSteps();
