// Reading pattern files: the start of a file, and a data file decoded.
#include "core/save/patternfiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/save/savedisk.h"

namespace fs = std::filesystem;

TStatus ReadFileStart(const fs::path& path, std::size_t limit, TLongerFile longer,
                      std::string& bytes) {
  // Non-blocking, so that a named pipe given by mistake cannot hang the open.
  TDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.Get() < 0) return ReadErrorOf(path, errno);
  struct stat info {};
  if (::fstat(fd.Get(), &info) != 0) return ReadErrorOf(path, errno);
  if (S_ISDIR(info.st_mode)) return ReadErrorOf(path, EISDIR);
  if (!S_ISREG(info.st_mode)) {
    return TError(path, TErrorKind::NotReadable, "Not a regular file");
  }
  std::string read;
  // One byte more than the limit tells a longer file from one of the limit's size.
  const std::size_t wanted = longer == TLongerFile::Refused ? limit + 1 : limit;
  read.resize(std::min<std::size_t>(wanted, 65536));
  std::size_t size = 0;
  while (size < wanted) {
    if (size == read.size()) read.resize(std::min(wanted, read.size() * 2));
    const ssize_t got = ::read(fd.Get(), read.data() + size, read.size() - size);
    if (got < 0) {
      if (errno == EINTR) continue;
      return ReadErrorOf(path, errno);
    }
    if (got == 0) break;
    size += static_cast<std::size_t>(got);
  }
  if (size > limit) return TError(path, TErrorKind::NotAPattern, "File too large");
  read.resize(size);
  bytes = std::move(read);
  return std::nullopt;
}

TStatus LoadPatternFile(const fs::path& path, TCellIndices& cells) {
  // Only the first 1024 bytes matter; the rest of the file is never read.
  std::string bytes;
  if (TStatus error = ReadFileStart(path, CellCount, TLongerFile::Cut, bytes)) return error;
  TStatus error =
      DecodePattern(std::span<const std::uint8_t>(
                        reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                    cells);
  if (error) error->Path = path;
  return error;
}
