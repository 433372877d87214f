// Name lookups of live output, which end by the target's deadline and at once
// when cancelled, whatever the name server does, and the addresses a target was
// found at, kept from one open to the next and looked up again only when they
// fail.
#pragma once

#include <sys/socket.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/live/waits.h"

// One address of a name, as the system's lookup gives it.
struct TAddress {
  int Family = 0;
  int SocketType = 0;
  int Protocol = 0;
  sockaddr_storage Address{};
  socklen_t Length = 0;

  const sockaddr* Get() const { return reinterpret_cast<const sockaddr*>(&Address); }
  friend bool operator==(const TAddress& a, const TAddress& b);
};

// The system's lookup (getaddrinfo, which waits on the name server as long as
// the resolver's own timeouts say) runs on a thread of its own with every signal
// blocked, so the caller waits only until its deadline or its cancel. A lookup
// given up on finishes on its thread and is dropped; a Find of the same name
// meanwhile waits for it instead of starting another, so a name server that
// stopped answering holds one thread, however often the target is tried.
// Called on one thread at a time.
class TNameLookup {
 public:
  // The addresses of `host` for `port` and `socketType` (SOCK_DGRAM or
  // SOCK_STREAM), by `deadline`: UnknownHost when the name has none,
  // Unreachable ("no answer in time") when the deadline passes first, "stopped"
  // (LiveStopped) when `cancelFd` fires first.
  TResult<std::vector<TAddress>> Find(const std::string& host, int port, int socketType,
                                      TLiveClock::time_point deadline, int cancelFd);

 private:
  struct TPending;
  std::shared_ptr<TPending> pending_;  // the last lookup started
};

// A network target's addresses: looked up at the first open, then kept. Open
// tries the kept addresses first and looks the name up again only when they
// fail; new addresses found then are tried at once, the same ones are not
// tried twice. A receiver that refused (port unreachable, connection refused)
// was there at its address, so the next Open goes to it again first. After any
// other failure of the kept addresses (Doubt: no route to the host, a
// connection reset or stalled, a connect that found no answer and no new
// address in time) the next Open looks the name up first, in half its
// deadline, then falls back on them. A lookup that fails leaves the kept
// addresses as they were, so a name server that went away does not cut off a
// receiver that comes back.
class TTargetAddresses {
 public:
  // Makes the target's socket from `addresses`, by `deadline`.
  using TConnect = std::function<TStatus(const std::vector<TAddress>& addresses,
                                         TLiveClock::time_point deadline)>;

  // Connects `host`:`port` with `connect`, looking up and connecting within
  // one `deadline`, and cut short when `cancelFd` fires.
  TStatus Open(const std::string& host, int port, int socketType, TLiveClock::time_point deadline,
               int cancelFd, const TConnect& connect);
  // The kept addresses failed in a way that says they may be wrong (the host
  // moved): the next Open looks the name up before it tries them.
  void Doubt() { doubted_ = true; }

 private:
  TNameLookup lookup_;
  std::string host_;
  int port_ = 0;
  int socketType_ = 0;
  std::vector<TAddress> kept_;
  bool doubted_ = false;
};
