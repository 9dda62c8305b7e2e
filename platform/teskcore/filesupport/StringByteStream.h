#pragma once
// Byte streams over an in-memory byte string.

#include "teskcore/filesupport/ByteStream.h"

#include <string>
#include <string_view>

namespace teskcore::filesupport {

// Appends to `target`, which must outlive the stream.
class OStringByteStream final : public OByteStream {
 public:
  explicit OStringByteStream(std::string& target);

  int PutByte(std::uint8_t byte) override;
  void Reserve(std::size_t size) override;
  std::uint64_t GetSize() override;

 private:
  std::string& target_;
};

// Reads `source`, which must outlive the stream; never reads past its end.
class IStringByteStream final : public IByteStream {
 public:
  explicit IStringByteStream(const std::string& source);
  explicit IStringByteStream(std::string&&) = delete;
  explicit IStringByteStream(std::string_view source);

  std::uint8_t GetByte() override;
  std::uint64_t GetPosition() override;
  bool AtEnd() override;
  std::uint64_t GetRemainingSize() override;

 private:
  std::string_view source_;
  std::size_t position_ = 0;
};

}  // namespace teskcore::filesupport
