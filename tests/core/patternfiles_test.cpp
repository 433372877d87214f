// The disk layer of the pattern files: loading with its refusals, and the pair
// save that never leaves a damaged old pair or a temporary file behind.
#include "core/save/patternfiles.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "child_guard.h"

namespace fs = std::filesystem;

namespace {

// A UTF-8 literal as the bytes of a file name.
std::string Utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// Returns no value when the file can't be opened, so comparing the result with an expected string
// also fails for a missing file. An empty file gives an empty string, which is a different result
// from a missing one.
std::optional<std::string> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Truncates whatever the file held but keeps its inode and mode. The ASSERT returns from this
// helper alone: a failed write is recorded as a test failure, yet the calling test carries on.
void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  ASSERT_TRUE(out.good()) << path;
}

// Returns 0 once all bytes are written, or the errno value of the write that failed. The loop is
// needed because write() may accept fewer bytes than asked; size 0 returns 0 without any call.
int WriteAllTo(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      // An interrupted call wrote nothing, so data and size stay as they are and the same range is
      // tried again.
      if (errno == EINTR) continue;
      return errno;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return 0;
}

// Half the bytes reach the file, then the rest meets a full disk.
int WriteUntilDiskFull(int fd, const std::string& bytes) {
  // For a 40,000-byte buffer 20,000 bytes go to the real file and 20,000 to the full device. An
  // odd size puts the extra byte in the second half, so any non-empty buffer has at least one byte
  // that fails. An empty one writes nothing and returns 0.
  const std::size_t half = bytes.size() / 2;
  if (const int error = WriteAllTo(fd, bytes.data(), half)) return error;
  // Linux answers each write of data to /dev/full with ENOSPC, which gives a real disk-full error
  // without filling a disk.
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (full < 0) return errno;
  const int error = WriteAllTo(full, bytes.data() + half, bytes.size() - half);
  ::close(full);
  return error;
}

// A hook that fails the writes of files with `extension` by `fail` and writes the
// others normally.
TWriteHook FailingOn(const std::string& extension,
                     std::function<int(int, const std::string&)> fail) {
  // Both arguments are captured by value because the hook runs long after this call has returned.
  // The comparison includes the leading dot, so the argument is ".dat", not "dat".
  return [extension, fail](const fs::path& target, int fd, const std::string& bytes) {
    if (target.extension() == extension) return fail(fd, bytes);
    return WriteAllTo(fd, bytes.data(), bytes.size());
  };
}

// A field of every palette colour.
TCellSamples VariedPalette() {
  TCellSamples samples{};
  // 7 and 9 share no factor, so nine cells in a row hit nine different indices: cells 0 to 8 give
  // 0, 7, 5, 3, 1, 8, 6, 4, 2. The result stays within 0 to 8, the range of a palette index.
  for (int n = 0; n < 1024; ++n) samples[n] = Palette[(n * 7 + n / 32) % 9];
  return samples;
}

// Gives each test its own new folder and removes it with everything inside afterwards, so tests
// can reuse names such as "heart" without meeting each other's files.
class PatternFilesTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the unique name over the six X's in place, which is why the path is first
    // copied into a string that can be changed.
    std::string name = (fs::temp_directory_path() / "speckwork-files-XXXXXX").string();
    ASSERT_NE(::mkdtemp(name.data()), nullptr);
    folder_ = name;
  }
  void TearDown() override {
    // The overload with an error code doesn't throw, so a failed cleanup can't turn into a test
    // failure.
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  const fs::path& Folder() const { return folder_; }

  // Every entry under the folder: files with their bytes, folders as "<folder>",
  // links by what they point to.
  std::map<std::string, std::string> Snapshot() const {
    // The map sorts by name, byte by byte, so two snapshots compare equal whatever order the
    // folder is read in. Comparing a snapshot from before a call with one from after shows added,
    // removed and changed entries at once.
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder_)) {
      const std::string name = entry.path().lexically_relative(folder_).string();
      // Links are tested first because is_directory() follows them: a link to a folder would
      // otherwise be listed as a folder. The iterator doesn't descend through links, and a
      // dangling link is recorded as well.
      if (entry.is_symlink()) {
        entries[name] = "<link to " + fs::read_symlink(entry.path()).string() + ">";
      } else if (entry.is_directory()) {
        entries[name] = "<folder>";
      } else {
        entries[name] = ReadBytes(entry.path()).value_or("<unreadable>");
      }
    }
    return entries;
  }

  // The names come in the sorted order of the snapshot map, so expected lists must be written
  // sorted too: "heart.dat" before "heart.txt", and names with a leading dot before those starting
  // with a letter.
  std::vector<std::string> EntryNames() const {
    std::vector<std::string> names;
    for (const auto& [name, bytes] : Snapshot()) names.push_back(name);
    return names;
  }

 private:
  fs::path folder_;
};

using Names = std::vector<std::string>;

// --- Saving ------------------------------------------------------------------------

TEST_F(PatternFilesTest, SaveWritesExactlyThePair) {
  const TPatternBytes bytes = ColorPatternBytes(VariedPalette());
  const TStatus error = SavePatternPair(Folder() / "heart", bytes);
  // A TStatus holds a value when something failed and is empty on success, hence ASSERT_FALSE for
  // a good save. The streamed message is evaluated just when the assertion fails, when there is an
  // error to dereference.
  ASSERT_FALSE(error) << error->Path << ": " << error->Reason;
  EXPECT_EQ(ReadBytes(Folder() / "heart.txt"), bytes.Text);
  EXPECT_EQ(ReadBytes(Folder() / "heart.dat"), bytes.Data);
  // The complete listing is compared, so a temporary or backup file left by the save fails the
  // test.
  EXPECT_EQ(EntryNames(), (Names{"heart.dat", "heart.txt"}));
}

