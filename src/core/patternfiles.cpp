#include "patternfiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <random>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace {

TWriteHook& WriteHook() {
  static TWriteHook hook;
  return hook;
}

// The system's text for an errno value, as strerror gives it.
std::string ReasonOf(int error) { return std::generic_category().message(error); }

// A save's failure on one file of the pair.
TFileError ErrorOf(const fs::path& path, int error) {
  return TFileError{path, TFileErrorKind::NotWritable, ReasonOf(error)};
}

// A load's failure to read a file.
TFileError ReadErrorOf(const fs::path& path, int error) {
  return TFileError{path, error == ENOENT ? TFileErrorKind::Missing : TFileErrorKind::NotReadable,
                    ReasonOf(error)};
}

// Closes a descriptor once; safe to call again.
class TDescriptor {
 public:
  explicit TDescriptor(int fd = -1) : fd_(fd) {}
  TDescriptor(const TDescriptor&) = delete;
  TDescriptor& operator=(const TDescriptor&) = delete;
  ~TDescriptor() { Close(); }
  int Get() const { return fd_; }
  // Returns 0 or the errno of close.
  int Close() {
    if (fd_ < 0) return 0;
    const int result = ::close(fd_);
    fd_ = -1;
    return result == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

// Writes every byte, going on after short writes and interrupted calls.
int WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (written == 0) return ENOSPC;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return 0;
}

int SyncRetrying(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

// The process's file-creation mask, read without changing it where the system
// allows.
mode_t CurrentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) {
      return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
    }
  }
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

fs::path FolderOf(const fs::path& file) {
  fs::path folder = file.parent_path();
  return folder.empty() ? fs::path(".") : folder;
}

// Makes the folder's entries (new names, renames) durable. Some file systems
// cannot sync a folder; the renames have been made by then either way.
void SyncFolder(const fs::path& folder) {
  TDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.Get() >= 0) SyncRetrying(fd.Get());
}

// A name in `folder` for a temporary or backup file. The prefix is short so that
// it fits even where the target's own name is near the system's limit.
fs::path TemporaryTemplate(const fs::path& folder) { return folder / ".speckwork-XXXXXX"; }

// One file of the pair on its way to disk.
struct TPendingFile {
  fs::path Target;     // the name the caller gave, used in errors
  fs::path Effective;  // the file actually replaced (a symbolic link's target)
  bool Existed = false;
  struct stat Old {};  // the replaced file's mode and owner, when it existed
  fs::path Temporary;  // set while a temporary file exists
  fs::path Backup;     // set while a backup name of the old text file exists

  fs::path Folder() const { return FolderOf(Effective); }
};

