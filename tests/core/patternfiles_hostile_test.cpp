// Saves into folders set up as a careless or hostile world would: links that
// point elsewhere or nowhere, shared folders, files and links of other users,
// read-only and hard-linked files, files with an ACL and attributes, and other
// users at the folder's locks. Each case compares the whole folder before and after
// a successful and a failed save. Cases that need a second user run where the tests
// run as root: the save then runs in a child that has become an unprivileged user
// ("nobody"); the other user needs no entry in the user database, and a third (the
// folder's owner, where it is neither) is the system's "daemon".
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "child_guard.h"
#include "core/save/folderlock.h"
#include "core/save/patternfiles.h"
#include "folder_snapshot.h"
#include "held_sysctl.h"
#include "test_files.h"

namespace fs = std::filesystem;

namespace {

// Under root the save runs as "nobody"; the other user and the group they share
// need no entry in the user database.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;
constexpr uid_t kOtherUser = 4243;
constexpr gid_t kSharedGroup = 4242;

bool IsRoot() { return ::geteuid() == 0; }
uid_t SaverUid() { return IsRoot() ? kNobody : ::geteuid(); }
gid_t SaverGid() { return IsRoot() ? kNogroup : ::getegid(); }

// Becomes the saver: nobody, in nogroup and the shared group, under umask 022.
std::string BecomeSaver() {
  ::umask(022);
  if (!IsRoot()) return {};
  const gid_t groups[] = {kSharedGroup};
  if (::setgroups(1, groups) != 0 || ::setgid(kNogroup) != 0 || ::setuid(kNobody) != 0) {
    return std::string("cannot become the saver: ") + std::strerror(errno);
  }
  return {};
}

// Stays root, under umask 022.
std::string KeepRoot() {
  ::umask(022);
  return {};
}

void Write(const fs::path& path, const std::string& bytes, mode_t mode) {
  std::ofstream(path, std::ios::binary) << bytes;
  ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

void Own(const fs::path& path, uid_t uid, gid_t gid) {
  if (IsRoot()) {
    ASSERT_EQ(::lchown(path.c_str(), uid, gid), 0) << path;
  }
}
void OwnBySaver(const fs::path& path) { Own(path, SaverUid(), SaverGid()); }

void Folder(const fs::path& path, mode_t mode) {
  fs::create_directory(path);
  ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

// A lock place of a test's own (TSaveHooks::LockPlace), sticky and open to all as
// /tmp is, removed with everything in it.
class TLockPlace {
 public:
  TLockPlace() {
    std::string name = (fs::temp_directory_path() / "speckwork-locks-XXXXXX").string();
    if (::mkdtemp(name.data()) != nullptr && ::chmod(name.c_str(), 01777) == 0) path_ = name;
  }
  TLockPlace(const TLockPlace&) = delete;
  TLockPlace& operator=(const TLockPlace&) = delete;
  ~TLockPlace() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

// An access ACL that also lets the other user read and write, in the kernel's
// form: version 2, then (tag, permissions, id) entries in tag order.
std::string AclGrantingOtherUser() {
  std::string acl;
  auto put32 = [&](std::uint32_t v) { acl.append(reinterpret_cast<const char*>(&v), 4); };
  auto put16 = [&](std::uint16_t v) { acl.append(reinterpret_cast<const char*>(&v), 2); };
  auto entry = [&](std::uint16_t tag, std::uint16_t perm, std::uint32_t id) {
    put16(tag);
    put16(perm);
    put32(id);
  };
  put32(2);
  entry(0x01, 6, 0xFFFFFFFF);  // owner rw
  entry(0x02, 6, kOtherUser);  // the other user rw
  entry(0x04, 4, 0xFFFFFFFF);  // group r
  entry(0x10, 6, 0xFFFFFFFF);  // mask rw
  entry(0x20, 4, 0xFFFFFFFF);  // others r
  return acl;
}

const std::string kOldText = "old text\r\n";
const char kSharedLink[] = "Another user's link in a shared folder";
const std::string kOldData = std::string(1024, '\x03') + "\n";

TPatternBytes NewPair() {
  TCellSamples samples{};
  for (int n = 0; n < 1024; ++n) samples[n] = Palette[(n * 5 + n / 32) % 9];
  return ColorPatternBytes(samples);
}

// Fails a data file's write after half of it reached the file, as an I/O error
// would; a file written in place is then really damaged and must be put back.
int HalfThenFail(const fs::path& target, int fd, const std::string& bytes) {
  std::size_t size = target.extension() == ".dat" ? bytes.size() / 2 : bytes.size();
  const char* at = bytes.data();
  while (size > 0) {
    const ssize_t written = ::write(fd, at, size);
    if (written <= 0) return errno;
    at += written;
    size -= static_cast<std::size_t>(written);
  }
  return target.extension() == ".dat" ? EIO : 0;
}

struct Hostile {
  const char* Name;
  bool NeedsOtherUser;
  // Builds the world under `root`; the pair is saved as root/w/heart.
  std::function<void(const fs::path& root)> Prepare;
  // A save that must be refused: the file the error names, relative to root.
  std::string Denied = {};
  // Where a successful save's bytes land, relative to root: 't' the text, 'd' the data.
  std::map<std::string, char> Receives = {};
  // Whether the case sets user.* attributes and an ACL in the temporary folder.
  bool NeedsAttributes = false;
  // Whether the save runs as root itself (where the tests run as root) instead of
  // as the unprivileged saver.
  bool AsRoot = false;
  // Whether the case holds fs.protected_symlinks, fs.protected_hardlinks and
  // fs.protected_regular at 0, to show that the save protects itself.
  bool ProtectionsOff = false;
  // Why the save is refused, where it is.
  std::string Reason = "Permission denied";
  // The pair saved, relative to root.
  std::string Base = "w/heart";
  // Link counts a successful save changes (a hard-linked file replaced).
  std::map<std::string, nlink_t> LinksAfter = {};
};

void PrintTo(const Hostile& c, std::ostream* out) { *out << c.Name; }

// The saver's own folder w and its own old pair.
void OwnFolderAndPair(const fs::path& root) {
  Folder(root / "w", 0755);
  OwnBySaver(root / "w");
  Write(root / "w/heart.txt", kOldText, 0644);
  Write(root / "w/heart.dat", kOldData, 0644);
  OwnBySaver(root / "w/heart.txt");
  OwnBySaver(root / "w/heart.dat");
}

// The saver's own private folder with its own private file, which a hostile link
// points at.
void PrivateFileOfTheSaver(const fs::path& root) {
  Folder(root / "private", 0700);
  OwnBySaver(root / "private");
  Write(root / "private/secret.txt", "the saver's secret\n", 0600);
  OwnBySaver(root / "private/secret.txt");
}

// A sticky world-writable folder w in which another user's heart.txt links to
// `target` in the saver's private folder.
void AnotherUsersLinkInAStickyFolder(const fs::path& root, const std::string& target) {
  Folder(root / "w", 01777);
  PrivateFileOfTheSaver(root);
  fs::create_symlink("../private/" + target, root / "w/heart.txt");
  Own(root / "w/heart.txt", kOtherUser, kSharedGroup);
}

// A sticky world-writable folder w of `folderOwner`'s in which `linkOwner`'s
// heart.txt links to the saver's own file elsewhere/heart.txt.
void LinkInAStickyFolder(const fs::path& root, uid_t folderOwner, uid_t linkOwner) {
  Folder(root / "w", 01777);
  Own(root / "w", folderOwner, kSharedGroup);
  Folder(root / "elsewhere", 0755);
  OwnBySaver(root / "elsewhere");
  Write(root / "elsewhere/heart.txt", kOldText, 0640);
  OwnBySaver(root / "elsewhere/heart.txt");
  fs::create_symlink("../elsewhere/heart.txt", root / "w/heart.txt");
  Own(root / "w/heart.txt", linkOwner, kSharedGroup);
}

// A sticky folder w of root's, of mode `mode` and of the shared group, holding a
// 0666 pair of `owner`'s.
void AnotherUsersPairInAStickyFolder(const fs::path& root, mode_t mode, uid_t owner) {
  Folder(root / "w", mode);
  Own(root / "w", 0, kSharedGroup);
  Write(root / "w/heart.txt", kOldText, 0666);
  Write(root / "w/heart.dat", kOldData, 0666);
  Own(root / "w/heart.txt", owner, kSharedGroup);
  Own(root / "w/heart.dat", owner, kSharedGroup);
}

const Hostile kCases[] = {
    {"dangling_link",
     false,
     [](const fs::path& root) {
       OwnFolderAndPair(root);
       Folder(root / "fw", 0755);
       OwnBySaver(root / "fw");
       fs::remove(root / "w/heart.txt");
       fs::create_symlink("../fw/heart.inc", root / "w/heart.txt");
       OwnBySaver(root / "w/heart.txt");
     },
     "",
     {{"fw/heart.inc", 't'}, {"w/heart.dat", 'd'}}},
    {"link_into_another_folder",
     false,
     [](const fs::path& root) {
       OwnFolderAndPair(root);
       Folder(root / "elsewhere", 0755);
       OwnBySaver(root / "elsewhere");
       Write(root / "elsewhere/heart.txt", kOldText, 0640);
       OwnBySaver(root / "elsewhere/heart.txt");
       fs::remove(root / "w/heart.txt");
       fs::create_symlink("../elsewhere/heart.txt", root / "w/heart.txt");
       OwnBySaver(root / "w/heart.txt");
     },
     "",
     {{"elsewhere/heart.txt", 't'}, {"w/heart.dat", 'd'}}},
    // A sticky folder that others may write, a group's (1770) or everyone's
    // (1777): another user's pair, which anyone there may have put there for the
    // saver to write into, is refused, to root too, as fs.protected_regular=2 refuses
    // it (the save refuses by itself, with the setting at 0); the folder owner's pair
    // is written.
    {"sticky_group_folder_with_another_owners_pair",
     true,
     [](const fs::path& root) { AnotherUsersPairInAStickyFolder(root, 01770, kOtherUser); },
     "w/heart.txt",
     {},
     false,
     false,
     true,
     "Another user's file in a shared folder"},
    {"sticky_group_folder_with_the_folder_owners_pair",
     true,
     [](const fs::path& root) { AnotherUsersPairInAStickyFolder(root, 01770, 0); },
     "",
     {{"w/heart.txt", 't'}, {"w/heart.dat", 'd'}},
     false,
     false,
     true},
    {"sticky_world_writable_folder_with_another_owners_pair",
     true,
     [](const fs::path& root) { AnotherUsersPairInAStickyFolder(root, 01777, kOtherUser); },
     "w/heart.txt",
     {},
     false,
     false,
     true,
     "Another user's file in a shared folder"},
    {"sticky_world_writable_folder_with_another_owners_pair_saved_by_root",
     true,
     [](const fs::path& root) { AnotherUsersPairInAStickyFolder(root, 01777, kOtherUser); },
     "w/heart.txt",
     {},
     false,
     true,
     true,
     "Another user's file in a shared folder"},
    {"sticky_world_writable_folder_with_the_folder_owners_pair",
     true,
     [](const fs::path& root) { AnotherUsersPairInAStickyFolder(root, 01777, 0); },
     "",
     {{"w/heart.txt", 't'}, {"w/heart.dat", 'd'}}},
    {"another_owners_group_writable_0660_pair",
     true,
     [](const fs::path& root) {
       OwnFolderAndPair(root);
       for (const char* name : {"w/heart.txt", "w/heart.dat"}) {
         ASSERT_EQ(::chmod((root / name).c_str(), 0660), 0);
         Own(root / name, kOtherUser, kSharedGroup);
       }
     },
     "",
     {{"w/heart.txt", 't'}, {"w/heart.dat", 'd'}}},
    {"another_owners_0644_data_file",
     true,
     [](const fs::path& root) {
       OwnFolderAndPair(root);
       Own(root / "w/heart.dat", kOtherUser, kSharedGroup);
     },
     "w/heart.dat",
     {}},
    {"own_read_only_text_file",
     false,
     [](const fs::path& root) {
       OwnFolderAndPair(root);
       ASSERT_EQ(::chmod((root / "w/heart.txt").c_str(), 0444), 0);
     },
     "w/heart.txt",
     {}},
    {"hard_linked_text_file",
     false,
     [](const fs::path& root) {
       OwnFolderAndPair(root);
       Folder(root / "keep", 0755);
       OwnBySaver(root / "keep");
       fs::create_hard_link(root / "w/heart.txt", root / "keep/heart-copy.txt");
     },
     "",
     {{"w/heart.txt", 't'}, {"keep/heart-copy.txt", 't'}, {"w/heart.dat", 'd'}}},
    {"acl_and_user_attributes",
     false,
     [](const fs::path& root) {
       OwnFolderAndPair(root);
       const std::string acl = AclGrantingOtherUser();
       const fs::path text = root / "w/heart.txt";
       ASSERT_EQ(::setxattr(text.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0), 0)
           << std::strerror(errno);
       ASSERT_EQ(::setxattr(text.c_str(), "user.comment", "first draft", 11, 0), 0)
           << std::strerror(errno);
       const fs::path data = root / "w/heart.dat";
       ASSERT_EQ(::setxattr(data.c_str(), "user.origin", "badge", 5, 0), 0) << std::strerror(errno);
     },
     "",
     {{"w/heart.txt", 't'}, {"w/heart.dat", 'd'}},
     true},
    // Another user's link in a sticky world-writable folder is not followed, by the
    // saver nor by root, whether it points to a private file or to nothing yet, or
    // is a folder on the way, as fs.protected_symlinks would have it (the save
    // refuses by itself, with the setting at 0); the saver's own link there and the
    // folder owner's are followed.
    {"another_users_link_in_a_sticky_folder",
     true,
     [](const fs::path& root) { AnotherUsersLinkInAStickyFolder(root, "secret.txt"); },
     "w/heart.txt",
     {},
     false,
     false,
     true,
     kSharedLink},
    {"another_users_link_in_a_sticky_folder_saved_by_root",
     true,
     [](const fs::path& root) { AnotherUsersLinkInAStickyFolder(root, "secret.txt"); },
     "w/heart.txt",
     {},
     false,
     true,
     true,
     kSharedLink},
    {"another_users_dangling_link_in_a_sticky_folder_saved_by_root",
     true,
     [](const fs::path& root) { AnotherUsersLinkInAStickyFolder(root, "planted.txt"); },
     "w/heart.txt",
     {},
     false,
     true,
     true,
     kSharedLink},
    {.Name = "another_users_link_to_a_folder_on_the_way",
     .NeedsOtherUser = true,
     .Prepare =
         [](const fs::path& root) {
           Folder(root / "share", 01777);
           PrivateFileOfTheSaver(root);
           fs::create_symlink("../private", root / "share/w");
           Own(root / "share/w", kOtherUser, kSharedGroup);
         },
     .Denied = "share/w/heart.txt",
     .ProtectionsOff = true,
     .Reason = kSharedLink,
     .Base = "share/w/heart"},
    {.Name = "the_savers_own_link_in_a_sticky_folder",
     .NeedsOtherUser = true,
     .Prepare = [](const fs::path& root) { LinkInAStickyFolder(root, 0, SaverUid()); },
     .Receives = {{"elsewhere/heart.txt", 't'}, {"w/heart.dat", 'd'}},
     .ProtectionsOff = true},
    {.Name = "the_folder_owners_link_in_a_sticky_folder",
     .NeedsOtherUser = true,
     .Prepare = [](const fs::path& root) { LinkInAStickyFolder(root, kOtherUser, kOtherUser); },
     .Receives = {{"elsewhere/heart.txt", 't'}, {"w/heart.dat", 'd'}},
     .ProtectionsOff = true},
    // A hard link another user made in a shared folder to the saver's private file
    // (which fs.protected_hardlinks=0 lets anyone make): the save replaces the name
    // with a new file, and the private file keeps its contents.
    {.Name = "another_users_hard_link_to_the_savers_private_file",
     .NeedsOtherUser = true,
     .Prepare =
         [](const fs::path& root) {
           Folder(root / "w", 01777);
           PrivateFileOfTheSaver(root);
           fs::create_hard_link(root / "private/secret.txt", root / "w/heart.txt");
         },
     .Receives = {{"w/heart.txt", 't'}, {"w/heart.dat", 'd'}},
     .ProtectionsOff = true,
     .LinksAfter = {{"w/heart.txt", 1}, {"private/secret.txt", 1}}},
    {.Name = "another_users_hard_link_to_the_savers_private_file_saved_by_root",
     .NeedsOtherUser = true,
     .Prepare =
         [](const fs::path& root) {
           Folder(root / "w", 01777);
           Folder(root / "private", 0700);
           Write(root / "private/secret.txt", "root's secret\n", 0600);
           fs::create_hard_link(root / "private/secret.txt", root / "w/heart.txt");
         },
     .Receives = {{"w/heart.txt", 't'}, {"w/heart.dat", 'd'}},
     .AsRoot = true,
     .ProtectionsOff = true,
     .LinksAfter = {{"w/heart.txt", 1}, {"private/secret.txt", 1}}},
    // Another member's hard-linked file in a group's folder: the saver can neither
    // replace it (it may not give a file to another user) nor vouch for its other
    // names, so it refuses it rather than write it in place.
    {.Name = "another_owners_hard_linked_file_in_a_group_folder",
     .NeedsOtherUser = true,
     .Prepare =
         [](const fs::path& root) {
           Folder(root / "w", 0770);
           Own(root / "w", 0, kSharedGroup);
           Folder(root / "keep", 0755);
           Write(root / "w/heart.txt", kOldText, 0660);
           Own(root / "w/heart.txt", kOtherUser, kSharedGroup);
           fs::create_hard_link(root / "w/heart.txt", root / "keep/notes.txt");
         },
     .Denied = "w/heart.txt",
     .ProtectionsOff = true,
     .Reason = "A file with other hard links in a shared folder"},
    // A link into another user's 0700 folder leads nowhere the saver may go.
    {"link_into_another_users_private_folder",
     true,
     [](const fs::path& root) {
       OwnFolderAndPair(root);
       Folder(root / "home", 0700);
       Own(root / "home", kOtherUser, kSharedGroup);
       Write(root / "home/notes.txt", kOldText, 0666);
       Own(root / "home/notes.txt", kOtherUser, kSharedGroup);
       fs::remove(root / "w/heart.txt");
       fs::create_symlink("../home/notes.txt", root / "w/heart.txt");
       OwnBySaver(root / "w/heart.txt");
     },
     "w/heart.txt",
     {}},
    // A file without any write bit is refused to root as well.
    {"own_read_only_text_file_saved_by_root",
     true,
     [](const fs::path& root) {
       OwnFolderAndPair(root);
       ASSERT_EQ(::chmod((root / "w/heart.txt").c_str(), 0444), 0);
     },
     "w/heart.txt",
     {},
     false,
     true},
    {"another_owners_read_only_data_file_saved_by_root",
     true,
     [](const fs::path& root) {
       OwnFolderAndPair(root);
       ASSERT_EQ(::chmod((root / "w/heart.dat").c_str(), 0444), 0);
       Own(root / "w/heart.dat", kOtherUser, kSharedGroup);
     },
     "w/heart.dat",
     {},
     false,
     true},
};

class HostileFolder : public testing::TestWithParam<Hostile> {
 protected:
  void SetUp() override {
    if (GetParam().NeedsOtherUser && !IsRoot()) {
      GTEST_SKIP() << "this case needs a second user: it runs where the tests run as root";
    }
    if (GetParam().ProtectionsOff && !protectionsOff_.Hold()) {
      GTEST_SKIP() << "this case holds fs.protected_symlinks, fs.protected_hardlinks and "
                      "fs.protected_regular at 0, which only root may set (and not while another "
                      "test holds one at another value)";
    }
    std::string name = (fs::temp_directory_path() / "speckwork-hostile-XXXXXX").string();
    ASSERT_NE(::mkdtemp(name.data()), nullptr);
    root_ = name;
    ASSERT_EQ(::chmod(root_.c_str(), 0755), 0);
    const std::string reach = InChild(BecomeSaver, [&] {
      return ::access(root_.c_str(), X_OK) == 0 ? std::string("ok") : std::strerror(errno);
    });
    if (reach != "ok") {
      GTEST_SKIP() << "the saver cannot reach " << root_ << " (" << reach
                   << "); set TMPDIR to a folder open to all";
    }
    if (GetParam().NeedsAttributes) {
      const fs::path probe = root_ / "probe";
      std::ofstream(probe) << "x";
      const std::string acl = AclGrantingOtherUser();
      const bool kept =
          ::setxattr(probe.c_str(), "user.probe", "1", 1, 0) == 0 &&
          ::setxattr(probe.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
      fs::remove(probe);
      if (!kept) {
        GTEST_SKIP() << "the temporary folder's file system keeps no user attributes or ACLs";
      }
    }
  }
  void TearDown() override {
    std::error_code ignored;
    if (!root_.empty()) fs::remove_all(root_, ignored);
  }

  // Prepares the world afresh and saves into it as the saver; returns "ok" or the
  // error as "path: reason".
  std::string SaveAsTheSaver(TWriteHook hook) {
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(root_)) fs::remove_all(entry.path(), ignored);
    GetParam().Prepare(root_);
    before_ = SnapshotOf(root_);
    const fs::path base = root_ / GetParam().Base;
    return InChild(GetParam().AsRoot ? KeepRoot : BecomeSaver, [&] {
      const TStatus error =
          SavePatternPair(base, NewPair(), {.Write = hook, .LockPlace = locks_.Path()});
      return error ? error->Path.lexically_relative(root_).string() + ": " + error->Reason
                   : std::string("ok");
    });
  }

  fs::path root_;
  TFolderSnapshot before_;
  TProtectionsOff protectionsOff_;
  // The savers' private lock folders, kept apart from the machine's.
  TLockPlace locks_;
};

TEST_P(HostileFolder, SuccessfulSaveChangesOnlyTheContents) {
  const Hostile& c = GetParam();
  const std::string result = SaveAsTheSaver(nullptr);
  if (!c.Denied.empty()) {
    EXPECT_EQ(result, c.Denied + ": " + c.Reason);
    EXPECT_EQ(SnapshotOf(root_), before_);
    return;
  }
  ASSERT_EQ(result, "ok");
  TFolderSnapshot expected = before_;
  for (const auto& [name, which] : c.Receives) {
    const std::string& bytes = which == 't' ? NewPair().Text : NewPair().Data;
    auto found = expected.find(name);
    if (found != expected.end()) {
      found->second.Bytes = bytes;
    } else if (c.AsRoot) {
      expected[name] = TEntry{'f', bytes, 0644, 0, 0, 1, {}};
    } else {
      expected[name] = TEntry{'f', bytes, 0644, SaverUid(), SaverGid(), 1, {}};
    }
  }
  for (const auto& [name, links] : c.LinksAfter) expected[name].Links = links;
  EXPECT_EQ(SnapshotOf(root_), expected);
}

TEST_P(HostileFolder, FailedSaveChangesNothing) {
  const Hostile& c = GetParam();
  const std::string result = SaveAsTheSaver(HalfThenFail);
  EXPECT_EQ(result,
            (c.Denied.empty() ? "w/heart.dat: Input/output error" : c.Denied + ": " + c.Reason));
  EXPECT_EQ(SnapshotOf(root_), before_);
}

INSTANTIATE_TEST_SUITE_P(EachSetup, HostileFolder, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Hostile>& info) {
                           return std::string(info.param.Name);
                         });

// One file saved the same way: through a dangling link, keeping an ACL and
// attributes, and refused where the saver may not write.
TEST(SingleFileSave, WritesThroughADanglingLink) {
  const TemporaryFolder folder("speckwork-single");
  const fs::path& root = folder.Path();
  fs::create_symlink("out/heart.png", root / "link.png");
  fs::create_directory(root / "out");
  ASSERT_FALSE(SaveFileSafely(root / "link.png", "png bytes"));
  EXPECT_TRUE(fs::is_symlink(root / "link.png"));
  EXPECT_EQ(ReadWholeFile(root / "out/heart.png"), "png bytes");
  EXPECT_EQ(SnapshotOf(root).size(), 3u) << "a temporary file was left";
}

TEST(SingleFileSave, KeepsAttributesAndMode) {
  const TemporaryFolder folder("speckwork-single");
  const fs::path kept = folder.Path() / "heart.png";
  ASSERT_FALSE(SaveFileSafely(kept, "first"));
  if (::setxattr(kept.c_str(), "user.comment", "x", 1, 0) != 0) {
    GTEST_SKIP() << "the temporary folder's file system keeps no user attributes ("
                 << std::strerror(errno) << "); set TMPDIR to one that does";
  }
  ASSERT_EQ(::chmod(kept.c_str(), 0640), 0);
  ASSERT_FALSE(SaveFileSafely(kept, "second"));
  EXPECT_EQ(ReadWholeFile(kept), "second");
  EXPECT_EQ(AttributesOf(kept), (std::map<std::string, std::string>{{"user.comment", "x"}}));
  struct stat info {};
  ASSERT_EQ(::stat(kept.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(SnapshotOf(folder.Path()).size(), 1u) << "a temporary file was left";
}

// The saver's own read-only file.
TEST(SingleFileSave, RefusedOnTheSaversReadOnlyFile) {
  const TemporaryFolder folder("speckwork-single");
  const fs::path& root = folder.Path();
  fs::create_directory(root / "out");
  const fs::path kept = root / "out/heart.png";
  ASSERT_FALSE(SaveFileSafely(kept, "second"));
  ASSERT_EQ(::chmod(kept.c_str(), 0444), 0);
  ASSERT_EQ(::chmod(root.c_str(), 0755), 0);
  OwnBySaver(root / "out");
  OwnBySaver(kept);
  const std::string refused = InChild(BecomeSaver, [&] {
    const TStatus error = SaveFileSafely(kept, "third");
    return error ? error->Reason : std::string("ok");
  });
  EXPECT_EQ(refused, "Permission denied");
  EXPECT_EQ(ReadWholeFile(kept), "second");
}

// ---- Saves racing an attacker, and the folder's locks -------------------------------

// Who a save or another process runs as.
struct TIdentity {
  const char* Name;
  uid_t Uid;
  gid_t Gid;
};

const TIdentity kRoot{"root", 0, 0};
const TIdentity kSaver{"nobody", kNobody, kNogroup};
const TIdentity kOther{"another user", kOtherUser, kSharedGroup};

// The system's "daemon", the third user where a case needs one: the owner of a
// shared folder who is neither the saver nor root.
std::optional<TIdentity> FolderOwner() {
  const passwd* entry = ::getpwnam("daemon");
  if (entry == nullptr || entry->pw_uid == 0) return std::nullopt;
  return TIdentity{"daemon", entry->pw_uid, entry->pw_gid};
}

// Becomes `who` (no supplementary groups) under umask 022; an error text, or nothing.
std::string Become(const TIdentity& who) {
  ::umask(022);
  if (who.Uid == 0) return {};
  if (::setgroups(0, nullptr) != 0 || ::setgid(who.Gid) != 0 || ::setuid(who.Uid) != 0) {
    return std::string("cannot become ") + who.Name + ": " + std::strerror(errno);
  }
  return {};
}

// A fresh folder under the temporary folder that the saver can reach, and a lock
// place of the test's own, removed at the end; skips the test where the saver cannot
// reach them.
class SaverFolder : public testing::Test {
 protected:
  void SetUp() override {
    std::string name = (fs::temp_directory_path() / "speckwork-saver-XXXXXX").string();
    ASSERT_NE(::mkdtemp(name.data()), nullptr);
    root_ = name;
    ASSERT_EQ(::chmod(root_.c_str(), 0755), 0);
    ASSERT_FALSE(locks_.Path().empty());
    const std::string reach = InChild(BecomeSaver, [&] {
      return ::access(root_.c_str(), X_OK) == 0 && ::access(locks_.Path().c_str(), X_OK) == 0
                 ? std::string("ok")
                 : std::strerror(errno);
    });
    if (reach != "ok") {
      GTEST_SKIP() << "the saver cannot reach " << root_ << " (" << reach
                   << "); set TMPDIR to a folder open to all";
    }
  }
  void TearDown() override {
    std::error_code ignored;
    if (!root_.empty()) fs::remove_all(root_, ignored);
  }

  TSaveHooks Hooks(std::chrono::milliseconds wait = kPatternLockWait) const {
    return {.LockWait = wait, .LockPlace = locks_.Path()};
  }

  // Saves NewPair() as `base` in a child that `become` made another user; "ok" or
  // "path: reason".
  std::string SaveAs(const std::function<std::string()>& become, const fs::path& base,
                     const TSaveHooks& hooks) {
    return InChild(become, [&] {
      const TStatus error = SavePatternPair(base, NewPair(), hooks);
      return error ? error->Path.lexically_relative(root_).string() + ": " + error->Reason
                   : std::string("ok");
    });
  }

  // The same with the wait for the user's own lock at 30 s: "ok" only if the save
  // was also over in less than the usual wait (kPatternLockWait), which a save
  // held up by another user's lock would not be.
  std::string SaveWithoutWaiting(const TIdentity& who, const fs::path& base) {
    TSaveHooks hooks = Hooks(std::chrono::seconds(30));
    return InChild([&] { return Become(who); },
                   [&] {
                     const auto start = std::chrono::steady_clock::now();
                     const TStatus error = SavePatternPair(base, NewPair(), hooks);
                     const auto took = std::chrono::steady_clock::now() - start;
                     if (error) {
                       return error->Path.lexically_relative(root_).string() + ": " + error->Reason;
                     }
                     return took < kPatternLockWait ? std::string("ok")
                                                    : std::string("the save waited");
                   });
  }

  // Starts a process of `become`'s user that holds that user's own lock of `folder`
  // (and the shared one), as the user's other save would, until let go.
  bool HoldOwnLock(TOtherProcess& holder, const std::function<std::string()>& become,
                   const fs::path& folder) {
    const fs::path place = locks_.Path();
    return holder.Start([&] { return become().empty(); },
                        [place, folder](TOtherSide& side) {
                          const TSaveHooks hooks{.LockPlace = place};
                          TSaveRun run(hooks);
                          TFolderLocks locks(run);
                          TDescriptor fd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
                          if (!fd.Open() || locks.Take({{fd.Get(), folder / "heart.txt"}})) return;
                          side.Ready();
                          side.WaitForRelease();
                        });
  }

  // Starts a save of `base` as the saver in a child; the child's result comes
  // through `channel` as "ok" or "path: reason".
  pid_t StartSave(const fs::path& base, int& channel) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return -1;
    const TSaveHooks hooks = Hooks();
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(pipeEnds[0]);
      std::string result = BecomeSaver();
      if (result.empty()) {
        const TStatus error = SavePatternPair(base, NewPair(), hooks);
        result =
            error ? error->Path.lexically_relative(root_).string() + ": " + error->Reason : "ok";
      }
      (void)!::write(pipeEnds[1], result.data(), result.size());
      ::_exit(0);
    }
    ::close(pipeEnds[1]);
    channel = pipeEnds[0];
    savers_.Add(child);
    return child;
  }

  // The save's result; a save that has not finished within kChildWait is killed.
  std::string FinishSave(pid_t child, int channel) {
    std::string result;
    const bool finished = ReadAllWithin(channel, result);
    ::close(channel);
    const int status = savers_.Wait(child, finished ? kChildWait : std::chrono::seconds(0));
    if (!finished)
      return "<the save did not finish within " + std::to_string(kChildWait.count()) + " s>";
    if (status == -1 || !WIFEXITED(status)) return "<the saver failed>";
    return result;
  }

  // Whether process `pid` holds `file` open; waits for it at most ten seconds.
  static bool WaitUntilOpen(pid_t pid, const fs::path& file) {
    const fs::path wanted = fs::weakly_canonical(file);
    for (int round = 0; round < 1000; ++round) {
      std::error_code error;
      for (fs::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", error), end;
           !error && it != end; it.increment(error)) {
        std::error_code unreadable;
        if (fs::read_symlink(it->path(), unreadable) == wanted) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  std::vector<std::string> LeftoversIn(const fs::path& folder) const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      if (name.find(".speckwork-") != std::string::npos) found.push_back(name);
    }
    return found;
  }

  // The private lock folders of the user `uid` in the lock place, by name.
  std::vector<std::string> PrivateFoldersOf(uid_t uid) const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(locks_.Path())) {
      struct stat info {};
      const std::string name = entry.path().filename().string();
      if (::lstat(entry.path().c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
          info.st_uid == uid && name.rfind("speckwork-" + std::to_string(uid), 0) == 0) {
        found.push_back(name);
      }
    }
    std::sort(found.begin(), found.end());
    return found;
  }

  fs::path root_;
  TLockPlace locks_;
  // The saves StartSave began, ended by the fixture if a test stops before FinishSave.
  TChildren savers_;
};

// Another save of the saver's holds the folder's own lock while the save, its files
// already opened and checked, waits for it; the attacker swaps the file for a link
// to the saver's private file; and the other save lets go. The save must refuse,
// write nothing through the link, and leave no copy of anything behind.
class SwapWhileWaiting : public SaverFolder, public testing::WithParamInterface<bool> {};

TEST_P(SwapWhileWaiting, IsRefusedAndWritesNothing) {
  const bool inPlace = GetParam();
  PrivateFileOfTheSaver(root_);
  Folder(root_ / "w", 0755);
  Write(root_ / "w/heart.txt", kOldText, 0666);
  Write(root_ / "w/heart.dat", kOldData, 0666);
  if (inPlace) {
    Folder(root_ / "keep", 0755);
    fs::create_hard_link(root_ / "w/heart.txt", root_ / "keep/heart-copy.txt");
    OwnBySaver(root_ / "keep");
  }
  for (const char* name : {"w", "w/heart.txt", "w/heart.dat"}) OwnBySaver(root_ / name);
  const TFolderSnapshot privateBefore = SnapshotOf(root_ / "private");

  TOtherProcess holder;
  ASSERT_TRUE(HoldOwnLock(holder, BecomeSaver, root_ / "w")) << "the other save took no lock";
  int channel = -1;
  const pid_t child = StartSave(root_ / "w/heart", channel);
  ASSERT_GT(child, 0);
  ASSERT_TRUE(WaitUntilOpen(child, root_ / "w/heart.dat")) << "the save never opened its files";
  fs::remove(root_ / "w/heart.txt");
  fs::create_symlink("../private/secret.txt", root_ / "w/heart.txt");
  holder.Release();
  const std::string result = FinishSave(child, channel);

  EXPECT_EQ(result, "w/heart.txt: Changed by another program during the save");
  EXPECT_EQ(SnapshotOf(root_ / "private"), privateBefore);
  EXPECT_EQ(ReadWholeFile(root_ / "w/heart.dat"), kOldData);
  EXPECT_TRUE(fs::is_symlink(root_ / "w/heart.txt"));
  EXPECT_EQ(LeftoversIn(root_ / "w"), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(EachWay, SwapWhileWaiting, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "written_in_place" : "replaced");
                         });

// Temporary and backup files are the saver's alone (mode 0600) while they are
// written: a backup of another group's 0660 file is never readable by the saver's
// group, and a temporary file takes the old file's mode only once complete.
TEST_F(SaverFolder, TemporaryAndBackupFilesAreModeSixHundredWhileWritten) {
  Folder(root_ / "w", 0755);
  Folder(root_ / "keep", 0755);
  Write(root_ / "w/heart.txt", kOldText, 0664);
  Write(root_ / "w/heart.dat", kOldData, 0664);
  fs::create_hard_link(root_ / "w/heart.txt", root_ / "keep/heart-copy.txt");
  for (const char* name : {"w", "keep", "w/heart.txt", "w/heart.dat"}) OwnBySaver(root_ / name);

  const std::string seen = InChild(BecomeSaver, [&] {
    std::set<std::string> modes;
    TSaveHooks hooks = Hooks();
    hooks.Write = [&](const fs::path& target, int fd, const std::string& bytes) {
      struct stat info {};
      ::fstat(fd, &info);
      if (target.extension() == ".dat") {
        modes.insert("temporary " + std::to_string(info.st_mode & 07777) + ";");
      }
      for (const auto& entry : fs::directory_iterator(root_ / "w")) {
        struct stat other {};
        ::lstat(entry.path().c_str(), &other);
        if (entry.path().filename().string().rfind(".heart.txt.speckwork-", 0) == 0) {
          modes.insert("backup " + std::to_string(other.st_mode & 07777) + ";");
        }
      }
      return ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) ? 0
                                                                                           : EIO;
    };
    const TStatus error = SavePatternPair(root_ / "w/heart", NewPair(), hooks);
    std::string all;
    for (const std::string& mode : modes) all += mode;
    return error ? error->Reason : all;
  });
  EXPECT_EQ(seen, "backup " + std::to_string(0600) + ";temporary " + std::to_string(0600) + ";");
  struct stat data {};
  ASSERT_EQ(::stat((root_ / "w/heart.dat").c_str(), &data), 0);
  EXPECT_EQ(data.st_mode & 07777, 0664u) << "the replaced file keeps its mode";
  EXPECT_EQ(ReadWholeFile(root_ / "keep/heart-copy.txt"), NewPair().Text);
}

// The lock files and the private lock folder have their modes whatever the umask
// of the saver: the private lock folder 0700 and its lock file 0600, so that no
// other user can open them, also under a permissive umask; the shared lock 0444,
// so that other users' saves can open it, also under a strict one; and the
// temporary file 0600, the new files taking the umask's mode only once committed.
// A second save finds the folder the first made.
struct Umask {
  const char* Name;
  mode_t Mask;
  bool AsRoot;
};

void PrintTo(const Umask& u, std::ostream* out) { *out << u.Name; }

class LockModes : public SaverFolder, public testing::WithParamInterface<Umask> {};

TEST_P(LockModes, AreTheirOwnWhateverTheUmask) {
  const Umask& c = GetParam();
  if (!IsRoot() && c.AsRoot) GTEST_SKIP() << "a save by root runs where the tests run as root";
  Folder(root_ / "w", 0755);
  if (!c.AsRoot) OwnBySaver(root_ / "w");
  const uid_t saver = c.AsRoot ? 0 : SaverUid();
  const fs::path place = locks_.Path();
  const std::string seen = InChild(
      [&] {
        const std::string error = c.AsRoot ? KeepRoot() : BecomeSaver();
        ::umask(c.Mask);
        return error;
      },
      [&] {
        std::set<std::string> modes;
        TSaveHooks hooks = Hooks();
        hooks.Write = [&](const fs::path&, int fd, const std::string& bytes) {
          struct stat info {};
          ::fstat(fd, &info);
          modes.insert("temporary " + std::to_string(info.st_mode & 07777));
          for (const auto& folder : fs::directory_iterator(place)) {
            struct stat entry {};
            ::lstat(folder.path().c_str(), &entry);
            modes.insert("private folder " + std::to_string(entry.st_mode & 07777));
            for (const auto& lock : fs::directory_iterator(folder.path())) {
              ::lstat(lock.path().c_str(), &entry);
              modes.insert("lock " + std::to_string(entry.st_mode & 07777));
            }
          }
          struct stat shared {};
          if (::lstat((root_ / "w/.speckwork-lock").c_str(), &shared) == 0) {
            modes.insert("shared lock " + std::to_string(shared.st_mode & 07777));
          }
          return ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size())
                     ? 0
                     : EIO;
        };
        std::string all;
        for (const char* base : {"w/first", "w/second"}) {
          modes.clear();
          if (const TStatus error = SavePatternPair(root_ / base, NewPair(), hooks)) {
            return error->Path.lexically_relative(root_).string() + ": " + error->Reason;
          }
          for (const std::string& mode : modes) all += mode + "; ";
          all += "| ";
        }
        return all;
      });
  const std::string each = "lock " + std::to_string(0600) + "; private folder " +
                           std::to_string(0700) + "; shared lock " + std::to_string(0444) +
                           "; temporary " + std::to_string(0600) + "; | ";
  EXPECT_EQ(seen, each + each);
  struct stat made {};
  ASSERT_EQ(::stat((root_ / "w/second.dat").c_str(), &made), 0);
  EXPECT_EQ(made.st_mode & 07777, 0666 & ~c.Mask);
  EXPECT_EQ(PrivateFoldersOf(saver),
            std::vector<std::string>{"speckwork-" + std::to_string(saver)});
  EXPECT_EQ(LeftoversIn(root_ / "w"), std::vector<std::string>{});
  EXPECT_TRUE(fs::is_empty(locks_.Path() / ("speckwork-" + std::to_string(saver))));
}

INSTANTIATE_TEST_SUITE_P(EachUmask, LockModes,
                         testing::Values(Umask{"permissive_umask", 0, false},
                                         Umask{"strict_umask", 0777, false},
                                         Umask{"permissive_umask_as_root", 0, true},
                                         Umask{"strict_umask_as_root", 0777, true}),
                         [](const testing::TestParamInfo<Umask>& info) {
                           return std::string(info.param.Name);
                         });

// Only the saver's own saves can hold the folder: while another save of the saver
// holds its own lock of the folder, the save fails after its wait with "Another save
// holds the folder", in a folder it may read and in one it may only write, with the
// pair untouched, while a save of another user there goes through at once; once let
// go, the save goes through. So also where another user took the name of the
// saver's private lock folder first (a folder of theirs, with a lock file of the
// folder's name in it that they hold; a link to a folder of the saver's; a file):
// the saver's saves still take turns, in a private lock folder of another name, and
// the entry stays as it was. The same for root.
struct Squat {
  const char* Name;
  mode_t FolderMode = 0755;
  // Puts an entry under the name of the private lock folder, as the other user.
  std::function<void(const fs::path& entry, const fs::path& root, const struct stat& w)> Plant =
      nullptr;
  // Whether the other user holds a lock file of the folder's name in it.
  bool Held = false;
};

void PrintTo(const Squat& s, std::ostream* out) { *out << s.Name; }

class OwnLockHeld : public SaverFolder,
                    public testing::WithParamInterface<std::tuple<Squat, bool>> {};

TEST_P(OwnLockHeld, FailsOnlyTheOwnersSaves) {
  const auto& [squat, asRoot] = GetParam();
  if (!IsRoot() && (asRoot || squat.Plant)) {
    GTEST_SKIP() << "this case needs a second user: it runs where the tests run as root";
  }
  const TIdentity saver = asRoot ? kRoot : TIdentity{"the saver", SaverUid(), SaverGid()};
  const std::function<std::string()> become = [saver] { return Become(saver); };
  Folder(root_ / "w", 0777);
  Write(root_ / "w/heart.txt", kOldText, 0666);
  Write(root_ / "w/heart.dat", kOldData, 0666);
  for (const char* name : {"w", "w/heart.txt", "w/heart.dat"})
    Own(root_ / name, saver.Uid, saver.Gid);
  struct stat w {};
  ASSERT_EQ(::stat((root_ / "w").c_str(), &w), 0);
  const std::string name = "speckwork-" + std::to_string(saver.Uid);
  TOtherProcess squatter;
  if (squat.Plant) {
    squat.Plant(locks_.Path() / name, root_, w);
    if (squat.Held) {
      const fs::path held = locks_.Path() / name / OwnLockName(w);
      ASSERT_TRUE(squatter.Start([] { return Become(kOther).empty(); },
                                 [held](TOtherSide& side) {
                                   const int fd = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
                                   if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) return;
                                   side.Ready();
                                   side.WaitForRelease();
                                 }));
    }
  }
  const TFolderSnapshot placeBefore = SnapshotOf(locks_.Path());
  ASSERT_EQ(::chmod((root_ / "w").c_str(), squat.FolderMode), 0);

