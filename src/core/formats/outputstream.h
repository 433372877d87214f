// An output's bytes passed on as they are made, in blocks, so that no output is
// held whole in memory: to standard output, into a file's safe save (the pieces
// of a TContentWriter, patternfiles.h), or only counted.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class TOutputStream {
 public:
  // Writes a block and returns 0 or an errno value.
  using TPut = std::function<int(std::string_view block)>;

  // Bytes passed on to `put` in blocks of BlockSize (the last one shorter).
  explicit TOutputStream(TPut put);
  // Bytes only counted, for an output's size before anything is written.
  TOutputStream() = default;
  TOutputStream(const TOutputStream&) = delete;
  TOutputStream& operator=(const TOutputStream&) = delete;

  static constexpr std::size_t BlockSize = std::size_t{64} << 10;

  // Appends `bytes`; after a failed write it only counts them, so a writer may
  // check Failed() to stop early.
  void Put(std::string_view bytes);
  // Writes what is held; 0, or the errno value of the first failed write.
  int Finish();
  bool Failed() const { return error_ != 0; }
  // Every byte put so far.
  std::uint64_t Count() const { return count_; }

 private:
  void Pass(std::string_view block);

  TPut put_;
  std::string held_;
  std::uint64_t count_ = 0;
  int error_ = 0;
};
