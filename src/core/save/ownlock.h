// A user's own lock: what makes the saves of one user into one folder take turns,
// kept where no other user can open, make or remove anything.
//
// Where it is: the user's private lock folder in the lock place (/tmp, or
// TSaveHooks::LockPlace), named "speckwork-UID" after the effective user id, or,
// where another user took that name first, "speckwork-UID-XXXXXX" with six random
// letters no one can foresee. A folder there is the user's only if it is a folder
// (found without following a link, opened with O_NOFOLLOW | O_DIRECTORY and checked
// again by fstat) owned by the effective user that lets neither group nor others
// in (a save makes it 0700 whatever its umask). The lock place itself must be root's
// or the user's and, if others may write it, sticky, so that no other user can
// remove or rename what the user made there; the lock place is the same for every
// process of the user, whatever its environment. Every save locks in each of the
// user's private lock folders it finds (one, unless another user took the first
// name); a save that had to make one looks again after making it, so that of two
// saves at least the later one sees the folder of the earlier, and they share one.
//
// What it is: in each private lock folder, one lock file per folder saved into,
// named by that folder's device and inode ("DEV-INO"), so that the lock names the
// folder itself and no path another user could swap; taken with flock, waited for
// until a deadline. A lock file is trusted only as a regular file owned by the
// user, with one link and mode 0600, and the inode locked must be the one checked
// and still stand under its name afterwards; it is made when missing (0600 whatever
// the umask) and removed by its holder when done, one left by a killed save taken
// over by the next. Only the user and root may make entries in a private lock
// folder, so an entry that is no such file is one of the user's own doing and is
// removed. Every save also holds a shared flock on the private lock folder itself; a
// save that cannot make a lock file (no room left, say) takes an exclusive one
// there instead, which keeps out every other save of the user.
//
// Against whom: it keeps apart the saves of one user (and of processes running as
// that user, which may do anything the user may). Root may open anything, and so
// could hold a user's lock; no other user can open, hold, make, remove or replace
// anything in the user's private lock folder, nor make a save wait on or do without
// it: another user's entries in the lock place are never taken for the user's.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/save/descriptor.h"
#include "core/save/savedisk.h"

class TOwnLocks {
 public:
  // The run's Step is called before every call that changes the disk (the crash seam).
  explicit TOwnLocks(TSaveRun& run) : run_(run) {}
  TOwnLocks(const TOwnLocks&) = delete;
  TOwnLocks& operator=(const TOwnLocks&) = delete;
  // Lets go of the locks, removing the lock files still under their names.
  ~TOwnLocks();

  // Takes the user's own locks of the folders described by `folders` (fstat of each,
  // each once, in one order for every save) until `deadline`. Returns the index of
  // the folder whose lock another save of the user kept held until the deadline, or
  // -1: the locks are held, or could not be had at all (Exclusive tells).
  int Take(const std::vector<struct stat>& folders, std::chrono::steady_clock::time_point deadline);

  // Whether the user's other saves are kept out of the folders: false only where
  // no private lock folder could be had (no lock place, no room to make one).
  bool Exclusive() const { return exclusive_; }

 private:
  struct THeldFile {
    std::string Name;
    TDescriptor Fd;
    struct stat Info;
  };
  struct TPrivateFolder {
    std::string Name;
    TDescriptor Fd;  // open for reading, and held with flock
    std::vector<THeldFile> Files;
  };

  void FindPrivateFolders();
  bool Collect(int place, bool listable, const std::string& made);
  TDescriptor Verified(int place, const std::string& name);
  int TakeFile(TPrivateFolder& folder, const std::string& name,
               std::chrono::steady_clock::time_point deadline);
  void LetGoOfFiles(TPrivateFolder& folder);

  TSaveRun& run_;
  std::vector<TPrivateFolder> folders_;
  bool exclusive_ = false;
};

// The name of the user's own lock file of the folder `folder` (its fstat):
// "DEV-INO", its device and inode in decimal.
std::string OwnLockName(const struct stat& folder);