  TOtherProcess holder;
  ASSERT_TRUE(HoldOwnLock(holder, become, root_ / "w")) << "the other save took no lock";
  EXPECT_EQ(SaveAs(become, root_ / "w/heart", Hooks(std::chrono::milliseconds(300))),
            "w/heart.txt: Another save holds the folder");
  EXPECT_EQ(ReadWholeFile(root_ / "w/heart.txt"), kOldText);
  EXPECT_EQ(ReadWholeFile(root_ / "w/heart.dat"), kOldData);
  if (IsRoot() && !asRoot) {
    // Another user's save goes on.
    EXPECT_EQ(SaveWithoutWaiting(kRoot, root_ / "w/other"), "ok");
  }
  ASSERT_EQ(holder.Release(), 0);
  EXPECT_EQ(SaveAs(become, root_ / "w/heart", Hooks()), "ok");
  EXPECT_EQ(ReadWholeFile(root_ / "w/heart.dat"), NewPair().Data);

  ASSERT_EQ(::chmod((root_ / "w").c_str(), 0755), 0);
  EXPECT_EQ(LeftoversIn(root_ / "w"), std::vector<std::string>{});
  // The squatted entry as it was, and the saver's one private lock folder empty.
  std::vector<std::string> own = PrivateFoldersOf(saver.Uid);
  ASSERT_EQ(own.size(), 1u);
  EXPECT_EQ(own[0].size(), name.size() + (squat.Plant ? 7 : 0)) << own[0];
  EXPECT_TRUE(fs::is_empty(locks_.Path() / own[0]));
  auto squatted = [&](const TFolderSnapshot& place) {
    TFolderSnapshot entry;
    for (const auto& [path, state] : place) {
      if (squat.Plant && (path == name || path.rfind(name + "/", 0) == 0)) entry[path] = state;
    }
    return entry;
  };
  EXPECT_EQ(squatted(SnapshotOf(locks_.Path())), squatted(placeBefore));
}

