#include "animationfiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "patternfiles.h"

namespace {

class TDescriptor {
 public:
  explicit TDescriptor(int fd) : fd_(fd) {}
  ~TDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  TDescriptor(const TDescriptor&) = delete;
  TDescriptor& operator=(const TDescriptor&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

TFileError ReadErrorOf(const std::filesystem::path& path, int error) {
  return TFileError{path, error == ENOENT ? TFileErrorKind::Missing : TFileErrorKind::NotReadable,
                    std::generic_category().message(error)};
}

// Reads the whole regular file, up to `limit` bytes; a longer file is refused.
TFileResult ReadBounded(const std::filesystem::path& path, std::size_t limit, std::string& bytes) {
  // Non-blocking, so that a named pipe given by mistake cannot hang the open.
  const TDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.Get() < 0) return ReadErrorOf(path, errno);
  struct stat info {};
  if (::fstat(fd.Get(), &info) != 0) return ReadErrorOf(path, errno);
  if (S_ISDIR(info.st_mode)) return ReadErrorOf(path, EISDIR);
  if (!S_ISREG(info.st_mode)) {
    return TFileError{path, TFileErrorKind::NotReadable, "Not a regular file"};
  }
  std::string read;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd.Get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return ReadErrorOf(path, errno);
    }
    if (got == 0) break;
    if (read.size() + static_cast<std::size_t>(got) > limit) {
      return TFileError{path, TFileErrorKind::NotAPattern, "File too large"};
    }
    read.append(buffer, static_cast<std::size_t>(got));
  }
  bytes = std::move(read);
  return std::nullopt;
}

}  // namespace

bool IsGifFile(const std::filesystem::path& path) {
  const TDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.Get() < 0) return false;
  struct stat info {};
  if (::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  char start[6];
  std::size_t size = 0;
  while (size < sizeof start) {
    const ssize_t got = ::read(fd.Get(), start + size, sizeof start - size);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    size += static_cast<std::size_t>(got);
  }
  return IsGif(std::string_view(start, size));
}

TFileResult LoadAnimationFile(const std::filesystem::path& path, TAnimation& animation) {
  std::string bytes;
  if (TFileResult error = ReadBounded(path, MaxAnimationFileSize, bytes)) return error;
  TFileResult error = DecodeGifAnimation(bytes, animation);
  if (error) error->Path = path;
  return error;
}

TFileResult SaveAnimationFile(const std::filesystem::path& path, const TAnimation& animation) {
  std::string bytes;
  if (TFileResult error = EncodeGif(animation, bytes)) {
    error->Path = path;
    return error;
  }
  return SavePatternFile(path, bytes);
}
