// The bytes of a picture or pattern input on disk, read the one way both
// programs read them, so a file refused by one is refused by the other with the
// same reason.
#pragma once

#include <filesystem>
#include <string>

#include "core/formats/patterns.h"

// Reads descriptor `fd` into `bytes`, at most MaxInputSize + 1 bytes of it: a
// longer input is left for the decoder to refuse (a data file's bytes after the
// 1024th are never looked at). A folder, or a read that fails, is NotReadable
// with the system's reason; errors carry `shownName`. The descriptor stays open.
TStatus ReadInputDescriptor(int fd, const std::filesystem::path& shownName, std::string& bytes);

// ReadInputDescriptor of the file at `path`; a missing file is Missing, one that
// cannot be opened NotReadable, with the system's reason. Errors carry `path`.
TStatus ReadInputFile(const std::filesystem::path& path, std::string& bytes);
