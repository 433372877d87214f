// One file's commit (savefile.h): its temporary file or backup made ready, the
// swap or the write in place, the way back when a later file of the save fails,
// and the tidying up of what the save made beside it.
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

#include "core/save/saveattributes.h"
#include "core/save/savefile.h"
#include "core/save/saveleftovers.h"

namespace {

// The save's own files beside `file`, made and removed in its folder.
int CreateBeside(TPendingFile& file, TDescriptor& fd, std::string& made) {
  return CreateBeside(*file.Run, file.Folder.Get(), file.Name, fd, made);
}
int Name(TPendingFile& file, TDescriptor& fd, std::string& made) {
  return NameMade(*file.Run, file.Folder.Get(), file.Name, fd, made);
}
void RemoveEntry(const TPendingFile& file, std::string& made) {
  RemoveMade(*file.Run, file.Folder.Get(), made);
}

// Makes a synced copy of the old file beside it, of mode 0600 whatever the old
// file's, kept until the save is over.
int MakeBackup(TPendingFile& file) {
  if (const int error = CreateBeside(file, file.BackupFile, file.Backup)) {
    RemoveEntry(file, file.Backup);
    return error;
  }
  int error = CopyContents(*file.Run, file.File.Get(), file.BackupFile.Get());
  if (error == 0) error = Name(file, file.BackupFile, file.Backup);
  if (error != 0) {
    RemoveEntry(file, file.Backup);
    file.BackupFile.Close();
  }
  return error;
}

// The note for an error when the old contents stay under a name of the save's own.
// In a shared (sticky) folder the owner of the pair may not remove a file the saver
// left there, and is told so rather than promised that it will go.
std::string KeptNote(const TPendingFile& file, const std::string& kept, int error) {
  std::string note = "; the old " + file.Target.filename().string() + " is kept as " +
                     file.Shown(kept).string() + " (" + ReasonOf(error) + ")";
  struct stat folder {
  }, leftover{};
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
  const int error = CopyContents(*file.Run, file.BackupFile.Get(), file.File.Get());
  if (error == 0) return {};
  const std::string note = KeptNote(file, file.Backup, error);
  file.Backup.clear();
  return note;
}

// Whether a replacement may take the old file's owner. A replacement of another
// user's file, once given to that user, is told from that user's own leftovers by
// the mark alone (saveleftovers.h); where the file system keeps no marks it would
// look like one, so such a file is written in place instead.
bool CanCarryOver(const TPendingFile& file) {
  return file.Old.st_uid == ::geteuid() || KeepsMarks(file.New.Get());
}

}  // namespace

TStatus Prepare(TPendingFile& file) {
  if (file.Way == TWay::Replace) {
    int error = CreateBeside(file, file.New, file.Temporary);
    off_t size = 0;
    if (error == 0)
      error = file.Run->WriteContents(file.Target, file.New.Get(), *file.Contents, size);
    if (error == 0) {
      if (file.Existed) {
        if (!CanCarryOver(file) ||
            TakeOver(*file.Run, file.File.Get(), file.Old, file.New.Get()) != 0) {
          if (!file.InPlaceAllowed) {
            RemoveEntry(file, file.Temporary);
            file.New.Close();
            return ErrorOf(file.Target, "A file with other hard links in a shared folder");
          }
          file.Way = TWay::InPlace;
        }
      } else {
        // A new file's mode, as the umask makes it; one its owner may not write is
        // given only once it is committed and unmarked, as a mark needs that right.
        const mode_t mode = 0666 & ~CurrentUmask();
        if ((mode & S_IWUSR) == 0) {
          file.LateMode = mode;
        } else {
          file.Run->Step();
          if (::fchmod(file.New.Get(), mode) != 0) error = errno;
        }
      }
    }
    if (file.Way == TWay::Replace) {
      if (error == 0) error = SyncRetrying(*file.Run, file.New.Get());
      if (error == 0) error = Name(file, file.New, file.Temporary);
      if (error != 0) return ErrorOf(file.Target, error);
      return std::nullopt;
    }
    RemoveEntry(file, file.Temporary);
    file.New.Close();
  }
  if (const int error = MakeBackup(file)) return ErrorOf(file.Target, error);
  // The backup's name must be on disk before the old file is written over.
  SyncFolder(*file.Run, file.Folder.Get());
  return std::nullopt;
}

