#include "teskcore/filesupport/ZipByteStream.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace teskcore::filesupport {
namespace {

constexpr std::size_t kBlockBytes = 64 * 1024;
constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();

std::atomic<int> allocations_until_failure{0};

// zlib's memory callbacks: the ordinary heap, null (Z_MEM_ERROR) when it
// has no room or a test asked for a failure.
voidpf ZipAlloc(voidpf /*opaque*/, uInt items, uInt size) {
  int left = allocations_until_failure.load();
  while (left > 0 && !allocations_until_failure.compare_exchange_weak(left, left - 1)) {
  }
  if (left == 1) return Z_NULL;
  if (size != 0 && items > std::numeric_limits<std::size_t>::max() / size) return Z_NULL;
  return std::malloc(static_cast<std::size_t>(items) * size);
}

void ZipFree(voidpf /*opaque*/, voidpf block) { std::free(block); }

uInt ChunkOf(std::size_t size) {
  return static_cast<uInt>(std::min<std::size_t>(size, std::numeric_limits<uInt>::max()));
}

}  // namespace

// --- Deflating.

struct OZipByteStream::Impl {
  Impl(OByteStream& target_stream, int level_requested, void* opaque)
      : target(target_stream), level(std::clamp(level_requested, 0, 9)), out(level == 0 ? 1 : kBlockBytes) {
    z.zalloc = &ZipAlloc;
    z.zfree = &ZipFree;
    z.opaque = opaque;
    z.next_in = &in_byte;
    z.avail_in = 0;
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    error = deflateInit_(&z, level, ZLIB_VERSION, static_cast<int>(sizeof(z_stream)));
  }
  ~Impl() { deflateEnd(&z); }

  int Fail(int code) {
    if (error == Z_OK) error = code;
    return error;
  }

  // Hands the first `count` bytes of the output buffer to the target.
  int Emit(std::size_t count) {
    if (count != 0 && target.WriteBlock(out.data(), count) != 0) return Fail(Z_ERRNO);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    return Z_OK;
  }

  int Compress(const Bytef* data, std::size_t size) {
    if (error != Z_OK) return error;
    z.next_in = const_cast<Bytef*>(data);
    while (size > 0) {
      const uInt chunk = ChunkOf(size);
      z.avail_in = chunk;
      for (;;) {
        const uInt in_before = z.avail_in;
        const uInt out_before = z.avail_out;
        if (const int ret = deflate(&z, Z_NO_FLUSH); ret != Z_OK) return Fail(ret);
        if (z.avail_out == 0) {
          if (Emit(out.size()) != Z_OK) return error;
          continue;
        }
        if (z.avail_in == 0) break;
        if (z.avail_in == in_before && z.avail_out == out_before) return Fail(Z_BUF_ERROR);
      }
      size -= chunk;
    }
    return Z_OK;
  }

  int Finish() {
    if (error != Z_OK) return error;
    int ret = deflate(&z, Z_FINISH);
    while (ret == Z_OK && z.avail_out == 0) {
      if (Emit(out.size()) != Z_OK) return error;
      ret = deflate(&z, Z_FINISH);
    }
    if (ret != Z_STREAM_END) return Fail(ret == Z_OK ? Z_BUF_ERROR : ret);
    if (Emit(out.size() - z.avail_out) != Z_OK) return error;
    return Z_STREAM_END;
  }

  OByteStream& target;
  const int level;
  z_stream z{};
  std::vector<Bytef> out;
  Bytef in_byte = 0;
  int error = Z_OK;
};

OZipByteStream::OZipByteStream(OByteStream& target, int level)
    : impl_(std::make_unique<Impl>(target, level, this)) {}

OZipByteStream::~OZipByteStream() { impl_->Finish(); }

int OZipByteStream::PutByte(std::uint8_t byte) {
  impl_->in_byte = byte;
  return impl_->Compress(&impl_->in_byte, 1);
}

int OZipByteStream::WriteBlock(const void* data, std::size_t size) {
  // Level 0 goes byte by byte, as the base does.
  if (impl_->level == 0) return OByteStream::WriteBlock(data, size);
  return impl_->Compress(static_cast<const Bytef*>(data), size);
}

