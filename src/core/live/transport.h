// The small POSIX transports of live output: a UDP socket, a TCP connection and a
// serial device. Each open (a name lookup included) and each send waits for at
// most a few seconds, and not at all once the cancel they were given
// (`cancelFd`, see live/waits.h) fires;
// a caller that must never wait runs them on a thread of its own.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "core/live/lookup.h"
#include "core/live/packet.h"
#include "core/live/serialframes.h"
#include "core/result.h"

class TTransport {
 public:
  virtual ~TTransport() = default;
  // Sends one packet whole.
  virtual TStatus Send(const TPacket& packet) = 0;
  // Called after the last packet of a frame.
  virtual TStatus EndFrame() { return std::nullopt; }
};

inline constexpr std::chrono::milliseconds NetworkTimeout{3000};
// A serial device or TCP peer that takes no byte for this long has failed.
inline constexpr std::chrono::milliseconds StallTimeout{3000};

// UDP to host:port, the name looked up within ConnectTimeout (the addresses
// kept in `addresses` tried first, see TTargetAddresses). With `multicast` every
// packet goes to the E1.31 group of its universe on `port` instead, leaving from
// the interface that has the address `host` when one is given.
TStatus OpenUdp(const std::string& host, int port, bool multicast, TTargetAddresses& addresses,
                std::unique_ptr<TTransport>& transport, int cancelFd = -1);

// A TCP connection to host:port: the name looked up and the connection made
// within ConnectTimeout for all of the name's addresses together, the addresses
// kept in `addresses` tried first.
TStatus OpenTcp(const std::string& host, int port, TTargetAddresses& addresses,
                std::unique_ptr<TTransport>& transport, int cancelFd = -1);

// A serial device in raw 8N1 at `baud`, held exclusively, written at `pace`; a
// pseudo-terminal's master side (/dev/ptmx) is refused. The calling thread, the
// one that sends, has its timers' slack set to 1 us, so the pace holds at
// 2,000,000 baud.
TStatus OpenSerial(const std::string& device, int baud, const TSerialPace& pace,
                   std::unique_ptr<TTransport>& transport, int cancelFd = -1);
