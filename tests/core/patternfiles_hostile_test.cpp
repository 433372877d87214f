// Saves into folders set up as a careless or hostile world would: links that
// point elsewhere or nowhere, shared folders, files of other users, read-only and
// hard-linked files, files with an ACL and attributes. Each case compares the
// whole folder before and after a successful and a failed save. Cases that need a
// second user run where the tests run as root: the save then runs in a child that
// has become an unprivileged user.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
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

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "child_guard.h"
#include "core/save/patternfiles.h"
#include "folder_snapshot.h"
#include "protected_symlinks.h"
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
  std::string Denied;
  // Where a successful save's bytes land, relative to root: 't' the text, 'd' the data.
  std::map<std::string, char> Receives;
  // Whether the case sets user.* attributes and an ACL in the temporary folder.
  bool NeedsAttributes = false;
  // Whether the save runs as root itself (where the tests run as root) instead of
  // as the unprivileged saver.
  bool AsRoot = false;
  // Whether the case needs fs.protected_symlinks set to 1.
  bool NeedsProtectedLinks = false;
  // Why the save is refused, where it is.
  std::string Reason = "Permission denied";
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
    // A sticky folder of a group: the saver may write another member's pair.
    {"sticky_group_folder_with_another_owners_pair",
     true,
     [](const fs::path& root) { AnotherUsersPairInAStickyFolder(root, 01770, kOtherUser); },
     "",
     {{"w/heart.txt", 't'}, {"w/heart.dat", 'd'}}},
    // A sticky world-writable folder: another user's pair, which anyone may have
    // put there for the saver to write into, is refused, to root too, whether or
    // not fs.protected_regular is set (the save refuses by itself); the folder
    // owner's pair is written.
    {"sticky_world_writable_folder_with_another_owners_pair",
     true,
     [](const fs::path& root) { AnotherUsersPairInAStickyFolder(root, 01777, kOtherUser); },
     "w/heart.txt",
     {},
     false,
     false,
     false,
     "Another user's file in a shared folder"},
    {"sticky_world_writable_folder_with_another_owners_pair_saved_by_root",
     true,
     [](const fs::path& root) { AnotherUsersPairInAStickyFolder(root, 01777, kOtherUser); },
     "w/heart.txt",
     {},
     false,
     true,
     false,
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
    // Links are followed by the kernel only: another user's link in a sticky
    // world-writable folder is not followed (fs.protected_symlinks), by the saver
    // nor by root, whether it points to a private file or to nothing yet.
    {"another_users_link_in_a_sticky_folder",
     true,
     [](const fs::path& root) { AnotherUsersLinkInAStickyFolder(root, "secret.txt"); },
     "w/heart.txt",
     {},
     false,
     false,
     true},
    {"another_users_link_in_a_sticky_folder_saved_by_root",
     true,
     [](const fs::path& root) { AnotherUsersLinkInAStickyFolder(root, "secret.txt"); },
     "w/heart.txt",
     {},
     false,
     true,
     true},
    {"another_users_dangling_link_in_a_sticky_folder_saved_by_root",
     true,
     [](const fs::path& root) { AnotherUsersLinkInAStickyFolder(root, "planted.txt"); },
     "w/heart.txt",
     {},
     false,
     true,
     true},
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
    if (GetParam().NeedsProtectedLinks && !protectedLinks_.Set()) {
      GTEST_SKIP() << "this case needs fs.protected_symlinks=1, which only root may set";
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
    const fs::path base = root_ / "w/heart";
    return InChild(GetParam().AsRoot ? KeepRoot : BecomeSaver, [&] {
      const TStatus error = SavePatternPair(base, NewPair(), {.Write = hook});
      return error ? error->Path.lexically_relative(root_).string() + ": " + error->Reason
                   : std::string("ok");
    });
  }

  fs::path root_;
  TFolderSnapshot before_;
  TProtectedSymlinks protectedLinks_;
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
    } else {
      expected[name] = TEntry{'f', bytes, 0644, SaverUid(), SaverGid(), 1, {}};
    }
  }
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
  ASSERT_FALSE(SavePatternFile(root / "link.png", "png bytes"));
  EXPECT_TRUE(fs::is_symlink(root / "link.png"));
  EXPECT_EQ(ReadWholeFile(root / "out/heart.png"), "png bytes");
  EXPECT_EQ(SnapshotOf(root).size(), 3u) << "a temporary file was left";
}

