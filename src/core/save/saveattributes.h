// What a replacing save carries over from the old file to the new one: owner,
// group, mode, the access ACL and the user.* attributes (the save's own leftover
// mark excepted). A save that cannot carry one of them over writes the old file
// in place instead (savefile.h).
#pragma once

#include <sys/stat.h>

#include "core/save/savedisk.h"

// Gives the new file `fd` the owner, group, mode, access ACL and user.*
// attributes of the old file `old` (`oldInfo` its fstat). Returns 0, or an errno
// value when one of them cannot be kept (the saver may not give a file away, the
// file system takes no attribute).
int TakeOver(TSaveRun& run, int old, const struct stat& oldInfo, int fd);
