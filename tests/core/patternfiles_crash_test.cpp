// A save killed at every step: a child process saves with the kill-step seam set
// to k and dies by SIGKILL just before its k-th call that changes the disk, for
// every k until a save runs through. After each kill the folder must hold the old
// pair, the new pair, or the new text file beside the old data file; never a
// damaged or mixed file, unless a backup copy of its old contents stands beside it
// (a file written in place), and never a data file the reader refuses. Leftovers
// carry the name of their file, and one more save leaves the folder, and the
// saver's private lock folder, clean. Two saves of one pair at once never mix it,
// whatever another user does at the folder's shared lock.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "child_guard.h"
#include "core/save/patternfiles.h"
#include "folder_snapshot.h"
#include "test_files.h"

namespace fs = std::filesystem;

namespace {

TPatternBytes PairOf(int seed) {
  TCellSamples samples{};
  for (int n = 0; n < 1024; ++n) samples[n] = Palette[(n * 7 + seed * 3 + n / 32) % 9];
  return ColorPatternBytes(samples);
}

std::optional<std::string> Contents(const fs::path& path) {
  std::error_code error;
  if (!fs::is_regular_file(fs::symlink_status(path, error))) return std::nullopt;
  return ReadWholeFile(path);
}

bool IsLeftover(const std::string& name, const std::string& of) {
  const std::string prefix = "." + of + ".speckwork-";
  return name.size() == prefix.size() + 6 && name.rfind(prefix, 0) == 0;
}

struct CrashCase {
  const char* Name;
  bool OldPair;
  std::vector<std::string> HardLinked;  // files of the pair with a second name in keep/
};

void PrintTo(const CrashCase& c, std::ostream* out) { *out << c.Name; }

class KilledSave : public testing::TestWithParam<CrashCase> {
 protected:
  void SetUp() override {
    std::string name = (fs::temp_directory_path() / "speckwork-crash-XXXXXX").string();
    ASSERT_NE(::mkdtemp(name.data()), nullptr);
    root_ = name;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  fs::path Folder() const { return root_ / "w"; }

  void Prepare() {
    std::error_code ignored;
    fs::remove_all(Folder(), ignored);
    fs::remove_all(root_ / "keep", ignored);
    fs::create_directory(Folder());
    fs::create_directory(root_ / "keep");
    if (!GetParam().OldPair) return;
    std::ofstream(Folder() / "heart.txt", std::ios::binary) << old_.Text;
    std::ofstream(Folder() / "heart.dat", std::ios::binary) << old_.Data;
    for (const std::string& file : GetParam().HardLinked) {
      fs::create_hard_link(Folder() / file, root_ / "keep" / file);
    }
  }

  // The folder after a kill: which states are allowed is the whole point.
  void CheckKilledState(int step) {
    SCOPED_TRACE("killed before step " + std::to_string(step));
    const std::optional<std::string> text = Contents(Folder() / "heart.txt");
    const std::optional<std::string> data = Contents(Folder() / "heart.dat");
    std::vector<std::string> textLeftovers, dataLeftovers;
    for (const auto& entry : fs::directory_iterator(Folder())) {
      const std::string name = entry.path().filename().string();
      // The folder's lock files (the shared one and the saver's own), left by the
      // killed save and taken over by the next.
      if (name == "heart.txt" || name == "heart.dat" || name.rfind(".speckwork-lock", 0) == 0)
        continue;
      if (IsLeftover(name, "heart.txt")) {
        textLeftovers.push_back(ReadWholeFile(entry.path()));
      } else if (IsLeftover(name, "heart.dat")) {
        dataLeftovers.push_back(ReadWholeFile(entry.path()));
      } else {
        ADD_FAILURE() << "a file no one can place: " << name;
      }
    }
    auto backedUp = [](const std::vector<std::string>& leftovers, const std::string& old) {
      return std::find(leftovers.begin(), leftovers.end(), old) != leftovers.end();
    };
    const std::optional<std::string> oldText =
        GetParam().OldPair ? std::optional(old_.Text) : std::nullopt;
    const std::optional<std::string> oldData =
        GetParam().OldPair ? std::optional(old_.Data) : std::nullopt;
    const bool textWhole = text == oldText || text == new_.Text;
    const bool dataWhole = data == oldData || data == new_.Data;
    const bool textBackedUp = oldText && backedUp(textLeftovers, *oldText);
    const bool dataBackedUp = oldData && backedUp(dataLeftovers, *oldData);
    EXPECT_TRUE(textWhole || textBackedUp) << "a damaged text file without its backup";
    EXPECT_TRUE(dataWhole || dataBackedUp) << "a damaged data file without its backup";
    // The text file changes first: a new or changing data file has the new text beside it.
    if (data != oldData) {
      EXPECT_EQ(text, new_.Text) << "the data file changed before the text";
    }
    if (text != oldText && text != new_.Text) {
      EXPECT_EQ(data, oldData) << "the data file changed while the text was written";
    }
    if (data && !dataBackedUp) {
      TCellIndices cells{};
      const TStatus error = LoadPatternFile(Folder() / "heart.dat", cells);
      EXPECT_FALSE(error) << "the data file is refused: " << error->Reason;
    }
    // Hard links stay one file.
    for (const std::string& file : GetParam().HardLinked) {
      EXPECT_TRUE(fs::equivalent(Folder() / file, root_ / "keep" / file)) << file;
    }
  }

  // After one more save only the pair remains, the leftovers of the killed save gone.
  void CheckNextSaveCleans() {
    const TPatternBytes next = PairOf(3);
    const TStatus error = SavePatternPair(Folder() / "heart", next, {.LockPlace = root_});
    ASSERT_FALSE(error) << error->Path << ": " << error->Reason;
    // The lock file a killed save left in the private lock folder is taken over and
    // goes with the next save's.
    const fs::path own = root_ / ("speckwork-" + std::to_string(::geteuid()));
    EXPECT_TRUE(fs::is_directory(own));
    EXPECT_TRUE(fs::is_empty(own)) << "a lock file stays in the private lock folder";
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(Folder())) {
      names.insert(entry.path().filename().string());
    }
    EXPECT_EQ(names, (std::set<std::string>{"heart.dat", "heart.txt"}));
    EXPECT_EQ(Contents(Folder() / "heart.txt"), next.Text);
    EXPECT_EQ(Contents(Folder() / "heart.dat"), next.Data);
    for (const std::string& file : GetParam().HardLinked) {
      EXPECT_TRUE(fs::equivalent(Folder() / file, root_ / "keep" / file)) << file;
    }
  }

