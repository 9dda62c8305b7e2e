#pragma once
// Byte streams that put zlib (RFC 1950 around deflate) between a writer or
// reader and another byte stream. The bytes written are exactly the zlib
// stream a one-shot compression at the same level gives; the bytes read are
// exactly what a byte-at-a-time inflate would hand out.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "teskcore/filesupport/ByteStream.h"

namespace teskcore::filesupport {

// The zlib codes callers look for (Z_OK, Z_STREAM_END), for callers that do
// not include zlib.
inline constexpr int kZipOk = 0;
inline constexpr int kZipStreamEnd = 1;

// Deflates every byte written to it into `target` (not owned; it must
// outlive this stream). Level 0 runs one byte at a time through one-byte
// buffers (stored blocks depend on the output space); levels 1 to 9 feed
// zlib whole blocks through a 64 KiB output buffer, giving the same bytes.
class OZipByteStream final : public OByteStream {
 public:
  // The level is clamped to 0..9.
  OZipByteStream(OByteStream& target, int level);
  // Finishes the stream (once), then frees zlib's state.
  ~OZipByteStream() override;

  // zlib codes: Z_OK, or the first failing code (also of the set-up), which
  // every later call returns again; nothing reaches the target after it.
  int PutByte(std::uint8_t byte) override;
  int WriteBlock(const void* data, std::size_t size) override;
  // Writes the rest and the trailer; Z_STREAM_END when the stream is complete.
  int Finish() override;
  // Compressed bytes produced so far (zlib's total_out).
  std::uint32_t GetCompressedSize() override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Inflates what `source` (not owned) delivers. GetByte returns 255 and
// latches Failed() once the zlib stream has ended, inflate reports an error
// or the source runs out; a byte inflate produced is always handed out first.
// Source bytes go to zlib only as it needs them and never past the source's
// end. When the source knows its remaining size, input and output move in
// blocks, with every byte and every AtEnd answer as in the byte-at-a-time
// algorithm; otherwise the stream works byte at a time.
class IZipByteStream final : public IByteStream {
 public:
  explicit IZipByteStream(IByteStream& source);
  ~IZipByteStream() override;

  std::uint8_t GetByte() override;
  std::size_t ReadBlock(void* data, std::size_t size) override;
  // True when the stream has ended; also true while the source reports (or,
  // in block mode, would report) that every byte of it has been taken. Else
  // inflates one byte ahead, handed out by the next read, and answers false.
  // After the stream failed: false.
  bool AtEnd() override;

  // Whether inflate reached Z_STREAM_END, its Adler-32 check verified.
  bool ReachedStreamEnd() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

namespace testing {

// Makes the nth zlib allocation from now fail (1 the next one); 0 turns
// the failure off.
void FailZipAllocation(int nth);

}  // namespace testing

}  // namespace teskcore::filesupport
