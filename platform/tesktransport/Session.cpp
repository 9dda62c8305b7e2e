#include "tesktransport/Session.h"

#include <boost/asio/write.hpp>

namespace tesktransport {
namespace {

std::uint64_t NextIdentity() {
  static std::atomic<std::uint64_t> next{1};
  return next.fetch_add(1);
}

constexpr std::size_t kReadChunkBytes = 256 * 1024;

}  // namespace

Session::Session() : identity_(NextIdentity()) {}

Session::Session(std::shared_ptr<detail::IOService> io, boost::asio::ip::tcp::socket socket)
    : io_(std::move(io)), socket_(std::move(socket)), identity_(NextIdentity()), read_buffer_(kReadChunkBytes) {}

Session::~Session() = default;

std::shared_ptr<Session> Session::CreateLocal() { return std::shared_ptr<Session>(new Session()); }

bool Session::Post(std::function<void()> work) { return io_ && io_->Post(std::move(work)); }

void Session::Start() {
  if (!socket_) return;
  Post([self = shared_from_this()] { self->DoRead(); });
}

void Session::Close() {
  closed_.store(true);
  if (!socket_ || !Post([self = shared_from_this()] { self->HandleClosed(); })) {
    std::unique_lock lock(handlers_mutex_);
    close_seen_ = true;
    if (on_closed_ && !close_reported_) {
      close_reported_ = true;
      const ClosedHandler handler = on_closed_;
      lock.unlock();
      handler();
    }
  }
}

void Session::CloseAfterSending() {
  if (!socket_) {
    Close();
    return;
  }
  Post([self = shared_from_this()] {
    if (self->writing_ || !self->write_queue_.empty()) {
      self->close_after_sending_ = true;
    } else {
      self->HandleClosed();
    }
  });
}

void Session::Send(std::string_view payload) {
  if (closed_.load() || !socket_) return;
  Post([self = shared_from_this(), frame = EncodeFrame(payload)]() mutable {
    if (self->closed_.load() || self->close_after_sending_) return;
    self->write_queue_.push_back(std::move(frame));
    if (!self->writing_) self->DoWrite();
  });
}

void Session::SetHandlers(FrameHandler on_frame, ClosedHandler on_closed) {
  {
    const std::lock_guard lock(handlers_mutex_);
    on_frame_ = std::move(on_frame);
    on_closed_ = std::move(on_closed);
  }
  if (!Post([self = shared_from_this()] { self->FlushPending(); })) FlushPending();
}

void Session::SetProtocolErrorHandler(ProtocolErrorHandler on_error) {
  const std::lock_guard lock(handlers_mutex_);
  on_error_ = std::move(on_error);
}

void Session::SetMaxFrameBytes(std::size_t bytes) {
  Post([self = shared_from_this(), bytes] { self->reader_.set_max_payload_bytes(bytes); });
}

void Session::DoRead() {
  if (closed_.load()) {
    HandleClosed();
    return;
  }
  socket_->async_read_some(boost::asio::buffer(read_buffer_),
                           [self = shared_from_this()](const boost::system::error_code& error, std::size_t size) {
                             if (error) {
                               self->HandleClosed();
                               return;
                             }
                             std::vector<std::string> frames;
                             const FrameError framing = self->reader_.Feed(self->read_buffer_.data(), size, frames);
                             for (std::string& frame : frames) self->Deliver(std::move(frame));
                             if (framing != FrameError::kNone) {
                               ProtocolErrorHandler on_error;
                               {
                                 const std::lock_guard lock(self->handlers_mutex_);
                                 on_error = self->on_error_;
                               }
                               if (on_error) on_error(framing);
                               // After whatever the handler sent, which is queued behind this.
                               self->CloseAfterSending();
                               return;
                             }
                             self->DoRead();
                           });
}

void Session::DoWrite() {
  writing_ = true;
  boost::asio::async_write(*socket_, boost::asio::buffer(write_queue_.front()),
                           [self = shared_from_this()](const boost::system::error_code& error, std::size_t) {
                             self->write_queue_.pop_front();
                             if (error || self->closed_.load()) {
                               self->writing_ = false;
                               self->write_queue_.clear();
                               self->HandleClosed();
                               return;
                             }
                             if (!self->write_queue_.empty()) {
                               self->DoWrite();
                               return;
                             }
                             self->writing_ = false;
                             if (self->close_after_sending_) self->HandleClosed();
                           });
}

void Session::Deliver(std::string frame) {
  std::unique_lock lock(handlers_mutex_);
  if (!on_frame_ || !pending_frames_.empty()) {
    pending_frames_.push_back(std::move(frame));
    lock.unlock();
    FlushPending();
    return;
  }
  const FrameHandler handler = on_frame_;
  lock.unlock();
  handler(std::move(frame));
}

void Session::FlushPending() {
  for (;;) {
    std::unique_lock lock(handlers_mutex_);
    if (!pending_frames_.empty()) {
      if (!on_frame_) return;
      std::string frame = std::move(pending_frames_.front());
      pending_frames_.pop_front();
      const FrameHandler handler = on_frame_;
      lock.unlock();
      handler(std::move(frame));
      continue;
    }
    if (close_seen_ && on_closed_ && !close_reported_) {
      close_reported_ = true;
      const ClosedHandler handler = on_closed_;
      lock.unlock();
      handler();
    }
    return;
  }
}

void Session::HandleClosed() {
  closed_.store(true);
  if (socket_ && socket_->is_open()) {
    boost::system::error_code ignored;
    socket_->shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
    socket_->close(ignored);
  }
  // A write in flight still reads its buffer until its handler runs.
  if (!writing_) write_queue_.clear();
  {
    const std::lock_guard lock(handlers_mutex_);
    close_seen_ = true;
  }
  FlushPending();
}

}  // namespace tesktransport
