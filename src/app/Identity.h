// Who the program is, as the window layer and the desktop see it: its name and
// version, the id its desktop entry, icons, metainfo and file type are installed
// under, and the window font with its Japanese-capable fallbacks.
#pragma once

#include "platform/Application.h"

// The reverse-DNS application id; data/ names every installed file after it.
inline constexpr const char* SpeckworkAppId = "io.github.speckwork.Speckwork";

TApplicationInfo SpeckworkInfo();
