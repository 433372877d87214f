/*
 * Connects to the device, upgrades the connection to WebSocket, sends one text message and returns
 * the first complete binary one. FirstBinaryMessage drives this: a TExchange moves the bytes,
 * CheckHandshake takes the HTTP head off the receive buffer, and ReadFrameHead is then applied to
 * what is left. The same buffer has to be passed along, because a read that ends the HTTP head may
 * already hold the start of a frame. The TExchange also keeps the overall deadline and the count
 * of bytes read, which run across handshake and frames alike.
 */
#include "core/device/websocket.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <random>

#include "core/live/connect.h"
#include "core/live/lookup.h"
#include "core/save/descriptor.h"

namespace {

// SHA-1 (FIPS 180-4), which the handshake's accept value is made with; nothing
// here relies on it for secrecy.
std::array<std::uint8_t, 20> Sha1(std::string_view text) {
  std::uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
  std::string data(text);
  const std::uint64_t bits = static_cast<std::uint64_t>(text.size()) * 8;
  // Padding fills whole 64-byte blocks: one 0x80, zeros up to 56 modulo 64, then the bit count in
  // eight bytes, high byte first. The 60 bytes hashed for a 24-character key become 61, then 120,
  // then 128, which is two blocks.
  data += static_cast<char>(0x80);
  while (data.size() % 64 != 56) data += '\0';
  for (int shift = 56; shift >= 0; shift -= 8) data += static_cast<char>(bits >> shift & 0xFF);
  // `by` must be 1 to 31, since a shift by 32 is undefined; the calls here use 1, 5 and 30.
  const auto rotate = [](std::uint32_t value, int by) { return value << by | value >> (32 - by); };
  for (std::size_t block = 0; block < data.size(); block += 64) {
    std::uint32_t w[80];
    for (int i = 0; i < 16; ++i) {
      w[i] = 0;
      for (int b = 0; b < 4; ++b) {
        // Without the cast to an unsigned byte, a char of 0x80 or more could be sign-extended and
        // overwrite the bytes already packed above it.
        w[i] = w[i] << 8 | static_cast<std::uint8_t>(data[block + 4 * i + b]);
      }
    }
    for (int i = 16; i < 80; ++i) w[i] = rotate(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    for (int i = 0; i < 80; ++i) {
      std::uint32_t f = 0;
      std::uint32_t k = 0;
      if (i < 20) {
        f = (b & c) | (~b & d);
        k = 0x5A827999;
      } else if (i < 40) {
        f = b ^ c ^ d;
        k = 0x6ED9EBA1;
      } else if (i < 60) {
        f = (b & c) | (b & d) | (c & d);
        k = 0x8F1BBCDC;
      } else {
        f = b ^ c ^ d;
        k = 0xCA62C1D6;
      }
      const std::uint32_t next = rotate(a, 5) + f + e + k + w[i];
      e = d;
      d = c;
      c = rotate(b, 30);
      b = a;
      a = next;
    }
    // Each block adds to the state the last one left, so the blocks have to be taken in order.
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
  }
  std::array<std::uint8_t, 20> digest{};
  // Words are written high byte first: byte 5 is word 1 shifted right by 16.
  for (int i = 0; i < 20; ++i)
    digest[i] = static_cast<std::uint8_t>(h[i / 4] >> (24 - 8 * (i % 4)));
  return digest;
}

// Folds only A to Z, whatever the locale. The sizes are compared first, as std::equal is given no
// end for `b`.
bool SameLetters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Whether the comma-separated header value `value` holds `token`.
bool HoldsToken(std::string_view value, std::string_view token) {
  // For "keep-alive, Upgrade" the first piece fails and the second, trimmed of its space, matches
  // "upgrade". With no comma left, substr takes the rest and the loop ends after it.
  while (!value.empty()) {
    const std::size_t comma = value.find(',');
    if (SameLetters(Trimmed(value.substr(0, comma)), token)) return true;
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
  return false;
}

TError Refusal(const std::string& reason) {
  return TError(TErrorKind::Failed, "the live view's WebSocket: " + reason);
}

// A socket to the device and the deadlines of one exchange.
class TExchange {
 public:
  // Total starts to run at construction, so make the object just before connecting; later reads do
  // not renew it.
  TExchange(const THttpLimits& limits, const std::atomic<bool>* cancel)
      : limits_(limits), cancel_(cancel), end_(TLiveClock::now() + limits.Total) {}

  // `host` as DeviceHostOf gives it: NAME, NAME:PORT, [ADDRESS] or [ADDRESS]:PORT.
  TStatus Connect(const std::string& host) {
    std::string name = host;
    std::string port;
    if (!host.empty() && host.front() == '[') {
      const std::size_t close = host.find(']');
      // For "[::1]:8080" the bracket closes at 4, so the name is "::1" and the port starts at 6,
      // past "]:". A missing closing bracket is not looked for, so the host must have been through
      // DeviceHostOf.
      name = host.substr(1, close - 1);
      if (close + 1 < host.size()) port = host.substr(close + 2);
    } else if (const std::size_t colon = host.find(':'); colon != std::string::npos) {
      name = host.substr(0, colon);
      port = host.substr(colon + 1);
    }
    int number = 80;
    if (!port.empty()) {
      number = 0;
      for (const char digit : port) {
        if (digit < '0' || digit > '9' || number > 65535) return InvalidArgument("no port");
        number = number * 10 + (digit - '0');
      }
    }
    // Lookup and connect share this one deadline: what the lookup uses up is gone from the
    // connect.
    const TLiveClock::time_point deadline = std::min(end_, TLiveClock::now() + limits_.Connect);
    TNameLookup lookup;
    const TResult<std::vector<TAddress>> found =
        lookup.Find(name, number, SOCK_STREAM, deadline, -1);
    if (!found.Ok()) return *found.Error();
    int fd = -1;
    if (TStatus error = ConnectWithin(found.Value(), deadline, -1, fd)) return error;
    socket_.Reset(fd);
    return std::nullopt;
  }

  TStatus Send(std::string_view bytes) {
    return WriteAll(socket_.Get(), true, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                    bytes.size(),
                    std::chrono::duration_cast<std::chrono::milliseconds>(limits_.Stall),
                    "the device takes nothing", -1);
  }

  // Reads what the device has sent into `received`, waiting for it as long as
  // the bounds allow.
  TStatus Receive(std::string& received) {
    // Stall is counted afresh in each call, and a call returns as soon as bytes arrive, so a slow
    // but steady device is ended only by `end_` or the size limit.
    const TLiveClock::time_point stall = TLiveClock::now() + limits_.Stall;
    for (;;) {
      if (cancel_ != nullptr && cancel_->load()) return TError(TErrorKind::Failed, "cancelled");
      const TLiveClock::time_point now = TLiveClock::now();
      if (now >= end_ || now >= stall) {
        return TError(TErrorKind::Unreachable, "the device did not answer in time (nothing for " +
                                                   std::to_string(limits_.Stall.count()) +
                                                   " s, or all of it over " +
                                                   std::to_string(limits_.Total.count()) + " ms)");
      }
      // The wait is cut into slices of at most 200 ms so that a cancel is noticed between them. A
      // result of zero or less goes back to the checks at the top, which are what end the loop.
      const TLiveClock::time_point slice =
          std::min({end_, stall, now + std::chrono::milliseconds(200)});
      const int ready = WaitReady(socket_.Get(), POLLIN, slice, -1);
      if (ready <= 0) continue;
      char chunk[16384];
      const ssize_t n = ::recv(socket_.Get(), chunk, sizeof chunk, 0);
      // No bytes were taken after all, so this counts as more waiting and not as a failure.
      if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
      if (n < 0) return LiveErrorOf(errno, "");
      if (n == 0) return TError(TErrorKind::Failed, "the device closed the connection early");
      // `read_` adds up over all calls, so many small frames meet the same limit as one large one.
      // The check comes before the append, so the excess never enters the buffer.
      if (read_ + static_cast<std::size_t>(n) > MaxDeviceAnswer) {
        return Refusal("the device sent over " + std::to_string(MaxDeviceAnswer / (1024 * 1024)) +
                       " MiB without a picture");
      }
      read_ += static_cast<std::size_t>(n);
      received.append(chunk, static_cast<std::size_t>(n));
      return std::nullopt;
    }
  }

 private:
  THttpLimits limits_;
  const std::atomic<bool>* cancel_;
  TLiveClock::time_point end_;
  TDescriptor socket_;
  std::size_t read_ = 0;
};

// Sixteen random bytes give 24 characters ending in "==". A new key for each exchange ties the
// device's accept value to this handshake.
std::string NewKey() {
  std::random_device random;
  std::string nonce;
  for (int i = 0; i < 16; ++i) nonce += static_cast<char>(random() & 0xFF);
  return Base64Of(nonce);
}

// RFC 6455 asks for a fresh, unpredictable mask for each frame, so call this before building every
// ClientFrame.
void NewMask(std::uint8_t (&mask)[4]) {
  std::random_device random;
  for (std::uint8_t& byte : mask) byte = static_cast<std::uint8_t>(random() & 0xFF);
}

// The device's answer to the Upgrade, checked; what came after its head is
// left in `received`.
TStatus CheckHandshake(TExchange& exchange, const std::string& key, std::string& received) {
  constexpr std::size_t kMostHead = 16 * 1024;
  std::size_t end = std::string::npos;
  // The search starts over after each read because the blank line may arrive split between two.
  // The size is checked before reading, so the buffer can pass the limit by up to one chunk.
  while ((end = received.find("\r\n\r\n")) == std::string::npos) {
    if (received.size() > kMostHead) return Refusal("the device's answer has no end to its head");
    if (TStatus error = exchange.Receive(received)) return error;
  }
  // The head keeps the line break of its last line, so the search for a line's end in the loop
  // below always finds one. The erase takes the blank line too and leaves the buffer at the first
  // frame.
  const std::string head = received.substr(0, end + 2);
  received.erase(0, end + 4);
  const std::size_t lineEnd = head.find("\r\n");
  const std::string status = head.substr(0, lineEnd);
  if (status.rfind("HTTP/1.1 101", 0) != 0) {
    if (status.rfind("HTTP/", 0) != 0) return Refusal("the device's answer is not HTTP");
    // The status line is the device's own text, so it goes through ShownText before it enters a
    // message.
    return Refusal("the device did not take the Upgrade ('" + ShownText(status, 60) + "')");
  }
  bool upgrade = false;
  bool connection = false;
  std::string accept;
  for (std::size_t at = lineEnd + 2; at < head.size();) {
    const std::size_t next = head.find("\r\n", at);
    const std::string_view line = std::string_view(head).substr(at, next - at);
    at = next + 2;
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view name = Trimmed(line.substr(0, colon));
    const std::string_view value = Trimmed(line.substr(colon + 1));
    // Upgrade must be "websocket" alone, while Connection may be a list such as "keep-alive,
    // Upgrade". If a header is repeated, the last one counts.
    if (SameLetters(name, "Upgrade")) upgrade = SameLetters(value, "websocket");
    if (SameLetters(name, "Connection")) connection = HoldsToken(value, "upgrade");
    // Kept exactly as sent, because base64 is case-sensitive and the comparison below is byte for
    // byte.
    if (SameLetters(name, "Sec-WebSocket-Accept")) accept = std::string(value);
    if (SameLetters(name, "Sec-WebSocket-Extensions") && !value.empty()) {
      return Refusal("the device chose an extension that was not offered");
    }
  }
  if (!upgrade || !connection) return Refusal("the device's 101 answer is no WebSocket Upgrade");
  if (accept != WebSocketAcceptOf(key)) {
    return Refusal("the device's Sec-WebSocket-Accept does not answer the key sent");
  }
  return std::nullopt;
}

}  // namespace

std::string Base64Of(std::string_view bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t at = 0; at < bytes.size(); at += 3) {
    // Up to three bytes fill 24 bits from the top, and missing ones stay zero. "M" is 0x4D0000,
    // whose first two groups of six bits are 19 and 16, so it gives "TQ==".
    std::uint32_t group = static_cast<std::uint8_t>(bytes[at]) << 16;
    if (at + 1 < bytes.size()) group |= static_cast<std::uint8_t>(bytes[at + 1]) << 8;
    if (at + 2 < bytes.size()) group |= static_cast<std::uint8_t>(bytes[at + 2]);
    out += kDigits[group >> 18 & 63];
    out += kDigits[group >> 12 & 63];
    out += at + 1 < bytes.size() ? kDigits[group >> 6 & 63] : '=';
    out += at + 2 < bytes.size() ? kDigits[group & 63] : '=';
  }
  return out;
}

std::string WebSocketAcceptOf(std::string_view key) {
  // The key is hashed as the text that was sent, not as the 16 bytes it encodes. The 20 raw digest
  // bytes then become 28 characters.
  const std::array<std::uint8_t, 20> digest =
      Sha1(std::string(key) + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11");
  return Base64Of(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

std::string ClientFrame(int opcode, std::string_view payload, const std::uint8_t (&mask)[4]) {
  std::string frame;
  // The top bit marks the frame as final. Keeping four bits of `opcode` leaves the extension bits
  // clear: text gives 0x81.
  frame += static_cast<char>(0x80 | (opcode & 0x0F));
  const std::uint64_t length = payload.size();
  // The length takes its shortest form, with 0x80 beside it to mark the frame as masked. 125 fits
  // in the one byte, 126 becomes FE 00 7E, and 65536 is FF followed by eight bytes.
  if (length < 126) {
    frame += static_cast<char>(0x80 | length);
  } else if (length <= 0xFFFF) {
    frame += static_cast<char>(0x80 | 126);
    frame += static_cast<char>(length >> 8 & 0xFF);
    frame += static_cast<char>(length & 0xFF);
  } else {
    frame += static_cast<char>(0x80 | 127);
    for (int shift = 56; shift >= 0; shift -= 8) frame += static_cast<char>(length >> shift & 0xFF);
  }
  // The mask travels in front of the payload, and the device undoes it by the same XOR.
  for (const std::uint8_t byte : mask) frame += static_cast<char>(byte);
  for (std::size_t i = 0; i < payload.size(); ++i) {
    frame += static_cast<char>(static_cast<std::uint8_t>(payload[i]) ^ mask[i % 4]);
  }
  return frame;
}

TResult<TFrameHead> ReadFrameHead(std::string_view bytes, std::uint64_t most) {
  TFrameHead head;
  // Too few bytes is no error: HeadBytes 0 tells the caller to read more and ask again from the
  // same start.
  if (bytes.size() < 2) return head;
  const auto byte = [&](std::size_t at) { return static_cast<std::uint8_t>(bytes[at]); };
  if ((byte(0) & 0x70) != 0) return Refusal("a frame with extension bits set, none agreed");
  if ((byte(1) & 0x80) != 0) return Refusal("a masked frame, which a device never sends");
  const int opcode = byte(0) & 0x0F;
  const bool control = opcode >= 8;
  if (!(opcode <= 2 || opcode == 8 || opcode == 9 || opcode == 10)) {
    return Refusal("a frame of unknown kind " + std::to_string(opcode));
  }
  std::uint64_t length = byte(1) & 0x7F;
  std::size_t size = 2;
  // 126 means that two length bytes follow and 127 that eight do, high byte first. A second byte
  // of 7E followed by 01 00 is a length of 256 and a head of 4 bytes.
  if (length == 126 || length == 127) {
    const std::size_t extra = length == 126 ? 2 : 8;
    if (bytes.size() < 2 + extra) return TFrameHead();
    length = 0;
    for (std::size_t i = 0; i < extra; ++i) length = length << 8 | byte(2 + i);
    if (extra == 8 && (length >> 63) != 0) return Refusal("a frame length with its top bit set");
    size += extra;
  }
  const bool final = (byte(0) & 0x80) != 0;
  if (control && (!final || length > 125)) {
    return Refusal("a control frame split or longer than 125 bytes");
  }
  // Refusing here spares the caller from waiting for an oversized payload, and keeps its sum of
  // HeadBytes and Length from overflowing.
  if (length > most) {
    return Refusal("a frame of " + std::to_string(length) + " bytes, over the " +
                   std::to_string(most / (1024 * 1024)) + " MiB any answer may be");
  }
  head.Final = final;
  head.Opcode = opcode;
  head.Length = length;
  head.HeadBytes = size;
  return head;
}

TResult<std::string> FirstBinaryMessage(const std::string& host, std::string_view path,
                                        std::string_view message, const THttpLimits& limits,
                                        const std::atomic<bool>* cancel) {
  TExchange exchange(limits, cancel);
  if (TStatus error = exchange.Connect(host)) return *error;
  const std::string key = NewKey();
  // `path` and `host` go into the request as they are, so neither may hold a space or a line
  // break.
  std::string request = "GET ";
  request += path;
  request += " HTTP/1.1\r\nHost: " + host +
             "\r\nUser-Agent: speckwork\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
             "Sec-WebSocket-Key: " +
             key + "\r\nSec-WebSocket-Version: 13\r\n\r\n";
  if (TStatus error = exchange.Send(request)) return *error;
  std::string received;
  if (TStatus error = CheckHandshake(exchange, key, received)) return *error;
  std::uint8_t mask[4];
  NewMask(mask);
  if (TStatus error = exchange.Send(ClientFrame(1, message, mask))) return *error;

  std::string gathered;  // a fragmented message so far
  int gatheredOpcode = 0;
  for (;;) {
    const TResult<TFrameHead> read = ReadFrameHead(received, MaxDeviceAnswer);
    if (!read.Ok()) return *read.Error();
    const TFrameHead& head = read.Value();
    // An unfinished frame stays in the buffer and its head is read again after more bytes come.
    // Without the HeadBytes test, an incomplete head would pass for an empty frame of opcode 0.
    if (head.HeadBytes == 0 || received.size() < head.HeadBytes + head.Length) {
      if (TStatus error = exchange.Receive(received)) return *error;
      continue;
    }
    // One read can bring several frames, so only this one is removed and the next turn starts on
    // the rest. `head` belongs to `read`, not to the buffer, and outlives the erase.
    const std::string payload = received.substr(head.HeadBytes, head.Length);
    received.erase(0, head.HeadBytes + head.Length);
    // Control frames are dealt with before any gathering, so one that comes between two fragments
    // leaves the message untouched.
    if (head.Opcode == 8) return Refusal("the device closed the live view");
    if (head.Opcode == 9) {
      NewMask(mask);
      // The pong returns the ping's own payload, which ReadFrameHead has held to 125 bytes.
      if (TStatus error = exchange.Send(ClientFrame(10, payload, mask))) return *error;
      continue;
    }
    if (head.Opcode == 10) continue;
    // Opcode 0 continues a message, and gatheredOpcode 0 means none is open. Frames 2, 0 and 0,
    // with only the last final, join into one binary message because the first opcode is kept.
    if (head.Opcode == 0) {
      if (gatheredOpcode == 0) return Refusal("a continuation with no message begun");
    } else {
      if (gatheredOpcode != 0) return Refusal("a new message before the last one ended");
      gatheredOpcode = head.Opcode;
    }
    // ReadFrameHead bounds one frame; this bounds the sum of a message's fragments.
    if (gathered.size() + payload.size() > MaxDeviceAnswer) {
      return Refusal("a message over " + std::to_string(MaxDeviceAnswer / (1024 * 1024)) + " MiB");
    }
    gathered += payload;
    if (!head.Final) continue;
    if (gatheredOpcode == 2) {
      // The two bytes are 1000, the normal closure code, high byte first. A failed send is
      // ignored, since the message is already complete.
      NewMask(mask);
      // A polite end; the answer is not waited for.
      (void)exchange.Send(ClientFrame(8, std::string("\x03\xE8", 2), mask));
      return gathered;
    }
    // A finished text message is dropped and the state reset, or the next frame would be refused
    // as a message begun too early.
    gathered.clear();
    gatheredOpcode = 0;
  }
}
