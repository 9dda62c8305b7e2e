#include "teskcore/filesupport/ByteStream.h"

#include <cstring>

namespace teskcore::filesupport {

OByteStream::~OByteStream() = default;

int OByteStream::WriteBlock(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  for (std::size_t i = 0; i < size; ++i) {
    if (const int code = PutByte(bytes[i]); code != 0) return code;
  }
  return 0;
}

void OByteStream::Flush() {}

std::uint32_t OByteStream::GetCompressedSize() { return 0; }

void OByteStream::Reserve(std::size_t) {}

std::uint64_t OByteStream::GetSize() { return 0; }

int OByteStream::Finish() { return 0; }

IByteStream::~IByteStream() = default;

std::size_t IByteStream::ReadBlock(void* data, std::size_t size) {
  auto* bytes = static_cast<std::uint8_t*>(data);
  std::size_t read = 0;
  while (read < size && !failed_) {
    const std::uint8_t byte = GetByte();
    if (failed_) break;
    bytes[read++] = byte;
  }
  if (read < size) std::memset(bytes + read, 0xFF, size - read);
  return read;
}

void IByteStream::Close() {}

std::uint64_t IByteStream::GetPosition() { return 0; }

std::uint64_t IByteStream::GetRemainingSize() { return 0; }

}  // namespace teskcore::filesupport