int OZipByteStream::Finish() { return impl_->Finish(); }

std::uint32_t OZipByteStream::GetCompressedSize() { return static_cast<std::uint32_t>(impl_->z.total_out); }

// --- Inflating.
//
// The byte-at-a-time algorithm takes a source byte only when inflate can go
// no further without one, so after handing out (or looking ahead to) a byte
// it has taken exactly the source bytes that byte needed. Its AtEnd reports
// the end once the source is taken to its end. Block mode reads the source
// ahead but holds its last byte back until inflate asks for it: a byte then
// needed every source byte exactly when it was produced after that last byte
// went in, which is what the block mode's AtEnd answers from.

struct IZipByteStream::Impl {
  enum class End { kNone, kEnded, kFailed };

  Impl(IByteStream& source_stream, void* opaque) : source(source_stream) {
    z.zalloc = &ZipAlloc;
    z.zfree = &ZipFree;
    z.opaque = opaque;
    z.next_in = &in_byte;
    z.avail_in = 0;
    total_source = unpulled = source.GetRemainingSize();
    block_mode = unpulled != 0 || source.AtEnd();
    if (block_mode) {
      in.resize(kBlockBytes);
      out.resize(kBlockBytes);
    }
    if (inflateInit_(&z, ZLIB_VERSION, static_cast<int>(sizeof(z_stream))) != Z_OK) end = End::kFailed;
  }
  ~Impl() { inflateEnd(&z); }

  // One inflate call into [next_out, avail_out); records what it ended.
  std::size_t Inflate(bool& stalled) {
    const uInt in_before = z.avail_in;
    const uInt out_before = z.avail_out;
    const int ret = inflate(&z, Z_PARTIAL_FLUSH);
    const std::size_t made = out_before - z.avail_out;
    if (ret == Z_STREAM_END) {
      end = End::kEnded;
    } else if (ret != Z_OK && ret != Z_BUF_ERROR) {
      end = End::kFailed;
    }
    // Input and room left but no progress: zlib will not move.
    if (end == End::kNone && z.avail_out != 0 && z.avail_in != 0 && made == 0 && z.avail_in == in_before) {
      end = End::kFailed;
    }
    stalled = end == End::kNone && z.avail_out != 0 && z.avail_in == 0;
    return made;
  }

  // --- Byte at a time.

  bool ProduceByte(Bytef& byte) {
    while (end == End::kNone) {
      z.next_out = &byte;
      z.avail_out = 1;
      bool stalled = false;
      if (Inflate(stalled) == 1) return true;
      if (!stalled) continue;
      if (source.AtEnd()) {
        end = End::kFailed;
        break;
      }
      in_byte = source.GetByte();
      if (source.Failed()) {
        end = End::kFailed;
        break;
      }
      z.next_in = &in_byte;
      z.avail_in = 1;
    }
    return false;
  }

  // --- Blocks.

