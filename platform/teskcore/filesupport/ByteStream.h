#pragma once
// Byte stream bases. Derived streams override the one-byte operations; the
// block operations and the typed operators run every byte through them, so a
// stream that transforms bytes (compression) needs nothing else. The order of
// the virtual operations is part of the layout shared with the host: do not
// reorder them.

#include <cstddef>
#include <cstdint>

namespace teskcore::filesupport {

class OByteStream {
 public:
  OByteStream() = default;
  OByteStream(const OByteStream&) = delete;
  OByteStream& operator=(const OByteStream&) = delete;

  virtual ~OByteStream();
  // 0 on success; a stream's own error code otherwise.
  virtual int PutByte(std::uint8_t byte) = 0;
  // Each byte through PutByte; stops at and returns the first non-zero code.
  virtual int WriteBlock(const void* data, std::size_t size);
  virtual void Flush();
  // Bytes produced so far by a compressing stream; 0 for the others.
  virtual std::uint32_t GetCompressedSize();
  virtual void Reserve(std::size_t size);
  // Bytes written so far, where the stream knows it; 0 otherwise.
  virtual std::uint64_t GetSize();
  // Completes what the stream has buffered; 0 on success.
  virtual int Finish();
};

// A read past the end of the data (or a failed read of the medium) makes
// GetByte return 0xFF and latches Failed(); nothing else clears it.
class IByteStream {
 public:
  IByteStream() = default;
  IByteStream(const IByteStream&) = delete;
  IByteStream& operator=(const IByteStream&) = delete;

  virtual ~IByteStream();
  virtual std::uint8_t GetByte() = 0;
  // Fills `data` through GetByte and returns how many bytes were read before
  // a failure (`size` when none); the rest of the block is set to 0xFF.
  virtual std::size_t ReadBlock(void* data, std::size_t size);
  virtual void Close();
  // Offset of the next byte, where the stream knows it; 0 otherwise.
  virtual std::uint64_t GetPosition();
  virtual bool AtEnd() = 0;
  // Bytes left, where the stream knows it; 0 otherwise.
  virtual std::uint64_t GetRemainingSize();

  bool Failed() const { return failed_; }

 protected:
  void LatchFailure() { failed_ = true; }

 private:
  bool failed_ = false;
};

}  // namespace teskcore::filesupport
