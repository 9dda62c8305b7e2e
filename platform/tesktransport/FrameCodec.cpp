/*
 * Packs a payload behind its 4-byte length and cuts a byte stream back into payloads. EncodeFrame
 * keeps no state, while a FrameReader carries a partial header or payload over from one Feed to
 * the next. Each header is checked before payload memory is reserved for it, and a rejected one
 * ends all further reading.
 */
#include "tesktransport/FrameCodec.h"

#include <algorithm>
#include <stdexcept>

namespace tesktransport {
namespace {

// Reserved when a payload begins; beyond it the buffer grows as bytes come.
constexpr std::size_t kPayloadReserveBytes = 64 * 1024;

}  // namespace

std::string EncodeFrame(std::string_view payload) {
  if (payload.size() > 0xFFFFFFFFull) throw std::length_error("frame payload over 4 GiB");
  const auto size = static_cast<std::uint32_t>(payload.size());
  std::string frame;
  frame.reserve(kFrameHeaderBytes + payload.size());
  for (int shift = 0; shift < 32; shift += 8) frame.push_back(static_cast<char>((size >> shift) & 0xFF));
  frame.append(payload);
  return frame;
}

FrameReader::FrameReader(std::size_t max_payload_bytes) : max_payload_bytes_(max_payload_bytes) {}

FrameError FrameReader::Feed(const char* data, std::size_t size, std::vector<std::string>& frames) {
  while (size > 0 && error_ == FrameError::kNone) {
    if (!in_payload_) {
      const std::size_t take = std::min(size, kFrameHeaderBytes - header_have_);
      for (std::size_t i = 0; i < take; ++i) header_[header_have_ + i] = static_cast<unsigned char>(data[i]);
      header_have_ += take;
      data += take;
      size -= take;
      if (header_have_ < kFrameHeaderBytes) break;
      // Widening to size_t comes before the shifts, so a high byte cannot run into an int's sign
      // bit: 2C 01 00 00 gives 0x12C, 300 bytes.
      payload_size_ = std::size_t{header_[0]} | std::size_t{header_[1]} << 8 | std::size_t{header_[2]} << 16 |
                      std::size_t{header_[3]} << 24;
      header_have_ = 0;
      if (payload_size_ == 0) {
        error_ = FrameError::kEmptyFrame;
        break;
      }
      if (payload_size_ > max_payload_bytes_) {
        error_ = FrameError::kTooLarge;
        break;
      }
      in_payload_ = true;
      payload_.clear();
      payload_.reserve(std::min(payload_size_, kPayloadReserveBytes));
    }
    // If the chunk ended with the header, take is 0 and the frame stays open, since its length is
    // at least 1 here.
    const std::size_t take = std::min(size, payload_size_ - payload_.size());
    // For an announced 200 KiB the reserve goes from about 64 to 128 and then to 200 KiB.
    if (payload_.size() + take > payload_.capacity()) {
      // Doubles as bytes come, but never past the announced length.
      payload_.reserve(std::min(payload_size_, std::max(payload_.capacity() * 2, payload_.size() + take)));
    }
    payload_.append(data, take);
    data += take;
    size -= take;
    if (payload_.size() == payload_size_) {
      frames.push_back(std::move(payload_));
      payload_ = std::string();
      in_payload_ = false;
    }
  }
  return error_;
}

}  // namespace tesktransport
