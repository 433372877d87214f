// The one error currency of the core and of both programs: a failure is a TError
// (what kind of failure, the file concerned where there is one, and a readable
// reason), returned as a value, never thrown. An operation that gives nothing back
// returns a TStatus, empty on success; one that gives a value back returns a
// TResult<T>, holding either the value or the error.
//
//   if (TStatus error = SaveFileSafely(path, bytes)) Show(error->Reason);
//   TResult<TCid> cid = ParseCid(text);
//   if (!cid.Ok()) return *cid.Error();
//   Use(cid.Value());
#pragma once

#include <cassert>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

enum class TErrorKind {
  // What was asked for.
  InvalidArgument,  // a value given (an option, a setting, a target, a name) is not one taken
  // Files and the data in them.
  Missing,      // the file to read does not exist
  NotReadable,  // it exists but could not be read
  NotAPattern,  // it was read but holds no data the reader takes
  NotWritable,  // a file could not be written, or what was to be written was refused
  // Live output's hosts and devices.
  UnknownHost,    // the name resolves to no address
  Refused,        // nothing listens there (connection refused, port unreachable)
  Unreachable,    // no route, or no answer in time
  DeviceMissing,  // no such serial device
  DeviceBusy,     // another program holds the device
  Failed,         // anything else, with the system's reason
};

struct TError {
  TError() = default;
  TError(TErrorKind kind, std::string reason) : Kind(kind), Reason(std::move(reason)) {}
  TError(std::filesystem::path path, TErrorKind kind, std::string reason)
      : Kind(kind), Path(std::move(path)), Reason(std::move(reason)) {}

  TErrorKind Kind = TErrorKind::Failed;
  std::filesystem::path Path;  // empty for bytes in memory and for live output
  std::string Reason;          // the system's text, or the reader's or checker's
};

// A value given that the operation does not take: an option, a setting, a target.
inline TError InvalidArgument(std::string reason) {
  return TError(TErrorKind::InvalidArgument, std::move(reason));
}

// The result of an operation that gives nothing back: empty on success. It is an
// optional error that the compiler will not let a caller drop unread: a result
// ignored on purpose is discarded with `(void)` and a comment saying why.
class [[nodiscard]] TStatus : public std::optional<TError> {
 public:
  using std::optional<TError>::optional;
  TStatus(std::optional<TError> other) : std::optional<TError>(std::move(other)) {}
};

// The result of an operation that gives a value back: the value, or the error.
template <class T>
class [[nodiscard]] TResult {
 public:
  TResult(T value) : value_(std::move(value)) {}
  TResult(TError error) : error_(std::move(error)) {}

  bool Ok() const { return !error_; }
  // The error; empty on success, so `if (auto error = result.Error())` reads as
  // it does for a TStatus.
  const TStatus& Error() const { return error_; }

  // The value; only on success.
  const T& Value() const& {
    assert(Ok());
    return *value_;
  }
  T& Value() & {
    assert(Ok());
    return *value_;
  }
  T&& Value() && {
    assert(Ok());
    return std::move(*value_);
  }

 private:
  std::optional<T> value_;
  TStatus error_;
};
