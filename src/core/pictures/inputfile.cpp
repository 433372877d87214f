#include "core/pictures/inputfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "core/pictures/pictureinput.h"  // MaxInputSize

namespace {

TError ReadErrorOf(const std::filesystem::path& name, int error) {
  return TError{name, error == ENOENT ? TErrorKind::Missing : TErrorKind::NotReadable,
                std::generic_category().message(error)};
}

}  // namespace

TStatus ReadInputDescriptor(int fd, const std::filesystem::path& shownName, std::string& bytes) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return ReadErrorOf(shownName, errno);
  if (S_ISDIR(info.st_mode)) return ReadErrorOf(shownName, EISDIR);

  bytes.clear();
  char buffer[65536];
  while (bytes.size() <= MaxInputSize) {
    const ssize_t got =
        ::read(fd, buffer, std::min(sizeof buffer, MaxInputSize + 1 - bytes.size()));
    if (got < 0) {
      if (errno == EINTR) continue;
      return ReadErrorOf(shownName, errno);
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return std::nullopt;
}

TStatus ReadInputFile(const std::filesystem::path& path, std::string& bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ReadErrorOf(path, errno);
  TStatus result = ReadInputDescriptor(fd, path, bytes);
  ::close(fd);
  return result;
}
