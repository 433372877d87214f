// The save of a pair, or of one file (patternfiles.h states its guarantees):
// every file is opened and checked, the folders locked, every file checked again
// under the locks and made ready, and only then committed, in the caller's order
// (for a pair, the text file first and the data file last); a failure takes back
// the files already committed, latest first.
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "core/save/folderlock.h"
#include "core/save/patternfiles.h"
#include "core/save/savefile.h"

namespace fs = std::filesystem;

namespace {

// Opens and checks every file of a save, and refuses two names of one file, which
// would lose the first file's contents to the second.
TStatus OpenAll(const std::vector<TPendingFile*>& files) {
  for (TPendingFile* file : files) {
    // A file that another save replaced between Inspect's look at its name and its
    // open is inspected afresh, a few times at most: every check is made again.
    // One the save made through a dangling link is not, so that it is still
    // removed if the save fails.
    for (int attempt = 1; !file->Folder.Open(); ++attempt) {
      TCheck failure = Inspect(*file);
      if (!failure) break;
      if (!failure->Changed || file->Created || attempt == 3) return failure->Error;
      file->Restart();
    }
  }
  for (std::size_t a = 0; a < files.size(); ++a) {
    for (std::size_t b = a + 1; b < files.size(); ++b) {
      if (files[a]->File.Open() && files[b]->File.Open() &&
          SameFile(files[a]->Old, files[b]->Old)) {
        return ErrorOf(files[a]->Target, files[a]->Target.filename().string() + " and " +
                                             files[b]->Target.filename().string() +
                                             " are the same file");
      }
    }
  }
  return std::nullopt;
}

// Checks under the lock that every file is still the one opened. A file that
// another save replaced while this one waited for the lock is opened again, in the
// same folder; any other change is refused.
TStatus RecheckAll(const std::vector<TPendingFile*>& files) {
  bool reopened = false;
  for (TPendingFile* file : files) {
    TCheck failure = Recheck(*file);
    if (!failure) continue;
    if (!failure->Changed || !ReplacedLikeASave(*file)) return failure->Error;
    struct stat folder {};
    if (::fstat(file->Folder.Get(), &folder) != 0) return ErrorOf(file->Target, errno);
    file->Restart();
    if (TCheck again = Inspect(*file)) return again->Error;
    struct stat now {};
    if (::fstat(file->Folder.Get(), &now) != 0 || !SameFile(now, folder)) {
      return ChangedError(file->Target);
    }
    if (TCheck again = Recheck(*file)) return again->Error;
    reopened = true;
  }
  return reopened ? OpenAll(files) : std::nullopt;
}

// Syncs each folder of the save once: the two files of a pair mostly share one,
// and a folder's second sync in a row finds nothing to write yet still waits for
// the disk to flush its cache, which cost a quarter of a save's time.
void SyncFolders(const std::vector<TPendingFile*>& files) {
  std::vector<struct stat> synced;
  for (const TPendingFile* file : files) {
    struct stat info {};
    if (::fstat(file->Folder.Get(), &info) == 0) {
      if (std::any_of(synced.begin(), synced.end(),
                      [&](const struct stat& s) { return SameFile(s, info); })) {
        continue;
      }
      synced.push_back(info);
    }
    SyncFolder(*file->Run, file->Folder.Get());
  }
}

// Saves the files in order: all are opened and checked, their folders locked, and
// all made ready before the first is committed; a failure takes back those already
// committed, latest first.
TStatus SaveInOrder(const TSaveHooks& hooks, std::vector<TPendingFile*> files) {
  TSaveRun run(hooks);
  for (TPendingFile* file : files) file->Run = &run;
  auto abandon = [&](TError error) {
    for (TPendingFile* file : files) Tidy(*file, false, false);
    return TStatus(std::move(error));
  };
  if (TStatus error = OpenAll(files)) return abandon(*error);
  TFolderLocks locks(run);
  std::vector<TFolderLocks::TFolder> folders;
  for (const TPendingFile* file : files) folders.push_back({file->Folder.Get(), file->Target});
  if (TStatus error = locks.Take(folders)) return abandon(*error);
  if (TStatus error = RecheckAll(files)) return abandon(*error);
  for (TPendingFile* file : files) {
    if (TStatus error = Prepare(*file)) return abandon(*error);
  }
  for (std::size_t k = 0; k < files.size(); ++k) {
    if (TStatus error = Commit(*files[k])) {
      for (std::size_t back = k; back-- > 0;) error->Reason += RollBack(*files[back]);
      SyncFolders(files);
      return abandon(*error);
    }
  }
  // Earlier saves' leftovers go only while the user's other saves are kept out,
  // which they may be using otherwise.
  for (TPendingFile* file : files) Tidy(*file, true, locks.Exclusive());
  SyncFolders(files);
  return std::nullopt;
}

}  // namespace

namespace {

// Contents held whole in memory, handed over as one piece.
TContentWriter WholeContents(const std::string& bytes) {
  return [&bytes](const TContentPut& put) { return put(bytes); };
}

}  // namespace

TStatus SavePatternPair(const fs::path& base, const TPatternBytes& bytes, const TSaveHooks& hooks) {
  TPendingFile text;
  TPendingFile data;
  if (base.empty()) return ErrorOf(base, ENOENT);
  const TContentWriter textContents = WholeContents(bytes.Text);
  const TContentWriter dataContents = WholeContents(bytes.Data);
  text.Target = base;
  text.Target += ".txt";
  text.Contents = &textContents;
  data.Target = base;
  data.Target += ".dat";
  data.Contents = &dataContents;
  // Text file first, data file last: the data file is the one read back, so it
  // only changes once its text file is in place.
  return SaveInOrder(hooks, {&text, &data});
}

TStatus SaveFileSafely(const fs::path& target, const std::string& bytes, const TSaveHooks& hooks) {
  return SaveFileSafely(target, WholeContents(bytes), hooks);
}

TStatus SaveFileSafely(const fs::path& target, const TContentWriter& contents,
                       const TSaveHooks& hooks) {
  TPendingFile file;
  file.Target = target;
  file.Contents = &contents;
  return SaveInOrder(hooks, {&file});
}
