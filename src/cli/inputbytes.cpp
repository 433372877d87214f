#include "inputbytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace {

TError ReadErrorOf(const std::string& name, int error) {
  return TError{name, error == ENOENT ? TErrorKind::Missing : TErrorKind::NotReadable,
                std::generic_category().message(error)};
}

}  // namespace

std::string InputNameOf(const std::string& name) { return name == "-" ? "standard input" : name; }

TStatus ReadInputBytes(const std::string& name, std::string& bytes) {
  const std::string shown = InputNameOf(name);
  const bool standardInput = name == "-";
  const int fd = standardInput ? STDIN_FILENO : ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ReadErrorOf(shown, errno);
  struct Closer {
    int Fd;
    bool Own;
    ~Closer() {
      if (Own) ::close(Fd);
    }
  } closer{fd, !standardInput};

  struct stat info {};
  if (::fstat(fd, &info) != 0) return ReadErrorOf(shown, errno);
  if (S_ISDIR(info.st_mode)) return ReadErrorOf(shown, EISDIR);

  bytes.clear();
  char buffer[65536];
  while (bytes.size() <= MaxInputSize) {
    const ssize_t got =
        ::read(fd, buffer, std::min(sizeof buffer, MaxInputSize + 1 - bytes.size()));
    if (got < 0) {
      if (errno == EINTR) continue;
      return ReadErrorOf(shown, errno);
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return std::nullopt;
}
