#include "cli/sourceid.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace fs = std::filesystem;

namespace {

// The CID in the file at `path`, if it holds one.
std::optional<TCid> ReadCid(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  char text[64];
  const ssize_t size = ::read(fd, text, sizeof text);
  ::close(fd);
  if (size < 36) return std::nullopt;
  const TResult<TCid> cid = ParseCid(std::string_view(text, 36));
  if (!cid.Ok()) return std::nullopt;
  return cid.Value();
}

// Writes `cid` to a temporary file beside `path`, synced, and then gives it the
// name: by a link where no file has it yet (so two programs starting together
// keep one CID), by a rename over a file that holds none. False when it failed.
bool KeepCid(const fs::path& path, const TCid& cid) {
  const fs::path folder = path.parent_path();
  std::error_code error;
  fs::create_directories(folder, error);
  std::string temporary = (folder / ".e131-cid-XXXXXX").string();
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return false;
  const std::string text = CidText(cid) + "\n";
  bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                 ::fsync(fd) == 0;
  written = ::close(fd) == 0 && written;
  if (written) ::chmod(temporary.c_str(), 0644);
  bool kept = false;
  if (written) {
    if (::link(temporary.c_str(), path.c_str()) == 0) {
      kept = true;
    } else if (errno == EEXIST) {
      kept = ReadCid(path).has_value() || ::rename(temporary.c_str(), path.c_str()) == 0;
    }
  }
  ::unlink(temporary.c_str());
  return kept;
}

}  // namespace

fs::path StoredCidPath() {
  fs::path config;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
    config = xdg;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    config = fs::path(home) / ".config";
  } else {
    return {};
  }
  return config / "speckwork" / "e131-cid";
}

TCid InstallationCid() {
  const fs::path path = StoredCidPath();
  if (path.empty()) return NewCid();
  if (std::optional<TCid> kept = ReadCid(path)) return *kept;
  const TCid made = NewCid();
  if (KeepCid(path, made)) {
    // Another program may have linked its CID first: the file's is the one.
    if (std::optional<TCid> kept = ReadCid(path)) return *kept;
  }
  return made;
}
