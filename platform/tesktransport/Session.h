#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/ip/tcp.hpp>

#include "tesktransport/FrameCodec.h"
#include "tesktransport/IOService.h"

namespace tesktransport {

// One connection carrying frames. Every handler runs on the transport's
// thread, in arrival order. A session closes on end of stream, an I/O error,
// a framing error or Close, and tells its closed handler exactly once.
class Session : public std::enable_shared_from_this<Session> {
 public:
  using FrameHandler = std::function<void(std::string payload)>;
  using ClosedHandler = std::function<void()>;
  using ProtocolErrorHandler = std::function<void(FrameError error)>;

  // A session without a socket (the link manager's, in-process): open until
  // closed, it carries nothing.
  static std::shared_ptr<Session> CreateLocal();
  // Used by SocketTransport; reading begins with Start.
  Session(std::shared_ptr<detail::IOService> io, boost::asio::ip::tcp::socket socket);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  bool IsClosed() const { return closed_.load(); }
  // Distinct for every session of the process.
  std::uint64_t GetIdentity() const { return identity_; }

  void Close();
  // Closes once every frame already sent has been written.
  void CloseAfterSending();
  // Frames and queues the payload; dropped once the session is closed.
  void Send(std::string_view payload);
  // One frame whose payload is these pieces in order, written from where
  // they lie: a large shared text is queued without a copy.
  void Send(std::vector<std::shared_ptr<const std::string>> pieces);

  // Frames (and the closing) that came while no handler was set are handed
  // over now, in order. Empty handlers hold frames back again.
  void SetHandlers(FrameHandler on_frame, ClosedHandler on_closed);
  // Told of a framing error just before the session closes; it may still Send.
  void SetProtocolErrorHandler(ProtocolErrorHandler on_error);
  // Largest frame payload accepted; a longer one is a framing error. Called
  // on the transport thread (from a handler) it holds from the next frame on.
  void SetMaxFrameBytes(std::size_t bytes);
  // A peer that stops reading: once the frames queued behind the one being
  // written exceed this many bytes, the session closes. No limit by default.
  void SetWriteQueueLimit(std::size_t bytes);

  // Runs `work` on the transport thread; false when there is none.
  bool Post(std::function<void()> work);

  void Start();

 private:
  Session();
  struct Outgoing {
    char header[kFrameHeaderBytes];
    std::vector<std::shared_ptr<const std::string>> pieces;
    std::size_t bytes = 0;  // payload
  };

  void DoRead();
  void AfterRead(std::size_t size);
  void Queue(Outgoing frame);
  void DoWrite();
  void Deliver(std::string frame);
  void FlushPending();
  void HandleClosed();

  std::shared_ptr<detail::IOService> io_;
  std::optional<boost::asio::ip::tcp::socket> socket_;
  const std::uint64_t identity_;
  std::atomic<bool> closed_{false};

  std::mutex handlers_mutex_;
  FrameHandler on_frame_;
  ClosedHandler on_closed_;
  ProtocolErrorHandler on_error_;
  std::deque<std::string> pending_frames_;  // guarded by handlers_mutex_
  bool close_seen_ = false;                 // guarded by handlers_mutex_
  bool close_reported_ = false;             // guarded by handlers_mutex_

  // Transport thread only.
  FrameReader reader_{kMaxReplyFrameBytes};
  std::vector<char> read_buffer_;  // grows while a frame fills it, shrinks between frames
  std::deque<Outgoing> write_queue_;
  std::size_t queued_bytes_ = 0;  // behind the frame being written
  std::size_t write_queue_limit_ = SIZE_MAX;
  bool writing_ = false;
  bool close_after_sending_ = false;
};

}  // namespace tesktransport
