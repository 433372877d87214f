// A user's own lock, in the user's private lock folder; see ownlock.h.
#include "core/save/ownlock.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

constexpr char kPrefix[] = "speckwork-";

std::string OwnFolderName() { return kPrefix + std::to_string(::geteuid()); }

// Whether `name` is one a private lock folder of the user whose first name is
// `own` may have.
bool IsOwnFolderName(const std::string& name, const std::string& own) {
  return name == own || (name.size() == own.size() + 1 + 6 &&
                         name.compare(0, own.size(), own) == 0 && name[own.size()] == '-');
}

// Whether no other user can remove or rename what the effective user makes in the
// lock place: it is root's or the user's, and sticky if others may write it.
bool TrustedPlace(const struct stat& place) {
  if (!S_ISDIR(place.st_mode)) return false;
  if (place.st_uid != 0 && place.st_uid != ::geteuid()) return false;
  return (place.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (place.st_mode & S_ISVTX) != 0;
}

// A lock file a save of the user made and may lock: regular, the user's, one link,
// mode 0600.
bool TrustedFile(const struct stat& file) {
  return S_ISREG(file.st_mode) && file.st_uid == ::geteuid() && file.st_nlink == 1 &&
         (file.st_mode & 07777) == 0600;
}

void Pause() {
  const timespec pause{0, 10'000'000};
  ::nanosleep(&pause, nullptr);
}

// Takes an flock of `kind` on `fd`, trying again until `deadline`; 0, EWOULDBLOCK
// when it stayed held, or the errno of flock.
int FlockUntil(int fd, int kind, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    if (::flock(fd, kind | LOCK_NB) == 0) return 0;
    if (errno != EWOULDBLOCK && errno != EINTR) return errno;
    if (std::chrono::steady_clock::now() >= deadline) return EWOULDBLOCK;
    Pause();
  }
}

}  // namespace

std::string OwnLockName(const struct stat& folder) {
  return std::to_string(folder.st_dev) + "-" + std::to_string(folder.st_ino);
}

TOwnLocks::~TOwnLocks() {
  for (auto folder = folders_.rbegin(); folder != folders_.rend(); ++folder) LetGoOfFiles(*folder);
}

