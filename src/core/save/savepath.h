// How a save follows a path to the file it writes: one part at a time, each
// folder opened with O_PATH | O_NOFOLLOW, so that the kernel follows no link by
// itself. Each symbolic link met on the way is checked and then followed as the
// kernel would follow it (relative to its folder, 40 links at most), with the rule
// of fs.protected_symlinks applied whatever the setting says: in a sticky
// world-writable folder (a shared one, as /tmp) a link is followed only if it
// belongs to the saver or to the folder's owner; anyone may have put any other
// link there, to make the saver write where they chose.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "core/save/descriptor.h"

// What the functions below return, instead of an errno value, for a link in a
// shared folder that they may not follow.
inline constexpr int kSharedFolderLink = -1;

// Where a path leads: the folder holding the entry, open (O_PATH), the entry's name
// there (it need not exist) and the folder's path, for messages.
struct TWhere {
  TDescriptor Folder;
  std::string Name;
  std::filesystem::path Path;
};

// Opens the folder `path` names, following the links on the way by the rule above.
// Returns 0, an errno value, or kSharedFolderLink.
int OpenFolder(const std::filesystem::path& path, TDescriptor& folder);

// Follows the link `name` of `folder` (whose path is `place`) and any link it leads
// to, to the entry at the end, which may be missing (a dangling link): where that
// entry is, or would be made. Returns 0, an errno value, or kSharedFolderLink.
int FollowLink(int folder, const std::filesystem::path& place, const std::string& name,
               TWhere& where);

// Whether a link owned by `owner` may be followed in the folder `folder` (its fstat).
bool MayFollowLink(const struct stat& folder, uid_t owner);
