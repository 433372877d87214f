#include "core/save/folderlock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace {

constexpr char kSharedName[] = ".speckwork-lock";

// TakeOne's answer for a lock entry it does not honour: the save goes on.
constexpr int kIgnored = -1;

// Whether a lock entry may make the saver wait: see folderlock.h.
bool Trusted(const struct stat& entry, const struct stat& folder) {
  if (!S_ISREG(entry.st_mode)) return false;
  const uid_t owner = entry.st_uid;
  if (owner == ::geteuid() || owner == folder.st_uid || owner == 0) return true;
  return (folder.st_mode & S_ISVTX) == 0;
}

}  // namespace

std::string OwnLockName() { return std::string(kSharedName) + "-" + std::to_string(::geteuid()); }

TFolderLock::TFolderLock(TSaveRun& run) : run_(&run) {}

TFolderLock::TFolderLock(TFolderLock&& other) noexcept
    : run_(other.run_),
      folder_(std::exchange(other.folder_, -1)),
      folderInfo_(other.folderInfo_),
      held_(std::exchange(other.held_, {})) {}

TFolderLock::~TFolderLock() {
  // Each lock file goes while still held, so that no save takes a lock on a file
  // that is on its way out; a save that waited on it finds the name gone, and
  // tries again.
  for (auto held = held_.rbegin(); held != held_.rend(); ++held) {
    struct stat now {};
    if (::fstatat(folder_, held->Name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        SameFile(now, held->Info)) {
      run_->Step();
      ::unlinkat(folder_, held->Name.c_str(), 0);
    }
  }
  for (const THeld& held : held_) ::close(held.Fd);
  if (folder_ >= 0) ::close(folder_);
}

int TFolderLock::Take(int folder, std::chrono::steady_clock::time_point deadline) {
  folder_ = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
  if (folder_ < 0 || ::fstat(folder_, &folderInfo_) != 0) return errno;
  // The own lock file is made only where the shared one cannot serve (another
  // user's entry stands under its name), which spares the usual save a file made
  // and removed; one that another save of the user made is always waited for.
  // After the own lock the shared one is looked at again and taken if it serves
  // by then: two saves of one user always share one of the two.
  struct stat shared {};
  const bool sharedServes = ::fstatat(folder_, kSharedName, &shared, AT_SYMLINK_NOFOLLOW) == 0
                                ? Trusted(shared, folderInfo_)
                                : errno == ENOENT;
  // The own lock first, then the shared one, in every save: no two saves wait on
  // each other.
  int result = TakeOne(OwnLockName(), 0600, !sharedServes, deadline);
  if (result == 0 || result == kIgnored) result = TakeOne(kSharedName, 0444, true, deadline);
  return result == kIgnored ? 0 : result;
}

// Takes one lock file, making it if it is missing and `make` is set: 0 when held,
// kIgnored for an entry that is not trusted or a missing one not to be made,
// EWOULDBLOCK when a trusted one stayed held until the deadline, or an errno.
int TFolderLock::TakeOne(const std::string& name, mode_t mode, bool make,
                         std::chrono::steady_clock::time_point deadline) {
  const char* entry = name.c_str();
  for (;;) {
    struct stat found {};
    int fd = -1;
    if (::fstatat(folder_, entry, &found, AT_SYMLINK_NOFOLLOW) == 0) {
      // Decided on the entry itself before anything is opened: a link is never
      // followed, and a FIFO or device never opened.
      if (!Trusted(found, folderInfo_)) return kIgnored;
      fd = ::openat(folder_, entry, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      // A file the saver may not open cannot be held by it, nor waited for.
      if (fd < 0 && errno != ENOENT && errno != ELOOP) return kIgnored;
    } else if (errno == ENOENT) {
      if (!make) return kIgnored;
      run_->Step();
      fd = ::openat(folder_, entry,
                    O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
      if (fd < 0 && errno != EEXIST) return errno;
      if (fd >= 0) {
        // The mode whatever the umask: the shared lock readable by all, or a lock
        // file left by a killed save would keep other users' saves out; the own
        // one readable by its owner, so that its next save can open it.
        run_->Step();
        ::fchmod(fd, mode);
      }
    } else {
      return errno;
    }
    // Without a descriptor here, the entry changed under the save's eyes.
    bool changed = fd < 0;
    if (fd >= 0) {
      struct stat opened {};
      // The file opened is the one decided on, whatever stood there a moment before.
      if (::fstat(fd, &opened) != 0 || !Trusted(opened, folderInfo_)) {
        ::close(fd);
        return kIgnored;
      }
      if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        // The lock counts only if its file still has the name: a holder removes it.
        struct stat now {};
        if (::fstatat(folder_, entry, &now, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(now, opened)) {
          held_.push_back(THeld{name, fd, opened});
          return 0;
        }
        changed = true;
      } else if (errno != EWOULDBLOCK && errno != EINTR) {
        const int error = errno;
        ::close(fd);
        return error;
      }
      ::close(fd);
    }
    // Every round follows a trusted holder or another save's change of the entry;
    // none goes on past the deadline.
    if (std::chrono::steady_clock::now() >= deadline) return EWOULDBLOCK;
    if (changed) continue;
    const timespec pause{0, 10'000'000};
    ::nanosleep(&pause, nullptr);
  }
}

TStatus TFolderLocks::Take(const std::vector<TFolder>& folders) {
  std::vector<std::pair<const TFolder*, struct stat>> distinct;
  for (const TFolder& folder : folders) {
    struct stat info {};
    if (::fstat(folder.Descriptor, &info) != 0) return ErrorOf(folder.Target, errno);
    const bool known = std::any_of(distinct.begin(), distinct.end(),
                                   [&](const auto& seen) { return SameFile(seen.second, info); });
    if (!known) distinct.emplace_back(&folder, info);
  }
  std::sort(distinct.begin(), distinct.end(), [](const auto& a, const auto& b) {
    return std::pair(a.second.st_dev, a.second.st_ino) <
           std::pair(b.second.st_dev, b.second.st_ino);
  });
  const auto deadline = std::chrono::steady_clock::now() + run_.LockWait();
  for (const auto& [folder, info] : distinct) {
    TFolderLock& lock = locks_.emplace_back(run_);
    if (const int error = lock.Take(folder->Descriptor, deadline)) {
      if (error == EWOULDBLOCK) return ErrorOf(folder->Target, "Another save holds the folder");
      return ErrorOf(folder->Target, error);
    }
  }
  return std::nullopt;
}
