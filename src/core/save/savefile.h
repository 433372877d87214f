// One file of a save (patternfiles.h states what the whole save guarantees): the
// checks that decide on its open descriptor whether it may be written, and its
// commit, which gives it the new contents in one of two ways:
// - replace: a synced temporary file with the new contents and everything the
//   old file had (saveattributes.h) is swapped with the old file (renameat2
//   RENAME_EXCHANGE), which then stands under the temporary name until the save
//   is over, ready to be swapped back;
// - in place: where the owner, mode, ACL or attributes cannot be kept, or the
//   file has another hard link in a folder only the saver writes, a synced backup
//   copy is made beside it and the old file is written over, the backup being put
//   back if that write fails. A file with other hard links in a folder that others
//   may write is never written in place: the name saved to may be another user's
//   link to any file of the saver's, so it is replaced, or refused where it cannot
//   be ("A file with other hard links in a shared folder").
// The pair's order, its locks and its rechecks are savepair.cpp's.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include "core/result.h"
#include "core/save/savedisk.h"

// How an existing file gets its new contents.
enum class TWay {
  Replace,  // a new file renamed over it (or swapped with it)
  InPlace,  // written over, after a synced backup copy
};

struct TPendingFile {
  TSaveRun* Run = nullptr;
  std::filesystem::path Target;  // the name the caller gave, used in errors
  const TContentWriter* Contents = nullptr;
  // Where the name the caller gave lies: its folder and its last part.
  TDescriptor GivenFolder;
  std::string GivenName;
  bool ThroughLink = false;  // the given name is a symbolic link
  // The file actually written: its folder (as the kernel found it), its name there,
  // and the folder's path for messages.
  TDescriptor Folder;
  std::string Name;
  std::filesystem::path Place;
  TDescriptor File;      // the old file, open for writing; or the one made through a dangling link
  bool Existed = false;  // a file of the user's stands there
  bool Created = false;  // the save made an empty file through a dangling link
  struct stat Old {};    // the old file's owner, mode, links
  TWay Way = TWay::Replace;
  bool InPlaceAllowed = true;      // false for a file with other hard links in a shared folder
  TDescriptor New;                 // Replace: the new contents
  std::optional<mode_t> LateMode;  // a new file's mode, given once it is committed
  std::string Temporary;           // its name; after the swap, the old file's
  bool Swapped = false;
  TDescriptor BackupFile;  // a synced copy or second name of the old file
  std::string Backup;

  std::filesystem::path Shown(const std::string& name) const { return Place / name; }
  // Forgets everything but the run, the name given and the contents, to be
  // inspected afresh.
  void Restart();
};

// A check's failure, and whether it failed only because the name no longer leads
// to the file checked (another program put something in its place), which a
// save may look at again; the error then says "Changed by another program
// during the save".
struct TCheckFailure {
  TError Error;
  bool Changed = false;
};
using TCheck = std::optional<TCheckFailure>;

// The error of a file whose name no longer leads to the file checked.
TError ChangedError(const std::filesystem::path& path);

// ---- Checks (savecheck.cpp) ----

// Opens the file that will be written and checks that it may be: a folder in the
// way, a missing folder, a name too long, a component that is no folder, another
// user's link in a shared folder, another user's file in a shared folder, or a file
// the saver may not write are found here, before anything is written. Links are
// followed part by part as savepath.h says; every later step works on the
// descriptors opened here.
TCheck Inspect(TPendingFile& file);
// Checks, under the folder's lock, that the names still lead to the files opened
// and checked: nothing has been put in their place, and no link.
TCheck Recheck(const TPendingFile& file);
// Whether a file that changed before its folder's lock was taken was only replaced
// the way a save replaces it: a plain file (no link) of the same owner under the
// same name, reached through the same link if any.
bool ReplacedLikeASave(const TPendingFile& file);

// ---- Commit (savecommit.cpp) ----

// Gets a file ready to take its new contents: for a replace, a synced temporary
// file that carries the new contents and then everything the old file had; for a
// write in place, a synced backup copy of the old file. A replace that cannot keep
// the old file's owner, mode, ACL or attributes turns into a write in place.
TStatus Prepare(TPendingFile& file);
// Gives the file its new contents. On failure the old file is as it was (or its
// backup is named in the error).
TStatus Commit(TPendingFile& file);
// Takes back a committed file when a later one of the same save failed; returns a
// note for the error when the old file could not be put back (it is then kept
// under its leftover name).
std::string RollBack(TPendingFile& file);
// Removes what the save made beside the file; after a successful save also what
// earlier killed saves of the same file left there (with `includingEarlier`), and
// an earlier save's mark on a file written in place.
void Tidy(TPendingFile& file, bool succeeded, bool includingEarlier);