TEST_F(PatternFilesTest, SaveReplacesAnOldPairAndKeepsItsModes) {
  WriteBytes(Folder() / "heart.txt", std::string(5000, 'x'));
  WriteBytes(Folder() / "heart.dat", "old");
  // The two modes differ from each other and from the usual 0644, so neither a default mode nor
  // the mode of the other file in the pair would pass the checks below.
  ASSERT_EQ(::chmod((Folder() / "heart.txt").c_str(), 0640), 0);
  ASSERT_EQ(::chmod((Folder() / "heart.dat").c_str(), 0604), 0);

  const TPatternBytes bytes = MonoPatternBytes(VariedPalette());
  ASSERT_FALSE(SavePatternPair(Folder() / "heart", bytes));
  EXPECT_EQ(ReadBytes(Folder() / "heart.txt"), bytes.Text);
  EXPECT_EQ(ReadBytes(Folder() / "heart.dat"), bytes.Data);
  EXPECT_EQ(EntryNames(), (Names{"heart.dat", "heart.txt"}));
  struct stat info {};
  ASSERT_EQ(::stat((Folder() / "heart.txt").c_str(), &info), 0);
  // The mask drops the file type bits of st_mode and keeps the permission, set-id and sticky bits,
  // so an extra bit would show up as well.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  ASSERT_EQ(::stat((Folder() / "heart.dat").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0604u);
}

TEST_F(PatternFilesTest, NewFilesTakeTheUsualModeUnderTheUmask) {
  for (const mode_t mask : {mode_t{022}, mode_t{027}}) {
    // The umask belongs to the whole process. It is put back before the first ASSERT, because an
    // early return from there would leave the changed mask to later tests.
    const mode_t previous = ::umask(mask);
    // to_string prints the mask in decimal, so the bases are "mask18" for 022 and "mask23" for
    // 027, and the two rounds don't touch each other's files.
    const fs::path base = Folder() / ("mask" + std::to_string(mask));
    const TStatus error = SavePatternPair(base, ColorPatternBytes(VariedPalette()));
    ::umask(previous);
    ASSERT_FALSE(error);
    for (const char* extension : {".txt", ".dat"}) {
      fs::path file = base;
      file += extension;
      struct stat info {};
      ASSERT_EQ(::stat(file.c_str(), &info), 0);
      // A new file starts from 0666 and loses the mask's bits: 0644 under 022 and 0640 under 027.
      // A temporary file's private 0600 carried over to the target would fail here.
      EXPECT_EQ(info.st_mode & 07777, 0666u & ~mask) << file;
    }
  }
}

TEST_F(PatternFilesTest, SingleFileSaveReplacesOnlyItsTarget) {
  WriteBytes(Folder() / "heart.png", "old");
  ASSERT_EQ(::chmod((Folder() / "heart.png").c_str(), 0640), 0);
  ASSERT_FALSE(SaveFileSafely(Folder() / "heart.png", "new bytes"));
  EXPECT_EQ(ReadBytes(Folder() / "heart.png"), "new bytes");
  EXPECT_EQ(EntryNames(), (Names{"heart.png"}));
  struct stat info {};
  ASSERT_EQ(::stat((Folder() / "heart.png").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);

  // The parent folder doesn't exist. The save has to report that and not create the folder, which
  // the last listing confirms.
  const TStatus error = SaveFileSafely(Folder() / "missing" / "heart.png", "x");
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Kind, TErrorKind::NotWritable);
  EXPECT_EQ(error->Reason, "No such file or directory");
  EXPECT_EQ(EntryNames(), (Names{"heart.png"}));
}

// Contents made piece by piece, as a large output is: `pieces` pieces of 40,000
// bytes, each of its own letter, and then `failure` (0 for none) from the writer.
TContentWriter Pieces(int pieces, int failure = 0) {
  // The numbers are captured by value, so the writer can be called after Pieces has returned. Both
  // put and the writer return 0 or an errno value; the first error from put ends the writer and is
  // passed on.
  return [=](const TContentPut& put) {
    for (int n = 0; n < pieces; ++n) {
      if (const int error = put(std::string(40000, static_cast<char>('a' + n)))) return error;
    }
    return failure;
  };
}

// The whole contents that Pieces(pieces) puts, for comparison: 5 pieces make 200,000 bytes running
// from 'a' to 'e', and 9 make 360,000. A swapped, lost or doubled piece changes the string.
std::string PiecesBytes(int pieces) {
  std::string bytes;
  for (int n = 0; n < pieces; ++n) bytes += std::string(40000, static_cast<char>('a' + n));
  return bytes;
}

// How a streamed file meets what stands under its name: nothing, an old file
// (longer than the new one) that is replaced, and one with a second hard link,
// which the save has to keep as one file.
struct TStreamedTarget {
  const char* Name;
  // A plain function pointer is enough here because the lambdas in the table capture nothing.
  void (*Prepare)(const fs::path& folder);
};

