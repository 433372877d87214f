// One file's checks (savefile.h): what the name leads to, opened once and
// decided on by its descriptor; and the same looked at again under the lock.
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>

#include "core/save/savefile.h"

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

// The folder and the name of an open file, from the name the kernel keeps for it;
// the name is checked to lead to that very file.
TCheck PlaceOf(TPendingFile& file) {
  std::array<char, PATH_MAX + 1> buffer{};
  const ssize_t size =
      ::readlink(ProcName(file.File.Get()).c_str(), buffer.data(), buffer.size() - 1);
  fs::path real;
  if (size >= 0) {
    real = std::string(buffer.data(), static_cast<std::size_t>(size));
  } else {
    // Without /proc (a chroot, a small sandbox) the name is found by reading the
    // links one by one; the check below makes sure it leads to the file opened.
    char* resolved = ::realpath(file.Target.c_str(), nullptr);
    if (resolved == nullptr) return Failed(file.Target, errno);
    real = resolved;
    std::free(resolved);
  }
  if (!real.is_absolute()) return Changed(file.Target);
  file.Place = real.parent_path();
  file.Name = real.filename().string();
  file.Folder.Reset(::open(file.Place.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!file.Folder.Open()) return Failed(file.Target, errno);
  struct stat there {};
  if (::fstatat(file.Folder.Get(), file.Name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 ||
      !SameFile(there, file.Old)) {
    return Changed(file.Target);
  }
  return std::nullopt;
}

// In a sticky world-writable folder (a shared one, as /tmp), a file that neither
// the saver nor the folder's owner owns is refused, to root too: the kernel's
// fs.protected_regular refuses such a file to any program that opens it to make
// it (O_CREAT), since another user may have put it there for the saver to write
// into; a save opens no file with O_CREAT, so it refuses by itself, whatever the
// setting. Its owner could read what the save wrote, and change it afterwards.
TCheck RefuseAnotherUsersSharedFile(const TPendingFile& file) {
  struct stat folder {};
  if (::fstat(file.Folder.Get(), &folder) != 0) return Failed(file.Target, errno);
  const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
  const uid_t owner = file.Old.st_uid;
  if (!shared || owner == ::geteuid() || owner == folder.st_uid) return std::nullopt;
  return Failed(file.Target, "Another user's file in a shared folder");
}

}  // namespace

TCheck Inspect(TPendingFile& file) {
  if (file.Target.empty()) return Failed(file.Target, ENOENT);
  file.GivenName = file.Target.filename().string();
  if (file.GivenName.empty()) return Failed(file.Target, EISDIR);
  file.GivenFolder.Reset(::open(FolderOf(file.Target).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!file.GivenFolder.Open()) return Failed(file.Target, errno);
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
    file.File.Reset(::openat(given, name, O_PATH | O_CLOEXEC));
    bool made = false;
    if (!file.File.Open() && errno == ENOENT) {
      // A dangling link: the kernel makes the file it points to, where it may.
      file.Run->Step();
      file.File.Reset(::openat(given, name, kWriting | O_CREAT, 0600));
      made = true;
    }
    if (!file.File.Open() || ::fstat(file.File.Get(), &file.Old) != 0) {
      return Failed(file.Target, errno);
    }
    // Unless another program made the file at the same instant.
    file.Created = made && S_ISREG(file.Old.st_mode) && file.Old.st_size == 0 &&
                   file.Old.st_uid == ::geteuid() && file.Old.st_nlink == 1;
  } else {
    file.Old = entry;
  }
  file.Existed = !file.Created;
  if (S_ISDIR(file.Old.st_mode)) return Failed(file.Target, EISDIR);
  if (!S_ISREG(file.Old.st_mode)) return Failed(file.Target, "Not a regular file");
  if (file.ThroughLink) {
    if (auto error = PlaceOf(file)) return error;
  } else {
    file.Folder.Reset(::dup(given));
    file.Name = file.GivenName;
    file.Place = FolderOf(file.Target);
  }
  if (file.Created) return std::nullopt;

  // A file that nobody may write is read-only on purpose, for root too.
  if ((file.Old.st_mode & 0222) == 0) return Failed(file.Target, EACCES);
  if (auto error = RefuseAnotherUsersSharedFile(file)) return error;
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
  // Other hard links keep seeing the file only if it is written in place.
  if (file.Old.st_nlink > 1) file.Way = TWay::InPlace;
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
  if (file.ThroughLink) {
    struct stat followed {};
    if (::fstatat(file.GivenFolder.Get(), file.GivenName.c_str(), &followed, 0) != 0 ||
        !SameFile(followed, file.Old)) {
      return Changed(file.Target);
    }
  }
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
  struct stat followed {};
  return !file.ThroughLink ||
         (::fstatat(file.GivenFolder.Get(), file.GivenName.c_str(), &followed, 0) == 0 &&
          SameFile(followed, now));
}