// Each lock file goes while still held, so that no save takes a lock on a file on
// its way out; a save that waited on it finds the name gone, and tries again.
void TOwnLocks::LetGoOfFiles(TPrivateFolder& folder) {
  for (auto held = folder.Files.rbegin(); held != folder.Files.rend(); ++held) {
    struct stat now {};
    if (::fstatat(folder.Fd.Get(), held->Name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        SameFile(now, held->Info)) {
      run_.Step();
      ::unlinkat(folder.Fd.Get(), held->Name.c_str(), 0);
    }
  }
  folder.Files.clear();
}

// The private lock folder `name` of the lock place, open, if it is the user's (see
// ownlock.h); a folder of the user's whose mode lost owner bits to a umask gets 0700.
TDescriptor TOwnLocks::Verified(int place, const std::string& name) {
  struct stat entry {};
  if (::fstatat(place, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(entry.st_mode) ||
      entry.st_uid != ::geteuid() || (entry.st_mode & 077) != 0) {
    return TDescriptor();
  }
  if ((entry.st_mode & 07777) != 0700) {
    // The entry was found a folder of the user's, and no one else may replace it in
    // this place.
    run_.Step();
    if (::fchmodat(place, name.c_str(), 0700, 0) != 0) return TDescriptor();
  }
  TDescriptor fd(::openat(place, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat opened {};
  if (!fd.Open() || ::fstat(fd.Get(), &opened) != 0 || !SameFile(opened, entry) ||
      opened.st_uid != ::geteuid() || (opened.st_mode & 07777) != 0700) {
    return TDescriptor();
  }
  return fd;
}

// Gathers the user's private lock folders of the lock place, in the order of their
// names: every one where the place can be listed, else the first name and `made`.
bool TOwnLocks::Collect(int place, bool listable, const std::string& made) {
  std::vector<std::string> names;
  if (listable) {
    const int listing = ::openat(place, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* entries = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (entries == nullptr) {
      if (listing >= 0) ::close(listing);
      listable = false;
    } else {
      const std::string own = OwnFolderName();
      while (const dirent* entry = ::readdir(entries)) {
        if (IsOwnFolderName(entry->d_name, own)) names.push_back(entry->d_name);
      }
      ::closedir(entries);
    }
  }
  if (!listable) {
    names.push_back(OwnFolderName());
    if (!made.empty()) names.push_back(made);
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  folders_.clear();
  for (const std::string& name : names) {
    TDescriptor fd = Verified(place, name);
    if (fd.Open()) folders_.push_back(TPrivateFolder{name, std::move(fd), {}});
  }
  return !folders_.empty();
}

void TOwnLocks::FindPrivateFolders() {
  const std::string& path = run_.LockPlace().native();
  TDescriptor place(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const bool listable = place.Open();
  if (!listable) place.Reset(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  struct stat info {};
  if (!place.Open() || ::fstat(place.Get(), &info) != 0 || !TrustedPlace(info)) return;
  if (Collect(place.Get(), listable, {})) return;
  // None yet: the first name, or one of random letters where another user took it.
  std::string made = OwnFolderName();
  run_.Step();
  if (::mkdirat(place.Get(), made.c_str(), 0700) != 0 && errno != EEXIST) return;
  if (!Verified(place.Get(), made).Open()) {
    made.clear();
    for (int attempt = 0; attempt < 100 && made.empty(); ++attempt) {
      const std::string candidate = OwnFolderName() + "-" + RandomLetters();
      run_.Step();
      if (::mkdirat(place.Get(), candidate.c_str(), 0700) == 0) {
        made = candidate;
      } else if (errno != EEXIST) {
        return;
      }
    }
  }
  // Looked at again after making one: a save that found none an instant earlier
  // made its own, and every save must lock in a folder the other locks in too.
  Collect(place.Get(), listable, made);
}

// Takes the lock file `name` of a private lock folder: 0 when held, EWOULDBLOCK when
// another save of the user held it until the deadline, or the errno of making it.
int TOwnLocks::TakeFile(TPrivateFolder& folder, const std::string& name,
                        std::chrono::steady_clock::time_point deadline) {
  const int at = folder.Fd.Get();
  const char* entry = name.c_str();
  for (;;) {
    // Every round follows another save's change of the entry or its hold on it;
    // none goes on past the deadline.
    if (std::chrono::steady_clock::now() >= deadline) return EWOULDBLOCK;
    struct stat found {};
    TDescriptor fd;
    if (::fstatat(at, entry, &found, AT_SYMLINK_NOFOLLOW) == 0) {
      const bool ownFile = S_ISREG(found.st_mode) && found.st_uid == ::geteuid() &&
                           found.st_nlink == 1 && (found.st_mode & 07177) == 0;
      if (!ownFile) {
        // Only the user and root make entries here: this is none a save made.
        run_.Step();
        if (::unlinkat(at, entry, S_ISDIR(found.st_mode) ? AT_REMOVEDIR : 0) != 0 &&
            errno != ENOENT) {
          return errno;
        }
        continue;
      }
      if ((found.st_mode & 07777) != 0600) {
        // Made by a save under a strict umask that has not set its mode yet, or
        // was killed before it could.
        run_.Step();
        if (::fchmodat(at, entry, 0600, 0) != 0 && errno != ENOENT) return errno;
        continue;
      }
      fd.Reset(::openat(at, entry, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
      if (!fd.Open()) {
        if (errno == ENOENT) continue;
        return errno;
      }
    } else if (errno == ENOENT) {
      run_.Step();
      fd.Reset(::openat(at, entry,
                        O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
      if (!fd.Open()) {
        if (errno == EEXIST) continue;
        return errno;
      }
      // 0600 whatever the umask, so that the user's next save can open it.
      run_.Step();
      if (::fchmod(fd.Get(), 0600) != 0) return errno;
    } else {
      return errno;
    }
    struct stat opened {};
    if (::fstat(fd.Get(), &opened) != 0) return errno;
    // The file opened is the one decided on, whatever stood there a moment before.
    if (!TrustedFile(opened)) continue;
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) == 0) {
      // The lock counts only if its file still has the name: a holder removes it.
      struct stat now {};
      if (::fstatat(at, entry, &now, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(now, opened)) {
        folder.Files.push_back(THeldFile{name, std::move(fd), opened});
        return 0;
      }
      continue;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) return errno;
    if (std::chrono::steady_clock::now() >= deadline) return EWOULDBLOCK;
    Pause();
  }
}

int TOwnLocks::Take(const std::vector<struct stat>& folders,
                    std::chrono::steady_clock::time_point deadline) {
  FindPrivateFolders();
  exclusive_ = !folders_.empty();
  for (TPrivateFolder& folder : folders_) {
    // Shared by every save of the user; exclusive only for one that could make no
    // lock file.
    int result = FlockUntil(folder.Fd.Get(), LOCK_SH, deadline);
    if (result == EWOULDBLOCK) return 0;
    if (result != 0) {
      exclusive_ = false;
      continue;
    }
    for (std::size_t k = 0; k < folders.size(); ++k) {
      result = TakeFile(folder, OwnLockName(folders[k]), deadline);
      if (result == 0) continue;
      if (result == EWOULDBLOCK) return static_cast<int>(k);
      // No lock file to be had: the whole private lock folder, which keeps every
      // other save of the user out, of any folder.
      LetGoOfFiles(folder);
      ::flock(folder.Fd.Get(), LOCK_UN);
      result = FlockUntil(folder.Fd.Get(), LOCK_EX, deadline);
      if (result == EWOULDBLOCK) return static_cast<int>(k);
      if (result != 0) exclusive_ = false;
      break;
    }
  }
  return -1;
}
