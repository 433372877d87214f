#include "core/formats/outputstream.h"

#include <utility>

TOutputStream::TOutputStream(TPut put) : put_(std::move(put)) { held_.reserve(BlockSize); }

void TOutputStream::Pass(std::string_view block) {
  if (error_ == 0 && !block.empty()) error_ = put_(block);
}

void TOutputStream::Put(std::string_view bytes) {
  count_ += bytes.size();
  if (!put_ || error_ != 0) return;
  if (held_.size() + bytes.size() < BlockSize) {
    held_.append(bytes);
    return;
  }
  // Fill the block held, pass it on, and pass whole blocks of a long piece
  // straight from it.
  const std::size_t first = BlockSize - held_.size();
  held_.append(bytes.substr(0, first));
  Pass(held_);
  held_.clear();
  bytes.remove_prefix(first);
  while (bytes.size() >= BlockSize) {
    Pass(bytes.substr(0, BlockSize));
    bytes.remove_prefix(BlockSize);
  }
  held_.append(bytes);
}

int TOutputStream::Finish() {
  if (put_) Pass(held_);
  held_.clear();
  return error_;
}
