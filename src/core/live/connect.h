// A TCP connection to one of a name's addresses within one deadline for the
// whole target, however many addresses the name has.
#pragma once

#include <vector>

#include "core/live/lookup.h"
#include "core/live/waits.h"

// How long opening a network target may take: the name's lookup and the
// connection, for all of its addresses together.
inline constexpr std::chrono::milliseconds ConnectTimeout{3000};

// Connects a non-blocking socket to one of `addresses` (a name's, in the lookup's order) by
// `deadline`. Addresses are tried in order, each started a moment after the one
// before while the earlier attempts go on (as browsers do), so a silent address
// costs that moment, not the deadline; the first to connect wins. `fd` receives
// the connected socket, still non-blocking.
TStatus ConnectWithin(const std::vector<TAddress>& addresses, TLiveClock::time_point deadline,
                      int cancelFd, int& fd);
