// One file's checks (savefile.h): what the name leads to (followed as savepath.h
// says), opened once and decided on by its descriptor; and the same looked at
// again under the lock.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "core/save/savefile.h"
#include "core/save/savepath.h"

namespace fs = std::filesystem;

void TPendingFile::Restart() {
  TPendingFile again;
  again.Run = Run;
  again.Target = Target;
  again.Contents = Contents;
  *this = std::move(again);
}

TError ChangedError(const fs::path& path) {
  return ErrorOf(path, "Changed by another program during the save");
}

namespace {

TCheckFailure Changed(const fs::path& path) { return TCheckFailure{ChangedError(path), true}; }
TCheckFailure Failed(const fs::path& path, int error) {
  return TCheckFailure{ErrorOf(path, error)};
}
TCheckFailure Failed(const fs::path& path, std::string reason) {
  return TCheckFailure{ErrorOf(path, std::move(reason))};
}

TCheckFailure Refused(const fs::path& path, int error) {
  if (error == kSharedFolderLink) return Failed(path, "Another user's link in a shared folder");
  return Failed(path, error);
}

// Whether the given link still leads to the file `wanted`, followed by the rule of
// savepath.h.
bool LinkLeadsTo(const TPendingFile& file, const struct stat& wanted) {
  TWhere where;
  struct stat now {};
  return FollowLink(file.GivenFolder.Get(), FolderOf(file.Target), file.GivenName, where) == 0 &&
         ::fstatat(where.Folder.Get(), where.Name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
         SameFile(now, wanted);
}

// In a sticky folder that others may write (a shared one: world-writable, as /tmp,
// or group-writable, as a team's folder), a file that neither the saver nor the
// folder's owner owns is refused, to root too: the kernel's fs.protected_regular=2
// refuses such a file to any program that opens it to make it (O_CREAT), since
// another user may have put it there for the saver to write into; a save opens no
// existing file with O_CREAT, so it refuses by itself, whatever the setting. Its
// owner could read what the save wrote, and change it afterwards.
TCheck RefuseAnotherUsersSharedFile(const TPendingFile& file, const struct stat& folder) {
  const bool shared =
      (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & (S_IWOTH | S_IWGRP)) != 0;
  const uid_t owner = file.Old.st_uid;
  if (!shared || owner == ::geteuid() || owner == folder.st_uid) return std::nullopt;
  return Failed(file.Target, "Another user's file in a shared folder");
}

// Whether every name in the folder is one the saver (or root) gave: the folder is
// the saver's and no one else may write it. Only there may the other names of a
// hard-linked file be taken for the saver's own, to be kept seeing the file;
// elsewhere the name saved to may be another user's link to any file of the saver's
// (which fs.protected_hardlinks allows wherever it is 0, and to anyone who may read
// and write the file).
bool NamesAreTheSaversIn(const struct stat& folder) {
  return folder.st_uid == ::geteuid() && (folder.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

TCheck Inspect(TPendingFile& file) {
  if (file.Target.empty()) return Failed(file.Target, ENOENT);
  file.GivenName = file.Target.filename().string();
  if (file.GivenName.empty()) return Failed(file.Target, EISDIR);
  if (const int error = OpenFolder(FolderOf(file.Target), file.GivenFolder)) {
    return Refused(file.Target, error);
  }
  const int given = file.GivenFolder.Get();
  const char* name = file.GivenName.c_str();

  struct stat entry {};
  if (::fstatat(given, name, &entry, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) return Failed(file.Target, errno);
    // A new file, made in this folder.
    file.Folder.Reset(::dup(given));
    file.Name = file.GivenName;
    file.Place = FolderOf(file.Target);
    return std::nullopt;
  }
  constexpr int kWriting = O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
  if (S_ISLNK(entry.st_mode)) {
    file.ThroughLink = true;
    TWhere where;
    if (const int error = FollowLink(given, FolderOf(file.Target), file.GivenName, where)) {
      return Refused(file.Target, error);
    }
    file.Folder = std::move(where.Folder);
    file.Name = std::move(where.Name);
    file.Place = std::move(where.Path);
    if (::fstatat(file.Folder.Get(), file.Name.c_str(), &file.Old, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) return Failed(file.Target, errno);
      // A dangling link: the file it points to is made, where the saver may make
      // it, as the kernel would make it through the link; an existing file that
      // took the name in the meantime is never opened this way.
      file.Run->Step();
      file.File.Reset(::openat(file.Folder.Get(), file.Name.c_str(),
                               kWriting | O_CREAT | O_EXCL | O_NOFOLLOW, 0600));
      if (!file.File.Open()) {
        return errno == EEXIST ? Changed(file.Target) : Failed(file.Target, errno);
      }
      file.Created = true;
      if (::fstat(file.File.Get(), &file.Old) != 0) return Failed(file.Target, errno);
      return std::nullopt;
    }
  } else {
    file.Old = entry;
    file.Folder.Reset(::dup(given));
    file.Name = file.GivenName;
    file.Place = FolderOf(file.Target);
  }
  file.Existed = true;
  if (S_ISDIR(file.Old.st_mode)) return Failed(file.Target, EISDIR);
  if (!S_ISREG(file.Old.st_mode)) return Failed(file.Target, "Not a regular file");

  // A file that nobody may write is read-only on purpose, for root too.
  if ((file.Old.st_mode & 0222) == 0) return Failed(file.Target, EACCES);
  struct stat folder {};
  if (::fstat(file.Folder.Get(), &folder) != 0) return Failed(file.Target, errno);
  if (auto error = RefuseAnotherUsersSharedFile(file, folder)) return error;
  // The open for writing asks the kernel whether the saver may write the file.
  const char* real = file.Name.c_str();
  file.File.Reset(::openat(file.Folder.Get(), real, kWriting | O_NOFOLLOW));
  if (!file.File.Open() && errno == EACCES) {
    file.File.Reset(
        ::openat(file.Folder.Get(), real, (kWriting & ~O_RDWR) | O_WRONLY | O_NOFOLLOW));
  }
  if (!file.File.Open()) return errno == ELOOP ? Changed(file.Target) : Failed(file.Target, errno);
  struct stat opened {};
  if (::fstat(file.File.Get(), &opened) != 0) return Failed(file.Target, errno);
  if (!SameFile(opened, file.Old)) return Changed(file.Target);
  file.Old = opened;
  // Other hard links keep seeing the file only if it is written in place, which is
  // done only where they are the saver's own; elsewhere the file is replaced.
  if (file.Old.st_nlink > 1) {
    file.InPlaceAllowed = NamesAreTheSaversIn(folder);
    if (file.InPlaceAllowed) file.Way = TWay::InPlace;
  }
  return std::nullopt;
}

TCheck Recheck(const TPendingFile& file) {
  struct stat now {};
  const bool fresh = !file.Existed && !file.Created;
  if (::fstatat(file.Folder.Get(), file.Name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT && fresh) return std::nullopt;
    if (errno != ENOENT) return Failed(file.Target, errno);
    return Changed(file.Target);
  }
  if (S_ISDIR(now.st_mode)) return Failed(file.Target, EISDIR);
  if (fresh || !SameFile(now, file.Old)) return Changed(file.Target);
  if (file.ThroughLink && !LinkLeadsTo(file, file.Old)) return Changed(file.Target);
  return std::nullopt;
}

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
  return !file.ThroughLink || LinkLeadsTo(file, now);
}
