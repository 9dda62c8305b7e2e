#include "teskcore/filesupport/StringByteStream.h"

namespace teskcore::filesupport {

OStringByteStream::OStringByteStream(std::string& target) : target_(target) {}

int OStringByteStream::PutByte(std::uint8_t byte) {
  target_.push_back(static_cast<char>(byte));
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

std::uint64_t IStringByteStream::GetPosition() { return position_; }

bool IStringByteStream::AtEnd() { return position_ >= source_.size(); }

std::uint64_t IStringByteStream::GetRemainingSize() { return source_.size() - position_; }

}  // namespace teskcore::filesupport
