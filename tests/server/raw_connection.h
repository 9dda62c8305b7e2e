#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "tesktransport/FrameCodec.h"

namespace vistrel::server_testing {

// A plain loopback socket that speaks frames, for feeding the server what
// no well-behaved client would send.
class RawConnection {
 public:
  explicit RawConnection(std::uint16_t port);
  // Only the socket, so its descriptor exists before Connect.
  struct Unconnected {};
  RawConnection(std::uint16_t port, Unconnected);
  bool Connect();
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool connected() const { return fd_ >= 0; }
  void SendBytes(const std::string& bytes);
  void SendFrame(const std::string& payload) { SendBytes(tesktransport::EncodeFrame(payload)); }
  // The next frame, or nullopt when none comes in time or the peer closed.
  std::optional<std::string> ReadFrame(std::chrono::milliseconds limit = std::chrono::seconds(10));
  // True when the peer closes the connection within the limit.
  bool ClosedByPeer(std::chrono::milliseconds limit = std::chrono::seconds(10));

 private:
  std::uint16_t port_ = 0;
  int fd_ = -1;
  tesktransport::FrameReader reader_{tesktransport::kMaxReplyFrameBytes};
  std::vector<std::string> frames_;
  bool peer_closed_ = false;
};

}  // namespace vistrel::server_testing
