// A small WebSocket client (RFC 6455) for the controller's live view, on a socket
// of its own: libcurl as Debian builds it speaks no WebSocket. It talks to the
// one host it is given, on the port named there (80 without one), and nothing
// else: the HTTP/1.1 Upgrade is checked (status 101, "Upgrade: websocket",
// "Sec-WebSocket-Accept" worked out from the key sent), the client's frames are
// masked, every frame from the device is checked before its payload is read
// (no extension bits, no mask, a length within MaxDeviceAnswer, control frames
// whole and short), and every wait is bounded: the lookup and connect, each
// read, and the whole exchange.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/device/http.h"
#include "core/result.h"

// What the device's Sec-WebSocket-Accept must be for the key `key` sent: the
// base64 of the SHA-1 of the key and RFC 6455's GUID.
std::string WebSocketAcceptOf(std::string_view key);

// The base64 of `bytes` (RFC 4648, with padding).
std::string Base64Of(std::string_view bytes);

// One client frame, FIN set: `opcode` (1 text, 2 binary, 8 close, 10 pong) with
// `payload` masked by `mask`.
std::string ClientFrame(int opcode, std::string_view payload, const std::uint8_t (&mask)[4]);

// A frame's head as the device sent it, once its bytes are there.
struct TFrameHead {
  bool Final = false;
  int Opcode = 0;
  std::uint64_t Length = 0;
  std::size_t HeadBytes = 0;  // 2 to 10
};
// Reads the head at the start of `bytes`: nothing yet (an empty TFrameHead with
// HeadBytes 0) while it is not all there; Failed with the reason for a head no
// device may send (extension bits, a mask, a 64-bit length with its top bit
// set, a control frame split or longer than 125 bytes, an unknown opcode) or a
// payload over `most` bytes, before any of the payload is read.
TResult<TFrameHead> ReadFrameHead(std::string_view bytes, std::uint64_t most);

// Opens ws://HOST`path` (HOST as DeviceHostOf gives it), sends `message` as a
// text message, and gives back the first binary message the device sends,
// whole (a fragmented one put together). Text messages before it are read and
// let go; a ping is answered. Within `limits`: the lookup and connect in
// Connect, a read waiting at most Stall, everything in Total; at most
// MaxDeviceAnswer bytes are read in all. `cancel`, when set, ends a wait for
// the device within a fifth of a second (the connect ends by its own bound).
TResult<std::string> FirstBinaryMessage(const std::string& host, std::string_view path,
                                        std::string_view message, const THttpLimits& limits,
                                        const std::atomic<bool>* cancel = nullptr);
