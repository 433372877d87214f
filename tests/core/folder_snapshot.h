// A picture of everything under a folder that a save may change: every entry's
// type, bytes (or a link's target), mode, owner, group, number of hard links, and
// its user.* attributes and access ACL. Two pictures compare equal only when a
// user could tell no difference.
#pragma once

#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <sstream>
#include <string>

#include "child_guard.h"

struct TEntry {
  char Type = 'f';    // 'f' file, 'd' folder, 'l' symbolic link, 'o' other (a FIFO)
  std::string Bytes;  // a file's contents or a link's target
  mode_t Mode = 0;
  uid_t Uid = 0;
  gid_t Gid = 0;
  nlink_t Links = 1;
  std::map<std::string, std::string> Attributes;
  friend bool operator==(const TEntry&, const TEntry&) = default;
};

inline void PrintTo(const TEntry& e, std::ostream* out) {
  *out << e.Type << " mode " << std::oct << e.Mode << std::dec << " owner " << e.Uid << ":" << e.Gid
       << " links " << e.Links << " bytes " << e.Bytes.size();
  if (e.Type == 'l') *out << " -> " << e.Bytes;
  for (const auto& [name, value] : e.Attributes) *out << " [" << name << " " << value.size() << "]";
}

using TFolderSnapshot = std::map<std::string, TEntry>;

inline std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline std::map<std::string, std::string> AttributesOf(const std::filesystem::path& path) {
  std::map<std::string, std::string> attributes;
  char names[4096];
  const ssize_t size = ::llistxattr(path.c_str(), names, sizeof names);
  for (ssize_t at = 0; size > 0 && at < size;) {
    const std::string name = names + at;
    at += static_cast<ssize_t>(name.size()) + 1;
    if (name.rfind("user.", 0) != 0 && name != "system.posix_acl_access") continue;
    char value[4096];
    const ssize_t length = ::lgetxattr(path.c_str(), name.c_str(), value, sizeof value);
    attributes[name] =
        length < 0 ? "<unreadable>" : std::string(value, static_cast<std::size_t>(length));
  }
  return attributes;
}

inline TFolderSnapshot SnapshotOf(const std::filesystem::path& folder) {
  TFolderSnapshot entries;
  for (const auto& item : std::filesystem::recursive_directory_iterator(folder)) {
    struct stat info {};
    if (::lstat(item.path().c_str(), &info) != 0) continue;
    TEntry entry;
    entry.Mode = info.st_mode & 07777;
    entry.Uid = info.st_uid;
    entry.Gid = info.st_gid;
    entry.Links = S_ISDIR(info.st_mode) ? 1 : info.st_nlink;
    entry.Attributes = AttributesOf(item.path());
    if (S_ISLNK(info.st_mode)) {
      entry.Type = 'l';
      entry.Bytes = std::filesystem::read_symlink(item.path()).string();
      entry.Mode = 0;
    } else if (S_ISDIR(info.st_mode)) {
      entry.Type = 'd';
    } else if (!S_ISREG(info.st_mode)) {
      // A FIFO or device: never opened, which could block.
      entry.Type = 'o';
    } else {
      entry.Bytes = ReadWholeFile(item.path());
    }
    entries[item.path().lexically_relative(folder).string()] = entry;
  }
  return entries;
}

// Runs `body` in a child process and returns what it returned; `Prepare` runs in
// the child first (to take another identity) and may return an error text instead.
// A child that has not finished within kChildWait is killed.
inline std::string InChild(const std::function<std::string()>& prepare,
                           const std::function<std::string()>& body) {
  int channel[2];
  if (::pipe(channel) != 0) return "<no pipe>";
  const pid_t child = ::fork();
  if (child < 0) return "<no fork>";
  if (child == 0) {
    ::close(channel[0]);
    std::string result = prepare();
    if (result.empty()) result = body();
    const char* data = result.data();
    std::size_t left = result.size();
    while (left > 0) {
      const ssize_t written = ::write(channel[1], data, left);
      if (written <= 0) break;
      data += written;
      left -= static_cast<std::size_t>(written);
    }
    ::_exit(0);
  }
  ::close(channel[1]);
  std::string result;
  const bool finished = ReadAllWithin(channel[0], result);
  ::close(channel[0]);
  const int status = WaitForChild(child, finished ? kChildWait : std::chrono::seconds(0));
  if (!finished)
    return "<the child did not finish within " + std::to_string(kChildWait.count()) + " s>";
  if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return "<the child failed>";
  return result;
}