const Squat kSquats[] = {
    {"readable_folder"},
    {"write_only_folder", 0333},
    {"name_taken_by_a_folder_with_a_held_lock", 0755,
     [](const fs::path& entry, const fs::path&, const struct stat& w) {
       Folder(entry, 0777);
       Own(entry, kOtherUser, kSharedGroup);
       Write(entry / OwnLockName(w), "", 0666);
       Own(entry / OwnLockName(w), kOtherUser, kSharedGroup);
     },
     true},
    {"name_taken_by_a_link_to_a_folder_of_the_savers", 0755,
     [](const fs::path& entry, const fs::path& root, const struct stat&) {
       Folder(root / "savers", 0700);
       OwnBySaver(root / "savers");
       fs::create_symlink(root / "savers", entry);
       Own(entry, kOtherUser, kSharedGroup);
     }},
    {"name_taken_by_a_file", 0755,
     [](const fs::path& entry, const fs::path&, const struct stat&) {
       Write(entry, "", 0666);
       Own(entry, kOtherUser, kSharedGroup);
     }},
};

INSTANTIATE_TEST_SUITE_P(EachPlace, OwnLockHeld,
                         testing::Combine(testing::ValuesIn(kSquats), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<Squat, bool>>& info) {
                           return std::string(std::get<0>(info.param).Name) +
                                  (std::get<1>(info.param) ? "_saved_by_root" : "_saved_by_a_user");
                         });

