#include "teskcore/filesupport/StringByteStream.h"

#include <algorithm>
#include <cstring>

namespace teskcore::filesupport {

OStringByteStream::OStringByteStream(std::string& target) : target_(target) {}

int OStringByteStream::PutByte(std::uint8_t byte) {
  target_.push_back(static_cast<char>(byte));
  return 0;
}

int OStringByteStream::WriteBlock(const void* data, std::size_t size) {
  if (size != 0) target_.append(static_cast<const char*>(data), size);
  return 0;
}

void OStringByteStream::Reserve(std::size_t size) { target_.reserve(target_.size() + size); }

std::uint64_t OStringByteStream::GetSize() { return target_.size(); }

IStringByteStream::IStringByteStream(const std::string& source) : source_(source) {}

IStringByteStream::IStringByteStream(std::string_view source) : source_(source) {}

std::uint8_t IStringByteStream::GetByte() {
  if (position_ >= source_.size()) {
    LatchFailure();
    return 0xFF;
  }
  return static_cast<std::uint8_t>(source_[position_++]);
}

std::size_t IStringByteStream::ReadBlock(void* data, std::size_t size) {
  auto* bytes = static_cast<std::uint8_t*>(data);
  // A latched failure reads nothing more, as the byte-by-byte read does.
  const std::size_t available = Failed() ? 0 : std::min(size, source_.size() - position_);
  if (available != 0) std::memcpy(bytes, source_.data() + position_, available);
  position_ += available;
  if (available < size) {
    LatchFailure();
    std::memset(bytes + available, 0xFF, size - available);
  }
  return available;
}

std::uint64_t IStringByteStream::GetPosition() { return position_; }

bool IStringByteStream::AtEnd() { return position_ >= source_.size(); }

std::uint64_t IStringByteStream::GetRemainingSize() { return source_.size() - position_; }

}  // namespace teskcore::filesupport
