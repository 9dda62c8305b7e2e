/*
 * Talks to a server on the loopback address, sending bytes as given and handing back one whole
 * frame per call. Received bytes pass through reader_ into the queue frames_, which is served
 * before the socket is read again. An fd_ of -1 or a set peer_closed_ ends reading, so calls on a
 * dead connection return without waiting.
 */
#include "tests/server/raw_connection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace vistrel::server_testing {

RawConnection::RawConnection(std::uint16_t port) : RawConnection(port, Unconnected{}) { Connect(); }

RawConnection::RawConnection(std::uint16_t port, Unconnected) : port_(port), fd_(socket(AF_INET, SOCK_STREAM, 0)) {}

// A failure closes the socket and no new one is opened, so calling this again fails too.
bool RawConnection::Connect() {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port_);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd_ >= 0 && connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return true;
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  return false;
}

RawConnection::~RawConnection() {
  if (fd_ >= 0) close(fd_);
}

void RawConnection::SendBytes(const std::string& bytes) {
  std::size_t sent = 0;
  while (fd_ >= 0 && sent < bytes.size()) {
    // MSG_NOSIGNAL makes a closed peer an error return, where SIGPIPE would by default end the
    // test process.
    const ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    // A signal (a fuzzer's timer, a profiler's) ends a blocked send early.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

std::optional<std::string> RawConnection::ReadFrame(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (frames_.empty() && !peer_closed_ && fd_ >= 0) {
    // Worked out afresh each round, so interruptions and partial frames do not stretch the limit.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) break;
    pollfd watched{fd_, POLLIN, 0};
    const int ready = poll(&watched, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buffer[65536];
    const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      peer_closed_ = true;
      break;
    }
    reader_.Feed(buffer, static_cast<std::size_t>(n), frames_);
  }
  if (frames_.empty()) return std::nullopt;
  std::string frame = std::move(frames_.front());
  frames_.erase(frames_.begin());
  return frame;
}

bool RawConnection::ClosedByPeer(std::chrono::milliseconds limit) {
  // Frames read here are thrown away, and each one restarts the limit.
  while (!peer_closed_ && ReadFrame(limit)) {
  }
  return peer_closed_;
}

}  // namespace vistrel::server_testing
