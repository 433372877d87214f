// Saves into folders set up as a careless or hostile world would: links that
// point elsewhere or nowhere, shared folders, files of other users, read-only and
// hard-linked files, files with an ACL and attributes. Each case compares the
// whole folder before and after a successful and a failed save. Cases that need a
// second user run where the tests run as root: the save then runs in a child that
// has become an unprivileged user.
#include <grp.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "folder_snapshot.h"
#include "patternfiles.h"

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

const Hostile kCases[] = {
    {"dangling_link", false,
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
    {"link_into_another_folder", false,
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
    {"sticky_shared_folder_with_another_owners_pair", true,
     [](const fs::path& root) {
       Folder(root / "w", 01777);
       Write(root / "w/heart.txt", kOldText, 0660);
       Write(root / "w/heart.dat", kOldData, 0660);
       Own(root / "w/heart.txt", kOtherUser, kSharedGroup);
       Own(root / "w/heart.dat", kOtherUser, kSharedGroup);
     },
     "",
     {{"w/heart.txt", 't'}, {"w/heart.dat", 'd'}}},
    {"another_owners_group_writable_0660_pair", true,
     [](const fs::path& root) {
       OwnFolderAndPair(root);
       for (const char* name : {"w/heart.txt", "w/heart.dat"}) {
         ASSERT_EQ(::chmod((root / name).c_str(), 0660), 0);
         Own(root / name, kOtherUser, kSharedGroup);
       }
     },
     "",
     {{"w/heart.txt", 't'}, {"w/heart.dat", 'd'}}},
    {"another_owners_0644_data_file", true,
     [](const fs::path& root) {
       OwnFolderAndPair(root);
       Own(root / "w/heart.dat", kOtherUser, kSharedGroup);
     },
     "w/heart.dat",
     {}},
    {"own_read_only_text_file", false,
     [](const fs::path& root) {
       OwnFolderAndPair(root);
       ASSERT_EQ(::chmod((root / "w/heart.txt").c_str(), 0444), 0);
     },
     "w/heart.txt",
     {}},
    {"hard_linked_text_file", false,
     [](const fs::path& root) {
       OwnFolderAndPair(root);
       Folder(root / "keep", 0755);
       OwnBySaver(root / "keep");
       fs::create_hard_link(root / "w/heart.txt", root / "keep/heart-copy.txt");
     },
     "",
     {{"w/heart.txt", 't'}, {"keep/heart-copy.txt", 't'}, {"w/heart.dat", 'd'}}},
    {"acl_and_user_attributes", false,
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
};

class HostileFolder : public testing::TestWithParam<Hostile> {
 protected:
  void SetUp() override {
    if (GetParam().NeedsOtherUser && !IsRoot()) {
      GTEST_SKIP() << "this case needs a second user: it runs where the tests run as root";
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
    return InChild(BecomeSaver, [&] {
      SetPatternWriteHook(hook);
      const TFileResult error = SavePatternPair(base, NewPair());
      return error ? error->Path.lexically_relative(root_).string() + ": " + error->Reason
                   : std::string("ok");
    });
  }

  fs::path root_;
  TFolderSnapshot before_;
};

TEST_P(HostileFolder, SuccessfulSaveChangesOnlyTheContents) {
  const Hostile& c = GetParam();
  const std::string result = SaveAsTheSaver(nullptr);
  if (!c.Denied.empty()) {
    EXPECT_EQ(result, c.Denied + ": Permission denied");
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
  EXPECT_EQ(result, (c.Denied.empty() ? "w/heart.dat: Input/output error"
                                      : c.Denied + ": Permission denied"));
  EXPECT_EQ(SnapshotOf(root_), before_);
}

INSTANTIATE_TEST_SUITE_P(EachSetup, HostileFolder, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Hostile>& info) {
                           return std::string(info.param.Name);
                         });

// One file saved the same way: through a dangling link, keeping an ACL and
// attributes, and refused where the saver may not write.
TEST(SingleFileSave, KeepsLinksAttributesAndRefusals) {
  std::string name = (fs::temp_directory_path() / "speckwork-single-XXXXXX").string();
  ASSERT_NE(::mkdtemp(name.data()), nullptr);
  const fs::path root = name;
  fs::create_symlink("out/heart.png", root / "link.png");
  fs::create_directory(root / "out");
  ASSERT_FALSE(SavePatternFile(root / "link.png", "png bytes"));
  EXPECT_TRUE(fs::is_symlink(root / "link.png"));
  EXPECT_EQ(ReadWholeFile(root / "out/heart.png"), "png bytes");

  const fs::path kept = root / "out/heart.png";
  if (::setxattr(kept.c_str(), "user.comment", "x", 1, 0) == 0) {
    ASSERT_EQ(::chmod(kept.c_str(), 0640), 0);
    ASSERT_FALSE(SavePatternFile(kept, "second"));
    EXPECT_EQ(AttributesOf(kept), (std::map<std::string, std::string>{{"user.comment", "x"}}));
    struct stat info {};
    ASSERT_EQ(::stat(kept.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
  }
  EXPECT_EQ(SnapshotOf(root).size(), 3u) << "a temporary file was left";

  // The saver's own read-only file.
  ASSERT_EQ(::chmod(kept.c_str(), 0444), 0);
  ASSERT_EQ(::chmod(root.c_str(), 0755), 0);
  OwnBySaver(root / "out");
  OwnBySaver(kept);
  const std::string refused = InChild(BecomeSaver, [&] {
    const TFileResult error = SavePatternFile(kept, "third");
    return error ? error->Reason : std::string("ok");
  });
  EXPECT_EQ(refused, "Permission denied");
  EXPECT_EQ(ReadWholeFile(kept), "second");
  std::error_code ignored;
  fs::remove_all(root, ignored);
}

}  // namespace
