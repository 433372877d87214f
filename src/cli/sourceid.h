// The CID speckwork-cli sends E1.31 under: one for the installation, made at
// random the first time and kept in the user's configuration folder
// ($XDG_CONFIG_HOME, else ~/.config) as speckwork/e131-cid, one UUID a line.
#pragma once

#include <filesystem>

#include "core/live/cid.h"

// Where the CID is kept; empty when neither XDG_CONFIG_HOME nor HOME names an
// absolute folder.
std::filesystem::path StoredCidPath();

// The kept CID, or a new one that is kept from now on. A file that cannot be
// read or written costs nothing but the CID's permanence: this run then sends
// under a fresh one.
TCid InstallationCid();
