// The locks of a save's folders: the user's own, then the shared best-effort one;
// see folderlock.h.
#include "core/save/folderlock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

TFolderLocks::~TFolderLocks() {
  // A shared lock file of the saver's goes while still held, as the own ones do;
  // another user's stays, to be taken again, as the saver may not remove it in a
  // sticky folder, and has no business to elsewhere.
  for (auto held = shared_.rbegin(); held != shared_.rend(); ++held) {
    struct stat now {};
    if (held->Info.st_uid == ::geteuid() &&
        ::fstatat(held->Folder.Get(), kSharedLockName, &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        SameFile(now, held->Info)) {
      run_.Step();
      ::unlinkat(held->Folder.Get(), kSharedLockName, 0);
    }
  }
  shared_.clear();
}

// Takes the shared lock of `folder` if it can until `deadline`, and otherwise goes
// on without it: whatever stands under its name, whoever holds it.
void TFolderLocks::TakeShared(int folder, std::chrono::steady_clock::time_point deadline) {
  TDescriptor at(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
  if (!at.Open()) return;
  for (;;) {
    struct stat found {};
    TDescriptor fd;
    bool made = false;
    if (::fstatat(at.Get(), kSharedLockName, &found, AT_SYMLINK_NOFOLLOW) == 0) {
      // Decided on the entry itself before anything is opened: a link is never
      // followed, a FIFO or device never opened, and another name of some file (a
      // hard link to a pair, say) never taken for a lock.
      if (!S_ISREG(found.st_mode) || found.st_nlink != 1) return;
      fd.Reset(::openat(at.Get(), kSharedLockName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
      if (!fd.Open() && errno != ENOENT) return;
    } else if (errno == ENOENT) {
      run_.Step();
      fd.Reset(::openat(at.Get(), kSharedLockName,
                        O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0444));
      if (!fd.Open() && errno != EEXIST) return;
      made = fd.Open();
      if (made) {
        // Readable by all whatever the umask, so that other users' saves can take it.
        run_.Step();
        ::fchmod(fd.Get(), 0444);
      }
    } else {
      return;
    }
    bool changed = !fd.Open();
    if (fd.Open()) {
      struct stat opened {};
      // The file opened is the one decided on, whatever stood there a moment before.
      if (::fstat(fd.Get(), &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_nlink != 1 ||
          (!made && !SameFile(opened, found))) {
        return;
      }
      if (::flock(fd.Get(), LOCK_EX | LOCK_NB) == 0) {
        // The lock counts only if its file still has the name: a holder removes it.
        struct stat now {};
        if (::fstatat(at.Get(), kSharedLockName, &now, AT_SYMLINK_NOFOLLOW) == 0 &&
            SameFile(now, opened)) {
          shared_.push_back(TShared{std::move(at), std::move(fd), opened});
          return;
        }
        changed = true;
      } else if (errno != EWOULDBLOCK && errno != EINTR) {
        return;
      }
    }
    if (std::chrono::steady_clock::now() >= deadline) return;
    if (!changed) {
      const timespec pause{0, 10'000'000};
      ::nanosleep(&pause, nullptr);
    }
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
  std::vector<struct stat> infos;
  for (const auto& [folder, info] : distinct) infos.push_back(info);
  const int held = own_.Take(infos, std::chrono::steady_clock::now() + run_.LockWait());
  if (held >= 0) {
    return ErrorOf(distinct[static_cast<std::size_t>(held)].first->Target,
                   "Another save holds the folder");
  }
  const auto deadline = std::chrono::steady_clock::now() + kSharedLockWait;
  for (const auto& [folder, info] : distinct) TakeShared(folder->Descriptor, deadline);
  return std::nullopt;
}