// An append-only (chattr +a) hard-linked file cannot be opened for writing: the
// save says why in the system's words and leaves no backup, since nothing changed.
TEST_F(SaverFolder, AppendOnlyFileIsRefusedWithoutABackup) {
  Folder(root_ / "w", 0755);
  Folder(root_ / "keep", 0755);
  Write(root_ / "w/heart.txt", kOldText, 0644);
  Write(root_ / "w/heart.dat", kOldData, 0644);
  fs::create_hard_link(root_ / "w/heart.txt", root_ / "keep/heart-copy.txt");
  for (const char* name : {"w", "keep", "w/heart.txt", "w/heart.dat"}) OwnBySaver(root_ / name);
  const int fd = ::open((root_ / "w/heart.txt").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  int flags = 0;
  const bool set = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                   (flags |= FS_APPEND_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
  if (!set) {
    ::close(fd);
    GTEST_SKIP() << "cannot make a file append-only here (" << std::strerror(errno)
                 << "): it takes root and a file system with chattr flags";
  }
  const TFolderSnapshot before = SnapshotOf(root_);
  const std::string result = SaveAs(BecomeSaver, root_ / "w/heart", Hooks());
  flags &= ~FS_APPEND_FL;
  ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
  ::close(fd);
  EXPECT_EQ(result, "w/heart.txt: Operation not permitted");
  EXPECT_EQ(SnapshotOf(root_), before);
}

// In a sticky folder the pair's owner cannot remove a backup the saver had to keep;
// the save's message says who can, instead of promising it will go. (The saver's
// own sticky folder, that no one else may write, with another user's 0666 pair in
// it: in one that others may write, another user's pair is refused.)
TEST_F(SaverFolder, KeptBackupInAStickyFolderSaysWhoCanRemoveIt) {
  if (!IsRoot())
    GTEST_SKIP() << "this case needs a second user: it runs where the tests run as root";
  Folder(root_ / "w", 01755);
  OwnBySaver(root_ / "w");
  Write(root_ / "w/heart.txt", kOldText, 0666);
  Write(root_ / "w/heart.dat", kOldData, 0666);
  Own(root_ / "w/heart.txt", kOtherUser, kSharedGroup);
  Own(root_ / "w/heart.dat", kOtherUser, kSharedGroup);
  const std::string result = InChild(BecomeSaver, [&] {
    // Half of the data file itself (not of a temporary file) is written, then it
    // can no longer be written: the old contents cannot be put back.
    TSaveHooks hooks = Hooks();
    hooks.Write = [](const fs::path& target, int fd, const std::string& bytes) {
      struct stat info {};
      if (target.extension() != ".dat" || ::fstat(fd, &info) != 0 || info.st_uid != kOtherUser) {
        return ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) ? 0
                                                                                             : EIO;
      }
      (void)!::write(fd, bytes.data(), bytes.size() / 2);
      const int readOnly = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
      ::dup2(readOnly, fd);
      ::close(readOnly);
      return EIO;
    };
    const TStatus error = SavePatternPair(root_ / "w/heart", NewPair(), hooks);
    return error ? error->Reason : std::string("ok");
  });
  EXPECT_NE(
      result.find("; the old heart.dat is kept as " + (root_ / "w/.heart.dat.speckwork-").string()),
      std::string::npos)
      << result;
  EXPECT_NE(result.find("; in this shared folder only user " + std::to_string(kNobody) +
                        " or the folder's owner can remove it"),
            std::string::npos)
      << result;
}

// ---- Another user at the shared lock -----------------------------------------------

// What another user does at the shared lock of a sticky world-writable folder w of
// the folder owner's (daemon's), holding the owner's 0666 pair: entries planted
// under its name, where the savers may not remove them, and processes of theirs
// that hold the lock file or loop at it. None may stop a save of the folder owner,
// of another user or of root, nor hold it up for longer than a moment: with the
// wait for the own lock set to 30 s, each of two saves in a row must write its pair
// in less than the usual wait (kPatternLockWait), and every planted entry, and
// whatever a link points at, stays as it was.
struct Foreign {
  const char* Name;
  // Puts entries in w before the saves, as root, giving them to the other user.
  std::function<void(const fs::path& w, const fs::path& root)> Plant = nullptr;
  // What a process of the other user does in w while the saves run.
  std::function<void(const fs::path& w, TOtherSide& side)> Act = nullptr;
  // What a save of the user who is neither the folder's owner nor root gets, where
  // it is not "ok".
  std::string UsersResult = "ok";
};

void PrintTo(const Foreign& f, std::ostream* out) { *out << f.Name; }

// The other user's hold on `file` (opened without following a link), until let go.
void HoldFlock(const fs::path& file, TOtherSide& side) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) return;
  side.Ready();
  side.WaitForRelease();
}

