// The save's temporary and backup files and their leftovers; see saveleftovers.h.
#include "core/save/saveleftovers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <vector>

namespace {

constexpr std::size_t kNameMax = 255;
constexpr char kMark[] = ".speckwork-";
constexpr std::size_t kRandomLetters = 6;
constexpr std::size_t kHashLetters = 16;

// FNV-1a: a short, stable fingerprint of a long name.
std::string HashOf(const std::string& text) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const unsigned char c : text) hash = (hash ^ c) * 0x100000001b3ULL;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string letters(kHashLetters, '0');
  for (std::size_t k = 0; k < kHashLetters; ++k)
    letters[kHashLetters - 1 - k] = kHex[(hash >> (4 * k)) & 15];
  return letters;
}

// The mark of a leftover of the file `name` made by a save of the effective user:
// the user's id, "/", and the name (no file name holds a "/").
std::string MarkOf(const std::string& name) { return std::to_string(::geteuid()) + "/" + name; }

// Whether the entry `entry` of `folder` is a temporary or backup file of the file
// `name` that a save of the effective user made: it has the name a save gives one,
// and that user's mark where the file system keeps marks (else the user's owner). A
// user's own file that happens to carry such a name is not, nor is a leftover of
// another user's save, which may still be at work, or not of this user's to judge.
bool IsLeftoverOf(int folder, const std::string& entry, const std::string& name) {
  const std::string prefix = LeftoverPrefix(name);
  if (entry.size() != prefix.size() + kRandomLetters ||
      entry.compare(0, prefix.size(), prefix) != 0) {
    return false;
  }
  TDescriptor fd(::openat(folder, entry.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat info {};
  if (!fd.Open() || ::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  std::string mark(kNameMax + 32, '\0');
  const ssize_t size = ::fgetxattr(fd.Get(), kLeftoverAttribute, mark.data(), mark.size());
  if (size < 0) return errno == ENOTSUP && info.st_uid == ::geteuid();
  mark.resize(static_cast<std::size_t>(size));
  // A mark of an earlier version names the file alone; its maker is taken to be
  // the file's owner.
  if (mark.find('/') == std::string::npos) return mark == name && info.st_uid == ::geteuid();
  return mark == MarkOf(name);
}

// Whether an unnamed file (O_TMPFILE) can be given a name: LinkUnnamed reaches it
// through /proc, which a chroot or a small sandbox may lack. (Naming it by its
// descriptor alone, linkat with AT_EMPTY_PATH, needs a privilege ordinary users
// lack.)
bool CanBeNamed(int fd) {
  struct stat byName {
  }, opened{};
  return ::stat(ProcName(fd).c_str(), &byName) == 0 && ::fstat(fd, &opened) == 0 &&
         SameFile(byName, opened);
}

// Gives an unnamed file (O_TMPFILE) a name in its folder.
int LinkUnnamed(TSaveRun& run, int fd, int folder, const std::string& prefix, std::string& name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string candidate = prefix + RandomLetters();
    run.Step();
    if (::linkat(AT_FDCWD, ProcName(fd).c_str(), folder, candidate.c_str(), AT_SYMLINK_FOLLOW) ==
        0) {
      name = candidate;
      return 0;
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

}  // namespace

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

int Mark(TSaveRun& run, int fd, const std::string& name) {
  const std::string mark = MarkOf(name);
  run.Step();
  if (::fsetxattr(fd, kLeftoverAttribute, mark.data(), mark.size(), 0) == 0) return 0;
  return errno == ENOTSUP ? 0 : errno;
}

bool KeepsMarks(int fd) {
  char probe;
  return ::fgetxattr(fd, kLeftoverAttribute, &probe, 0) >= 0 || errno != ENOTSUP;
}

void Unmark(TSaveRun& run, int fd) {
  char probe;
  if (::fgetxattr(fd, kLeftoverAttribute, &probe, 0) < 0) return;
  run.Step();
  ::fremovexattr(fd, kLeftoverAttribute);
}

// Gives a file the save made mode 0600 where the umask took bits of it: its owner
// must be able to write it, also to mark it.
int MakePrivate(TSaveRun& run, int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return errno;
  if ((info.st_mode & 07777) == 0600) return 0;
  run.Step();
  return ::fchmod(fd, 0600) == 0 ? 0 : errno;
}

int CreateBeside(TSaveRun& run, int folder, const std::string& name, TDescriptor& fd,
                 std::string& made) {
  made.clear();
  run.Step();
  fd.Reset(::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  if (fd.Open()) {
    if (CanBeNamed(fd.Get())) return MakePrivate(run, fd.Get());
    // Where /proc is missing, a named file takes its place.
    fd.Close();
  } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT) {
    return errno;
  }
  const std::string prefix = LeftoverPrefix(name);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string candidate = prefix + RandomLetters();
    run.Step();
    fd.Reset(::openat(folder, candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      0600));
    if (fd.Open()) {
      made = candidate;
      if (const int error = MakePrivate(run, fd.Get())) return error;
      return Mark(run, fd.Get(), name);
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

int NameMade(TSaveRun& run, int folder, const std::string& name, TDescriptor& fd,
             std::string& made) {
  if (!made.empty()) return 0;
  if (const int error = Mark(run, fd.Get(), name)) return error;
  return LinkUnnamed(run, fd.Get(), folder, LeftoverPrefix(name), made);
}

int LinkUnder(TSaveRun& run, int fd, int folder, const std::string& name, std::string& made) {
  return LinkUnnamed(run, fd, folder, LeftoverPrefix(name), made);
}

void RemoveMade(TSaveRun& run, int folder, std::string& made) {
  if (made.empty()) return;
  run.Step();
  ::unlinkat(folder, made.c_str(), 0);
  made.clear();
}

void RemoveLeftoversOf(TSaveRun& run, int folder, const std::string& name) {
  const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;
  DIR* entries = ::fdopendir(listing);
  if (entries == nullptr) {
    ::close(listing);
    return;
  }
  std::vector<std::string> leftovers;
  while (const dirent* entry = ::readdir(entries)) {
    if (IsLeftoverOf(folder, entry->d_name, name)) leftovers.push_back(entry->d_name);
  }
  ::closedir(entries);
  // An old file that a killed save had swapped out keeps its other names: they lose
  // the mark before this one goes.
  for (const std::string& leftover : leftovers) {
    TDescriptor fd(
        ::openat(folder, leftover.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (fd.Open() && ::fstat(fd.Get(), &info) == 0 && info.st_nlink > 1) Unmark(run, fd.Get());
  }
  // Another user's leftover in a shared (sticky) folder cannot be removed; it stays.
  for (std::string& leftover : leftovers) RemoveMade(run, folder, leftover);
}
