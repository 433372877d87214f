// The save's own files beside a file it writes: its temporary file (the new
// contents) and its backup (the old contents), how they are made, named and
// marked, and how one left behind by a killed save is known again and removed.
//
// They are made with mode 0600, unnamed (O_TMPFILE) until complete where the file
// system and /proc allow, else named from the start. Their names are
// ".heart.txt.speckwork-" and six random letters for heart.txt (a name too long
// for that is cut, never inside a UTF-8 character, and carries a hash of the
// whole name), and they carry the attribute user.speckwork.leftover holding the
// id of the user whose save made them and the file's name ("1000/heart.txt"),
// where the file system keeps user attributes. A leftover is a file with both that
// name and that mark: a user's own file that happens to carry such a name is never
// removed, and a save removes only the leftovers of its own user's saves, which
// the user's own lock (folderlock.h) keeps from being at work at the same time;
// another user's save may be using its files at that very moment. Where the file
// system keeps no marks, the name and the file's owner tell.
#pragma once

#include <string>

#include "core/save/savedisk.h"

// The attribute that marks a file as a save's own.
inline constexpr char kLeftoverAttribute[] = "user.speckwork.leftover";

// The start of the names of the leftovers of the file `name`.
std::string LeftoverPrefix(const std::string& name);

// Marks a file of the save's own as a leftover of the file `name`, made by the
// effective user. A file system
// that keeps no user attributes takes no mark; the name alone tells then.
int Mark(TSaveRun& run, int fd, const std::string& name);
// Whether the file system of the open file `fd` keeps marks.
bool KeepsMarks(int fd);
// Takes the mark off a file that is no leftover any more; quietly, as the mark
// alone makes no file a leftover.
void Unmark(TSaveRun& run, int fd);

// Creates a new empty file of mode 0600 (whatever the umask) in `folder` beside the file `name`,
// unnamed where the file system allows (Name gives it its name once complete),
// else named and marked at once; `made` is then its name.
int CreateBeside(TSaveRun& run, int folder, const std::string& name, TDescriptor& fd,
                 std::string& made);
// Marks a complete file made by CreateBeside and gives it its name, if it has
// none yet.
int NameMade(TSaveRun& run, int folder, const std::string& name, TDescriptor& fd,
             std::string& made);
// Gives an open file a second name in its folder, a leftover's name of the file
// `name`, through /proc.
int LinkUnder(TSaveRun& run, int fd, int folder, const std::string& name, std::string& made);

// Removes the entry `made` of `folder`, if any, and forgets its name.
void RemoveMade(TSaveRun& run, int folder, std::string& made);
// Removes every leftover of the file `name` in `folder` that a save of the
// effective user made and the saver may remove. Call it only while holding the
// user's own lock of the folder. A folder the saver may not list keeps its
// leftovers.
void RemoveLeftoversOf(TSaveRun& run, int folder, const std::string& name);