const Foreign kForeign[] = {
    {"dangling_link",
     [](const fs::path& w, const fs::path& root) {
       fs::create_symlink(root / "made-through-the-lock", w / kSharedLockName);
     }},
    {"link_to_the_savers_file",
     [](const fs::path& w, const fs::path& root) {
       fs::create_symlink(root / "private/secret.txt", w / kSharedLockName);
     }},
    {"mode_000_file",
     [](const fs::path& w, const fs::path&) { Write(w / kSharedLockName, "", 0); }},
    {"folder", [](const fs::path& w, const fs::path&) { Folder(w / kSharedLockName, 0755); }},
    {"fifo", [](const fs::path& w,
                const fs::path&) { ASSERT_EQ(::mkfifo((w / kSharedLockName).c_str(), 0666), 0); }},
    {"read_only_file",
     [](const fs::path& w, const fs::path&) { Write(w / kSharedLockName, "", 0444); }},
    {"read_only_file_held",
     [](const fs::path& w, const fs::path&) { Write(w / kSharedLockName, "", 0444); },
     [](const fs::path& w, TOtherSide& side) { HoldFlock(w / kSharedLockName, side); }},
    // A lock file left by a killed save of root's, which the other user holds.
    {"roots_lock_file_left_by_a_killed_save_held",
     [](const fs::path& w, const fs::path&) {
       Write(w / kSharedLockName, "", 0444);
       ASSERT_EQ(::lchown((w / kSharedLockName).c_str(), 0, 0), 0);
     },
     [](const fs::path& w, TOtherSide& side) { HoldFlock(w / kSharedLockName, side); }},
    // The other user hard-links a 0666 file of the folder owner's under the lock's
    // name (which fs.protected_hardlinks allows, as the file is theirs to read and
    // write), and holds it.
    {"hard_link_to_another_file_of_the_folder_owners_held", nullptr,
     [](const fs::path& w, TOtherSide& side) {
       if (::link((w / "star.dat").c_str(), (w / kSharedLockName).c_str()) != 0) return;
       HoldFlock(w / kSharedLockName, side);
     }},
    // The same with the pair's own data file: the folder owner and root replace it,
    // leaving the other user's name alone; the user who may not replace it cannot
    // vouch for its other names, and refuses it, at once, rather than write it in
    // place.
    {"hard_link_to_the_pair_held", nullptr,
     [](const fs::path& w, TOtherSide& side) {
       if (::link((w / "heart.dat").c_str(), (w / kSharedLockName).c_str()) != 0) return;
       HoldFlock(w / kSharedLockName, side);
     },
     "w/heart.dat: A file with other hard links in a shared folder"},
    // The other user makes and removes a lock file of theirs in a loop, bounded.
    {"made_and_removed_in_a_loop", nullptr,
     [](const fs::path& w, TOtherSide& side) {
       const fs::path lock = w / kSharedLockName;
       side.Ready();
       for (int round = 0; round < 10'000'000 && !side.Released(); ++round) {
         const int fd = ::open(lock.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
         if (fd >= 0) ::close(fd);
         ::unlink(lock.c_str());
       }
     }},
};

class ForeignLock : public SaverFolder,
                    public testing::WithParamInterface<std::tuple<Foreign, int>> {};

TEST_P(ForeignLock, NeitherStopsNorHoldsUpASave) {
  if (!IsRoot())
    GTEST_SKIP() << "this case needs a second and third user: it runs where the tests run as root";
  const std::optional<TIdentity> owner = FolderOwner();
  if (!owner) GTEST_SKIP() << "this case needs the system user daemon as the folder's owner";
  const auto& [foreign, which] = GetParam();
  const TIdentity savers[] = {*owner, kSaver, kRoot};
  const TIdentity& saver = savers[which];
  Folder(root_ / "w", 01777);
  Own(root_ / "w", owner->Uid, owner->Gid);
  PrivateFileOfTheSaver(root_);
  for (const char* name : {"w/heart.txt", "w/heart.dat", "w/star.dat"}) {
    Write(root_ / name, name[2] == 'h' ? (name[7] == 't' ? kOldText : kOldData) : kOldData, 0666);
    Own(root_ / name, owner->Uid, owner->Gid);
  }
  if (foreign.Plant) {
    foreign.Plant(root_ / "w", root_);
    Own(root_ / "w" / kSharedLockName, kOtherUser, kSharedGroup);
  }
  TOtherProcess other;
  if (foreign.Act) {
    const fs::path w = root_ / "w";
    ASSERT_TRUE(other.Start([] { return Become(kOther).empty(); },
                            [w, act = foreign.Act](TOtherSide& side) { act(w, side); }))
        << "the other user's process did not get going";
  }
  const TFolderSnapshot before = SnapshotOf(root_);

  const bool refused = which == 1 && foreign.UsersResult != "ok";
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("save " + std::to_string(round + 1) + " as " + saver.Name);
    EXPECT_EQ(SaveWithoutWaiting(saver, root_ / "w/heart"),
              which == 1 ? foreign.UsersResult : std::string("ok"));
  }
  other.Release();

  // The pair is the new one (or the old where it was refused), with its owner and
  // mode; everything else as it was, the lock's name too where only entries were
  // planted.
  TFolderSnapshot expected = before;
  TFolderSnapshot after = SnapshotOf(root_);
  for (const char* name : {"w/heart.txt", "w/heart.dat"}) {
    EXPECT_EQ(after[name].Uid, owner->Uid) << name;
    EXPECT_EQ(after[name].Mode, 0666u) << name;
    const std::string& now = std::string(name) == "w/heart.txt" ? NewPair().Text : NewPair().Data;
    EXPECT_EQ(after[name].Bytes, refused ? before.at(name).Bytes : now) << name;
    expected.erase(name);
    after.erase(name);
  }
  if (foreign.Act) {
    expected.erase(std::string("w/") + kSharedLockName);
    after.erase(std::string("w/") + kSharedLockName);
  }
  EXPECT_EQ(after, expected);
}

