#pragma once
// Frames on the wire: a little-endian unsigned 32-bit payload length, then the
// payload (UTF-8 JSON text). The same codec serves the plug-in's transport,
// the analysis server and the test servers.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tesktransport {

inline constexpr std::size_t kFrameHeaderBytes = 4;
// Largest payload a client accepts: a results reply of a long, dense job.
inline constexpr std::size_t kMaxReplyFrameBytes = std::size_t{512} << 20;

enum class FrameError {
  kNone,
  kEmptyFrame,  // a length of 0: no sender of ours writes one
  kTooLarge,    // a length over the reader's limit
};

// Header and payload in one buffer, ready to write.
std::string EncodeFrame(std::string_view payload);

// Reassembles frames from bytes as they arrive, however the stream is split.
// The first error sticks: after it the stream cannot be trusted to be in step.
// A payload's memory grows with the bytes that came, not with the length its
// header announces.
class FrameReader {
 public:
  explicit FrameReader(std::size_t max_payload_bytes);

  // Appends every frame completed by these bytes to `frames`.
  FrameError Feed(const char* data, std::size_t size, std::vector<std::string>& frames);

  FrameError error() const { return error_; }
  // True while a frame has begun but not ended.
  bool InFrame() const { return header_have_ > 0 || in_payload_; }
  std::size_t max_payload_bytes() const { return max_payload_bytes_; }
  void set_max_payload_bytes(std::size_t bytes) { max_payload_bytes_ = bytes; }

 private:
  std::size_t max_payload_bytes_;
  unsigned char header_[kFrameHeaderBytes] = {};
  std::size_t header_have_ = 0;
  std::size_t payload_size_ = 0;
  bool in_payload_ = false;
  std::string payload_;
  FrameError error_ = FrameError::kNone;
};

}  // namespace tesktransport
