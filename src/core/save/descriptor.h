// A file descriptor with one owner: closed once, when the owner lets go of it or
// goes out of scope. The saves and the live transports hold theirs this way.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <utility>

class TDescriptor {
 public:
  explicit TDescriptor(int fd = -1) : fd_(fd) {}
  TDescriptor(const TDescriptor&) = delete;
  TDescriptor& operator=(const TDescriptor&) = delete;
  TDescriptor(TDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  TDescriptor& operator=(TDescriptor&& other) noexcept {
    if (this != &other) Reset(std::exchange(other.fd_, -1));
    return *this;
  }
  ~TDescriptor() { Close(); }

  int Get() const { return fd_; }
  bool Open() const { return fd_ >= 0; }
  // Closes the descriptor held, if any, and holds `fd` instead.
  void Reset(int fd) {
    Close();
    fd_ = fd;
  }
  // Hands the descriptor to a new owner; this one then holds none.
  int Release() { return std::exchange(fd_, -1); }
  // Closes the descriptor; 0, or the errno of close. Safe to call again.
  int Close() {
    if (fd_ < 0) return 0;
    const int result = ::close(fd_);
    fd_ = -1;
    return result == 0 ? 0 : errno;
  }

 private:
  int fd_;
};