  fs::path root_;
  // Longer than the new pair, so that a file written in place is a mix of both
  // until it is cut to its new length.
  const TPatternBytes old_ = {PairOf(1).Text + std::string(3000, ' '),
                              PairOf(1).Data + std::string(500, '\n')};
  const TPatternBytes new_ = PairOf(2);
};

TEST_P(KilledSave, AtEveryStepLeavesARecognisableState) {
  int kills = 0;
  for (int step = 1;; ++step) {
    ASSERT_LT(step, 1000) << "the save never ran through";
    Prepare();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const TStatus error =
          SavePatternPair(Folder() / "heart", new_, {.LockPlace = root_, .KillStep = step});
      ::_exit(error ? 1 : 0);
    }
    const int status = WaitForChild(child);
    ASSERT_NE(status, -1) << "the save at step " << step << " did not end";
    if (WIFSIGNALED(status)) {
      ASSERT_EQ(WTERMSIG(status), SIGKILL);
      ++kills;
      CheckKilledState(step);
      CheckNextSaveCleans();
      if (HasFailure()) return;
      continue;
    }
    // The save ran through: the new pair and nothing else.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the save failed";
    EXPECT_EQ(Contents(Folder() / "heart.txt"), new_.Text);
    EXPECT_EQ(Contents(Folder() / "heart.dat"), new_.Data);
    EXPECT_EQ(std::distance(fs::directory_iterator(Folder()), fs::directory_iterator()), 2);
    break;
  }
  // A save makes at least: two temporary files, written, synced, and two renames.
  EXPECT_GE(kills, 8);
  std::cout << GetParam().Name << ": killed before each of its " << kills << " steps\n";
}

INSTANTIATE_TEST_SUITE_P(
    EachWay, KilledSave,
    testing::Values(CrashCase{"new_pair", false, {}}, CrashCase{"replaced_pair", true, {}},
                    CrashCase{"pair_written_in_place", true, {"heart.txt", "heart.dat"}},
                    CrashCase{"text_in_place_data_replaced", true, {"heart.txt"}},
                    CrashCase{"text_replaced_data_in_place", true, {"heart.dat"}}),
    [](const testing::TestParamInfo<CrashCase>& info) { return std::string(info.param.Name); });

// Two windows saving one pair over and over at the same time: every save works,
// the pair that stands at the end is one save's, and nothing is left over. Also in
// a folder the savers may write but not read, where the lock cannot be one on the
// folder itself. Where the tests run as root the savers run as "nobody", so that
// the folder's missing read right counts; and then also one as "nobody" and one as
// root, who take turns on the shared lock that either makes (the folder is
// nobody's), saving nobody's pair, which both may write also in a sticky folder;
// and two as "nobody" in a sticky folder where another user planted an entry under
// the shared lock's name, or makes and removes a lock file of theirs there in a
// loop (bounded) all along: the user's own saves take turns on their own lock
// whatever the shared one does.
struct Racers {
  const char* Name;
  mode_t Mode;
  bool TwoUsers;
  // Another user's dangling link stands under the shared lock's name.
  bool PlantedSharedLock = false;
  // Another user makes and removes their own file under the shared lock's name.
  bool ToggledSharedLock = false;
  int Saves = 60;
};

void PrintTo(const Racers& r, std::ostream* out) { *out << r.Name; }