const TStreamedTarget kStreamedTargets[] = {
    {"new", [](const fs::path&) {}},
    {"replaced", [](const fs::path& folder) { WriteBytes(folder / "big.h", PiecesBytes(9)); }},
    {"hard_linked",
     [](const fs::path& folder) {
       // The old contents are 360,000 bytes against 200,000 or fewer for the new ones. A file
       // written in place without being cut would keep an old tail.
       WriteBytes(folder / "big.h", PiecesBytes(9));
       fs::create_hard_link(folder / "big.h", folder / "second.h");
     }},
};

// Every piece reaches the file in order and nothing else does, whatever stood
// there; a longer old file is cut to the new contents.
TEST_F(PatternFilesTest, StreamedSaveWritesEveryPieceInOrder) {
  for (const TStreamedTarget& target : kStreamedTargets) {
    SCOPED_TRACE(target.Name);
    target.Prepare(Folder());
    // Taken after Prepare, so it holds the second link where there is one. For "new" it is empty,
    // and the expected listing is then big.h alone.
    const Names before = EntryNames();
    const TStatus error = SaveFileSafely(Folder() / "big.h", Pieces(5));
    ASSERT_FALSE(error) << error->Reason;
    EXPECT_EQ(ReadBytes(Folder() / "big.h"), PiecesBytes(5));
    EXPECT_EQ(EntryNames(), before.empty() ? Names{"big.h"} : before);
    std::error_code ignored;
    // The targets share one folder, so each round clears it for the next. second.h exists in the
    // hard-linked case alone, and removing a missing name is no error.
    for (const char* name : {"big.h", "second.h"}) fs::remove(Folder() / name, ignored);
  }
}

// A writer that fails after some pieces, or a put that meets a full disk, fails
// the save with that errno value, and leaves the folder as it was: no
// temporary file, the old file whole.
TEST_F(PatternFilesTest, StreamedSaveThatFailsLeavesTheOldFile) {
  for (const TStreamedTarget& target : kStreamedTargets) {
    for (const bool fullDisk : {false, true}) {
      SCOPED_TRACE(std::string(target.Name) + (fullDisk ? ", full disk" : ", writer fails"));
      target.Prepare(Folder());
      // Holds the bytes as well as the names, so with a hard link the old contents are checked
      // under both big.h and second.h.
      const auto before = Snapshot();
      TSaveHooks hooks;
      if (fullDisk) {
        // Each call writes half of the bytes it is given and then returns ENOSPC, so the save
        // fails with part of the new contents already written.
        hooks.Write = [](const fs::path&, int fd, const std::string& bytes) {
          return WriteUntilDiskFull(fd, bytes);
        };
      }
      // One cause at a time: with the full disk the writer itself returns 0, so the error can come
      // just from the hook. Otherwise the three pieces are put normally and the writer then
      // returns ENOMEM.
      const TStatus error =
          SaveFileSafely(Folder() / "big.h", Pieces(3, fullDisk ? 0 : ENOMEM), hooks);
      ASSERT_TRUE(error);
      EXPECT_EQ(error->Path, Folder() / "big.h");
      EXPECT_EQ(error->Reason, fullDisk ? "No space left on device" : "Cannot allocate memory");
      EXPECT_EQ(Snapshot(), before);
      std::error_code ignored;
      for (const char* name : {"big.h", "second.h"}) fs::remove(Folder() / name, ignored);
    }
  }
}

// The extensions are appended to the base, not put in place of what follows its last dot.
// Replacing would give star.dat and star.txt, and a user's "star.dat" and "star.txt" bases would
// collide.
TEST_F(PatternFilesTest, BaseWithADotKeepsItWhole) {
  ASSERT_FALSE(SavePatternPair(Folder() / "star.dat", ColorPatternBytes(VariedPalette())));
  EXPECT_EQ(EntryNames(), (Names{"star.dat.dat", "star.dat.txt"}));
}

TEST_F(PatternFilesTest, JapaneseNamesWork) {
  const fs::path folder = Folder() / Utf8(u8"模様");
  fs::create_directory(folder);
  const fs::path base = folder / Utf8(u8"ハートの絵");
  const TCellSamples samples = VariedPalette();
  ASSERT_FALSE(SavePatternPair(base, ColorPatternBytes(samples)));
  // The folder sorts before its contents because its name is a prefix of theirs, and .dat again
  // comes before .txt.
  EXPECT_EQ(EntryNames(),
            (Names{Utf8(u8"模様"), Utf8(u8"模様/ハートの絵.dat"), Utf8(u8"模様/ハートの絵.txt")}));

  TCellIndices cells{};
  const TStatus loaded = LoadPatternFile(folder / Utf8(u8"ハートの絵.dat"), cells);
  ASSERT_FALSE(loaded) << loaded->Reason;
  for (int n = 0; n < 1024; ++n) EXPECT_EQ(cells[n], IndexOfColor(samples[n])) << n;

  // A failure names the file in the same bytes it was given.
  const TStatus error =
      SavePatternPair(Folder() / Utf8(u8"無い") / Utf8(u8"星"), ColorPatternBytes(samples));
  ASSERT_TRUE(error);
  // native() compares the stored bytes themselves, so a name that was converted or normalised on
  // the way would fail. The text file is the one named, since its folder is missing for both.
  EXPECT_EQ(error->Path.native(), (Folder() / Utf8(u8"無い/星.txt")).native());
  EXPECT_EQ(error->Reason, "No such file or directory");
}

