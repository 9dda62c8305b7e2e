#pragma once
// Byte streams over files on disk.

#include "teskcore/filesupport/ByteStream.h"
#include "teskcore/filesupport/Dir.h"

#include <cstdio>

namespace teskcore::filesupport {

// Creates or truncates the file. PutByte returns -1 when the file could not
// be opened or written.
class OFileByteStream final : public OByteStream {
 public:
  explicit OFileByteStream(const File& file);
  ~OFileByteStream() override;

  bool IsOpen() const { return file_ != nullptr; }
  int PutByte(std::uint8_t byte) override;
  void Flush() override;
  std::uint64_t GetSize() override;
  // Flushes and closes the file; -1 when anything written was lost.
  int Finish() override;

 private:
  std::FILE* file_;
  std::uint64_t size_ = 0;
  bool failed_ = false;
};

// A file that cannot be opened reads as empty.
class IFileByteStream final : public IByteStream {
 public:
  explicit IFileByteStream(const File& file);
  ~IFileByteStream() override;

  bool IsOpen() const { return file_ != nullptr; }
  std::uint8_t GetByte() override;
  void Close() override;
  std::uint64_t GetPosition() override;
  bool AtEnd() override;
  std::uint64_t GetRemainingSize() override;

 private:
  std::FILE* file_;
  std::uint64_t size_ = 0;
  std::uint64_t position_ = 0;
};

}  // namespace teskcore::filesupport