class ConcurrentSaves : public testing::TestWithParam<Racers> {};

TEST_P(ConcurrentSaves, NeverMixAPairOrRemoveEachOthersFiles) {
  constexpr uid_t kNobody = 65534;
  constexpr uid_t kOtherUser = 4243;
  const Racers& racers = GetParam();
  const bool root = ::geteuid() == 0;
  if ((racers.TwoUsers || racers.PlantedSharedLock || racers.ToggledSharedLock) && !root) {
    GTEST_SKIP() << "a second user races or plants where the tests run as root";
  }
  const TemporaryFolder scratch("speckwork-race");
  const fs::path& top = scratch.Path();
  ASSERT_EQ(::chmod(top.c_str(), 0755), 0);
  // The savers' private lock folders, apart from the machine's.
  const fs::path place = top / "locks";
  fs::create_directory(place);
  ASSERT_EQ(::chmod(place.c_str(), 01777), 0);
  const fs::path folder = top / "w";
  fs::create_directory(folder);
  if (root) {
    ASSERT_EQ(::chown(folder.c_str(), kNobody, kNobody), 0);
  }
  const fs::path base = folder / "heart";
  if (racers.PlantedSharedLock) {
    fs::create_symlink("/nonexistent", folder / ".speckwork-lock");
    ASSERT_EQ(::lchown((folder / ".speckwork-lock").c_str(), kOtherUser, kOtherUser), 0);
  }
  if (racers.TwoUsers) {
    // The folder owner's pair, which both may write also in a sticky folder.
    for (const char* file : {"heart.txt", "heart.dat"}) {
      std::ofstream(folder / file) << "old";
      ASSERT_EQ(::chown((folder / file).c_str(), kNobody, kNobody), 0);
      ASSERT_EQ(::chmod((folder / file).c_str(), 0666), 0);
    }
  }
  TOtherProcess toggler;
  if (racers.ToggledSharedLock) {
    ASSERT_EQ(::chmod(folder.c_str(), racers.Mode), 0);
    const fs::path lock = folder / ".speckwork-lock";
    ASSERT_TRUE(toggler.Start(
        [] {
          return ::setgroups(0, nullptr) == 0 && ::setgid(kOtherUser) == 0 &&
                 ::setuid(kOtherUser) == 0;
        },
        [lock](TOtherSide& side) {
          side.Ready();
          for (int round = 0; round < 10'000'000 && !side.Released(); ++round) {
            const int fd = ::open(lock.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
            if (fd >= 0) ::close(fd);
            ::unlink(lock.c_str());
          }
        }));
  }
  auto becomeSaver = [&](int seed) {
    if (racers.TwoUsers && seed == 5) return true;
    return !root ||
           (::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0);
  };

  // Declared after the folder, so the savers are gone before it is removed.
  TChildren savers;
  std::vector<pid_t> children;
  for (int seed : {4, 5}) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (!becomeSaver(seed) || ::chmod(folder.c_str(), racers.Mode) != 0) ::_exit(2);
      const TPatternBytes mine = PairOf(seed);
      int failures = 0;
      for (int k = 0; k < racers.Saves; ++k) {
        if (const TStatus error = SavePatternPair(base, mine, {.LockPlace = place})) {
          std::cerr << "save " << k << " of pair " << seed << ": " << error->Path.string() << ": "
                    << error->Reason << "\n";
          ++failures;
        }
      }
      ::_exit(failures == 0 ? 0 : 1);
    }
    savers.Add(child);
    children.push_back(child);
  }
  for (pid_t child : children) {
    const int status = savers.Wait(child);
    ASSERT_NE(status, -1);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a save failed";
  }
  toggler.Release();

  ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  const std::optional<std::string> text = Contents(folder / "heart.txt");
  const std::optional<std::string> data = Contents(folder / "heart.dat");
  const bool fourth = text == PairOf(4).Text && data == PairOf(4).Data;
  const bool fifth = text == PairOf(5).Text && data == PairOf(5).Data;
  EXPECT_TRUE(fourth || fifth) << "the pair is mixed";
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  std::set<std::string> expected{"heart.dat", "heart.txt"};
  if (racers.PlantedSharedLock) expected.insert(".speckwork-lock");
  // The other user's last file may stand under the shared lock's name.
  if (racers.ToggledSharedLock) names.erase(".speckwork-lock");
  EXPECT_EQ(names, expected);
}

INSTANTIATE_TEST_SUITE_P(
    EachFolder, ConcurrentSaves,
    testing::Values(Racers{"readable", 0755, false}, Racers{"write_only", 0333, false},
                    Racers{"two_users", 0777, true},
                    Racers{"two_users_in_a_sticky_folder", 01777, true},
                    Racers{"another_users_entry_under_the_shared_lock", 01777, false, true},
                    Racers{"another_user_making_and_removing_the_shared_lock", 01777, false, false,
                           true, 200}),
    [](const testing::TestParamInfo<Racers>& info) { return std::string(info.param.Name); });

}  // namespace