// Writing through a link replaces the file it points to and leaves the link.
TEST_F(PatternFilesTest, SaveThroughALinkKeepsTheLink) {
  fs::create_directory(Folder() / "real");
  WriteBytes(Folder() / "real" / "heart.txt", "old text");
  // A relative link target is resolved from the folder the link is in, so this one leads to
  // real/heart.txt under the test folder.
  fs::create_symlink(fs::path("real") / "heart.txt", Folder() / "heart.txt");

  const TPatternBytes bytes = ColorPatternBytes(VariedPalette());
  ASSERT_FALSE(SavePatternPair(Folder() / "heart", bytes));
  // Renaming a new file onto the link's own name would replace the link with a regular file and
  // leave the old text in "real"; this check and the next one catch that.
  EXPECT_TRUE(fs::is_symlink(Folder() / "heart.txt"));
  EXPECT_EQ(ReadBytes(Folder() / "real" / "heart.txt"), bytes.Text);
  EXPECT_EQ(ReadBytes(Folder() / "heart.dat"), bytes.Data);
  // The data file has no link, so it lands beside the link and not in "real". No temporary file
  // may remain in either folder.
  EXPECT_EQ(EntryNames(), (Names{"heart.dat", "heart.txt", "real", "real/heart.txt"}));
}

// An empty name is no name: no hidden ".txt" and ".dat" in the current folder.
TEST_F(PatternFilesTest, EmptyNameWritesNothing) {
  // The current folder is process-wide. It is moved into the test folder so that a stray ".txt"
  // would show up in the listing, and moved back before the assertions so that a failure can't
  // leave it changed.
  const fs::path previous = fs::current_path();
  fs::current_path(Folder());
  const TStatus pair = SavePatternPair("", ColorPatternBytes(VariedPalette()));
  const TStatus single = SaveFileSafely("", "bytes");
  fs::current_path(previous);
  ASSERT_TRUE(pair);
  EXPECT_EQ(pair->Reason, "No such file or directory");
  ASSERT_TRUE(single);
  EXPECT_EQ(single->Reason, "No such file or directory");
  EXPECT_EQ(EntryNames(), Names{});
}

TEST_F(PatternFilesTest, ClearedHookWritesNormally) {
  // The hook would fail each write with EIO. Once it is set to nullptr the save must treat it as
  // no hook at all, neither calling it nor remembering it.
  TSaveHooks hooks{.Write = [](const fs::path&, int, const std::string&) { return EIO; }};
  hooks.Write = nullptr;
  const TPatternBytes bytes = ColorPatternBytes(VariedPalette());
  ASSERT_FALSE(SavePatternPair(Folder() / "heart", bytes, hooks));
  EXPECT_EQ(ReadBytes(Folder() / "heart.dat"), bytes.Data);
}

// --- Failed saves --------------------------------------------------------------------

struct FailedSave {
  // Also used as the last part of the generated test name, so it has to be unique in the table and
  // may hold just letters, digits and underscores.
  const char* Name;
  // Prepares the folder and returns the base to save under.
  std::function<fs::path(const fs::path& folder)> Prepare;
  // The file the error must name, in the form the caller's base gives it: a link is named itself,
  // not what it points to.
  std::string ErrorFile;  // relative to the folder
  std::string Reason;
  // Left empty, the save writes normally and the failure has to come from the state of the folder.
  TWriteHook Hook = nullptr;
};

void PutOldPair(const fs::path& folder) {
  WriteBytes(folder / "heart.txt", "old text\r\n");
  // 1024 cells of index 3 and one byte after them, 1025 bytes in all, so the old data file is
  // itself a loadable pattern.
  WriteBytes(folder / "heart.dat", std::string(1024, '\x03') + "\n");
}

// 300 bytes is above the 255 that common Linux file systems allow for one name, so this single
// component is refused.
const std::string kLongName(300, 'a');
std::string DeepPath() {
  std::string path;
  // 2100 times "d/" is 4200 bytes, and "heart" makes 4205, beyond Linux's path limit of 4096. Each
  // component is one letter, so it is the length of the whole path that fails and not that of a
  // name.
  for (int k = 0; k < 2100; ++k) path += "d/";
  return path + "heart";
}

// googletest finds this by overload lookup and prints the case's name instead of a byte dump of
// the struct.
void PrintTo(const FailedSave& c, std::ostream* out) { *out << c.Name; }

class SaveFailure : public PatternFilesTest, public testing::WithParamInterface<FailedSave> {};

