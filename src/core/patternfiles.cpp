#include "patternfiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

TWriteHook& WriteHook() {
  static TWriteHook hook;
  return hook;
}

// ---- The crash seam ------------------------------------------------------------------

int killStep = 0;
int stepsMade = 0;

// Every call that changes the disk passes here first, so a test can end the
// process between any two of them.
void Step() {
  ++stepsMade;
  if (killStep > 0 && stepsMade == killStep) ::raise(SIGKILL);
}

// ---- Errors and descriptors --------------------------------------------------------------

// The system's text for an errno value, as strerror gives it.
std::string ReasonOf(int error) { return std::generic_category().message(error); }

// A save's failure on one file.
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

// Writes every byte from the descriptor's current offset, going on after short
// writes and interrupted calls.
int WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    Step();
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
  Step();
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

// Writes a file's new contents, through the test seam when one is set.
int WriteContents(const fs::path& target, int fd, const std::string& bytes) {
  const TWriteHook& hook = WriteHook();
  return hook ? hook(target, fd, bytes) : WriteAll(fd, bytes.data(), bytes.size());
}

// Makes `to` hold exactly what `from` holds, from the start of both, and syncs it.
int CopyContents(int from, int to) {
  if (::lseek(from, 0, SEEK_SET) < 0 || ::lseek(to, 0, SEEK_SET) < 0) return errno;
  std::array<char, 65536> buffer;
  off_t total = 0;
  for (;;) {
    const ssize_t got = ::read(from, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (got == 0) break;
    if (const int error = WriteAll(to, buffer.data(), static_cast<std::size_t>(got))) return error;
    total += got;
  }
  Step();
  if (::ftruncate(to, total) != 0) return errno;
  return SyncRetrying(to);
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

// ---- Names of temporary and backup files ----------------------------------------------

constexpr std::size_t kNameMax = 255;
constexpr char kMark[] = ".speckwork-";
constexpr std::size_t kRandomLetters = 6;

// The start of the names of a file's temporary and backup files: ".heart.txt.speckwork-"
// for heart.txt, so that a leftover tells which file it belongs to. A name near the
// system's limit is shortened, never inside a UTF-8 character.
std::string LeftoverPrefix(const fs::path& file) {
  std::string name = file.filename().native();
  const std::size_t room = kNameMax - 1 - (sizeof kMark - 1) - kRandomLetters;
  if (name.size() > room) {
    std::size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  return "." + name + kMark;
}

// Whether `entry` (a name in the file's folder) is a temporary or backup file of
// `file`.
bool IsLeftoverOf(const std::string& entry, const fs::path& file) {
  const std::string prefix = LeftoverPrefix(file);
  return entry.size() == prefix.size() + kRandomLetters && entry.compare(0, prefix.size(), prefix) == 0;
}

// Creates a new empty file beside `file`, named after it; -1 with errno on failure.
int CreateBeside(const fs::path& file, fs::path& created) {
  std::string name = (FolderOf(file) / (LeftoverPrefix(file) + "XXXXXX")).native();
  Step();
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) created = name;
  return fd;
}

void RemoveFile(fs::path& path) {
  if (path.empty()) return;
  Step();
  ::unlink(path.c_str());
  path.clear();
}

// ---- Owner, mode, ACL and attributes -------------------------------------------------

constexpr char kAccessAcl[] = "system.posix_acl_access";

bool IsKeptAttribute(const std::string& name) {
  return name.rfind("user.", 0) == 0 || name == kAccessAcl;
}

// The attributes of a file that a replacement must carry: user.* and the access ACL.
int KeptAttributes(const fs::path& path, std::vector<std::pair<std::string, std::string>>& out) {
  const ssize_t size = ::listxattr(path.c_str(), nullptr, 0);
  if (size < 0) return errno == ENOTSUP ? 0 : errno;
  std::string names(static_cast<std::size_t>(size), '\0');
  const ssize_t listed = ::listxattr(path.c_str(), names.data(), names.size());
  if (listed < 0) return errno;
  names.resize(static_cast<std::size_t>(listed));
  for (std::size_t at = 0; at < names.size();) {
    const std::string name = names.c_str() + at;
    at += name.size() + 1;
    if (!IsKeptAttribute(name)) continue;
    const ssize_t length = ::getxattr(path.c_str(), name.c_str(), nullptr, 0);
    if (length < 0) return errno;
    std::string value(static_cast<std::size_t>(length), '\0');
    const ssize_t got = ::getxattr(path.c_str(), name.c_str(), value.data(), value.size());
    if (got < 0) return errno;
    value.resize(static_cast<std::size_t>(got));
    out.emplace_back(name, std::move(value));
  }
  return 0;
}

// Gives a new file the owner, group, mode, access ACL and user.* attributes of
// the old file at `old`. Returns 0, or an errno value when one of them cannot be
// kept (the saver may not give a file away, the file system takes no attribute).
int TakeOver(const fs::path& old, const struct stat& oldInfo, int fd) {
  struct stat now {};
  if (::fstat(fd, &now) != 0) return errno;
  if (now.st_uid != oldInfo.st_uid || now.st_gid != oldInfo.st_gid) {
    Step();
    if (::fchown(fd, oldInfo.st_uid, oldInfo.st_gid) != 0) return errno;
  }
  // After the owner, since a change of owner may clear set-id bits.
  Step();
  if (::fchmod(fd, oldInfo.st_mode & 07777) != 0) return errno;
  std::vector<std::pair<std::string, std::string>> attributes;
  if (const int error = KeptAttributes(old, attributes)) return error;
  bool hasAcl = false;
  for (const auto& [name, value] : attributes) {
    hasAcl = hasAcl || name == kAccessAcl;
    Step();
    if (::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0) return errno;
  }
  // A folder's default ACL may have given the new file one that the old had not.
  if (!hasAcl) {
    Step();
    if (::fremovexattr(fd, kAccessAcl) != 0 && errno != ENODATA && errno != ENOTSUP) return errno;
    Step();
    if (::fchmod(fd, oldInfo.st_mode & 07777) != 0) return errno;
  }
  return 0;
}

// ---- One file of a save --------------------------------------------------------------

// How an existing file gets its new contents.
enum class TWay {
  Replace,  // a new file renamed over it (or swapped with it)
  InPlace,  // written over, after a synced backup copy
};

struct TPendingFile {
  fs::path Target;     // the name the caller gave, used in errors
  const std::string* Bytes = nullptr;
  fs::path Effective;  // the file actually written (a symbolic link's target)
  bool Existed = false;
  struct stat Old {};  // the replaced file's owner, mode, links, when it existed
  TWay Way = TWay::Replace;
  fs::path Temporary;  // Replace: the new contents; after the swap, the old file
  bool Swapped = false;
  fs::path Backup;     // a synced copy or second name of the old file

  fs::path Folder() const { return FolderOf(Effective); }
};

// Follows symbolic links from `target` to the name that holds the file, also
// when the last link points to nothing yet: writing through a link, dangling or
// not, keeps the link.
int ResolveLinks(const fs::path& target, fs::path& resolved) {
  fs::path current = target;
  for (int hop = 0; hop < 40; ++hop) {
    struct stat info {};
    if (::lstat(current.c_str(), &info) != 0) {
      if (errno != ENOENT) return errno;
      resolved = current;
      return 0;
    }
    if (!S_ISLNK(info.st_mode)) {
      resolved = current;
      return 0;
    }
    std::error_code error;
    const fs::path link = fs::read_symlink(current, error);
    if (error) return error.value();
    current = link.is_absolute() ? link : current.parent_path() / link;
  }
  return ELOOP;
}

// Finds the file that will be written and checks that it may be: a folder in the
// way, a missing folder, a name too long, a component that is no folder, or a
// file the saver may not write itself are found here, before anything is written.
TFileResult Inspect(TPendingFile& file) {
  if (const int error = ResolveLinks(file.Target, file.Effective)) return ErrorOf(file.Target, error);
  if (::stat(file.Effective.c_str(), &file.Old) != 0) {
    if (errno != ENOENT) return ErrorOf(file.Target, errno);
    return std::nullopt;
  }
  if (S_ISDIR(file.Old.st_mode)) return ErrorOf(file.Target, EISDIR);
  if (!S_ISREG(file.Old.st_mode)) {
    return TFileError{file.Target, TFileErrorKind::NotWritable, "Not a regular file"};
  }
  file.Existed = true;
  // A read-only file, or another user's, is not replaced behind its owner's back.
  if (::faccessat(AT_FDCWD, file.Effective.c_str(), W_OK, AT_EACCESS) != 0) {
    return ErrorOf(file.Target, errno);
  }
  // Other hard links keep seeing the file only if it is written in place.
  if (file.Old.st_nlink > 1) file.Way = TWay::InPlace;
  return std::nullopt;
}

// Makes a synced copy of the old file beside it, kept until the save is over.
int MakeBackup(TPendingFile& file) {
  TDescriptor in(::open(file.Effective.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (in.Get() < 0) return errno;
  TDescriptor out(CreateBeside(file.Effective, file.Backup));
  if (out.Get() < 0) return errno;
  Step();
  int error = ::fchmod(out.Get(), file.Old.st_mode & 0666) == 0 ? 0 : errno;
  if (error == 0) error = CopyContents(in.Get(), out.Get());
  const int closeError = out.Close();
  return error != 0 ? error : closeError;
}

// Gets a file ready to take its new contents: for a replace, a synced temporary
// file that carries everything the old file had; for a write in place, a synced
// backup copy of the old file. A replace that cannot keep the old file's owner,
// mode, ACL or attributes turns into a write in place.
TFileResult Prepare(TPendingFile& file) {
  if (file.Way == TWay::Replace) {
    TDescriptor fd(CreateBeside(file.Effective, file.Temporary));
    if (fd.Get() < 0) return ErrorOf(file.Target, errno);
    int error = 0;
    if (file.Existed) {
      if (TakeOver(file.Effective, file.Old, fd.Get()) != 0) file.Way = TWay::InPlace;
    } else {
      Step();
      if (::fchmod(fd.Get(), 0666 & ~CurrentUmask()) != 0) error = errno;
    }
    if (file.Way == TWay::Replace) {
      if (error == 0) error = WriteContents(file.Target, fd.Get(), *file.Bytes);
      if (error == 0) error = SyncRetrying(fd.Get());
      const int closeError = fd.Close();
      if (error == 0) error = closeError;
      if (error != 0) return ErrorOf(file.Target, error);
      return std::nullopt;
    }
    fd.Close();
    RemoveFile(file.Temporary);
  }
  if (const int error = MakeBackup(file)) return ErrorOf(file.Target, error);
  // The backup's name must be on disk before the old file is written over.
  SyncFolder(file.Folder());
  return std::nullopt;
}

// Writes `bytes` over the file at `path` from its start and syncs it.
int WriteOver(const fs::path& path, const std::function<int(int fd)>& write) {
  Step();
  TDescriptor fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.Get() < 0) return errno;
  int error = write(fd.Get());
  if (error == 0) error = SyncRetrying(fd.Get());
  const int closeError = fd.Close();
  return error != 0 ? error : closeError;
}

// Puts the backup's contents back into the file written in place; returns a note
// for the error when it could not, the backup then being kept.
std::string PutBackupBack(TPendingFile& file) {
  TDescriptor backup(::open(file.Backup.c_str(), O_RDONLY | O_CLOEXEC));
  const int error =
      backup.Get() < 0
          ? errno
          : WriteOver(file.Effective, [&](int fd) { return CopyContents(backup.Get(), fd); });
  if (error == 0) return {};
  const std::string note = "; the old " + file.Target.filename().string() + " is kept as " +
                           file.Backup.string() + " (" + ReasonOf(error) + ")";
  file.Backup.clear();
  return note;
}

// Gives the file its new contents. On failure the old file is as it was (or its
// backup is named in the error).
TFileResult Commit(TPendingFile& file) {
  if (file.Way == TWay::InPlace) {
    const std::string& bytes = *file.Bytes;
    const int error = WriteOver(file.Effective, [&](int fd) {
      int result = WriteContents(file.Target, fd, bytes);
      if (result == 0) {
        Step();
        if (::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) result = errno;
      }
      return result;
    });
    if (error == 0) return std::nullopt;
    TFileError failure = ErrorOf(file.Target, error);
    failure.Reason += PutBackupBack(file);
    return failure;
  }
  if (!file.Existed) {
    Step();
    if (::rename(file.Temporary.c_str(), file.Effective.c_str()) != 0) {
      return ErrorOf(file.Target, errno);
    }
    file.Temporary.clear();
    return std::nullopt;
  }
  // Swapping keeps the old file whole under the temporary name, ready to be
  // swapped back, without a second name for it.
  Step();
  if (::renameat2(AT_FDCWD, file.Temporary.c_str(), AT_FDCWD, file.Effective.c_str(),
                  RENAME_EXCHANGE) == 0) {
    file.Swapped = true;
    return std::nullopt;
  }
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return ErrorOf(file.Target, errno);
  // A file system that cannot swap: keep the old file under a second name (it is
  // the saver's own, as a replace keeps the owner) or, without hard links, a copy.
  std::string name = (file.Folder() / (LeftoverPrefix(file.Effective) + "XXXXXX")).native();
  Step();
  const int placeholder = ::mkostemp(name.data(), O_CLOEXEC);
  if (placeholder < 0) return ErrorOf(file.Target, errno);
  ::close(placeholder);
  Step();
  if (::unlink(name.c_str()) == 0 && ::link(file.Effective.c_str(), name.c_str()) == 0) {
    file.Backup = name;
  } else if (const int error = MakeBackup(file)) {
    return ErrorOf(file.Target, error);
  }
  Step();
  if (::rename(file.Temporary.c_str(), file.Effective.c_str()) != 0) return ErrorOf(file.Target, errno);
  file.Temporary.clear();
  return std::nullopt;
}

// Takes back a committed file when a later one of the same save failed; returns a
// note for the error when the old file could not be put back (it is then kept
// under its leftover name).
std::string RollBack(TPendingFile& file) {
  if (file.Way == TWay::InPlace) return PutBackupBack(file);
  if (!file.Existed) {
    Step();
    ::unlink(file.Effective.c_str());
    return {};
  }
  fs::path& old = file.Swapped ? file.Temporary : file.Backup;
  Step();
  const int result = file.Swapped ? ::renameat2(AT_FDCWD, file.Temporary.c_str(), AT_FDCWD,
                                                file.Effective.c_str(), RENAME_EXCHANGE)
                                  : ::rename(file.Backup.c_str(), file.Effective.c_str());
  if (result == 0) {
    // After a swap back the temporary name holds the new contents again.
    if (!file.Swapped) file.Backup.clear();
    file.Swapped = false;
    return {};
  }
  const std::string note = "; the old " + file.Target.filename().string() + " is kept as " +
                           old.string() + " (" + ReasonOf(errno) + ")";
  old.clear();
  return note;
}

// Removes what the save made beside the file, and what earlier killed saves of
// the same file left there.
void Tidy(TPendingFile& file, bool includingEarlier) {
  RemoveFile(file.Temporary);
  RemoveFile(file.Backup);
  if (!includingEarlier) return;
  const fs::path folder = file.Folder();
  DIR* entries = ::opendir(folder.c_str());
  if (entries == nullptr) return;
  std::vector<fs::path> leftovers;
  while (const dirent* entry = ::readdir(entries)) {
    if (IsLeftoverOf(entry->d_name, file.Effective)) leftovers.push_back(folder / entry->d_name);
  }
  ::closedir(entries);
  for (fs::path& leftover : leftovers) RemoveFile(leftover);
}

// Saves into one folder take turns: two windows saving the same pair never mix it,
// and a save may remove its file's leftovers knowing no other save is using them.
class TFolderLocks {
 public:
  explicit TFolderLocks(const std::vector<fs::path>& folders) {
    for (const fs::path& folder : folders) {
      auto fd = std::make_unique<TDescriptor>(
          ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      struct stat info {};
      if (fd->Get() < 0 || ::fstat(fd->Get(), &info) != 0) {
        held_ = false;
        continue;
      }
      const bool same = std::any_of(locks_.begin(), locks_.end(), [&](const TLock& lock) {
        return lock.Device == info.st_dev && lock.Inode == info.st_ino;
      });
      if (!same) locks_.push_back(TLock{info.st_dev, info.st_ino, std::move(fd)});
    }
    // One order for every save, so two saves never wait on each other.
    std::sort(locks_.begin(), locks_.end(), [](const TLock& a, const TLock& b) {
      return std::pair(a.Device, a.Inode) < std::pair(b.Device, b.Inode);
    });
    for (const TLock& lock : locks_) {
      int result;
      while ((result = ::flock(lock.Fd->Get(), LOCK_EX)) != 0 && errno == EINTR) {
      }
      if (result != 0) held_ = false;
    }
  }
  // Whether every folder is locked.
  bool Held() const { return held_; }

 private:
  struct TLock {
    dev_t Device;
    ino_t Inode;
    std::unique_ptr<TDescriptor> Fd;
  };
  std::vector<TLock> locks_;
  bool held_ = true;
};

// Saves the files in order: all are checked and made ready before the first is
// committed, and a failure takes back those already committed, latest first.
TFileResult SaveInOrder(std::vector<TPendingFile*> files) {
  for (TPendingFile* file : files) {
    if (auto error = Inspect(*file)) return error;
  }
  std::vector<fs::path> folders;
  for (TPendingFile* file : files) folders.push_back(file->Folder());
  const TFolderLocks locks(folders);

  auto fail = [&](TFileError error) {
    for (TPendingFile* file : files) Tidy(*file, false);
    return TFileResult(std::move(error));
  };
  for (TPendingFile* file : files) {
    if (auto error = Prepare(*file)) return fail(*error);
  }
  for (std::size_t k = 0; k < files.size(); ++k) {
    if (auto error = Commit(*files[k])) {
      for (std::size_t back = k; back-- > 0;) error->Reason += RollBack(*files[back]);
      for (TPendingFile* file : files) SyncFolder(file->Folder());
      return fail(*error);
    }
  }
  for (TPendingFile* file : files) Tidy(*file, locks.Held());
  for (const fs::path& folder : folders) SyncFolder(folder);
  return std::nullopt;
}

}  // namespace

void SetPatternWriteHook(TWriteHook hook) { WriteHook() = std::move(hook); }

void SetPatternKillStep(int step) {
  killStep = step;
  stepsMade = 0;
}

int PatternSaveSteps() { return stepsMade; }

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
  text.Bytes = &bytes.Text;
  data.Target = base;
  data.Target += ".dat";
  data.Bytes = &bytes.Data;
  // Text file first, data file last: the data file is the one read back, so it
  // only changes once its text file is in place.
  return SaveInOrder({&text, &data});
}

TFileResult SavePatternFile(const fs::path& target, const std::string& bytes) {
  TPendingFile file;
  file.Target = target;
  file.Bytes = &bytes;
  return SaveInOrder({&file});
}
