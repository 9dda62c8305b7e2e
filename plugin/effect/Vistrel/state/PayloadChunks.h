// Compressed payload bytes collected in chunks, then moved into one string
// of exactly their size: the payload is never held more than twice, as a
// doubling string would while it grows.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "teskcore/filesupport/ByteStream.h"

namespace vistrel {

class PayloadChunks final : public teskcore::filesupport::OByteStream {
 public:
  int PutByte(std::uint8_t byte) override { return WriteBlock(&byte, 1); }
  int WriteBlock(const void* data, std::size_t size) override;
  std::uint64_t GetSize() override { return size_; }
  // Appends every byte to `target` (reserved to fit) and frees the chunks.
  void MoveInto(std::string& target);

 private:
  static constexpr std::size_t kChunkBytes = 1 << 20;
  std::vector<std::unique_ptr<char[]>> chunks_;
  std::size_t last_used_ = kChunkBytes;  // bytes used of the last chunk
  std::size_t size_ = 0;
};

}  // namespace vistrel