TEST(SingleFileSave, KeepsAttributesAndMode) {
  const TemporaryFolder folder("speckwork-single");
  const fs::path kept = folder.Path() / "heart.png";
  ASSERT_FALSE(SavePatternFile(kept, "first"));
  if (::setxattr(kept.c_str(), "user.comment", "x", 1, 0) != 0) {
    GTEST_SKIP() << "the temporary folder's file system keeps no user attributes ("
                 << std::strerror(errno) << "); set TMPDIR to one that does";
  }
  ASSERT_EQ(::chmod(kept.c_str(), 0640), 0);
  ASSERT_FALSE(SavePatternFile(kept, "second"));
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
  ASSERT_FALSE(SavePatternFile(kept, "second"));
  ASSERT_EQ(::chmod(kept.c_str(), 0444), 0);
  ASSERT_EQ(::chmod(root.c_str(), 0755), 0);
  OwnBySaver(root / "out");
  OwnBySaver(kept);
  const std::string refused = InChild(BecomeSaver, [&] {
    const TStatus error = SavePatternFile(kept, "third");
    return error ? error->Reason : std::string("ok");
  });
  EXPECT_EQ(refused, "Permission denied");
  EXPECT_EQ(ReadWholeFile(kept), "second");
}

// ---- Saves racing an attacker, and the folder's lock --------------------------------

// A fresh folder under the temporary folder that the saver can reach, removed at
// the end; skips the test where the saver cannot reach it.
class SaverFolder : public testing::Test {
 protected:
  void SetUp() override {
    std::string name = (fs::temp_directory_path() / "speckwork-saver-XXXXXX").string();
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
  }
  void TearDown() override {
    std::error_code ignored;
    if (!root_.empty()) fs::remove_all(root_, ignored);
  }

  // Takes the lock of `folder` as any program that can open its lock file can.
  int HoldLock(const fs::path& folder) {
    const int fd =
        ::open((folder / ".speckwork-lock").c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0444);
    EXPECT_GE(fd, 0) << std::strerror(errno);
    EXPECT_EQ(::flock(fd, LOCK_EX), 0);
    return fd;
  }

