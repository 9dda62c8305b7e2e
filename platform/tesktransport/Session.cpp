/*
 * Carries frames over one socket, whose reads and writes run on the service thread. Calls from
 * other threads post their work there; a read feeds the FrameReader and delivers the finished
 * frames before the next read starts, and a finished write starts the next one queued. Handlers
 * are shared between threads under handlers_mutex_, then copied out and called with it released.
 * Frames and a closing that find no handler wait until FlushPending can hand them over. Pending
 * reads and writes hold a shared_ptr to the session, so one must own it before Start.
 */
#include "tesktransport/Session.h"

#include <cstdio>
#include <stdexcept>

#include <boost/asio/write.hpp>

namespace tesktransport {
namespace {

// The counter is atomic because sessions are built both on callers' threads and on the service
// thread.
std::uint64_t NextIdentity() {
  static std::atomic<std::uint64_t> next{1};
  return next.fetch_add(1);
}

// An idle connection holds only the smallest read buffer; a large frame
// doubles it, up to the largest, while it streams in.
constexpr std::size_t kSmallestReadBytes = 4 * 1024;
constexpr std::size_t kLargestReadBytes = 256 * 1024;

}  // namespace

Session::Session() : identity_(NextIdentity()) {}

Session::Session(std::shared_ptr<detail::IOService> io, boost::asio::ip::tcp::socket socket)
    : io_(std::move(io)), socket_(std::move(socket)), identity_(NextIdentity()), read_buffer_(kSmallestReadBytes) {}

Session::~Session() = default;

std::shared_ptr<Session> Session::CreateLocal() { return std::shared_ptr<Session>(new Session()); }

bool Session::Post(std::function<void()> work) { return io_ && io_->Post(std::move(work)); }

void Session::Start() {
  if (!socket_) return;
  Post([self = shared_from_this()] { self->DoRead(); });
}

// Setting closed_ at once makes later sends drop, even before the service thread gets to
// HandleClosed.
void Session::Close() {
  closed_.store(true);
  // Without a socket or a running service thread no HandleClosed will follow, so the closing is
  // reported here on the caller's thread. close_reported_ is set before unlocking: a second Close
  // then stays silent, and the handler may call back into the session without deadlock.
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
  // Send posts its frames too, so those sent earlier from this thread reach the queue before this
  // check runs.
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
  Send({std::make_shared<const std::string>(payload)});
}

// The pieces must not be null, as each is dereferenced for its size. The header is built on the
// calling thread; only Queue, on the service thread, touches the write queue.
void Session::Send(std::vector<std::shared_ptr<const std::string>> pieces) {
  if (closed_.load() || !socket_) return;
  Outgoing frame;
  for (const auto& piece : pieces) frame.bytes += piece->size();
  if (frame.bytes > 0xFFFFFFFFull) throw std::length_error("frame payload over 4 GiB");
  const auto size = static_cast<std::uint32_t>(frame.bytes);
  for (std::size_t i = 0; i < kFrameHeaderBytes; ++i) frame.header[i] = static_cast<char>((size >> (8 * i)) & 0xFF);
  frame.pieces = std::move(pieces);
  Post([self = shared_from_this(), frame = std::move(frame)]() mutable { self->Queue(std::move(frame)); });
}

// The frame being written is not counted. With a limit of 1000 and a write in progress, a 600-byte
// payload brings queued_bytes_ to 604; a second one makes 1208 and closes the session.
void Session::Queue(Outgoing frame) {
  if (closed_.load() || close_after_sending_) return;
  if (writing_) {
    queued_bytes_ += kFrameHeaderBytes + frame.bytes;
    if (queued_bytes_ > write_queue_limit_) {
      HandleClosed();
      return;
    }
  }
  write_queue_.push_back(std::move(frame));
  if (!writing_) DoWrite();
}

void Session::SetHandlers(FrameHandler on_frame, ClosedHandler on_closed) {
  {
    const std::lock_guard lock(handlers_mutex_);
    on_frame_ = std::move(on_frame);
    on_closed_ = std::move(on_closed);
  }
  // Held frames are flushed on the service thread, where new ones are delivered, to keep their
  // order. The caller flushes them itself only when there is no such thread.
  if (!Post([self = shared_from_this()] { self->FlushPending(); })) FlushPending();
}

void Session::SetProtocolErrorHandler(ProtocolErrorHandler on_error) {
  const std::lock_guard lock(handlers_mutex_);
  on_error_ = std::move(on_error);
}

void Session::SetMaxFrameBytes(std::size_t bytes) {
  // On the service thread the limit is set in place, as posting would put it behind work already
  // waiting. Other threads must post, because reader_ has no lock.
  if (io_ && io_->OnServiceThread()) {
    reader_.set_max_payload_bytes(bytes);
    return;
  }
  Post([self = shared_from_this(), bytes] { self->reader_.set_max_payload_bytes(bytes); });
}

void Session::SetWriteQueueLimit(std::size_t bytes) {
  if (io_ && io_->OnServiceThread()) {
    write_queue_limit_ = bytes;
    return;
  }
  Post([self = shared_from_this(), bytes] { self->write_queue_limit_ = bytes; });
}

void Session::DoRead() {
  if (closed_.load()) {
    HandleClosed();
    return;
  }
  // One read is outstanding at a time, and the buffer is resized only between reads, so the memory
  // given to the operation stays put.
  socket_->async_read_some(boost::asio::buffer(read_buffer_),
                           [self = shared_from_this()](const boost::system::error_code& error, std::size_t size) {
                             if (error) {
                               self->HandleClosed();
                               return;
                             }
                             self->AfterRead(size);
                           });
}

void Session::AfterRead(std::size_t size) {
  std::vector<std::string> frames;
  const FrameError framing = reader_.Feed(read_buffer_.data(), size, frames);
  try {
    // Frames completed ahead of a framing error in the same chunk are still delivered before the
    // error is reported.
    for (std::string& frame : frames) Deliver(std::move(frame));
  } catch (const std::exception& failure) {
    // A handler that throws leaves its peer unanswered for good: end the
    // session rather than leave it hanging, and serve the others on.
    std::fprintf(stderr, "tesktransport: a frame handler failed, closing its session: %s\n", failure.what());
    HandleClosed();
    return;
  }
  if (framing != FrameError::kNone) {
    ProtocolErrorHandler on_error;
    {
      const std::lock_guard lock(handlers_mutex_);
      on_error = on_error_;
    }
    if (on_error) on_error(framing);
    // After whatever the handler sent, which is queued behind this.
    CloseAfterSending();
    return;
  }
  // A completely filled buffer suggests more is waiting. Six full reads in a row take it from 4
  // KiB to 256 KiB.
  if (size == read_buffer_.size() && read_buffer_.size() < kLargestReadBytes) {
    read_buffer_.resize(std::min(read_buffer_.size() * 2, kLargestReadBytes));
  } else if (!reader_.InFrame() && read_buffer_.size() > kSmallestReadBytes) {
    // Swapping in a new vector gives the memory back; a resize would keep the capacity.
    std::vector<char>(kSmallestReadBytes).swap(read_buffer_);
  }
  DoRead();
}

// The queue must not be empty. The front frame stays in it until the write ends, since the buffers
// point into its header and pieces; push_back on a deque leaves references to existing elements
// valid, so Queue may append meanwhile.
void Session::DoWrite() {
  writing_ = true;
  const Outgoing& front = write_queue_.front();
  std::vector<boost::asio::const_buffer> buffers;
  buffers.reserve(front.pieces.size() + 1);
  buffers.emplace_back(front.header, kFrameHeaderBytes);
  for (const auto& piece : front.pieces) {
    if (!piece->empty()) buffers.emplace_back(piece->data(), piece->size());
  }
  boost::asio::async_write(*socket_, buffers,
                           [self = shared_from_this()](const boost::system::error_code& error, std::size_t) {
                             self->write_queue_.pop_front();
                             if (error || self->closed_.load()) {
                               self->writing_ = false;
                               self->write_queue_.clear();
                               self->queued_bytes_ = 0;
                               self->HandleClosed();
                               return;
                             }
                             if (!self->write_queue_.empty()) {
                               // The next frame stops being one that waits, so its bytes leave the
                               // count before its write begins.
                               self->queued_bytes_ -= kFrameHeaderBytes + self->write_queue_.front().bytes;
                               self->DoWrite();
                               return;
                             }
                             self->writing_ = false;
                             if (self->close_after_sending_) self->HandleClosed();
                           });
}

void Session::Deliver(std::string frame) {
  std::unique_lock lock(handlers_mutex_);
  // While older frames are still held, a new one joins them at the back, or it would overtake
  // them.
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

// The handler is read afresh for each frame, so one that replaces or clears the handlers takes
// effect from the next frame on. The closing is reported only after the held frames are gone; if
// no frame handler is set, both keep waiting.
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

// May run several times for one session, for example from Close and then from the aborted read.
// The socket is open only the first time, and close_reported_ keeps the closed handler to one
// call.
void Session::HandleClosed() {
  closed_.store(true);
  if (socket_ && socket_->is_open()) {
    // Released, the descriptor leaves the reactor at once and its operations
    // end as aborted, as on a close; the close itself happens elsewhere.
    boost::system::error_code error;
    const int descriptor = socket_->release(error);
    if (!error) {
      io_->CloseDescriptor(descriptor);
    } else {
      socket_->shutdown(boost::asio::ip::tcp::socket::shutdown_both, error);
      socket_->close(error);
    }
  }
  // A write in flight still reads its buffer until its handler runs.
  if (!writing_) {
    write_queue_.clear();
    queued_bytes_ = 0;
  }
  {
    const std::lock_guard lock(handlers_mutex_);
    close_seen_ = true;
  }
  FlushPending();
}

}  // namespace tesktransport
