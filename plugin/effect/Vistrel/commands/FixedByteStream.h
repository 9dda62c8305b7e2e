// Writes into a block of fixed size (the payload area of a host handle);
// a write past its end fails and writes nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "teskcore/filesupport/ByteStream.h"

namespace vistrel {

class FixedByteStream final : public teskcore::filesupport::OByteStream {
 public:
  FixedByteStream(void* block, std::size_t capacity) : block_(static_cast<char*>(block)), capacity_(capacity) {}

  int PutByte(std::uint8_t byte) override { return WriteBlock(&byte, 1); }
  int WriteBlock(const void* data, std::size_t size) override {
    if (size > capacity_ - size_) {
      overflowed_ = true;
      return 1;
    }
    if (size != 0) std::memcpy(block_ + size_, data, size);
    size_ += size;
    return 0;
  }
  std::uint64_t GetSize() override { return size_; }
  // Whether every byte written went in and the block is exactly full.
  bool Filled() const { return !overflowed_ && size_ == capacity_; }

 private:
  char* block_;
  std::size_t capacity_;
  std::size_t size_ = 0;
  bool overflowed_ = false;
};

}  // namespace vistrel
