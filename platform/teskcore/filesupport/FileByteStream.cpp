#include "teskcore/filesupport/FileByteStream.h"

#include "teskcore/filesupport/Paths.h"

#include <filesystem>
#include <system_error>

namespace teskcore::filesupport {
namespace {

std::FILE* Open(const File& file, const char* mode) {
  return std::fopen(detail::ToNativePath(file.FullPath()).c_str(), mode);
}

}  // namespace

OFileByteStream::OFileByteStream(const File& file) : file_(Open(file, "wb")) {}

OFileByteStream::~OFileByteStream() { Finish(); }

int OFileByteStream::PutByte(std::uint8_t byte) {
  if (file_ == nullptr || std::fputc(byte, file_) == EOF) {
    failed_ = true;
    return -1;
  }
  ++size_;
  return 0;
}

void OFileByteStream::Flush() {
  if (file_ != nullptr && std::fflush(file_) != 0) failed_ = true;
}

std::uint64_t OFileByteStream::GetSize() { return size_; }

int OFileByteStream::Finish() {
  if (file_ != nullptr) {
    if (std::fclose(file_) != 0) failed_ = true;
    file_ = nullptr;
  }
  return failed_ ? -1 : 0;
}

IFileByteStream::IFileByteStream(const File& file) : file_(Open(file, "rb")) {
  if (file_ == nullptr) return;
  std::error_code error;
  const auto size = std::filesystem::file_size(detail::ToNativePath(file.FullPath()), error);
  size_ = error ? 0 : size;
}

IFileByteStream::~IFileByteStream() { Close(); }

std::uint8_t IFileByteStream::GetByte() {
  const int byte = file_ != nullptr ? std::fgetc(file_) : EOF;
  if (byte == EOF) {
    LatchFailure();
    return 0xFF;
  }
  ++position_;
  return static_cast<std::uint8_t>(byte);
}

void IFileByteStream::Close() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
}

std::uint64_t IFileByteStream::GetPosition() { return position_; }

bool IFileByteStream::AtEnd() {
  if (file_ == nullptr) return true;
  const int byte = std::fgetc(file_);
  if (byte == EOF) return true;
  std::ungetc(byte, file_);
  return false;
}

std::uint64_t IFileByteStream::GetRemainingSize() {
  return position_ < size_ ? size_ - position_ : 0;
}

}  // namespace teskcore::filesupport
