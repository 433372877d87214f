#include "patternfiles.h"

#include "descriptor.h"
#include "folderlock.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <system_error>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

TWriteHook& WriteHook() {
  static TWriteHook hook;
  return hook;
}

std::chrono::milliseconds lockWait = kPatternLockWait;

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
TFileError ErrorOf(const fs::path& path, std::string reason) {
  return TFileError{path, TFileErrorKind::NotWritable, std::move(reason)};
}

// The name checked no longer leads to the file checked: someone swapped it.
constexpr char kChanged[] = "Changed by another program during the save";
TFileError ChangedError(const fs::path& path) { return ErrorOf(path, kChanged); }

// A load's failure to read a file.
TFileError ReadErrorOf(const fs::path& path, int error) {
  return TFileError{path, error == ENOENT ? TFileErrorKind::Missing : TFileErrorKind::NotReadable,
                    ReasonOf(error)};
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The name under which /proc reaches an open descriptor.
std::string ProcName(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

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

// Writes a file's new contents from its start, through the test seam when one is set.
int WriteContents(const fs::path& target, int fd, const std::string& bytes) {
  if (::lseek(fd, 0, SEEK_SET) < 0) return errno;
  const TWriteHook& hook = WriteHook();
  return hook ? hook(target, fd, bytes) : WriteAll(fd, bytes.data(), bytes.size());
}

// Reads up to `size` bytes at `offset`; the count, or -1 with errno.
ssize_t ReadAt(int fd, char* data, std::size_t size, off_t offset) {
  for (;;) {
    const ssize_t got = ::pread(fd, data, size, offset);
    if (got >= 0 || errno != EINTR) return got;
  }
}

// Makes `to` hold exactly what `from` holds, from the start of both, and syncs it.
int CopyContents(int from, int to) {
  if (::lseek(to, 0, SEEK_SET) < 0) return errno;
  std::array<char, 65536> buffer;
  off_t total = 0;
  for (;;) {
    const ssize_t got = ReadAt(from, buffer.data(), buffer.size(), total);
    if (got < 0) return errno;
    if (got == 0) break;
    if (const int error = WriteAll(to, buffer.data(), static_cast<std::size_t>(got))) return error;
    total += got;
  }
  Step();
  if (::ftruncate(to, total) != 0) return errno;
  return SyncRetrying(to);
}

// Whether two open files hold the same bytes; false also when either cannot be read.
bool SameContents(int a, int b) {
  std::array<char, 65536> left, right;
  for (off_t at = 0;;) {
    const ssize_t gotLeft = ReadAt(a, left.data(), left.size(), at);
    if (gotLeft < 0) return false;
    std::size_t gotRight = 0;
    while (gotRight < static_cast<std::size_t>(gotLeft)) {
      const ssize_t got = ReadAt(b, right.data() + gotRight, static_cast<std::size_t>(gotLeft) - gotRight,
                                 at + static_cast<off_t>(gotRight));
      if (got <= 0) return false;
      gotRight += static_cast<std::size_t>(got);
    }
    if (gotLeft == 0) return ReadAt(b, right.data(), 1, at) == 0;
    if (!std::equal(left.begin(), left.begin() + gotLeft, right.begin())) return false;
    at += gotLeft;
  }
}

// The process's file-creation mask, read without changing it where /proc allows.
// Without /proc it is set and put back at once: a file another thread makes in
// that instant gets the mask 0.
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

// Makes the folder's entries (new names, renames) durable. A folder the saver may
// not read cannot be opened to sync, and some file systems cannot sync a folder;
// the renames have been made by then either way.
void SyncFolder(int folder) {
  TDescriptor fd(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.Open()) SyncRetrying(fd.Get());
}

// Six letters and digits from the system's random source.
std::string RandomLetters() {
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::array<unsigned char, 6> noise{};
  if (::getrandom(noise.data(), noise.size(), 0) != static_cast<ssize_t>(noise.size())) {
    const auto now = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    for (std::size_t k = 0; k < noise.size(); ++k) {
      noise[k] = static_cast<unsigned char>((now >> (8 * k)) ^ static_cast<unsigned>(::getpid()));
    }
  }
  std::string letters;
  for (const unsigned char n : noise) letters += kLetters[n % (sizeof kLetters - 1)];
  return letters;
}

// ---- Names and marks of temporary and backup files -------------------------------------

constexpr std::size_t kNameMax = 255;
constexpr char kMark[] = ".speckwork-";
constexpr std::size_t kRandomLetters = 6;
constexpr std::size_t kHashLetters = 16;
// The attribute that marks a file as a save's own, holding the name of the file it
// belongs to.
constexpr char kLeftoverAttribute[] = "user.speckwork.leftover";

// FNV-1a: a short, stable fingerprint of a long name.
std::string HashOf(const std::string& text) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const unsigned char c : text) hash = (hash ^ c) * 0x100000001b3ULL;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string letters(kHashLetters, '0');
  for (std::size_t k = 0; k < kHashLetters; ++k) letters[kHashLetters - 1 - k] = kHex[(hash >> (4 * k)) & 15];
  return letters;
}