TStatus Commit(TPendingFile& file) {
  if (TCheck failure = Recheck(file)) return failure->Error;
  const int folder = file.Folder.Get();
  if (file.Way == TWay::InPlace) {
    const int fd = file.File.Get();
    off_t size = 0;
    int error = file.Run->WriteContents(file.Target, fd, *file.Contents, size);
    if (error == 0) {
      file.Run->Step();
      if (::ftruncate(fd, size) != 0) error = errno;
    }
    if (error == 0) error = SyncRetrying(*file.Run, fd);
    if (error == 0) return std::nullopt;
    TError failure = ErrorOf(file.Target, error);
    // A write that changed nothing needs no putting back, and its backup goes.
    if (!SameContents(fd, file.BackupFile.Get())) failure.Reason += PutBackupBack(file);
    return failure;
  }
  if (!file.Existed) {
    // A new file takes the name only if it is still free (or still holds the empty
    // file made through a dangling link).
    file.Run->Step();
    const int result = ::renameat2(folder, file.Temporary.c_str(), folder, file.Name.c_str(),
                                   file.Created ? 0 : RENAME_NOREPLACE);
    if (result != 0 && errno == EINVAL && !file.Created) {
      if (TCheck failure = Recheck(file)) return failure->Error;
      file.Run->Step();
      if (::renameat(folder, file.Temporary.c_str(), folder, file.Name.c_str()) != 0) {
        return ErrorOf(file.Target, errno);
      }
    } else if (result != 0) {
      return errno == EEXIST ? ChangedError(file.Target) : ErrorOf(file.Target, errno);
    }
    file.Temporary.clear();
    Unmark(*file.Run, file.New.Get());
    if (file.LateMode) {
      file.Run->Step();
      if (::fchmod(file.New.Get(), *file.LateMode) != 0) return ErrorOf(file.Target, errno);
    }
    return std::nullopt;
  }
  // The old file carries the mark from before the swap, so that it is known as a
  // leftover from the moment it stands under the temporary name.
  if (const int error = Mark(*file.Run, file.File.Get(), file.Name))
    return ErrorOf(file.Target, error);
  // Swapping keeps the old file whole under the temporary name, ready to be
  // swapped back, without a second name for it.
  file.Run->Step();
  if (::renameat2(folder, file.Temporary.c_str(), folder, file.Name.c_str(), RENAME_EXCHANGE) ==
      0) {
    file.Swapped = true;
    struct stat swapped {};
    if (::fstatat(folder, file.Temporary.c_str(), &swapped, AT_SYMLINK_NOFOLLOW) != 0 ||
        !SameFile(swapped, file.Old)) {
      // Something else stood under the name in the last instant: it goes back.
      file.Run->Step();
      ::renameat2(folder, file.Temporary.c_str(), folder, file.Name.c_str(), RENAME_EXCHANGE);
      file.Swapped = false;
      Unmark(*file.Run, file.File.Get());
      return ChangedError(file.Target);
    }
    Unmark(*file.Run, file.New.Get());
    return std::nullopt;
  }
  const int swapError = errno;
  if (swapError != EINVAL && swapError != ENOSYS && swapError != ENOTSUP) {
    Unmark(*file.Run, file.File.Get());
    return ErrorOf(file.Target, swapError);
  }
  // A file system that cannot swap: keep the old file under a second name (it is
  // the saver's own, as a replace keeps the owner) or, without hard links, a copy.
  if (LinkUnder(*file.Run, file.File.Get(), folder, file.Name, file.Backup) != 0) {
    Unmark(*file.Run, file.File.Get());
    if (const int error = MakeBackup(file)) return ErrorOf(file.Target, error);
  }
  file.Run->Step();
  if (::renameat(folder, file.Temporary.c_str(), folder, file.Name.c_str()) != 0) {
    return ErrorOf(file.Target, errno);
  }
  file.Temporary.clear();
  Unmark(*file.Run, file.New.Get());
  return std::nullopt;
}

std::string RollBack(TPendingFile& file) {
  const int folder = file.Folder.Get();
  if (file.Way == TWay::InPlace) return PutBackupBack(file);
  if (!file.Existed) {
    // The new file goes again, and with it any trace of the save; a dangling link
    // dangles again.
    struct stat now {
    }, made{};
    if (::fstatat(folder, file.Name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        ::fstat(file.New.Get(), &made) == 0 && SameFile(now, made)) {
      file.Run->Step();
      ::unlinkat(folder, file.Name.c_str(), 0);
    }
    return {};
  }
  std::string& old = file.Swapped ? file.Temporary : file.Backup;
  // Taken back only while the name still holds this save's file: one that another
  // user's save (not kept out by the user's own lock) put there since stays, and
  // the old file under the temporary name goes with the save's other files.
  struct stat now {
  }, made{};
  if (::fstatat(folder, file.Name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
      ::fstat(file.New.Get(), &made) != 0 || !SameFile(now, made)) {
    return {};
  }
  // The new contents go back under the temporary name as a marked leftover.
  if (file.Swapped) Mark(*file.Run, file.New.Get(), file.Name);
  file.Run->Step();
  const int result =
      file.Swapped
          ? ::renameat2(folder, file.Temporary.c_str(), folder, file.Name.c_str(), RENAME_EXCHANGE)
          : ::renameat(folder, file.Backup.c_str(), folder, file.Name.c_str());
  if (result == 0) {
    // After a swap back the temporary name holds the new contents again.
    if (!file.Swapped) file.Backup.clear();
    file.Swapped = false;
    Unmark(*file.Run, file.File.Get());
    return {};
  }
  const std::string note = KeptNote(file, old, errno);
  old.clear();
  return note;
}

void Tidy(TPendingFile& file, bool succeeded, bool includingEarlier) {
  // A replaced file that keeps other names carries no mark of the save's on
  // through them.
  if (file.Existed && file.Way == TWay::Replace && file.Old.st_nlink > 1 && file.File.Open()) {
    Unmark(*file.Run, file.File.Get());
  }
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
    if (file.Created &&
        ::fstatat(file.Folder.Get(), file.Name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        SameFile(now, file.Old)) {
      file.Run->Step();
      ::unlinkat(file.Folder.Get(), file.Name.c_str(), 0);
    }
    return;
  }
  if (file.Way == TWay::InPlace) Unmark(*file.Run, file.File.Get());
  if (!includingEarlier) return;
  RemoveLeftoversOf(*file.Run, file.Folder.Get(), file.Name);
}
