// The disk layer of the pattern formats: reading a data file, and saving a pair
// so that a failure never leaves half a pair or a damaged old file behind.
//
// Where each part lives: reading in patternfiles.cpp; the save's order, locks
// and rechecks in savepair.cpp; one file's checks (savecheck.cpp) and commit
// (savecommit.cpp) behind savefile.h; the names and marks of its temporary and
// backup files and the removal of leftovers in saveleftovers.*; owner, mode, ACL
// and attributes in saveattributes.*; following a path and its links in
// savepath.*; the folder locks in folderlock.* (the user's own in ownlock.*); the
// disk primitives they share in savedisk.*.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "core/formats/patterns.h"

// Reads a data file and decodes it into `cells` (row-major). A file that is not
// there is Missing and one that cannot be read NotReadable, with the system's
// reason; a file that is no pattern is NotAPattern, with the decoder's. On any
// error `cells` is left as it was.
TStatus LoadPatternFile(const std::filesystem::path& path, TCellIndices& cells);

// What ReadFileStart does with a file longer than its limit.
enum class TLongerFile { Cut, Refused };

// Reads a regular file from its start into `bytes`: its first `limit` bytes, or,
// with TLongerFile::Refused, the whole file, refusing one longer than `limit` as
// NotAPattern ("File too large"). It never blocks on a named pipe given by
// mistake; a missing file is Missing, a folder or another kind of file
// NotReadable. On any error `bytes` is left as it was.
TStatus ReadFileStart(const std::filesystem::path& path, std::size_t limit, TLongerFile longer,
                      std::string& bytes);

// How long a save waits for another save of the same user to let go of its folder.
inline constexpr std::chrono::milliseconds kPatternLockWait{5000};

// Where each user's private lock folder lies: the same for every process of the
// user, whatever its environment.
inline constexpr char kLockPlace[] = "/tmp";

// Writes a file's new contents (into a temporary file, or over the old file in
// place) from the descriptor's start; returns 0 or an errno value.
using TWriteHook =
    std::function<int(const std::filesystem::path& target, int fd, const std::string& bytes)>;

// A file's new contents made piece by piece rather than held whole: the writer
// hands every piece, in order, to `put`, which writes it and returns 0 or an errno
// value, and returns 0, the first errno value `put` returned, or one of its own.
// The save may ask for the contents more than once, each time from the start (a
// replace that cannot keep the old file's owner, mode or attributes is written in
// place instead), so every call must hand over the same bytes.
using TContentPut = std::function<int(std::string_view piece)>;
using TContentWriter = std::function<int(const TContentPut& put)>;

// What a save can be told besides its files; the defaults are the real save, and
// the rest are test seams.
struct TSaveHooks {
  // When set, called in place of writing a file's new contents, so that a test can
  // make a write fail as a full disk would; contents made by a TContentWriter are
  // gathered and handed to it whole.
  TWriteHook Write = nullptr;
  // The wait for the user's own locks of the save's folders.
  std::chrono::milliseconds LockWait = kPatternLockWait;
  // The folder holding the user's private lock folder (folderlock.h), for tests
  // that keep theirs apart from the machine's.
  std::filesystem::path LockPlace = kLockPlace;
  // For crash tests: when > 0, the process kills itself with SIGKILL just before
  // the KillStep-th call of this save that changes the disk.
  int KillStep = 0;
};

// Writes base + ".txt" and base + ".dat", the text file first and the data file
// last, so that a pattern is never read back from half a pair. The save:
// - follows symbolic links part by part as the kernel does (savepath.h), writes
//   through them, also through a dangling one (making the file it points to, where
//   no file stands), and keeps the links; in a sticky world-writable folder (a
//   shared one, as /tmp) it follows no link that neither the saver nor the folder's
//   owner owns, to root neither, whatever fs.protected_symlinks says (NotWritable,
//   "Another user's link in a shared folder");
// - decides on open files and acts on them: each file is opened once, checked on
//   its descriptor, and before it is committed, under the folder's lock, its name
//   must still lead to that very file and be no link; else nothing of it is written
//   (NotWritable, "Changed by another program during the save");
// - replaces only files the saver may write itself (else NotWritable, "Permission
//   denied", before anything is written); a file without any write bit is refused
//   to every saver, root included;
// - in a sticky folder that others may write (world-writable, as /tmp, or
//   group-writable, as a team's folder) refuses, to root too and whatever
//   fs.protected_regular says, a file owned by neither the saver nor the folder's
//   owner (NotWritable, "Another user's file in a shared folder"), as
//   fs.protected_regular=2 does: anyone may have put it there to read what the saver
//   writes;
// - refuses a pair whose two names are one file ("p.txt and p.dat are the same file");
// - keeps each replaced file's owner, group, mode, access ACL and user.*
//   attributes: it replaces the file atomically where all of them can be kept and
//   the file has no other hard link, and otherwise writes over it in place after a
//   synced backup copy, which is put back if that write changed the file and failed;
//   a file with other hard links is written in place only in a folder of the
//   saver's that no one else may write, since elsewhere the name may be another
//   user's link to any file of the saver's (fs.protected_hardlinks, whatever it
//   says): there it is replaced, or refused where it cannot be (NotWritable, "A file
//   with other hard links in a shared folder");
// - on failure leaves both old files as they were and no file of its own behind.
// Temporary and backup files are made with mode 0600, unnamed until complete where
// the file system allows; a temporary file gets its final owner, group and mode
// only once its contents are complete, a backup stays 0600. They are named
// ".heart.txt.speckwork-XXXXXX" after their file (a name too long for that carries a
// hash of the whole name) and marked as the save's own with the attribute
// user.speckwork.leftover, holding the saver's user id and that file's name, where
// the file system keeps user attributes. One left by a killed save is removed by
// the next successful save of the pair by the same user, which removes only files
// with both the name and that user's mark.
//
// Saves into one folder take turns (folderlock.h): the saves of one user always, on
// a lock file in the user's private lock folder (in hooks.LockPlace) that no other
// user can open, make or remove; saves of different users as far as the shared
// ".speckwork-lock" in the folder goes, which is best-effort: whoever holds or
// planted it costs a save at most kSharedLockWait and never fails it. A save waits
// at most hooks.LockWait (kPatternLockWait) for the user's own lock, then fails with
// "Another save holds the folder": only another save of the same user (or root) can
// make it. Errors (NotWritable) name the file concerned. Without /proc (a chroot, a
// small sandbox) temporary files are named from the start, with the same names,
// marks and modes.
TStatus SavePatternPair(const std::filesystem::path& base, const TPatternBytes& bytes,
                        const TSaveHooks& hooks = {});

// Writes any one file (a GIF, a PNG, a header, a wiring picture, one file of a
// pattern) the same safe way and with the same guarantees as the pair.
TStatus SaveFileSafely(const std::filesystem::path& target, const std::string& bytes,
                       const TSaveHooks& hooks = {});
// The same with contents written piece by piece as `contents` makes them, into the
// temporary file (or, written in place, over the old file after its backup), so
// that a large output is never held whole. A failure of the writer is the save's
// failure, with the writer's errno value, and leaves the old file as it was and no
// temporary file behind, as any other failed write does.
TStatus SaveFileSafely(const std::filesystem::path& target, const TContentWriter& contents,
                       const TSaveHooks& hooks = {});