// The start of the names of a file's temporary and backup files: ".heart.txt.speckwork-"
// for heart.txt, so that a leftover tells which file it belongs to. A name near the
// system's limit is shortened, never inside a UTF-8 character, and followed by a
// hash of the whole name, so that two long names never share their leftovers.
std::string LeftoverPrefix(const std::string& name) {
  const std::size_t room = kNameMax - 1 - (sizeof kMark - 1) - kRandomLetters;
  std::string prefix = ".";
  if (name.size() <= room) {
    prefix += name;
  } else {
    std::size_t cut = room - 1 - kHashLetters;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    prefix.append(name, 0, cut);
    prefix += '~';
    prefix += HashOf(name);
  }
  prefix += kMark;
  return prefix;
}

// Marks a file of the save's own as a leftover of the file `name`. A file system
// that keeps no user attributes takes no mark; the name alone tells then.
int Mark(int fd, const std::string& name) {
  Step();
  if (::fsetxattr(fd, kLeftoverAttribute, name.data(), name.size(), 0) == 0) return 0;
  return errno == ENOTSUP ? 0 : errno;
}

void Unmark(int fd) {
  char probe;
  if (::fgetxattr(fd, kLeftoverAttribute, &probe, 0) < 0) return;
  Step();
  ::fremovexattr(fd, kLeftoverAttribute);
}