  // Starts a save of `base` as the saver in a child; the child's result comes
  // through `channel` as "ok" or "path: reason". The child lets go of the test's
  // `lock`, which it would otherwise share.
  pid_t StartSave(const fs::path& base, int lock, int& channel,
                  std::chrono::milliseconds wait = kPatternLockWait) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return -1;
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(lock);
      ::close(pipeEnds[0]);
      std::string result = BecomeSaver();
      if (result.empty()) {
        const TStatus error = SavePatternPair(base, NewPair(), {.LockWait = wait});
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

  fs::path root_;
  // The saves StartSave began, ended by the fixture if a test stops before FinishSave.
  TChildren savers_;
};

// The attacker holds the folder's lock while the save, its files already opened
// and checked, waits for it; swaps the file for a link to the saver's private
// file; and lets go. The save must refuse, write nothing through the link, and
// leave no copy of anything behind.
class SwapWhileWaiting : public SaverFolder, public testing::WithParamInterface<bool> {};

TEST_P(SwapWhileWaiting, IsRefusedAndWritesNothing) {
  const bool inPlace = GetParam();
  PrivateFileOfTheSaver(root_);
  Folder(root_ / "w", 0777);
  Write(root_ / "w/heart.txt", kOldText, 0666);
  Write(root_ / "w/heart.dat", kOldData, 0666);
  if (inPlace) {
    Folder(root_ / "keep", 0755);
    fs::create_hard_link(root_ / "w/heart.txt", root_ / "keep/heart-copy.txt");
  }
  for (const char* name : {"w", "w/heart.txt", "w/heart.dat"}) OwnBySaver(root_ / name);
  const TFolderSnapshot privateBefore = SnapshotOf(root_ / "private");

  const int lock = HoldLock(root_ / "w");
  int channel = -1;
  const pid_t child = StartSave(root_ / "w/heart", lock, channel);
  ASSERT_GT(child, 0);
  ASSERT_TRUE(WaitUntilOpen(child, root_ / "w/heart.dat")) << "the save never opened its files";
  fs::remove(root_ / "w/heart.txt");
  fs::create_symlink("../private/secret.txt", root_ / "w/heart.txt");
  ::close(lock);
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
    TSaveHooks hooks;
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

// A lock that another program holds makes the save fail after a bounded wait, in a
// folder the saver may read and in one it may only write, with the pair untouched.
class HeldLock : public SaverFolder, public testing::WithParamInterface<mode_t> {};

TEST_P(HeldLock, FailsAfterTheWaitAndChangesNothing) {
  Folder(root_ / "w", 0755);
  Write(root_ / "w/heart.txt", kOldText, 0644);
  Write(root_ / "w/heart.dat", kOldData, 0644);
  for (const char* name : {"w", "w/heart.txt", "w/heart.dat"}) OwnBySaver(root_ / name);
  ASSERT_EQ(::chmod((root_ / "w").c_str(), GetParam()), 0);

  const int lock = HoldLock(root_ / "w");
  int channel = -1;
  const pid_t child = StartSave(root_ / "w/heart", lock, channel, std::chrono::milliseconds(300));
  ASSERT_GT(child, 0);
  const std::string result = FinishSave(child, channel);
  ::close(lock);

  EXPECT_EQ(result, "w/heart.txt: Another save holds the folder");
  EXPECT_EQ(ReadWholeFile(root_ / "w/heart.txt"), kOldText);
  EXPECT_EQ(ReadWholeFile(root_ / "w/heart.dat"), kOldData);
  ASSERT_EQ(::chmod((root_ / "w").c_str(), 0755), 0);
  EXPECT_EQ(LeftoversIn(root_ / "w"), std::vector<std::string>{".speckwork-lock"});
}

INSTANTIATE_TEST_SUITE_P(EachFolder, HeldLock, testing::Values(mode_t{0755}, mode_t{0333}),
                         [](const testing::TestParamInfo<mode_t>& info) {
                           return std::string(info.param == 0333 ? "write_only" : "readable");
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
  const std::string result = InChild(BecomeSaver, [&] {
    const TStatus error = SavePatternPair(root_ / "w/heart", NewPair());
    return error ? error->Path.lexically_relative(root_).string() + ": " + error->Reason : "ok";
  });
  flags &= ~FS_APPEND_FL;
  ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
  ::close(fd);
  EXPECT_EQ(result, "w/heart.txt: Operation not permitted");
  EXPECT_EQ(SnapshotOf(root_), before);
}

// In a sticky shared folder the pair's owner cannot remove a backup the saver had
// to keep; the save's message says who can, instead of promising it will go.
TEST_F(SaverFolder, KeptBackupInAStickyFolderSaysWhoCanRemoveIt) {
  if (!IsRoot())
    GTEST_SKIP() << "this case needs a second user: it runs where the tests run as root";
  // A group's sticky folder: in a world-writable one the other user's pair is refused.
  AnotherUsersPairInAStickyFolder(root_, 01770, kOtherUser);
  const std::string result = InChild(BecomeSaver, [&] {
    // Half of the data file itself (not of a temporary file) is written, then it
    // can no longer be written: the old contents cannot be put back.
    TSaveHooks hooks;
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

// ---- Lock entries another user planted ---------------------------------------------

// Entries that another user put under the names of the lock files (the shared one
// and the saver's own) in a sticky world-writable folder, where the saver may not
// remove them; "held" is a 0444 file of that user's on which a process of theirs
// holds the flock for as long as the save lasts. None may stop or stall the save,
// of an ordinary user or of root: with the wait for a lock set to 30 s, the save
// must write its pair in less than the usual wait (kPatternLockWait), and leave
// every planted entry, and whatever a link points at, as it was.
struct Planted {
  const char* Name;
  std::function<void(const fs::path& entry, const fs::path& root)> Plant;
};

const Planted kPlanted[] = {
    {"dangling_link",
     [](const fs::path& entry, const fs::path& root) {
       fs::create_symlink(root / "made-through-the-lock", entry);
     }},
    {"link_to_the_savers_file",
     [](const fs::path& entry, const fs::path& root) {
       fs::create_symlink(root / "private/secret.txt", entry);
     }},
    {"mode_000_file", [](const fs::path& entry, const fs::path&) { Write(entry, "", 0); }},
    {"folder", [](const fs::path& entry, const fs::path&) { Folder(entry, 0755); }},
    {"fifo",
     [](const fs::path& entry, const fs::path&) { ASSERT_EQ(::mkfifo(entry.c_str(), 0666), 0); }},
    {"read_only_file", [](const fs::path& entry, const fs::path&) { Write(entry, "", 0444); }},
    {"held", [](const fs::path& entry, const fs::path&) { Write(entry, "", 0444); }},
};

void PrintTo(const Planted& p, std::ostream* out) { *out << p.Name; }

// A process of the other user that holds the flock on `files` until it is let go;
// killed at the latest when the test ends.
class TForeignHolder {
 public:
  bool Start(const std::vector<fs::path>& files) {
    int ready[2], release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0) return false;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(release[1]);
      if (::setgroups(0, nullptr) != 0 || ::setgid(kSharedGroup) != 0 || ::setuid(kOtherUser) != 0)
        ::_exit(1);
      for (const fs::path& file : files) {
        const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) ::_exit(1);
      }
      (void)!::write(ready[1], "held", 4);
      ::close(ready[1]);
      char byte;
      (void)!::read(release[0], &byte, 1);
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    std::string answer;
    const bool held = pid_ > 0 && ReadAllWithin(ready[0], answer) && answer == "held";
    ::close(ready[0]);
    return held;
  }
  ~TForeignHolder() {
    if (release_ >= 0) ::close(release_);
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
};

class PlantedLock : public SaverFolder,
                    public testing::WithParamInterface<std::tuple<Planted, bool>> {};

TEST_P(PlantedLock, NeitherStopsNorStallsTheSave) {
  if (!IsRoot())
    GTEST_SKIP() << "this case needs a second user: it runs where the tests run as root";
  const auto& [planted, asRoot] = GetParam();
  Folder(root_ / "w", 01777);
  PrivateFileOfTheSaver(root_);
  const uid_t victim = asRoot ? 0 : kNobody;
  const std::vector<fs::path> entries = {root_ / "w/.speckwork-lock",
                                         root_ / ("w/.speckwork-lock-" + std::to_string(victim))};
  for (const fs::path& entry : entries) {
    planted.Plant(entry, root_);
    Own(entry, kOtherUser, kSharedGroup);
  }
  TForeignHolder holder;
  if (std::string(planted.Name) == "held") {
    ASSERT_TRUE(holder.Start(entries)) << "the other user's process could not hold the lock files";
  }
  const TFolderSnapshot before = SnapshotOf(root_);

  const std::string result = InChild(asRoot ? KeepRoot : BecomeSaver, [&] {
    const auto start = std::chrono::steady_clock::now();
    const TStatus error =
        SavePatternPair(root_ / "w/heart", NewPair(), {.LockWait = std::chrono::seconds(30)});
    const auto took = std::chrono::steady_clock::now() - start;
    if (error) return error->Path.lexically_relative(root_).string() + ": " + error->Reason;
    return took < kPatternLockWait ? std::string("ok")
                                   : std::string("the save waited on the planted lock");
  });

  ASSERT_EQ(result, "ok");
  TFolderSnapshot expected = before;
  expected["w/heart.txt"] = TEntry{'f', NewPair().Text, 0644, victim, asRoot ? 0 : kNogroup, 1, {}};
  expected["w/heart.dat"] = TEntry{'f', NewPair().Data, 0644, victim, asRoot ? 0 : kNogroup, 1, {}};
  EXPECT_EQ(SnapshotOf(root_), expected);
}

INSTANTIATE_TEST_SUITE_P(EachEntry, PlantedLock,
                         testing::Combine(testing::ValuesIn(kPlanted), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<Planted, bool>>& info) {
                           return std::string(std::get<0>(info.param).Name) +
                                  (std::get<1>(info.param) ? "_saved_by_root" : "_saved_by_a_user");
                         });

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
    TSaveHooks hooks;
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
                                ? SavePatternFile(root_ / "w/linked.txt", NewPair().Text, hooks)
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
