// The disk primitives of the safe save (patternfiles.h), shared by its parts:
// descriptors, the save's run (its test hooks and its count of disk changes),
// errors from errno values, and reads, writes and syncs that go on after short
// or interrupted calls. Every function here that changes the disk first calls
// the run's Step. Functions return 0 or an errno value unless said otherwise.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <utility>

#include "core/result.h"
#include "core/save/descriptor.h"
#include "core/save/patternfiles.h"

// One save from its start to its end: the hooks it was given and the count of
// the calls it made that change the disk.
class TSaveRun {
 public:
  explicit TSaveRun(const TSaveHooks& hooks) : hooks_(hooks) {}
  TSaveRun(const TSaveRun&) = delete;
  TSaveRun& operator=(const TSaveRun&) = delete;

  // Called before every call that changes the disk, so that a crash test can end
  // the process between any two of them (TSaveHooks::KillStep).
  void Step();
  // Writes a file's new contents from its start, through the write hook when
  // one is set, and sets `size` to the bytes they hold.
  int WriteContents(const std::filesystem::path& target, int fd, const TContentWriter& contents,
                    off_t& size);
  // How long the save waits for its user's own locks of its folders, all together.
  std::chrono::milliseconds LockWait() const { return hooks_.LockWait; }
  // Where the user's private lock folder lies.
  const std::filesystem::path& LockPlace() const { return hooks_.LockPlace; }

 private:
  const TSaveHooks& hooks_;
  int steps_ = 0;
};

// The system's text for an errno value, as strerror gives it.
std::string ReasonOf(int error);
// A save's failure on one file (NotWritable).
TError ErrorOf(const std::filesystem::path& path, int error);
TError ErrorOf(const std::filesystem::path& path, std::string reason);
// A read's failure on one file: Missing for ENOENT, else NotReadable.
TError ReadErrorOf(const std::filesystem::path& path, int error);

bool SameFile(const struct stat& a, const struct stat& b);
// Six letters and digits from the system's random source, for names no one can
// foresee.
std::string RandomLetters();
// The name under which /proc reaches an open descriptor.
std::string ProcName(int fd);
// The folder a file name lies in, "." for a bare name.
std::filesystem::path FolderOf(const std::filesystem::path& file);
// The process's file-creation mask, read without changing it where /proc allows.
// Without /proc it is set and put back at once: a file another thread makes in
// that instant gets the mask 0.
mode_t CurrentUmask();

// Writes every byte from the descriptor's current offset.
int WriteAll(TSaveRun& run, int fd, const char* data, std::size_t size);
int SyncRetrying(TSaveRun& run, int fd);
// Makes `to` hold exactly what `from` holds, from the start of both, and syncs it.
int CopyContents(TSaveRun& run, int from, int to);
// Whether two open files hold the same bytes; false also when either cannot be read.
bool SameContents(int a, int b);
// Makes the folder's entries (new names, renames) durable, where the folder can
// be opened and synced; the renames have been made by then either way.
void SyncFolder(TSaveRun& run, int folder);
