#pragma once
// Byte streams over an in-memory byte string.

#include "teskcore/filesupport/ByteStream.h"

#include <string>
#include <string_view>

namespace teskcore::filesupport {

// Appends to `target`, which must outlive the stream. Blocks are appended
// whole rather than byte by byte.
class OStringByteStream final : public OByteStream {
 public:
  explicit OStringByteStream(std::string& target);

  int PutByte(std::uint8_t byte) override;
  int WriteBlock(const void* data, std::size_t size) override;
  void Reserve(std::size_t size) override;
  std::uint64_t GetSize() override;

 private:
  std::string& target_;
};

// Reads `source`, which must outlive the stream; never reads past its end.
// Blocks are copied whole; a short block behaves as the byte-by-byte read
// would (count read returned, failure latched, the rest set to 0xFF).
class IStringByteStream final : public IByteStream {
 public:
  explicit IStringByteStream(const std::string& source);
  explicit IStringByteStream(std::string&&) = delete;
  explicit IStringByteStream(std::string_view source);

  std::uint8_t GetByte() override;
  std::size_t ReadBlock(void* data, std::size_t size) override;
  std::uint64_t GetPosition() override;
  bool AtEnd() override;
  std::uint64_t GetRemainingSize() override;

 private:
  std::string_view source_;
  std::size_t position_ = 0;
};

}  // namespace teskcore::filesupport