// Whether the entry `entry` of `folder` is a temporary or backup file of the file
// `name`: it has the name a save gives one, and the save's mark where the file
// system keeps marks. A user's own file that happens to carry such a name is not.
bool IsLeftoverOf(int folder, const std::string& entry, const std::string& name) {
  const std::string prefix = LeftoverPrefix(name);
  if (entry.size() != prefix.size() + kRandomLetters || entry.compare(0, prefix.size(), prefix) != 0) {
    return false;
  }
  TDescriptor fd(::openat(folder, entry.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat info {};
  if (!fd.Open() || ::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  std::string mark(kNameMax + 1, '\0');
  const ssize_t size = ::fgetxattr(fd.Get(), kLeftoverAttribute, mark.data(), mark.size());
  if (size < 0) return errno == ENOTSUP;
  mark.resize(static_cast<std::size_t>(size));
  return mark == name;
}

// Whether an unnamed file (O_TMPFILE) can be given a name: LinkUnnamed reaches it
// through /proc, which a chroot or a small sandbox may lack. (Naming it by its
// descriptor alone, linkat with AT_EMPTY_PATH, needs a privilege ordinary users
// lack.)
bool CanBeNamed(int fd) {
  struct stat byName {}, opened {};
  return ::stat(ProcName(fd).c_str(), &byName) == 0 && ::fstat(fd, &opened) == 0 &&
         SameFile(byName, opened);
}

// Gives an unnamed file (O_TMPFILE) a name in its folder.
int LinkUnnamed(int fd, int folder, const std::string& prefix, std::string& name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string candidate = prefix + RandomLetters();
    Step();
    if (::linkat(AT_FDCWD, ProcName(fd).c_str(), folder, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      name = candidate;
      return 0;
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

// ---- Owner, mode, ACL and attributes -------------------------------------------------

constexpr char kAccessAcl[] = "system.posix_acl_access";

bool IsKeptAttribute(const std::string& name) {
  return (name.rfind("user.", 0) == 0 && name != kLeftoverAttribute) || name == kAccessAcl;
}

// The attributes of an open file that a replacement must carry: user.* and the access ACL.
int KeptAttributes(int fd, std::vector<std::pair<std::string, std::string>>& out) {
  const ssize_t size = ::flistxattr(fd, nullptr, 0);
  if (size < 0) return errno == ENOTSUP ? 0 : errno;
  std::string names(static_cast<std::size_t>(size), '\0');
  const ssize_t listed = ::flistxattr(fd, names.data(), names.size());
  if (listed < 0) return errno;
  names.resize(static_cast<std::size_t>(listed));
  for (std::size_t at = 0; at < names.size();) {
    const std::string name = names.c_str() + at;
    at += name.size() + 1;
    if (!IsKeptAttribute(name)) continue;
    const ssize_t length = ::fgetxattr(fd, name.c_str(), nullptr, 0);
    if (length < 0) return errno;
    std::string value(static_cast<std::size_t>(length), '\0');
    const ssize_t got = ::fgetxattr(fd, name.c_str(), value.data(), value.size());
    if (got < 0) return errno;
    value.resize(static_cast<std::size_t>(got));
    out.emplace_back(name, std::move(value));
  }
  return 0;
}

// Gives a new file the owner, group, mode, access ACL and user.* attributes of
// the old file `old`. Returns 0, or an errno value when one of them cannot be kept
// (the saver may not give a file away, the file system takes no attribute).
int TakeOver(int old, const struct stat& oldInfo, int fd) {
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
  fs::path Target;  // the name the caller gave, used in errors
  const std::string* Bytes = nullptr;
  // Where the name the caller gave lies: its folder and its last part.
  TDescriptor GivenFolder;
  std::string GivenName;
  bool ThroughLink = false;  // the given name is a symbolic link
  // The file actually written: its folder (as the kernel found it), its name there,
  // and the folder's path for messages.
  TDescriptor Folder;
  std::string Name;
  fs::path Place;
  TDescriptor File;      // the old file, open for writing; or the one made through a dangling link
  bool Existed = false;  // a file of the user's stands there
  bool Created = false;  // the save made an empty file through a dangling link
  struct stat Old {};    // the old file's owner, mode, links
  TWay Way = TWay::Replace;
  TDescriptor New;        // Replace: the new contents
  std::string Temporary;  // its name; after the swap, the old file's
  bool Swapped = false;
  TDescriptor BackupFile;  // a synced copy or second name of the old file
  std::string Backup;

  fs::path Shown(const std::string& name) const { return Place / name; }
};

// The folder and the name of an open file, from the name the kernel keeps for it;
// the name is checked to lead to that very file.
TFileResult PlaceOf(TPendingFile& file) {
  std::array<char, PATH_MAX + 1> buffer{};
  const ssize_t size = ::readlink(ProcName(file.File.Get()).c_str(), buffer.data(), buffer.size() - 1);
  fs::path real;
  if (size >= 0) {
    real = std::string(buffer.data(), static_cast<std::size_t>(size));
  } else {
    // Without /proc (a chroot, a small sandbox) the name is found by reading the
    // links one by one; the check below makes sure it leads to the file opened.
    char* resolved = ::realpath(file.Target.c_str(), nullptr);
    if (resolved == nullptr) return ErrorOf(file.Target, errno);
    real = resolved;
    std::free(resolved);
  }
  if (!real.is_absolute()) return ChangedError(file.Target);
  file.Place = real.parent_path();
  file.Name = real.filename().string();
  file.Folder.Reset(::open(file.Place.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!file.Folder.Open()) return ErrorOf(file.Target, errno);
  struct stat there {};
  if (::fstatat(file.Folder.Get(), file.Name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 ||
      !SameFile(there, file.Old)) {
    return ChangedError(file.Target);
  }
  return std::nullopt;
}

// In a sticky world-writable folder (a shared one, as /tmp), a file that neither
// the saver nor the folder's owner owns is refused, to root too: the kernel's
// fs.protected_regular refuses such a file to any program that opens it to make
// it (O_CREAT), since another user may have put it there for the saver to write
// into; a save opens no file with O_CREAT, so it refuses by itself, whatever the
// setting. Its owner could read what the save wrote, and change it afterwards.
TFileResult RefuseAnotherUsersSharedFile(const TPendingFile& file) {
  struct stat folder {};
  if (::fstat(file.Folder.Get(), &folder) != 0) return ErrorOf(file.Target, errno);
  const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
  const uid_t owner = file.Old.st_uid;
  if (!shared || owner == ::geteuid() || owner == folder.st_uid) return std::nullopt;
  return ErrorOf(file.Target, "Another user's file in a shared folder");
}

// Opens the file that will be written and checks that it may be: a folder in the
// way, a missing folder, a name too long, a component that is no folder, a link the
// kernel will not follow, or a file the saver may not write are found here, before
// anything is written. Links are followed by the kernel alone, as for any other
// program; every later step works on the descriptors opened here.
TFileResult Inspect(TPendingFile& file) {
  if (file.Target.empty()) return ErrorOf(file.Target, ENOENT);
  file.GivenName = file.Target.filename().string();
  if (file.GivenName.empty()) return ErrorOf(file.Target, EISDIR);
  file.GivenFolder.Reset(::open(FolderOf(file.Target).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!file.GivenFolder.Open()) return ErrorOf(file.Target, errno);
  const int given = file.GivenFolder.Get();
  const char* name = file.GivenName.c_str();

  struct stat entry {};
  if (::fstatat(given, name, &entry, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) return ErrorOf(file.Target, errno);
    // A new file, made in this folder.
    file.Folder.Reset(::dup(given));
    file.Name = file.GivenName;
    file.Place = FolderOf(file.Target);
    return std::nullopt;
  }
  constexpr int kWriting = O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
  if (S_ISLNK(entry.st_mode)) {
    file.ThroughLink = true;
    file.File.Reset(::openat(given, name, O_PATH | O_CLOEXEC));
    bool made = false;
    if (!file.File.Open() && errno == ENOENT) {
      // A dangling link: the kernel makes the file it points to, where it may.
      Step();
      file.File.Reset(::openat(given, name, kWriting | O_CREAT, 0600));
      made = true;
    }
    if (!file.File.Open() || ::fstat(file.File.Get(), &file.Old) != 0) {
      return ErrorOf(file.Target, errno);
    }
    // Unless another program made the file at the same instant.
    file.Created = made && S_ISREG(file.Old.st_mode) && file.Old.st_size == 0 &&
                   file.Old.st_uid == ::geteuid() && file.Old.st_nlink == 1;
  } else {
    file.Old = entry;
  }
  file.Existed = !file.Created;
  if (S_ISDIR(file.Old.st_mode)) return ErrorOf(file.Target, EISDIR);
  if (!S_ISREG(file.Old.st_mode)) return ErrorOf(file.Target, "Not a regular file");
  if (file.ThroughLink) {
    if (auto error = PlaceOf(file)) return error;
  } else {
    file.Folder.Reset(::dup(given));
    file.Name = file.GivenName;
    file.Place = FolderOf(file.Target);
  }
  if (file.Created) return std::nullopt;

  // A file that nobody may write is read-only on purpose, for root too.
  if ((file.Old.st_mode & 0222) == 0) return ErrorOf(file.Target, EACCES);
  if (auto error = RefuseAnotherUsersSharedFile(file)) return error;
  // The open for writing asks the kernel whether the saver may write the file.
  const char* real = file.Name.c_str();
  file.File.Reset(::openat(file.Folder.Get(), real, kWriting | O_NOFOLLOW));
  if (!file.File.Open() && errno == EACCES) {
    file.File.Reset(::openat(file.Folder.Get(), real, (kWriting & ~O_RDWR) | O_WRONLY | O_NOFOLLOW));
  }
  if (!file.File.Open()) return errno == ELOOP ? ChangedError(file.Target) : ErrorOf(file.Target, errno);
  struct stat opened {};
  if (::fstat(file.File.Get(), &opened) != 0) return ErrorOf(file.Target, errno);
  if (!SameFile(opened, file.Old)) return ChangedError(file.Target);
  file.Old = opened;
  // Other hard links keep seeing the file only if it is written in place.
  if (file.Old.st_nlink > 1) file.Way = TWay::InPlace;
  return std::nullopt;
}

// Checks, under the folder's lock, that the names still lead to the files opened
// and checked: nothing has been put in their place, and no link.
TFileResult Recheck(const TPendingFile& file) {
  struct stat now {};
  const bool fresh = !file.Existed && !file.Created;
  if (::fstatat(file.Folder.Get(), file.Name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT && fresh) return std::nullopt;
    if (errno != ENOENT) return ErrorOf(file.Target, errno);
    return ChangedError(file.Target);
  }
  if (S_ISDIR(now.st_mode)) return ErrorOf(file.Target, EISDIR);
  if (fresh || !SameFile(now, file.Old)) return ChangedError(file.Target);
  if (file.ThroughLink) {
    struct stat followed {};
    if (::fstatat(file.GivenFolder.Get(), file.GivenName.c_str(), &followed, 0) != 0 ||
        !SameFile(followed, file.Old)) {
      return ChangedError(file.Target);
    }
  }
  return std::nullopt;
}

// Whether a file that changed before its folder's lock was taken was only replaced
// the way a save replaces it: a plain file (no link) of the same owner under the
// same name, reached through the same link if any. Such a file is opened and
// checked again under the lock; any other change is refused.
bool ReplacedLikeASave(const TPendingFile& file) {
  struct stat now {};
  if (::fstatat(file.Folder.Get(), file.Name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(now.st_mode)) {
    return false;
  }
  if ((file.Existed || file.Created) && now.st_uid != file.Old.st_uid) return false;
  struct stat given {};
  if (::fstatat(file.GivenFolder.Get(), file.GivenName.c_str(), &given, AT_SYMLINK_NOFOLLOW) != 0 ||
      S_ISLNK(given.st_mode) != file.ThroughLink) {
    return false;
  }
  struct stat followed {};
  return !file.ThroughLink ||
         (::fstatat(file.GivenFolder.Get(), file.GivenName.c_str(), &followed, 0) == 0 &&
          SameFile(followed, now));
}

// Creates a new empty file of mode 0600 in the file's folder, unnamed where the
// file system allows (it gets its name once complete, see Name), else named.
int CreateBeside(TPendingFile& file, TDescriptor& fd, std::string& name) {
  name.clear();
  Step();
  fd.Reset(::openat(file.Folder.Get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  if (fd.Open()) {
    if (CanBeNamed(fd.Get())) return 0;
    // Where /proc is missing, a named file takes its place.
    fd.Close();
  } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT) {
    return errno;
  }
  const std::string prefix = LeftoverPrefix(file.Name);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string candidate = prefix + RandomLetters();
    Step();
    fd.Reset(::openat(file.Folder.Get(), candidate.c_str(),
                      O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.Open()) {
      name = candidate;
      return Mark(fd.Get(), file.Name);
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

// Marks a complete file made by CreateBeside and gives it its name, if it has none yet.
int Name(TPendingFile& file, TDescriptor& fd, std::string& name) {
  if (!name.empty()) return 0;
  if (const int error = Mark(fd.Get(), file.Name)) return error;
  return LinkUnnamed(fd.Get(), file.Folder.Get(), LeftoverPrefix(file.Name), name);
}

void RemoveEntry(const TPendingFile& file, std::string& name) {
  if (name.empty()) return;
  Step();
  ::unlinkat(file.Folder.Get(), name.c_str(), 0);
  name.clear();
}

// Makes a synced copy of the old file beside it, of mode 0600 whatever the old
// file's, kept until the save is over.
int MakeBackup(TPendingFile& file) {
  if (const int error = CreateBeside(file, file.BackupFile, file.Backup)) {
    RemoveEntry(file, file.Backup);
    return error;
  }
  int error = CopyContents(file.File.Get(), file.BackupFile.Get());
  if (error == 0) error = Name(file, file.BackupFile, file.Backup);
  if (error != 0) {
    RemoveEntry(file, file.Backup);
    file.BackupFile.Close();
  }
  return error;
}

// Gets a file ready to take its new contents: for a replace, a synced temporary
// file that carries the new contents and then everything the old file had; for a
// write in place, a synced backup copy of the old file. A replace that cannot keep
// the old file's owner, mode, ACL or attributes turns into a write in place.
TFileResult Prepare(TPendingFile& file) {
  if (file.Way == TWay::Replace) {
    int error = CreateBeside(file, file.New, file.Temporary);
    if (error == 0) error = WriteContents(file.Target, file.New.Get(), *file.Bytes);
    if (error == 0) {
      if (file.Existed) {
        if (TakeOver(file.File.Get(), file.Old, file.New.Get()) != 0) file.Way = TWay::InPlace;
      } else {
        Step();
        if (::fchmod(file.New.Get(), 0666 & ~CurrentUmask()) != 0) error = errno;
      }
    }
    if (file.Way == TWay::Replace) {
      if (error == 0) error = SyncRetrying(file.New.Get());
      if (error == 0) error = Name(file, file.New, file.Temporary);
      if (error != 0) return ErrorOf(file.Target, error);
      return std::nullopt;
    }
    RemoveEntry(file, file.Temporary);
    file.New.Close();
  }
  if (const int error = MakeBackup(file)) return ErrorOf(file.Target, error);
  // The backup's name must be on disk before the old file is written over.
  SyncFolder(file.Folder.Get());
  return std::nullopt;
}

// The note for an error when the old contents stay under a name of the save's own.
// In a shared (sticky) folder the owner of the pair may not remove a file the saver
// left there, and is told so rather than promised that it will go.
std::string KeptNote(const TPendingFile& file, const std::string& kept, int error) {
  std::string note = "; the old " + file.Target.filename().string() + " is kept as " +
                     file.Shown(kept).string() + " (" + ReasonOf(error) + ")";
  struct stat folder {}, leftover {};
  const uid_t owner = file.Old.st_uid;
  if (::fstat(file.Folder.Get(), &folder) == 0 && (folder.st_mode & S_ISVTX) != 0 &&
      ::fstatat(file.Folder.Get(), kept.c_str(), &leftover, AT_SYMLINK_NOFOLLOW) == 0 &&
      leftover.st_uid != owner && folder.st_uid != owner && owner != 0) {
    note += "; in this shared folder only user " + std::to_string(leftover.st_uid) +
            " or the folder's owner can remove it";
  }
  return note;
}

// Puts the backup's contents back into the file written in place; returns a note
// for the error when it could not, the backup then being kept.
std::string PutBackupBack(TPendingFile& file) {
  const int error = CopyContents(file.BackupFile.Get(), file.File.Get());
  if (error == 0) return {};
  const std::string note = KeptNote(file, file.Backup, error);
  file.Backup.clear();
  return note;
}

// Gives the file its new contents. On failure the old file is as it was (or its
// backup is named in the error).
TFileResult Commit(TPendingFile& file) {
  if (auto error = Recheck(file)) return error;
  const int folder = file.Folder.Get();
  if (file.Way == TWay::InPlace) {
    const std::string& bytes = *file.Bytes;
    const int fd = file.File.Get();
    int error = WriteContents(file.Target, fd, bytes);
    if (error == 0) {
      Step();
      if (::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) error = errno;
    }
    if (error == 0) error = SyncRetrying(fd);
    if (error == 0) return std::nullopt;
    TFileError failure = ErrorOf(file.Target, error);
    // A write that changed nothing needs no putting back, and its backup goes.
    if (!SameContents(fd, file.BackupFile.Get())) failure.Reason += PutBackupBack(file);
    return failure;
  }
  if (!file.Existed) {
    // A new file takes the name only if it is still free (or still holds the empty
    // file made through a dangling link).
    Step();
    const int result = ::renameat2(folder, file.Temporary.c_str(), folder, file.Name.c_str(),
                                   file.Created ? 0 : RENAME_NOREPLACE);
    if (result != 0 && errno == EINVAL && !file.Created) {
      if (auto error = Recheck(file)) return error;
      Step();
      if (::renameat(folder, file.Temporary.c_str(), folder, file.Name.c_str()) != 0) {
        return ErrorOf(file.Target, errno);
      }
    } else if (result != 0) {
      return errno == EEXIST ? ChangedError(file.Target) : ErrorOf(file.Target, errno);
    }
    file.Temporary.clear();
    Unmark(file.New.Get());
    return std::nullopt;
  }
  // The old file carries the mark from before the swap, so that it is known as a
  // leftover from the moment it stands under the temporary name.
  if (const int error = Mark(file.File.Get(), file.Name)) return ErrorOf(file.Target, error);
  // Swapping keeps the old file whole under the temporary name, ready to be
  // swapped back, without a second name for it.
  Step();
  if (::renameat2(folder, file.Temporary.c_str(), folder, file.Name.c_str(), RENAME_EXCHANGE) == 0) {
    file.Swapped = true;
    struct stat swapped {};
    if (::fstatat(folder, file.Temporary.c_str(), &swapped, AT_SYMLINK_NOFOLLOW) != 0 ||
        !SameFile(swapped, file.Old)) {
      // Something else stood under the name in the last instant: it goes back.
      Step();
      ::renameat2(folder, file.Temporary.c_str(), folder, file.Name.c_str(), RENAME_EXCHANGE);
      file.Swapped = false;
      Unmark(file.File.Get());
      return ChangedError(file.Target);
    }
    Unmark(file.New.Get());
    return std::nullopt;
  }
  const int swapError = errno;
  if (swapError != EINVAL && swapError != ENOSYS && swapError != ENOTSUP) {
    Unmark(file.File.Get());
    return ErrorOf(file.Target, swapError);
  }
  // A file system that cannot swap: keep the old file under a second name (it is
  // the saver's own, as a replace keeps the owner) or, without hard links, a copy.
  if (LinkUnnamed(file.File.Get(), folder, LeftoverPrefix(file.Name), file.Backup) != 0) {
    Unmark(file.File.Get());
    if (const int error = MakeBackup(file)) return ErrorOf(file.Target, error);
  }
  Step();
  if (::renameat(folder, file.Temporary.c_str(), folder, file.Name.c_str()) != 0) {
    return ErrorOf(file.Target, errno);
  }
  file.Temporary.clear();
  Unmark(file.New.Get());
  return std::nullopt;
}

// Takes back a committed file when a later one of the same save failed; returns a
// note for the error when the old file could not be put back (it is then kept
// under its leftover name).
std::string RollBack(TPendingFile& file) {
  const int folder = file.Folder.Get();
  if (file.Way == TWay::InPlace) return PutBackupBack(file);
  if (!file.Existed) {
    // The new file goes again, and with it any trace of the save; a dangling link
    // dangles again.
    struct stat now {}, made {};
    if (::fstatat(folder, file.Name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        ::fstat(file.New.Get(), &made) == 0 && SameFile(now, made)) {
      Step();
      ::unlinkat(folder, file.Name.c_str(), 0);
    }
    return {};
  }
  std::string& old = file.Swapped ? file.Temporary : file.Backup;
  // The new contents go back under the temporary name as a marked leftover.
  if (file.Swapped) Mark(file.New.Get(), file.Name);
  Step();
  const int result = file.Swapped ? ::renameat2(folder, file.Temporary.c_str(), folder,
                                                file.Name.c_str(), RENAME_EXCHANGE)
                                  : ::renameat(folder, file.Backup.c_str(), folder, file.Name.c_str());
  if (result == 0) {
    // After a swap back the temporary name holds the new contents again.
    if (!file.Swapped) file.Backup.clear();
    file.Swapped = false;
    Unmark(file.File.Get());
    return {};
  }
  const std::string note = KeptNote(file, old, errno);
  old.clear();
  return note;
}

// Removes what the save made beside the file; after a successful save also what
// earlier killed saves of the same file left there, and an earlier save's mark on
// a file written in place.
void Tidy(TPendingFile& file, bool succeeded, bool includingEarlier) {
  // A replaced old file, now under its leftover name, is closed before that name
  // goes: removing the last name of a file still open would put it on the file
  // system's list of orphans, to be freed only at the close, after the folder's
  // sync, and so in the next save's first sync, with two more journal updates.
  if (succeeded && file.Way == TWay::Replace) file.File.Close();
  RemoveEntry(file, file.Temporary);
  RemoveEntry(file, file.Backup);
  if (!succeeded) {
    // The empty file made through a dangling link goes again.
    struct stat now {};
    if (file.Created && ::fstatat(file.Folder.Get(), file.Name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        SameFile(now, file.Old)) {
      Step();
      ::unlinkat(file.Folder.Get(), file.Name.c_str(), 0);
    }
    return;
  }
  if (file.Way == TWay::InPlace) Unmark(file.File.Get());
  if (!includingEarlier) return;
  // A folder the saver may write but not read cannot be listed; its leftovers stay.
  const int listing = ::openat(file.Folder.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;
  DIR* entries = ::fdopendir(listing);
  if (entries == nullptr) {
    ::close(listing);
    return;
  }
  std::vector<std::string> leftovers;
  while (const dirent* entry = ::readdir(entries)) {
    if (IsLeftoverOf(file.Folder.Get(), entry->d_name, file.Name)) leftovers.push_back(entry->d_name);
  }
  ::closedir(entries);
  // Another user's leftover in a shared (sticky) folder cannot be removed; it stays.
  for (std::string& leftover : leftovers) RemoveEntry(file, leftover);
}

// ---- Folder locks ---------------------------------------------------------------------

// Saves into one folder take turns: two windows saving the same pair never mix it,
// and a save may remove its file's leftovers knowing no other save is using them.
// The locks of one folder are in folderlock.h; no entry another user planted can
// make a save wait on it.
class TFolderLocks {
 public:
  // Locks every folder of `files`, in one order for every save. Fails with the
  // first file whose folder could not be locked.
  TFileResult Take(const std::vector<TPendingFile*>& files) {
    std::vector<std::pair<TPendingFile*, struct stat>> folders;
    for (TPendingFile* file : files) {
      struct stat info {};
      if (::fstat(file->Folder.Get(), &info) != 0) return ErrorOf(file->Target, errno);
      const bool same = std::any_of(folders.begin(), folders.end(),
                                    [&](const auto& known) { return SameFile(known.second, info); });
      if (!same) folders.emplace_back(file, info);
    }
    // One order for every save, so two saves never wait on each other.
    std::sort(folders.begin(), folders.end(), [](const auto& a, const auto& b) {
      return std::pair(a.second.st_dev, a.second.st_ino) < std::pair(b.second.st_dev, b.second.st_ino);
    });
    const auto deadline = std::chrono::steady_clock::now() + lockWait;
    for (const auto& [file, info] : folders) {
      TFolderLock& lock = locks_.emplace_back(Step);
      if (const int error = lock.Take(file->Folder.Get(), deadline)) {
        if (error == EWOULDBLOCK) return ErrorOf(file->Target, "Another save holds the folder");
        return ErrorOf(file->Target, error);
      }
    }
    return std::nullopt;
  }

 private:
  std::vector<TFolderLock> locks_;
};

// Opens and checks every file of a save, and refuses two names of one file, which
// would lose the first file's contents to the second.
TFileResult OpenAll(const std::vector<TPendingFile*>& files) {
  for (TPendingFile* file : files) {
    // A file that another save replaced between Inspect's look at its name and its
    // open is inspected afresh, a few times at most: every check is made again.
    // One the save made through a dangling link is not, so that it is still
    // removed if the save fails.
    for (int attempt = 1; !file->Folder.Open(); ++attempt) {
      TFileResult error = Inspect(*file);
      if (!error) break;
      if (error->Reason != kChanged || file->Created || attempt == 3) return error;
      TPendingFile again;
      again.Target = file->Target;
      again.Bytes = file->Bytes;
      *file = std::move(again);
    }
  }
  for (std::size_t a = 0; a < files.size(); ++a) {
    for (std::size_t b = a + 1; b < files.size(); ++b) {
      if (files[a]->File.Open() && files[b]->File.Open() && SameFile(files[a]->Old, files[b]->Old)) {
        return ErrorOf(files[a]->Target, files[a]->Target.filename().string() + " and " +
                                             files[b]->Target.filename().string() + " are the same file");
      }
    }
  }
  return std::nullopt;
}

// Checks under the lock that every file is still the one opened. A file that
// another save replaced while this one waited for the lock is opened again, in the
// same folder; any other change is refused.
TFileResult RecheckAll(const std::vector<TPendingFile*>& files) {
  bool reopened = false;
  for (TPendingFile* file : files) {
    TFileResult error = Recheck(*file);
    if (!error) continue;
    if (error->Reason != kChanged || !ReplacedLikeASave(*file)) return error;
    struct stat folder {};
    if (::fstat(file->Folder.Get(), &folder) != 0) return ErrorOf(file->Target, errno);
    TPendingFile again;
    again.Target = file->Target;
    again.Bytes = file->Bytes;
    *file = std::move(again);
    if (auto error = Inspect(*file)) return error;
    struct stat now {};
    if (::fstat(file->Folder.Get(), &now) != 0 || !SameFile(now, folder)) {
      return ChangedError(file->Target);
    }
    if (auto error = Recheck(*file)) return error;
    reopened = true;
  }
  return reopened ? OpenAll(files) : std::nullopt;
}

// Syncs each folder of the save once: the two files of a pair mostly share one,
// and a folder's second sync in a row finds nothing to write yet still waits for
// the disk to flush its cache, which cost a quarter of a save's time.
void SyncFolders(const std::vector<TPendingFile*>& files) {
  std::vector<struct stat> synced;
  for (const TPendingFile* file : files) {
    struct stat info {};
    if (::fstat(file->Folder.Get(), &info) == 0) {
      if (std::any_of(synced.begin(), synced.end(), [&](const struct stat& s) { return SameFile(s, info); })) {
        continue;
      }
      synced.push_back(info);
    }
    SyncFolder(file->Folder.Get());
  }
}

// Saves the files in order: all are opened and checked, their folders locked, and
// all made ready before the first is committed; a failure takes back those already
// committed, latest first.
TFileResult SaveInOrder(std::vector<TPendingFile*> files) {
  auto abandon = [&](TFileError error) {
    for (TPendingFile* file : files) Tidy(*file, false, false);
    return TFileResult(std::move(error));
  };
  if (auto error = OpenAll(files)) return abandon(*error);
  TFolderLocks locks;
  if (auto error = locks.Take(files)) return abandon(*error);
  if (auto error = RecheckAll(files)) return abandon(*error);
  for (TPendingFile* file : files) {
    if (auto error = Prepare(*file)) return abandon(*error);
  }
  for (std::size_t k = 0; k < files.size(); ++k) {
    if (auto error = Commit(*files[k])) {
      for (std::size_t back = k; back-- > 0;) error->Reason += RollBack(*files[back]);
      SyncFolders(files);
      return abandon(*error);
    }
  }
  for (TPendingFile* file : files) Tidy(*file, true, true);
  SyncFolders(files);
  return std::nullopt;
}

}  // namespace

void SetPatternWriteHook(TWriteHook hook) { WriteHook() = std::move(hook); }

void SetPatternLockWait(std::chrono::milliseconds wait) { lockWait = wait; }

void SetPatternKillStep(int step) {
  killStep = step;
  stepsMade = 0;
}

int PatternSaveSteps() { return stepsMade; }

TFileResult ReadFileStart(const fs::path& path, std::size_t limit, TLongerFile longer,
                          std::string& bytes) {
  // Non-blocking, so that a named pipe given by mistake cannot hang the open.
  TDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.Get() < 0) return ReadErrorOf(path, errno);
  struct stat info {};
  if (::fstat(fd.Get(), &info) != 0) return ReadErrorOf(path, errno);
  if (S_ISDIR(info.st_mode)) return ReadErrorOf(path, EISDIR);
  if (!S_ISREG(info.st_mode)) {
    return TFileError{path, TFileErrorKind::NotReadable, "Not a regular file"};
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
  if (size > limit) return TFileError{path, TFileErrorKind::NotAPattern, "File too large"};
  read.resize(size);
  bytes = std::move(read);
  return std::nullopt;
}

TFileResult LoadPatternFile(const fs::path& path, TCellIndices& cells) {
  // Only the first 1024 bytes matter; the rest of the file is never read.
  std::string bytes;
  if (TFileResult error = ReadFileStart(path, CellCount, TLongerFile::Cut, bytes)) return error;
  TFileResult error = DecodePattern(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
      cells);
  if (error) error->Path = path;
  return error;
}

TFileResult SavePatternPair(const fs::path& base, const TPatternBytes& bytes) {
  TPendingFile text;
  TPendingFile data;
  if (base.empty()) return ErrorOf(base, ENOENT);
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