TEST_P(SaveFailure, LeavesTheOldPairAndNoTemporaryFile) {
  const FailedSave& c = GetParam();
  const fs::path base = c.Prepare(Folder());
  // Taken once the folder is prepared, so folders, links and old files set up by the case are all
  // part of what must survive.
  const auto before = Snapshot();
  const TStatus error =
      SavePatternPair(base, ColorPatternBytes(VariedPalette()), {.Write = c.Hook});

  ASSERT_TRUE(error) << "the save reported success";
  // The path is compared as well as the reason, since a pair has two files and the user must learn
  // which of them failed.
  EXPECT_EQ(error->Path, Folder() / c.ErrorFile);
  EXPECT_EQ(error->Reason, c.Reason);
  EXPECT_EQ(Snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(
    EachCause, SaveFailure,
    testing::Values(
        FailedSave{"folder_missing",
                   [](const fs::path& f) {
                     PutOldPair(f);
                     return f / "missing" / "heart";
                   },
                   "missing/heart.txt", "No such file or directory"},
        FailedSave{"component_is_a_file",
                   [](const fs::path& f) {
                     WriteBytes(f / "plain", "a file, not a folder");
                     return f / "plain" / "heart";
                   },
                   "plain/heart.txt", "Not a directory"},
        FailedSave{"text_target_is_a_folder",
                   [](const fs::path& f) {
                     fs::create_directory(f / "heart.txt");
                     // A file inside shows that the folder is neither emptied nor moved away to
                     // make room for the text file.
                     WriteBytes(f / "heart.txt" / "inside", "kept");
                     WriteBytes(f / "heart.dat", "old data");
                     return f / "heart";
                   },
                   "heart.txt", "Is a directory"},
        FailedSave{"data_target_is_a_folder",
                   [](const fs::path& f) {
                     // The text target could be replaced here, but the data target can't. The old
                     // text must survive, so the save may not finish one file and then give up on
                     // the other.
                     WriteBytes(f / "heart.txt", "old text");
                     fs::create_directory(f / "heart.dat");
                     return f / "heart";
                   },
                   "heart.dat", "Is a directory"},
        FailedSave{"name_too_long",
                   [](const fs::path& f) {
                     PutOldPair(f);
                     return f / kLongName;
                   },
                   kLongName + ".txt", "File name too long"},
        FailedSave{"path_too_long",
                   [](const fs::path& f) {
                     PutOldPair(f);
                     return f / DeepPath();
                   },
                   DeepPath() + ".txt", "File name too long"},
        FailedSave{"disk_full_on_text",
                   [](const fs::path& f) {
                     PutOldPair(f);
                     return f / "heart";
                   },
                   "heart.txt", "No space left on device", FailingOn(".txt", WriteUntilDiskFull)},
        FailedSave{"disk_full_on_data",
                   [](const fs::path& f) {
                     // The hook lets the new text through and fails on the data, so the new text
                     // must be dropped too: a new text beside an old data file would be a
                     // mismatched pair.
                     PutOldPair(f);
                     return f / "heart";
                   },
                   "heart.dat", "No space left on device", FailingOn(".dat", WriteUntilDiskFull)},
        FailedSave{"write_error_on_text",
                   [](const fs::path& f) {
                     PutOldPair(f);
                     return f / "heart";
                   },
                   "heart.txt", "Input/output error",
                   FailingOn(".txt", [](int, const std::string&) { return EIO; })},
        FailedSave{"write_error_on_data_of_a_new_pair",
                   [](const fs::path& f) { return f / "heart"; }, "heart.dat", "Input/output error",
                   FailingOn(".dat", [](int, const std::string&) { return EIO; })},
        // A write in place refused before it changed anything: the plain reason,
        // and no backup left, since there is nothing to put back.
        FailedSave{"write_in_place_refused_before_any_byte",
                   [](const fs::path& f) {
                     PutOldPair(f);
                     fs::create_directory(f / "keep");
                     // The second name makes the text file's link count 2. Replacing it by a
                     // rename would split the two names into separate files, so this is the case
                     // that gets written in place.
                     fs::create_hard_link(f / "heart.txt", f / "keep" / "heart.txt");
                     return f / "heart";
                   },
                   "heart.txt", "Operation not permitted",
                   FailingOn(".txt", [](int, const std::string&) { return EPERM; })},
        // The two names of the pair are one file: the text would be lost.
        FailedSave{"text_is_a_link_to_the_data_file",
                   [](const fs::path& f) {
                     PutOldPair(f);
                     fs::remove(f / "heart.txt");
                     // The link is relative and leads to the data file next to it, so writing
                     // through it would put the text where the data goes.
                     fs::create_symlink("heart.dat", f / "heart.txt");
                     return f / "heart";
                   },
                   "heart.txt", "heart.txt and heart.dat are the same file"},
        FailedSave{"data_is_a_hard_link_of_the_text_file",
                   [](const fs::path& f) {
                     PutOldPair(f);
                     fs::remove(f / "heart.dat");
                     // Here there is no link to follow: the names are two equal entries for one
                     // inode, and comparing resolved paths alone would not reveal it.
                     fs::create_hard_link(f / "heart.txt", f / "heart.dat");
                     return f / "heart";
                   },
                   "heart.txt", "heart.txt and heart.dat are the same file"},
        FailedSave{"both_are_dangling_links_to_one_name",
                   [](const fs::path& f) {
                     // The file "one" doesn't exist, so there is no inode to compare. The clash
                     // has to be seen from where the two links lead, before a save creates that
                     // file.
                     fs::create_symlink("one", f / "heart.txt");
                     fs::create_symlink("one", f / "heart.dat");
                     return f / "heart";
                   },
                   "heart.txt", "heart.txt and heart.dat are the same file"}),
    [](const testing::TestParamInfo<FailedSave>& info) { return std::string(info.param.Name); });

// The data file's rename fails after the text file was already replaced: the old
// text file comes back, the very same file.
TEST_F(PatternFilesTest, DataRenameFailureRestoresTheOldText) {
  const fs::path text = Folder() / "heart.txt";
  WriteBytes(text, "old text\r\n");
  // Remembers the inode, so that the same file can be told from a copy with equal bytes later on.
  struct stat old {};
  ASSERT_EQ(::stat(text.c_str(), &old), 0);
  const fs::path data = Folder() / "heart.dat";
  // A folder appears where the data file goes once the checks are past.
  const TSaveHooks hooks{.Write = FailingOn(".dat", [&](int fd, const std::string& bytes) {
                           // Made inside the write hook, thus after the save has looked at its
                           // targets. A regular file can't be renamed onto a folder, so the rename
                           // fails with EISDIR. The hook then writes normally, which leaves the
                           // rename as the sole failure.
                           fs::create_directory(data);
                           return WriteAllTo(fd, bytes.data(), bytes.size());
                         })};

  const TStatus error =
      SavePatternPair(Folder() / "heart", ColorPatternBytes(VariedPalette()), hooks);

  ASSERT_TRUE(error);
  EXPECT_EQ(error->Path, data);
  EXPECT_EQ(error->Reason, "Is a directory");
  EXPECT_EQ(ReadBytes(text), "old text\r\n");
  struct stat now {};
  ASSERT_EQ(::stat(text.c_str(), &now), 0);
  // An equal inode number means the old file itself was put back. A link count of 1 means that no
  // backup name for it is left anywhere.
  EXPECT_EQ(now.st_ino, old.st_ino);
  EXPECT_EQ(now.st_nlink, 1u);
  // heart.dat in this list is the folder the hook made, not a data file; the save must leave it
  // alone.
  EXPECT_EQ(EntryNames(), (Names{"heart.dat", "heart.txt"}));
  EXPECT_TRUE(fs::is_directory(data));
}

// With no old text file there is nothing to restore, so undoing the first rename means deleting
// the new text. Just the hook's folder may remain.
TEST_F(PatternFilesTest, DataRenameFailureRemovesANewText) {
  const fs::path data = Folder() / "heart.dat";
  const TSaveHooks hooks{.Write = FailingOn(".dat", [&](int fd, const std::string& bytes) {
                           fs::create_directory(data);
                           return WriteAllTo(fd, bytes.data(), bytes.size());
                         })};

  const TStatus error =
      SavePatternPair(Folder() / "heart", ColorPatternBytes(VariedPalette()), hooks);

  ASSERT_TRUE(error);
  EXPECT_EQ(error->Path, data);
  EXPECT_EQ(EntryNames(), (Names{"heart.dat"}));
}

// --- Loading -------------------------------------------------------------------------

TEST_F(PatternFilesTest, ColorSaveLoadsBackEveryCell) {
  const TCellSamples samples = VariedPalette();
  ASSERT_FALSE(SavePatternPair(Folder() / "heart", ColorPatternBytes(samples)));
  TCellIndices cells{};
  const TStatus error = LoadPatternFile(Folder() / "heart.dat", cells);
  ASSERT_FALSE(error) << error->Reason;
  for (int n = 0; n < 1024; ++n) {
    // Looks the loaded index up in the palette and compares colours, so the check covers the way
    // from sample to byte and back without relying on IndexOfColor.
    EXPECT_EQ(Palette[cells[n]], samples[n]) << "cell " << n;
  }
}

TEST_F(PatternFilesTest, MonoSaveLoadsBackGreyAndBlack) {
  const TCellSamples samples = VariedPalette();
  ASSERT_FALSE(SavePatternPair(Folder() / "heart", MonoPatternBytes(samples)));
  TCellIndices cells{};
  const TStatus error = LoadPatternFile(Folder() / "heart.dat", cells);
  ASSERT_FALSE(error) << error->Reason;
  int grey = 0;
  for (int n = 0; n < 1024; ++n) {
    // A mono pattern has two values: cells of the palette's grey stay grey and the other eight
    // colours become black. The expected value is worked out here from the original samples.
    const bool isGrey = samples[n] == Palette[MonoIndex];
    grey += isGrey;
    EXPECT_EQ(cells[n], isGrey ? MonoIndex : BlackIndex) << "cell " << n;
  }
  // Guards the loop above: if the samples held no grey at all, a save that turned everything black
  // would pass it.
  EXPECT_GT(grey, 0);
}

struct BadLoad {
  const char* Name;
  // Returns the full path to load, extension included, unlike the base returned in the table of
  // failed saves.
  std::function<fs::path(const fs::path& folder)> Prepare;
  TErrorKind Kind;
  std::string Reason;
};

void PrintTo(const BadLoad& c, std::ostream* out) { *out << c.Name; }

class LoadFailure : public PatternFilesTest, public testing::WithParamInterface<BadLoad> {};

TEST_P(LoadFailure, NamesTheFileAndTheReason) {
  const fs::path path = GetParam().Prepare(Folder());
  TCellIndices cells{};
  // 3 is a valid index but differs from zero and from the 8s in the bad files below, so cells that
  // were cleared or partly filled by a failed load are noticed.
  cells.fill(3);
  const TStatus error = LoadPatternFile(path, cells);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Path, path);
  EXPECT_EQ(error->Kind, GetParam().Kind);
  EXPECT_EQ(error->Reason, GetParam().Reason);
  EXPECT_TRUE(std::all_of(cells.begin(), cells.end(), [](auto c) { return c == 3; }))
      << "a failed load must leave the cells alone";
}

INSTANTIATE_TEST_SUITE_P(
    EachCause, LoadFailure,
    testing::Values(
        BadLoad{"missing", [](const fs::path& f) { return f / "gone.dat"; }, TErrorKind::Missing,
                "No such file or directory"},
        BadLoad{"a_folder",
                [](const fs::path& f) {
                  fs::create_directory(f / "pat.dat");
                  return f / "pat.dat";
                },
                TErrorKind::NotReadable, "Is a directory"},
        BadLoad{"component_is_a_file",
                [](const fs::path& f) {
                  WriteBytes(f / "plain", "x");
                  return f / "plain" / "heart.dat";
                },
                TErrorKind::NotReadable, "Not a directory"},
        BadLoad{"named_pipe",
                [](const fs::path& f) {
                  ::mkfifo((f / "pipe").c_str(), 0600);
                  // Opening a pipe for reading normally waits for a writer, and none ever comes
                  // here. The loader has to refuse the pipe without such a wait, or the test would
                  // hang.
                  return f / "pipe";
                },
                TErrorKind::NotReadable, "Not a regular file"},
        BadLoad{"empty",
                [](const fs::path& f) {
                  WriteBytes(f / "empty.dat", "");
                  return f / "empty.dat";
                },
                TErrorKind::NotAPattern,
                "the file holds 0 bytes; a pattern data file holds at least 1024"},
        BadLoad{"1023_bytes",
                [](const fs::path& f) {
                  // One byte under the minimum, and each byte a valid index, so the length is the
                  // sole ground for refusing it.
                  WriteBytes(f / "short.dat", std::string(1023, '\x08'));
                  return f / "short.dat";
                },
                TErrorKind::NotAPattern,
                "the file holds 1023 bytes; a pattern data file holds at least 1024"},
        BadLoad{"255_in_last_cell",
                [](const fs::path& f) {
                  // Cells 0 to 1022 hold a valid 8 and the last one, at offset 1023, holds 255. A
                  // loader that filled the cells while checking would have stored 1023 eights by
                  // then, which the check for untouched cells catches.
                  WriteBytes(f / "bad.dat", std::string(1023, '\x08') + "\xff\n");
                  return f / "bad.dat";
                },
                TErrorKind::NotAPattern, "byte 1023 holds 255; a palette index is 0 to 8"},
        BadLoad{"its_own_text_file",
                [](const fs::path& f) {
                  // EXPECT and not ASSERT, because a fatal assertion returns nothing and this
                  // lambda has to return a path.
                  EXPECT_EQ(SavePatternPair(f / "heart", ColorPatternBytes(VariedPalette())),
                            std::nullopt);
                  // The text file's first byte, 123, is already above 8, so picking the wrong half
                  // of a pair is refused at byte 0.
                  return f / "heart.txt";
                },
                TErrorKind::NotAPattern, "byte 0 holds 123; a palette index is 0 to 8"}),
    [](const testing::TestParamInfo<BadLoad>& info) { return std::string(info.param.Name); });

TEST_F(PatternFilesTest, BytesAfterTheLastCellAreNeverRead) {
  const std::string data = ColorPatternBytes(VariedPalette()).Data;
  WriteBytes(Folder() / "a.dat", data);
  TCellIndices reference{};
  ASSERT_FALSE(LoadPatternFile(Folder() / "a.dat", reference));
  // The first variant is exactly the 1024-byte minimum. The second adds 100,000 bytes of 255, each
  // of which would be refused if it were taken for a cell.
  const std::string variants[] = {
      data.substr(0, 1024),
      data + std::string(100000, '\xff'),
  };
  for (const std::string& bytes : variants) {
    WriteBytes(Folder() / "b.dat", bytes);
    TCellIndices cells{};
    const TStatus error = LoadPatternFile(Folder() / "b.dat", cells);
    ASSERT_FALSE(error) << bytes.size() << ": " << error->Reason;
    EXPECT_EQ(cells, reference) << bytes.size();
  }
}

// A file far larger than memory, all holes after the first 1024 bytes, loads
// because only its first 1024 bytes are read.
TEST_F(PatternFilesTest, HugeFileLoadsFromItsFirstBytes) {
  const fs::path path = Folder() / "huge.dat";
  const std::string data = ColorPatternBytes(VariedPalette()).Data;
  WriteBytes(path, data);
  std::error_code error;
  // Growing the file fills the gap with a hole that takes no disk blocks where the file system
  // allows it. The shift needs a wide type, since 2 << 40 doesn't fit an int.
  fs::resize_file(path, std::uintmax_t{2} << 40, error);  // 2 TiB
  if (error) GTEST_SKIP() << "no sparse file of 2 TiB here: " << error.message();

  TCellIndices cells{};
  const TStatus loaded = LoadPatternFile(path, cells);
  ASSERT_FALSE(loaded) << loaded->Reason;
  TCellIndices expected{};
  // Decodes the same bytes from memory to get the expected cells; like the file functions it
  // returns an empty status on success.
  ASSERT_FALSE(DecodePattern(data, expected));
  EXPECT_EQ(cells, expected);
}

// --- Leftovers -----------------------------------------------------------------------

// Whether the folder's file system keeps user attributes (the save's mark).
bool KeepsUserAttributes(const fs::path& folder) {
  const fs::path probe = folder / "probe";
  WriteBytes(probe, "x");
  // Tries a real attribute instead of guessing from the file system's type. The probe file is
  // removed again, so it can't show up in the listings of the test that asks.
  const bool kept = ::setxattr(probe.c_str(), "user.probe", "1", 1, 0) == 0;
  fs::remove(probe);
  return kept;
}

// A file a user named like a leftover is no leftover unless the save marked it;
// one of this file marked by a save of the saver's own user goes (in the mark of
// today or of earlier versions, which names the file alone), one of another file
// stays, and so does one of this file that another user's save marked: that save
// may still be at work.
TEST_F(PatternFilesTest, OnlyMarkedLeftoversOfTheFileAreRemoved) {
  if (!KeepsUserAttributes(Folder())) {
    GTEST_SKIP() << "the temporary folder's file system keeps no user attributes; there the name "
                    "alone tells a leftover";
  }
  auto marked = [&](const std::string& name, const std::string& of) {
    WriteBytes(Folder() / name, "left");
    // The mark is stored with its exact length and no terminating zero byte, so its value is the
    // bare name or "uid/name".
    ASSERT_EQ(
        ::setxattr((Folder() / name).c_str(), "user.speckwork.leftover", of.data(), of.size(), 0),
        0);
  };
  // These two have names shaped like leftovers but carry no mark, so they must survive the save.
  WriteBytes(Folder() / ".heart.txt.speckwork-backup", "the user's own backup");
  WriteBytes(Folder() / ".heart.txt.speckwork-abc123", "the user's own file");
  // With an effective user id of 1000 the marks read "1000/heart.txt" for the saver's own and
  // "1001/heart.txt" for another user's.
  const std::string own = std::to_string(::geteuid()) + "/";
  const std::string another = std::to_string(::geteuid() + 1) + "/";
  marked(".heart.txt.speckwork-xyz789", "heart.txt");
  marked(".heart.txt.speckwork-own123", own + "heart.txt");
  marked(".heart.dat.speckwork-own456", own + "heart.dat");
  // The file's name says heart.dat but the mark says star.dat. The mark decides, so this one and
  // the next stay.
  marked(".heart.dat.speckwork-qwe456", "star.dat");
  marked(".heart.dat.speckwork-own789", own + "star.dat");
  marked(".heart.dat.speckwork-oth123", another + "heart.dat");

  ASSERT_FALSE(SavePatternPair(Folder() / "heart", ColorPatternBytes(VariedPalette())));

  // Of the eight files set up, three go: xyz789, own123 and own456. The other five stay beside the
  // new pair.
  EXPECT_EQ(EntryNames(), (Names{".heart.dat.speckwork-oth123", ".heart.dat.speckwork-own789",
                                 ".heart.dat.speckwork-qwe456", ".heart.txt.speckwork-abc123",
                                 ".heart.txt.speckwork-backup", "heart.dat", "heart.txt"}));
}

// Two names too long to carry whole in a leftover's name, alike in their first 240
// bytes: a killed save of one leaves leftovers that a save of the other keeps, and
// the next save of the first removes.
TEST_F(PatternFilesTest, LongNamesAlikeAtTheStartKeepTheirOwnLeftovers) {
  // With the digit and ".txt" a target's name is 245 bytes, which fits the limit of 255. A leading
  // dot and a suffix like ".speckwork-abc123" would bring it to 263, so the leftover's name can't
  // contain all of it.
  const std::string stem(240, 'p');
  const fs::path first = Folder() / (stem + "1");
  const fs::path second = Folder() / (stem + "2");
  ASSERT_FALSE(SavePatternPair(first, ColorPatternBytes(VariedPalette())));
  auto leftovers = [&] {
    std::vector<std::string> found;
    for (const std::string& name : EntryNames()) {
      // rfind with position 0 tests just the start of the name. Names that begin with
      // ".speckwork-lock" are left out, so such an entry neither ends the loop below nor counts as
      // a leftover.
      if (name.find(".speckwork-") != std::string::npos && name.rfind(".speckwork-lock", 0) != 0) {
        found.push_back(name);
      }
    }
    return found;
  };
  // Kill saves of the first pair at later and later steps until one leaves a leftover.
  for (int step = 1; leftovers().empty(); ++step) {
    // A save killed early may leave nothing, and one with fewer steps than asked finishes and
    // leaves nothing either. The bound stops the loop if no step ever leaves a file.
    ASSERT_LT(step, 100) << "no killed save left a leftover";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, so it runs neither the fixture's TearDown, which would
    // delete the parent's folder, nor the rest of the tests.
    if (child == 0) {
      // Killed at `step`, or done when the save has fewer steps: either way the
      // parent reads what it left.
      (void)SavePatternPair(first, MonoPatternBytes(VariedPalette()), {.KillStep = step});
      ::_exit(0);
    }
    // Being killed and exiting normally are both accepted; just a child that didn't end fails the
    // test.
    ASSERT_NE(WaitForChild(child), -1) << "the save killed at step " << step << " did not end";
  }
  const std::vector<std::string> left = leftovers();
  // 255 bytes is the usual limit for one name on Linux, so the shortened leftover names have to
  // stay within it.
  for (const std::string& name : left) EXPECT_LE(name.size(), 255u) << name;

  ASSERT_FALSE(SavePatternPair(second, ColorPatternBytes(VariedPalette())));
  // The second pair's name differs just in byte 241, so a save that matched leftovers by the
  // shared start of the name would delete files belonging to the first.
  EXPECT_EQ(leftovers(), left) << "a save of the second pair removed the first's leftovers";
  ASSERT_FALSE(SavePatternPair(first, ColorPatternBytes(VariedPalette())));
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

}  // namespace
