// Following a path part by part, with the shared-folder rule for links; see savepath.h.
#include "core/save/savepath.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <deque>

#include "core/save/savedisk.h"

namespace fs = std::filesystem;

namespace {

// As many links as the kernel follows in one path before it gives up with ELOOP.
constexpr int kMostLinks = 40;

constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The parts of a path, without the empty and "." ones; ".." stays.
std::deque<std::string> PartsOf(const std::string& path) {
  std::deque<std::string> parts;
  std::size_t at = 0;
  while (at <= path.size()) {
    const std::size_t end = std::min(path.find('/', at), path.size());
    std::string part = path.substr(at, end - at);
    if (!part.empty() && part != ".") parts.push_back(std::move(part));
    at = end + 1;
  }
  return parts;
}

// A walk along a path: the folder reached, its path for messages, and the links
// followed so far.
struct TWalk {
  TDescriptor At;
  fs::path Path;
  int Links = 0;
};

int StartAt(TWalk& walk, const char* folder, fs::path path) {
  walk.At.Reset(::open(folder, O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!walk.At.Open()) return errno;
  walk.Path = std::move(path);
  return 0;
}

// The path of a folder's parent, for messages: the real one is asked of the kernel
// by the caller where /proc allows.
fs::path ParentOf(const fs::path& path) {
  if (path == "/") return path;
  const fs::path last = path.filename();
  if (path.empty() || last.empty() || last == "." || last == "..") return path / "..";
  const fs::path parent = path.parent_path();
  return parent.empty() ? fs::path(".") : parent;
}

// Puts the target of the link `name` (of walk.At, whose stat is `link`) in front of
// the parts still to walk, where the rule lets it be followed.
int Splice(TWalk& walk, const std::string& name, const struct stat& link,
           std::deque<std::string>& parts) {
  if (++walk.Links > kMostLinks) return ELOOP;
  struct stat folder {};
  if (::fstat(walk.At.Get(), &folder) != 0) return errno;
  if (!MayFollowLink(folder, link.st_uid)) return kSharedFolderLink;
  std::array<char, PATH_MAX> target{};
  const ssize_t size = ::readlinkat(walk.At.Get(), name.c_str(), target.data(), target.size());
  if (size < 0) return errno;
  if (size == 0) return ENOENT;
  if (static_cast<std::size_t>(size) == target.size()) return ENAMETOOLONG;
  const std::string text(target.data(), static_cast<std::size_t>(size));
  std::deque<std::string> more = PartsOf(text);
  parts.insert(parts.begin(), more.begin(), more.end());
  if (text.front() == '/') return StartAt(walk, "/", "/");
  return 0;
}

// Walks `parts` from walk.At. With `last`, the last part is not walked into but
// handed back there (a name that need not exist; "." when the parts end in a folder).
int Walk(TWalk& walk, std::deque<std::string> parts, std::string* last) {
  while (!parts.empty()) {
    std::string part = std::move(parts.front());
    parts.pop_front();
    if (last != nullptr && parts.empty() && part != "..") {
      // The end of the path, unless it is a link to follow further.
      struct stat entry {};
      if (::fstatat(walk.At.Get(), part.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0 ||
          !S_ISLNK(entry.st_mode)) {
        *last = std::move(part);
        return 0;
      }
      if (const int error = Splice(walk, part, entry, parts)) return error;
      if (parts.empty()) {
        last->assign(1, '.');
        return 0;
      }
      continue;
    }
    if (part == "..") {
      TDescriptor up(::openat(walk.At.Get(), "..", kFolderFlags));
      if (!up.Open()) return errno;
      walk.At = std::move(up);
      walk.Path = ParentOf(walk.Path);
      continue;
    }
    struct stat entry {};
    if (::fstatat(walk.At.Get(), part.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    if (S_ISLNK(entry.st_mode)) {
      if (const int error = Splice(walk, part, entry, parts)) return error;
      continue;
    }
    if (!S_ISDIR(entry.st_mode)) return ENOTDIR;
    TDescriptor next(::openat(walk.At.Get(), part.c_str(), kFolderFlags));
    if (!next.Open()) return errno;
    walk.At = std::move(next);
    walk.Path /= part;
  }
  if (last != nullptr) last->assign(1, '.');
  return 0;
}

}  // namespace

bool MayFollowLink(const struct stat& folder, uid_t owner) {
  const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
  return !shared || owner == ::geteuid() || owner == folder.st_uid;
}

int OpenFolder(const fs::path& path, TDescriptor& folder) {
  const std::string& text = path.native();
  // The kernel's own limit on a path given to it.
  if (text.size() >= PATH_MAX) return ENAMETOOLONG;
  // The whole path in one call where it holds no link at all; else, and on any
  // failure (whose reason the walk gives), part by part.
  open_how how{};
  how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_NO_SYMLINKS;
  const long whole = ::syscall(SYS_openat2, AT_FDCWD, text.c_str(), &how, sizeof how);
  if (whole >= 0) {
    folder.Reset(static_cast<int>(whole));
    return 0;
  }
  TWalk walk;
  const bool absolute = !text.empty() && text.front() == '/';
  if (const int error = StartAt(walk, absolute ? "/" : ".", absolute ? "/" : "")) return error;
  if (const int error = Walk(walk, PartsOf(text), nullptr)) return error;
  folder = std::move(walk.At);
  return 0;
}

int FollowLink(int folder, const fs::path& place, const std::string& name, TWhere& where) {
  TWalk walk;
  walk.At.Reset(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
  if (!walk.At.Open()) return errno;
  walk.Path = place;
  std::string last;
  if (const int error = Walk(walk, {name}, &last)) return error;
  // The real path of the folder reached, where /proc tells it.
  std::array<char, PATH_MAX + 1> real{};
  const ssize_t size = ::readlink(ProcName(walk.At.Get()).c_str(), real.data(), real.size() - 1);
  where.Path = size > 0 && real[0] == '/' ? fs::path(std::string(real.data(), size)) : walk.Path;
  where.Folder = std::move(walk.At);
  where.Name = std::move(last);
  return 0;
}
