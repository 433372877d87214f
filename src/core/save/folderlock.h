// The locks of the folders a save writes in, built so that no other user can make
// a save wait, fail or go without its own exclusion.
//
// What they are, and what each guarantees against whom:
// - the user's own lock (ownlock.h): a lock file per folder in the user's private
//   lock folder, which no other user can open, make or remove. The saves of one
//   user into one folder take turns on it, always: two windows of the user saving
//   one pair never mix it, and a save may remove its own user's leftovers of a file
//   knowing that no save of that user is using them. It is waited for at most
//   TSaveHooks::LockWait (kPatternLockWait); then the save fails with "Another save
//   holds the folder", which therefore always means another save of the same user
//   (or a process running as that user, or root).
// - the shared ".speckwork-lock" in the folder itself (mode 0444, so that every
//   user's saves can open it): saves of different users into one folder take turns
//   on it, as far as it goes. Anyone who may write the folder can make, replace,
//   link or hold that name, so it is best-effort only: a save takes it if it is a
//   regular file with one link (checked on the entry, never through a link, and on
//   the descriptor opened with O_NOFOLLOW | O_NONBLOCK), waits at most
//   kSharedLockWait for its holder, and otherwise goes on without it, never failing
//   and never waiting longer, whoever holds or planted it. Without it, what keeps
//   two users' saves of one pair apart is the commit itself: each replaced file
//   goes in atomically, a file that changed since it was checked is refused
//   ("Changed by another program during the save") and the files of the save
//   already committed are taken back only where they still stand, so the pair left
//   is one save's; only a file written in place (another user's file, or one with
//   other hard links) can be mixed by two users writing it at the very same instant.
//   A save removes only its own user's leftovers, never another user's files.
// The own locks are taken first, for every folder, then the shared ones, each kind in
// one order of the folders (device, inode), so that no two saves wait on each other.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <vector>

#include "core/result.h"
#include "core/save/descriptor.h"
#include "core/save/ownlock.h"
#include "core/save/savedisk.h"

// How long a save waits for another user's save on the shared lock of a folder,
// for all its folders together: far longer than a save holds it, short enough that
// one held by anyone else for good costs a save no more than a moment.
inline constexpr std::chrono::milliseconds kSharedLockWait{500};

// The name of the shared lock file in a folder.
inline constexpr char kSharedLockName[] = ".speckwork-lock";

class TFolderLocks {
 public:
  struct TFolder {
    int Descriptor;                // the folder, open (O_PATH will do)
    std::filesystem::path Target;  // the file written there, named in errors
  };

  // The run's Step is called before every call that changes the disk (the crash seam).
  explicit TFolderLocks(TSaveRun& run) : run_(run), own_(run) {}
  TFolderLocks(const TFolderLocks&) = delete;
  TFolderLocks& operator=(const TFolderLocks&) = delete;
  // Lets go of the locks, removing the lock files still under their names.
  ~TFolderLocks();

  // Locks every folder of `folders` (each once, however many files lie in it).
  // Fails (NotWritable, "Another save holds the folder", naming the first file of
  // that folder) only when another save of the same user held the own lock of one
  // of them throughout the run's LockWait; never because of anything another user
  // did.
  TStatus Take(const std::vector<TFolder>& folders);

  // Whether the user's own saves are kept out of every folder, so that the save
  // may remove earlier leftovers of its files there (false only where the user's
  // private lock folder could not be had at all).
  bool Exclusive() const { return own_.Exclusive(); }

 private:
  struct TShared {
    TDescriptor Folder;
    TDescriptor Lock;
    struct stat Info;
  };
  void TakeShared(int folder, std::chrono::steady_clock::time_point deadline);

  TSaveRun& run_;
  TOwnLocks own_;
  std::vector<TShared> shared_;
};
