/*
 * Runs zlib one byte at a time over the byte-stream interfaces. Writing forwards the output slot
 * whenever deflate fills it, and reading fetches a source byte only once inflate has used the
 * last. GetByte and AtEnd share a lookahead byte, so what AtEnd had to decode is handed out by the
 * next read.
 */
#include "tests/support/reference_zip_streams.h"

#include <algorithm>

namespace vistrel::support {

ReferenceOZipStream::ReferenceOZipStream(teskcore::filesupport::OByteStream& target, int level) : target_(target) {
  z_.next_in = &in_;
  z_.avail_in = 0;
  z_.next_out = &out_;
  z_.avail_out = 1;
  deflateInit(&z_, std::clamp(level, 0, 9));
}

ReferenceOZipStream::~ReferenceOZipStream() {
  // The remaining output still goes to the target, so the target must outlive this stream.
  Finish();
  deflateEnd(&z_);
}

int ReferenceOZipStream::PutByte(std::uint8_t byte) {
  in_ = byte;
  z_.next_in = &in_;
  z_.avail_in = 1;
  int ret = deflate(&z_, Z_NO_FLUSH);
  if (ret != Z_OK) return ret;
  // One input byte can release many output bytes. Draining until the slot stays free leaves room
  // for the next call.
  while (z_.avail_out == 0) {
    target_.PutByte(out_);
    z_.next_out = &out_;
    z_.avail_out = 1;
    ret = deflate(&z_, Z_NO_FLUSH);
    if (ret != Z_OK) return ret;
  }
  return Z_OK;
}

int ReferenceOZipStream::Finish() {
  int ret = deflate(&z_, Z_FINISH);
  while (ret == Z_OK && z_.avail_out == 0) {
    target_.PutByte(out_);
    z_.next_out = &out_;
    z_.avail_out = 1;
    ret = deflate(&z_, Z_FINISH);
  }
  // A completed stream gives Z_STREAM_END here, not Z_OK.
  return ret;
}

ReferenceIZipStream::ReferenceIZipStream(teskcore::filesupport::IByteStream& source) : source_(source) {
  z_.next_in = &in_;
  z_.avail_in = 0;
  if (inflateInit(&z_) != Z_OK) failed_ = true;
}

ReferenceIZipStream::~ReferenceIZipStream() { inflateEnd(&z_); }

bool ReferenceIZipStream::Produce(Bytef& byte) {
  while (!ended_ && !failed_) {
    z_.next_out = &byte;
    z_.avail_out = 1;
    const int ret = inflate(&z_, Z_PARTIAL_FLUSH);
    if (ret == Z_STREAM_END) ended_ = true;
    // Z_BUF_ERROR only means that inflate could not go on without more input.
    if (ret != Z_OK && ret != Z_STREAM_END && ret != Z_BUF_ERROR) failed_ = true;
    // Tested before the end and error flags, so a byte made by the call that set them is still
    // delivered.
    if (z_.avail_out == 0) return true;
    if (ended_ || failed_) return false;
    if (z_.avail_in != 0) continue;
    // The source ran out before the zlib stream ended, so the data is truncated.
    if (source_.AtEnd()) {
      failed_ = true;
      return false;
    }
    in_ = source_.GetByte();
    z_.next_in = &in_;
    z_.avail_in = 1;
  }
  return false;
}

std::uint8_t ReferenceIZipStream::GetByte() {
  if (Failed()) return 0xFF;
  if (has_lookahead_) {
    has_lookahead_ = false;
    return lookahead_;
  }
  Bytef byte = 0;
  if (Produce(byte)) return byte;
  end_seen_ = true;
  LatchFailure();
  return 0xFF;
}

bool ReferenceIZipStream::AtEnd() {
  if (end_seen_) return ended_;
  if (source_.AtEnd()) return true;
  if (has_lookahead_) return false;
  if (Produce(lookahead_)) {
    has_lookahead_ = true;
    return false;
  }
  end_seen_ = true;
  // After an error this is false, and the next GetByte returns 0xFF and latches the failure.
  return ended_;
}

}  // namespace vistrel::support
