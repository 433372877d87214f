// A small HTTP client for the controller on a local network, on libcurl. It talks
// plain http:// to the one host it was made for and nothing else: no redirect is
// followed (one is reported with where it pointed), no cookie is kept, no proxy
// from the environment is used, and no compressed answer is asked for. Every
// request is bounded: the connect (name lookup included), a transfer that stalls,
// the whole request, and the answer's size (MaxDeviceAnswer).
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "core/result.h"

// The most bytes of an answer read; a longer one is refused.
inline constexpr std::size_t MaxDeviceAnswer = 4 * 1024 * 1024;

struct THttpLimits {
  std::chrono::milliseconds Connect{3000};  // name lookup and connect
  std::chrono::milliseconds Total{10000};   // the whole request, for a small body
  // A transfer with nothing moving for this long ends, whatever Total allows.
  std::chrono::seconds Stall{5};
  // An upload's Total grows by a second for every this many bytes sent, so a
  // large file on a slow link is not cut off while a stalled one still is.
  std::size_t UploadBytesPerSecond = 16 * 1024;
};

struct THttpAnswer {
  long Status = 0;
  std::string Body;
};

// A host as the user names it: a name or an address, an IPv6 address in
// brackets, an optional ":PORT", and optionally "http://" before and "/" after.
// Refused as InvalidArgument: another scheme, a user, a path, a query, or a
// character no host name has.
TResult<std::string> DeviceHostOf(std::string_view text);

class THttpClient {
 public:
  // For `host` as DeviceHostOf gives it. `cancel`, when given, ends a request
  // under way within about a second of being set.
  explicit THttpClient(std::string host, THttpLimits limits = {},
                       const std::atomic<bool>* cancel = nullptr);

  const std::string& Host() const { return host_; }
  const THttpLimits& Limits() const { return limits_; }
  const std::atomic<bool>* Cancel() const { return cancel_; }

  // GET http://HOST`path`. Any status comes back as an answer except a
  // redirect, which is Refused naming where it pointed; a failure to reach the
  // device, a timeout, an answer over MaxDeviceAnswer or a cancel is an error
  // with the reason.
  TResult<THttpAnswer> Get(std::string_view path) const;
  // POST of a JSON text.
  TResult<THttpAnswer> PostJson(std::string_view path, std::string_view json) const;
  // POST of one file as multipart/form-data, in a part named "data" whose file
  // name is `fileName`.
  TResult<THttpAnswer> PostFile(std::string_view path, std::string_view fileName,
                                std::string_view bytes) const;

 private:
  std::string host_;
  THttpLimits limits_;
  const std::atomic<bool>* cancel_;
};

// A text from the device made safe to show: UTF-8 kept, control characters and
// bytes that are no UTF-8 as '?', at most `most` characters (then "...").
std::string ShownText(std::string_view text, std::size_t most = 80);
