// The lock that makes saves into one folder take turns, built so that no other
// user can use it to stop or stall a save.
//
// A save holds, for each folder it writes in, an flock on up to two lock files
// there, taken in this order and each waited for until one deadline:
// - the saver's own ".speckwork-lock-UID" (its user id; mode 0600, so no other
//   user but root can open it, let alone hold it), made only where another user's
//   entry stands under the shared lock's name, and then taken by every save of the
//   user while it is there: two saves of one user take turns on it;
// - the shared ".speckwork-lock" (mode 0444), looked at again after the own lock:
//   saves of one user and of different users take turns on it.
// Each is made by the first save that needs it and removed by its holder when
// done; one left by a killed save is taken over by the next.
//
// A lock entry is honoured only if it is trusted: a regular file (checked with
// fstatat without following links, then on the opened descriptor, opened with
// O_NOFOLLOW | O_NONBLOCK) owned by the saver, by the folder's owner or by root.
// Where the folder has no sticky bit, a regular file of any owner is trusted too:
// whoever may write such a folder may already remove or replace every entry in it,
// the pair included, so honouring their lock gives them no power they lack. Any
// other entry under a lock's name (a link, a folder, a FIFO, a file the saver
// cannot open, another user's file in a sticky folder, whoever holds it) is
// ignored: the save neither waits on it nor fails because of it.
//
// What that leaves, since another user's lock file cannot be told from one planted
// to stall the saver: in a sticky folder, a shared lock file made by a user who is
// neither the folder's owner nor root is honoured by that user's saves alone. Saves
// of the folder's owner and of root take turns with everyone's while the shared
// lock file is theirs; saves of two other users take turns with each other only
// then. In a sticky world-writable folder that seldom matters: such users may
// replace only their own files and the folder owner's there (SavePatternPair
// refuses the rest), and each commit is atomic and refuses a file that appeared or
// changed since it was checked, so they cannot mix each other's pair. What can be
// mixed: the folder owner's writable pair, written by two such users at the same
// instant, and one pair written by two members of a group at the same instant in
// the group's sticky (not world-writable) folder. A user who planted an entry
// under the saver's own lock name, in a sticky folder the saver may not clean,
// leaves the saver's own saves taking turns through the shared lock alone, and
// not at all where that one is planted too.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "core/result.h"
#include "core/save/savedisk.h"

class TFolderLock {
 public:
  // The run's Step is called before every call that changes the disk (the crash seam).
  explicit TFolderLock(TSaveRun& run);
  TFolderLock(const TFolderLock&) = delete;
  TFolderLock& operator=(const TFolderLock&) = delete;
  TFolderLock(TFolderLock&& other) noexcept;
  TFolderLock& operator=(TFolderLock&&) = delete;
  // Lets go of the locks, removing the lock files still under their names.
  ~TFolderLock();

  // Takes the locks of the folder open as `folder` (any descriptor, O_PATH too).
  // Returns 0; EWOULDBLOCK when a trusted lock stayed held until `deadline`; or
  // the errno of making a lock file or of the lock itself.
  int Take(int folder, std::chrono::steady_clock::time_point deadline);

 private:
  struct THeld {
    std::string Name;
    int Fd;
    struct stat Info;
  };
  int TakeOne(const std::string& name, mode_t mode, bool make,
              std::chrono::steady_clock::time_point deadline);

  TSaveRun* run_;
  int folder_ = -1;
  struct stat folderInfo_ {};
  std::vector<THeld> held_;
};

// The name of the saver's own lock file: ".speckwork-lock-" and the effective user id.
std::string OwnLockName();

// The locks of every folder a save writes in. Saves into one folder take turns:
// two windows saving the same pair never mix it, and a save may remove its
// file's leftovers knowing no other save is using them.
class TFolderLocks {
 public:
  struct TFolder {
    int Descriptor;                // the folder, open (O_PATH will do)
    std::filesystem::path Target;  // the file written there, named in errors
  };

  explicit TFolderLocks(TSaveRun& run) : run_(run) {}

  // Locks every folder of `folders` (each once, however many files lie in it), in
  // one order for every save, so that two saves never wait on each other, and
  // within the run's LockWait for all of them together. Fails (NotWritable) with
  // the first file whose folder could not be locked: "Another save holds the
  // folder" when a trusted lock stayed held throughout. The locks are let go when
  // this is destroyed.
  TStatus Take(const std::vector<TFolder>& folders);

 private:
  TSaveRun& run_;
  std::vector<TFolderLock> locks_;
};