std::string ForeignCaseName(const testing::TestParamInfo<std::tuple<Foreign, int>>& info) {
  static const char* const kSavers[] = {"_saved_by_the_folder_owner", "_saved_by_another_user",
                                        "_saved_by_root"};
  return std::string(std::get<0>(info.param).Name) + kSavers[std::get<1>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(EachWay, ForeignLock,
                         testing::Combine(testing::ValuesIn(kForeign), testing::Values(0, 1, 2)),
                         ForeignCaseName);

// The other user loops, bounded, opening and locking the shared lock file in a
// sticky world-writable folder of root's (as /tmp), so as to win it in the instant
// between a save making it and locking it, and then holds it for good. Root's saves
// go on, each without waiting, before and after the other user won it.
TEST_F(SaverFolder, LockWonBetweenMakingAndLockingHoldsUpNoSave) {
  if (!IsRoot())
    GTEST_SKIP() << "this case needs a second user: it runs where the tests run as root";
  Folder(root_ / "w", 01777);
  const fs::path lock = root_ / "w" / kSharedLockName;
  TOtherProcess other;
  ASSERT_TRUE(other.Start([] { return Become(kOther).empty(); },
                          [lock](TOtherSide& side) {
                            side.Ready();
                            int held = -1;
                            for (int round = 0; round < 50'000'000 && !side.Released(); ++round) {
                              struct stat opened {
                              }, named{};
                              if (held >= 0) {
                                // Kept while it is still the file under the name.
                                if (::stat(lock.c_str(), &named) == 0 &&
                                    ::fstat(held, &opened) == 0 && named.st_ino == opened.st_ino) {
                                  continue;
                                }
                                ::close(held);
                                held = -1;
                              }
                              const int fd =
                                  ::open(lock.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                              if (fd < 0) continue;
                              if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
                                held = fd;
                              } else {
                                ::close(fd);
                              }
                            }
                          }));
  // Whether the other user holds the lock file that stands there, seen by a lock
  // the test tries and lets go of at once.
  auto heldByTheOther = [&] {
    const int fd = ::open(lock.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
  };
  int saves = 0, after = 0;
  for (; saves < 200 && after < 3; ++saves) {
    SCOPED_TRACE("save " + std::to_string(saves + 1));
    ASSERT_EQ(SaveWithoutWaiting(kRoot, root_ / "w/heart"), "ok");
    if (after > 0 || heldByTheOther()) ++after;
  }
  other.Release();
  EXPECT_EQ(after, 3) << "the other user never won the lock in " << saves << " saves";
  std::cout << "the other user won the lock in save " << saves - after + 1 << "\n";
  EXPECT_EQ(ReadWholeFile(root_ / "w/heart.dat"), NewPair().Data);
}

// ---- A system without /proc ----------------------------------------------------------

// A chroot or a small sandbox may have no /proc. A save there, by root and by an
// ordinary user, in a mount namespace of its own with an empty file system over
// /proc: a new pair, a replaced pair and a file reached through a link are written
// right, temporary files are still 0600 while written and named after their file,
// modes are as with /proc, and nothing is left over.
class WithoutProc : public SaverFolder, public testing::WithParamInterface<bool> {};

TEST_P(WithoutProc, SavesAsWithIt) {
  if (!IsRoot())
    GTEST_SKIP() << "hiding /proc needs a mount namespace: it runs where the tests run as root";
  const bool asRoot = GetParam();
  Folder(root_ / "w", 0755);
  Folder(root_ / "elsewhere", 0755);
  Write(root_ / "w/old.txt", kOldText, 0640);
  Write(root_ / "w/old.dat", kOldData, 0640);
  Write(root_ / "elsewhere/linked.txt", kOldText, 0600);
  fs::create_symlink("../elsewhere/linked.txt", root_ / "w/linked.txt");
  for (const char* name :
       {"w", "elsewhere", "w/old.txt", "w/old.dat", "elsewhere/linked.txt", "w/linked.txt"}) {
    if (!asRoot) OwnBySaver(root_ / name);
  }
  auto hideProc = [&] {
    if (::unshare(CLONE_NEWNS) != 0)
      return std::string("<no mount namespace> ") + std::strerror(errno);
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("none", "/proc", "tmpfs", 0, "size=64k") != 0) {
      return std::string("<cannot hide /proc> ") + std::strerror(errno);
    }
    if (::access("/proc/self/fd", F_OK) == 0) return std::string("/proc is still there");
    return asRoot ? KeepRoot() : BecomeSaver();
  };
  const std::string result = InChild(hideProc, [&] {
    std::string seen;
    TSaveHooks hooks = Hooks();
    hooks.Write = [&](const fs::path&, int fd, const std::string& bytes) {
      struct stat info {
      }, named{};
      ::fstat(fd, &info);
      bool hasName = false;
      for (const char* folder : {"w", "elsewhere"}) {
        for (const auto& entry : fs::directory_iterator(root_ / folder)) {
          hasName = hasName ||
                    (::lstat(entry.path().c_str(), &named) == 0 && named.st_ino == info.st_ino &&
                     entry.path().filename().string().find(".speckwork-") != std::string::npos);
        }
      }
      seen += std::to_string(info.st_mode & 07777) + (hasName ? " named;" : " unnamed;");
      return ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) ? 0
                                                                                           : EIO;
    };
    for (const char* base : {"w/new", "w/old", "w/linked"}) {
      const TStatus error = base == std::string("w/linked")
                                ? SaveFileSafely(root_ / "w/linked.txt", NewPair().Text, hooks)
                                : SavePatternPair(root_ / base, NewPair(), hooks);
      if (error) return error->Path.lexically_relative(root_).string() + ": " + error->Reason;
    }
    return seen;
  });
  if (result.rfind("<no mount namespace>", 0) == 0 || result.rfind("<cannot hide /proc>", 0) == 0) {
    GTEST_SKIP() << result;
  }
  // The two files of each pair and the file through the link, each in a named
  // temporary file of mode 0600 while written.
  std::string expectedSeen;
  for (int k = 0; k < 5; ++k) expectedSeen += std::to_string(0600) + " named;";
  EXPECT_EQ(result, expectedSeen);
  const uid_t uid = asRoot ? 0 : kNobody;
  const gid_t gid = asRoot ? 0 : kNogroup;
  struct TExpected {
    const char* Name;
    std::string Bytes;
    mode_t Mode;
  };
  for (const TExpected& file :
       {TExpected{"w/new.txt", NewPair().Text, 0644}, TExpected{"w/new.dat", NewPair().Data, 0644},
        TExpected{"w/old.txt", NewPair().Text, 0640}, TExpected{"w/old.dat", NewPair().Data, 0640},
        TExpected{"elsewhere/linked.txt", NewPair().Text, 0600}}) {
    SCOPED_TRACE(file.Name);
    struct stat info {};
    ASSERT_EQ(::lstat((root_ / file.Name).c_str(), &info), 0);
    EXPECT_EQ(ReadWholeFile(root_ / file.Name), file.Bytes);
    EXPECT_EQ(info.st_mode & 07777, file.Mode);
    EXPECT_EQ(info.st_uid, uid);
    EXPECT_EQ(info.st_gid, gid);
  }
  EXPECT_TRUE(fs::is_symlink(root_ / "w/linked.txt"));
  EXPECT_EQ(LeftoversIn(root_ / "w"), std::vector<std::string>{});
  EXPECT_EQ(LeftoversIn(root_ / "elsewhere"), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(EachSaver, WithoutProc, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "root" : "ordinary_user");
                         });

}  // namespace