// Finds the file that will be replaced and checks that a file may stand there: a
// folder in the way, a missing folder, a name too long or a component that is no
// folder are found here, before anything is written.
TFileResult Inspect(TPendingFile& file) {
  file.Effective = file.Target;
  struct stat link {};
  if (::lstat(file.Target.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    // Writing through a link replaces what it points to and keeps the link.
    std::error_code error;
    const fs::path resolved = fs::weakly_canonical(file.Target, error);
    if (error) return ErrorOf(file.Target, error.value());
    file.Effective = resolved;
  }
  if (::stat(file.Effective.c_str(), &file.Old) == 0) {
    if (S_ISDIR(file.Old.st_mode)) return ErrorOf(file.Target, EISDIR);
    if (!S_ISREG(file.Old.st_mode)) {
      return TFileError{file.Target, TFileErrorKind::NotWritable, "Not a regular file"};
    }
    file.Existed = true;
    return std::nullopt;
  }
  if (errno != ENOENT) return ErrorOf(file.Target, errno);
  return std::nullopt;
}

// Creates a temporary file beside the target holding `bytes`, with the mode the
// target would have, written and synced. Leaves no file behind on failure.
TFileResult WriteTemporary(TPendingFile& file, const std::string& bytes) {
  std::string name = TemporaryTemplate(file.Folder()).native();
  TDescriptor fd(::mkstemp(name.data()));
  if (fd.Get() < 0) return ErrorOf(file.Target, errno);
  file.Temporary = name;

  int error = 0;
  const mode_t mode = file.Existed ? (file.Old.st_mode & 07777) : (0666 & ~CurrentUmask());
  if (file.Existed && (file.Old.st_uid != ::geteuid() || file.Old.st_gid != ::getegid())) {
    // Keeping the owner needs privileges; without them the file is the saver's.
    (void)::fchown(fd.Get(), file.Old.st_uid, file.Old.st_gid);
  }
  // After the owner, since a change of owner may clear set-id bits.
  if (::fchmod(fd.Get(), mode) != 0) error = errno;
  if (error == 0) {
    const TWriteHook& hook = WriteHook();
    error =
        hook ? hook(file.Target, fd.Get(), bytes) : WriteAll(fd.Get(), bytes.data(), bytes.size());
  }
  if (error == 0) error = SyncRetrying(fd.Get());
  const int closeError = fd.Close();
  if (error == 0) error = closeError;
  if (error != 0) {
    ::unlink(file.Temporary.c_str());
    file.Temporary.clear();
    return ErrorOf(file.Target, error);
  }
  return std::nullopt;
}

// A fresh unused name in `folder` for a hard link.
int LinkUnderFreshName(const fs::path& existing, const fs::path& folder, fs::path& linked) {
  static std::mt19937_64 random{std::random_device{}()};
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = ".speckwork-";
    for (int k = 0; k < 6; ++k) name += kLetters[random() % (sizeof kLetters - 1)];
    const fs::path candidate = folder / name;
    if (::link(existing.c_str(), candidate.c_str()) == 0) {
      linked = candidate;
      return 0;
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

// Copies a file into a new temporary file of the same mode, synced.
int CopyToTemporary(const TPendingFile& file, fs::path& copy) {
  TDescriptor in(::open(file.Effective.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.Get() < 0) return errno;
  std::string name = TemporaryTemplate(file.Folder()).native();
  TDescriptor out(::mkstemp(name.data()));
  if (out.Get() < 0) return errno;
  int error = ::fchmod(out.Get(), file.Old.st_mode & 07777) == 0 ? 0 : errno;
  std::array<char, 65536> buffer;
  while (error == 0) {
    const ssize_t got = ::read(in.Get(), buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      error = errno;
    } else if (got == 0) {
      break;
    } else {
      error = WriteAll(out.Get(), buffer.data(), static_cast<std::size_t>(got));
    }
  }
  if (error == 0) error = SyncRetrying(out.Get());
  const int closeError = out.Close();
  if (error == 0) error = closeError;
  if (error != 0) {
    ::unlink(name.c_str());
    return error;
  }
  copy = name;
  return 0;
}

// Keeps the old text file reachable under a second name, so that it can be put
// back if the data file cannot take its place. A hard link keeps the very same
// file; where the file system has no hard links, a synced copy does.
TFileResult KeepBackup(TPendingFile& file) {
  if (!file.Existed) return std::nullopt;
  if (LinkUnderFreshName(file.Effective, file.Folder(), file.Backup) == 0) return std::nullopt;
  const int error = CopyToTemporary(file, file.Backup);
  if (error != 0) return ErrorOf(file.Target, error);
  return std::nullopt;
}

void RemoveLeftovers(TPendingFile& file) {
  if (!file.Temporary.empty()) ::unlink(file.Temporary.c_str());
  if (!file.Backup.empty()) ::unlink(file.Backup.c_str());
  file.Temporary.clear();
  file.Backup.clear();
}

// The text file was replaced but the data file could not be: puts the old text
// file back, or removes the new one where there was none. Returns what the caller
// must add to its error when the old text could not be put back; its backup is
// then kept rather than lost.
std::string RestoreText(TPendingFile& text) {
  if (!text.Existed) {
    ::unlink(text.Effective.c_str());
    return {};
  }
  if (::rename(text.Backup.c_str(), text.Effective.c_str()) == 0) {
    text.Backup.clear();
    return {};
  }
  const std::string note = "; the old " + text.Target.filename().string() + " is kept as " +
                           text.Backup.string() + " (" + ReasonOf(errno) + ")";
  text.Backup.clear();
  return note;
}

}  // namespace

void SetPatternWriteHook(TWriteHook hook) { WriteHook() = std::move(hook); }

TFileResult LoadPatternFile(const fs::path& path, TCellIndices& cells) {
  // Non-blocking, so that a named pipe given by mistake cannot hang the open.
  TDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.Get() < 0) return ReadErrorOf(path, errno);
  struct stat info {};
  if (::fstat(fd.Get(), &info) != 0) return ReadErrorOf(path, errno);
  if (S_ISDIR(info.st_mode)) return ReadErrorOf(path, EISDIR);
  if (!S_ISREG(info.st_mode)) {
    return TFileError{path, TFileErrorKind::NotReadable, "Not a regular file"};
  }

  // Only the first 1024 bytes matter; the rest of the file is never read.
  std::array<std::uint8_t, CellCount> buffer{};
  std::size_t size = 0;
  while (size < buffer.size()) {
    const ssize_t got = ::read(fd.Get(), buffer.data() + size, buffer.size() - size);
    if (got < 0) {
      if (errno == EINTR) continue;
      return ReadErrorOf(path, errno);
    }
    if (got == 0) break;
    size += static_cast<std::size_t>(got);
  }

  TFileResult error = DecodePattern(std::span<const std::uint8_t>(buffer.data(), size), cells);
  if (error) error->Path = path;
  return error;
}

TFileResult SavePatternPair(const fs::path& base, const TPatternBytes& bytes) {
  TPendingFile text;
  TPendingFile data;
  text.Target = base;
  text.Target += ".txt";
  data.Target = base;
  data.Target += ".dat";

  // Nothing is written until both targets are known to be replaceable.
  if (auto error = Inspect(text)) return error;
  if (auto error = Inspect(data)) return error;

  auto fail = [&](TFileError error) {
    RemoveLeftovers(text);
    RemoveLeftovers(data);
    return TFileResult(std::move(error));
  };

  if (auto error = WriteTemporary(text, bytes.Text)) return fail(*error);
  if (auto error = WriteTemporary(data, bytes.Data)) return fail(*error);
  if (auto error = KeepBackup(text)) return fail(*error);

  // Text file first, data file last: the data file is the one read back, so it
  // only changes once its text file is in place.
  if (::rename(text.Temporary.c_str(), text.Effective.c_str()) != 0) {
    return fail(ErrorOf(text.Target, errno));
  }
  text.Temporary.clear();
  if (::rename(data.Temporary.c_str(), data.Effective.c_str()) != 0) {
    TFileError error = ErrorOf(data.Target, errno);
    error.Reason += RestoreText(text);
    SyncFolder(text.Folder());
    return fail(std::move(error));
  }
  data.Temporary.clear();

  RemoveLeftovers(text);
  SyncFolder(text.Folder());
  if (data.Folder() != text.Folder()) SyncFolder(data.Folder());
  return std::nullopt;
}

TFileResult SavePatternFile(const fs::path& target, const std::string& bytes) {
  TPendingFile file;
  file.Target = target;
  if (auto error = Inspect(file)) return error;
  if (auto error = WriteTemporary(file, bytes)) return error;
  if (::rename(file.Temporary.c_str(), file.Effective.c_str()) != 0) {
    TFileError error = ErrorOf(file.Target, errno);
    RemoveLeftovers(file);
    return error;
  }
  file.Temporary.clear();
  SyncFolder(file.Folder());
  return std::nullopt;
}