  // More input for a stalled inflate: the next block of the source, its last
  // byte held back; that byte alone once nothing else is left.
  bool Refill() {
    while (unpulled > 0) {
      const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(unpulled, in.size()));
      std::size_t got = source.ReadBlock(in.data(), wanted);
      unpulled = got < wanted ? 0 : unpulled - wanted;
      if (unpulled == 0 && got > 0) {
        final_byte = in[got - 1];
        final_held = true;
        --got;
      }
      if (got > 0) {
        z.next_in = in.data();
        z.avail_in = static_cast<uInt>(got);
        return true;
      }
    }
    if (!final_held) return false;
    final_held = false;
    in[0] = final_byte;
    z.next_in = in.data();
    z.avail_in = 1;
    final_fed_at = produced;
    return true;
  }

  std::size_t InflateInto(Bytef* destination, std::size_t size) {
    std::size_t made = 0;
    while (made < size && end == End::kNone) {
      z.next_out = destination + made;
      z.avail_out = ChunkOf(size - made);
      bool stalled = false;
      const std::size_t step = Inflate(stalled);
      made += step;
      produced += step;
      if (stalled && !Refill()) end = End::kFailed;
    }
    return made;
  }

  std::size_t ReadBlock(Bytef* data, std::size_t size) {
    std::size_t count = 0;
    while (count < size) {
      if (out_pos < out_len) {
        const std::size_t n = std::min(out_len - out_pos, size - count);
        std::memcpy(data + count, out.data() + out_pos, n);
        out_pos += n;
        count += n;
        continue;
      }
      if (end != End::kNone) break;
      if (size - count >= out.size()) {
        count += InflateInto(data + count, size - count);
      } else {
        out_pos = 0;
        out_len = InflateInto(out.data(), out.size());
      }
    }
    handed += count;
    if (count != 0) looked_ahead = false;
    if (count < size) end_seen = true;
    return count;
  }

  // Whether the byte-at-a-time algorithm would have taken the whole source:
  // with an empty source from the start, else once its last byte (handed out
  // or looked ahead to) was produced after the source's last byte went in.
  bool SourceTakenToEnd() const {
    const std::uint64_t known = handed + (looked_ahead ? 1 : 0);
    if (known == 0) return total_source == 0;
    return known - 1 >= final_fed_at;
  }

  IByteStream& source;
  z_stream z{};
  End end = End::kNone;
  bool end_seen = false;  // a read or AtEnd has run into the end
  bool looked_ahead = false;
  bool block_mode = false;
  Bytef in_byte = 0;
  Bytef lookahead_byte = 0;

  std::vector<Bytef> in;
  std::vector<Bytef> out;  // inflated ahead, [out_pos, out_len) not yet handed out
  std::size_t out_pos = 0;
  std::size_t out_len = 0;
  std::uint64_t total_source = 0;
  std::uint64_t unpulled = 0;
  bool final_held = false;
  Bytef final_byte = 0;
  std::uint64_t produced = 0;  // bytes inflate produced
  std::uint64_t handed = 0;    // bytes handed out
  std::uint64_t final_fed_at = kNever;
};

IZipByteStream::IZipByteStream(IByteStream& source) : impl_(std::make_unique<Impl>(source, this)) {}

IZipByteStream::~IZipByteStream() = default;

std::uint8_t IZipByteStream::GetByte() {
  if (Failed()) return 0xFF;
  Impl& s = *impl_;
  if (s.block_mode) {
    Bytef byte = 0;
    if (s.ReadBlock(&byte, 1) == 1) return byte;
  } else {
    if (s.looked_ahead) {
      s.looked_ahead = false;
      return s.lookahead_byte;
    }
    Bytef byte = 0;
    if (s.ProduceByte(byte)) return byte;
    s.end_seen = true;
  }
  LatchFailure();
  return 0xFF;
}

std::size_t IZipByteStream::ReadBlock(void* data, std::size_t size) {
  if (!impl_->block_mode) return IByteStream::ReadBlock(data, size);
  auto* bytes = static_cast<Bytef*>(data);
  const std::size_t read = Failed() ? 0 : impl_->ReadBlock(bytes, size);
  if (read < size) {
    LatchFailure();
    std::memset(bytes + read, 0xFF, size - read);
  }
  return read;
}

bool IZipByteStream::AtEnd() {
  Impl& s = *impl_;
  if (s.end_seen) return s.end == Impl::End::kEnded;
  if (s.block_mode ? s.SourceTakenToEnd() : s.source.AtEnd()) return true;
  if (s.looked_ahead) return false;
  if (s.block_mode) {
    if (s.out_pos == s.out_len && s.end == Impl::End::kNone) {
      s.out_pos = 0;
      s.out_len = s.InflateInto(s.out.data(), s.out.size());
    }
    s.looked_ahead = s.out_pos < s.out_len;
  } else {
    s.looked_ahead = s.ProduceByte(s.lookahead_byte);
  }
  if (s.looked_ahead) return false;
  s.end_seen = true;
  return s.end == Impl::End::kEnded;
}

bool IZipByteStream::ReachedStreamEnd() const { return impl_->end_seen && impl_->end == Impl::End::kEnded; }

namespace testing {

void FailZipAllocation(int nth) { allocations_until_failure.store(nth < 0 ? 0 : nth); }

}  // namespace testing

}  // namespace teskcore::filesupport
