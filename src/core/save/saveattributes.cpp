// Carrying owner, mode, ACL and attributes over to a replacement; see saveattributes.h.
#include "core/save/saveattributes.h"

#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "core/save/saveleftovers.h"

namespace {

constexpr char kAccessAcl[] = "system.posix_acl_access";

bool IsKeptAttribute(const std::string& name) {
  return (name.rfind("user.", 0) == 0 && name != kLeftoverAttribute) || name == kAccessAcl;
}

// The attributes of an open file that a replacement must carry: user.* and the access ACL.
int KeptAttributes(int fd, std::vector<std::pair<std::string, std::string>>& out) {
  const ssize_t size = ::flistxattr(fd, nullptr, 0);
  if (size < 0) return errno == ENOTSUP ? 0 : errno;
  std::string names(static_cast<std::size_t>(size), '\0');
  const ssize_t listed = ::flistxattr(fd, names.data(), names.size());
  if (listed < 0) return errno;
  names.resize(static_cast<std::size_t>(listed));
  for (std::size_t at = 0; at < names.size();) {
    const std::string name = names.c_str() + at;
    at += name.size() + 1;
    if (!IsKeptAttribute(name)) continue;
    const ssize_t length = ::fgetxattr(fd, name.c_str(), nullptr, 0);
    if (length < 0) return errno;
    std::string value(static_cast<std::size_t>(length), '\0');
    const ssize_t got = ::fgetxattr(fd, name.c_str(), value.data(), value.size());
    if (got < 0) return errno;
    value.resize(static_cast<std::size_t>(got));
    out.emplace_back(name, std::move(value));
  }
  return 0;
}

}  // namespace

int TakeOver(TSaveRun& run, int old, const struct stat& oldInfo, int fd) {
  struct stat now {};
  if (::fstat(fd, &now) != 0) return errno;
  if (now.st_uid != oldInfo.st_uid || now.st_gid != oldInfo.st_gid) {
    run.Step();
    if (::fchown(fd, oldInfo.st_uid, oldInfo.st_gid) != 0) return errno;
  }
  // After the owner, since a change of owner may clear set-id bits.
  run.Step();
  if (::fchmod(fd, oldInfo.st_mode & 07777) != 0) return errno;
  std::vector<std::pair<std::string, std::string>> attributes;
  if (const int error = KeptAttributes(old, attributes)) return error;
  bool hasAcl = false;
  for (const auto& [name, value] : attributes) {
    hasAcl = hasAcl || name == kAccessAcl;
    run.Step();
    if (::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0) return errno;
  }
  // A folder's default ACL may have given the new file one that the old had not.
  if (!hasAcl) {
    run.Step();
    if (::fremovexattr(fd, kAccessAcl) != 0 && errno != ENODATA && errno != ENOTSUP) return errno;
    run.Step();
    if (::fchmod(fd, oldInfo.st_mode & 07777) != 0) return errno;
  }
  return 0;
}
