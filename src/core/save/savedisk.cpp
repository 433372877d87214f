// The disk primitives of the safe save; the contracts are in savedisk.h.
#include "core/save/savedisk.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

void TSaveRun::Step() {
  ++steps_;
  // Steps count from 1: with KillStep at 3 the process dies just before its third disk change, and
  // 0 or less leaves it running. SIGKILL cannot be caught, so neither destructors nor Tidy run
  // after it.
  if (hooks_.KillStep > 0 && steps_ == hooks_.KillStep) ::raise(SIGKILL);
}

int TSaveRun::WriteContents(const fs::path& target, int fd, const TContentWriter& contents,
                            off_t& size) {
  // WriteAll writes at the current offset, so it must start from 0. Nothing here cuts off a longer
  // old tail; Commit truncates to `size` after a write in place.
  if (::lseek(fd, 0, SEEK_SET) < 0) return errno;
  size = 0;
  if (hooks_.Write) {
    // The hook takes the whole contents in one call, so the pieces are gathered first; a writer
    // that fails midway leaves the file untouched.
    std::string bytes;
    const int error = contents([&](std::string_view piece) {
      bytes.append(piece);
      return 0;
    });
    if (error != 0) return error;
    size = static_cast<off_t>(bytes.size());
    return hooks_.Write(target, fd, bytes);
  }
  return contents([&](std::string_view piece) {
    // Counted before the piece is written, so after an error `size` may exceed what reached the
    // file.
    size += static_cast<off_t>(piece.size());
    return WriteAll(*this, fd, piece.data(), piece.size());
  });
}

std::string ReasonOf(int error) { return std::generic_category().message(error); }

TError ErrorOf(const fs::path& path, int error) {
  return TError(path, TErrorKind::NotWritable, ReasonOf(error));
}
TError ErrorOf(const fs::path& path, std::string reason) {
  return TError(path, TErrorKind::NotWritable, std::move(reason));
}

TError ReadErrorOf(const fs::path& path, int error) {
  return TError(path, error == ENOENT ? TErrorKind::Missing : TErrorKind::NotReadable,
                ReasonOf(error));
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string RandomLetters() {
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::array<unsigned char, 6> noise{};
  if (::getrandom(noise.data(), noise.size(), 0) != static_cast<ssize_t>(noise.size())) {
    const auto now =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    for (std::size_t k = 0; k < noise.size(); ++k) {
      noise[k] = static_cast<unsigned char>((now >> (8 * k)) ^ static_cast<unsigned>(::getpid()));
    }
  }
  std::string letters;
  // The array's closing NUL is left out, which gives 62 letters: a byte of 200 picks index 14,
  // 'O'.
  for (const unsigned char n : noise) letters += kLetters[n % (sizeof kLetters - 1)];
  return letters;
}

std::string ProcName(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Goes on after short writes and interrupted calls.
int WriteAll(TSaveRun& run, int fd, const char* data, std::size_t size) {
  while (size > 0) {
    run.Step();
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // Without this, a write that takes nothing and reports no error would loop forever.
    if (written == 0) return ENOSPC;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return 0;
}

int SyncRetrying(TSaveRun& run, int fd) {
  // One step however often the sync is interrupted, whereas WriteAll counts each attempt.
  run.Step();
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

namespace {

// Reads up to `size` bytes at `offset`; the count, or -1 with errno.
ssize_t ReadAt(int fd, char* data, std::size_t size, off_t offset) {
  for (;;) {
    // pread leaves the descriptor's offset alone, so a file can be copied or compared whatever was
    // read or written through it before.
    const ssize_t got = ::pread(fd, data, size, offset);
    if (got >= 0 || errno != EINTR) return got;
  }
}

}  // namespace

int CopyContents(TSaveRun& run, int from, int to) {
  if (::lseek(to, 0, SEEK_SET) < 0) return errno;
  std::array<char, 65536> buffer;
  off_t total = 0;
  for (;;) {
    const ssize_t got = ReadAt(from, buffer.data(), buffer.size(), total);
    if (got < 0) return errno;
    if (got == 0) break;
    if (const int error = WriteAll(run, to, buffer.data(), static_cast<std::size_t>(got)))
      return error;
    total += got;
  }
  run.Step();
  // Cuts what `to` held beyond the copy: 100 bytes copied over a file of 250 leave 100.
  if (::ftruncate(to, total) != 0) return errno;
  return SyncRetrying(run, to);
}

bool SameContents(int a, int b) {
  std::array<char, 65536> left, right;
  for (off_t at = 0;;) {
    const ssize_t gotLeft = ReadAt(a, left.data(), left.size(), at);
    if (gotLeft < 0) return false;
    std::size_t gotRight = 0;
    // Reads may come up short, so the right side is filled until it matches the left block's
    // length; if it ends or fails first, the files count as different.
    while (gotRight < static_cast<std::size_t>(gotLeft)) {
      const ssize_t got =
          ReadAt(b, right.data() + gotRight, static_cast<std::size_t>(gotLeft) - gotRight,
                 at + static_cast<off_t>(gotRight));
      if (got <= 0) return false;
      gotRight += static_cast<std::size_t>(got);
    }
    // The left file has ended, so one more byte on the right means a longer file: 5 bytes against
    // 8 match up to offset 5, then differ. Two empty files are the same.
    if (gotLeft == 0) return ReadAt(b, right.data(), 1, at) == 0;
    if (!std::equal(left.begin(), left.begin() + gotLeft, right.begin())) return false;
    at += gotLeft;
  }
}

mode_t CurrentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) {
      // The value is octal and strtoul skips the blank before it: 0022 gives 18, from which
      // Prepare makes mode 0644.
      return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
    }
  }
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

fs::path FolderOf(const fs::path& file) {
  fs::path folder = file.parent_path();
  // A bare "a.txt" has an empty parent, which could not be opened as a folder.
  return folder.empty() ? fs::path(".") : folder;
}

// A folder the saver may not read cannot be opened to sync, and some file
// systems cannot sync a folder.
void SyncFolder(TSaveRun& run, int folder) {
  TDescriptor fd(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // A folder that could not be opened adds no step to the run's count.
  if (fd.Open()) SyncRetrying(run, fd.Get());
}
