/*
 * Opens and accepts loopback connections and turns each into a Session on one shared IOService
 * thread. ClientStart blocks its caller through connecting and the token exchange, while
 * ServerStart posts a chain of asynchronous accepts in which each one starts the next. Both ways
 * lead through Track, which keeps weak references for the cap and for shutdown, and
 * AnnounceSession, which passes the session to the registered handlers. mutex_ guards the lists,
 * tokens and acceptor, and is released before handlers or sessions are called.
 */
#include "tesktransport/SocketTransport.h"

#include <algorithm>
#include <future>
#include <stdexcept>

#include <boost/asio/steady_timer.hpp>

#include "teskcore/serialization/Json.h"
#include "tesktransport/LoopbackHost.h"

namespace tesktransport {
namespace {

using boost::asio::ip::tcp;
namespace serialization = teskcore::serialization;

using HandlerFunction = TransportError (*)(const std::shared_ptr<Session>&);

constexpr std::size_t kFirstSessionSweep = 64;

// Only the presence of the property counts; its value is not looked at. A reply that is not a JSON
// object is no welcome.
bool IsWelcome(const std::string& frame) {
  const serialization::Variant reply = serialization::JSONParse(frame);
  if (!reply || reply->type() != typeid(serialization::VariantObject)) return false;
  return serialization::ObjectHasProperty(boost::any_cast<const serialization::VariantObject&>(*reply), "welcome");
}

}  // namespace

SocketTransport::SocketTransport() : io_(detail::IOService::Create()) {}

std::shared_ptr<SocketTransport> SocketTransport::Create() {
  return std::shared_ptr<SocketTransport>(new SocketTransport());
}

// The order matters: Finish joins a thread that returns only when its context has no work left,
// and an open accept or read is such work. Sessions are closed outside the lock because Close may
// run a closed handler on this thread.
SocketTransport::~SocketTransport() {
  StopServing();
  std::vector<std::weak_ptr<Session>> sessions;
  {
    const std::lock_guard lock(mutex_);
    sessions.swap(sessions_);
  }
  for (const auto& weak : sessions) {
    if (const auto session = weak.lock()) session->Close();
  }
  io_->Finish();
}

void SocketTransport::RegisterSessionHandler(SessionHandler handler) {
  const std::lock_guard lock(mutex_);
  // target gives a pointer only when the handler wraps a plain function of exactly this type.
  // Lambdas and other callables cannot be compared this way and are added each time.
  if (const auto* function = handler.target<HandlerFunction>()) {
    for (const SessionHandler& known : handlers_) {
      const auto* other = known.target<HandlerFunction>();
      if (other && *other == *function) return;
    }
  }
  handlers_.push_back(std::move(handler));
}

void SocketTransport::SetEndpointToken(std::uint16_t port, std::string token) {
  const std::lock_guard lock(mutex_);
  tokens_[port] = std::move(token);
}

std::string SocketTransport::GetEndpointToken(std::uint16_t port) const {
  const std::lock_guard lock(mutex_);
  const auto found = tokens_.find(port);
  return found == tokens_.end() ? std::string() : found->second;
}

// Sessions opened by ClientStart pass capped as false: they are never refused, but they do count
// towards the cap for accepted ones.
bool SocketTransport::Track(const std::shared_ptr<Session>& session, bool capped) {
  const std::lock_guard lock(mutex_);
  // A sweep on every accept made a burst of n connections cost n^2 on the
  // I/O thread, which every client waits behind. Sweeping only when the list
  // has doubled since keeps an accept O(1) on average; at the cap the sweep
  // runs first, so the cap counts live sessions only.
  if (sessions_.size() >= sweep_at_ || (capped && sessions_.size() >= max_sessions_)) {
    std::erase_if(sessions_, [](const std::weak_ptr<Session>& weak) {
      const auto held = weak.lock();
      return !held || held->IsClosed();
    });
    // With 50 live sessions left the next sweep comes at 100; with 10 left it comes at 64.
    sweep_at_ = std::max<std::size_t>(kFirstSessionSweep, 2 * sessions_.size());
  }
  if (capped && sessions_.size() >= max_sessions_) return false;
  sessions_.push_back(session);
  return true;
}

void SocketTransport::SetMaxSessions(std::size_t sessions) {
  const std::lock_guard lock(mutex_);
  max_sessions_ = sessions;
}

void SocketTransport::AnnounceSession(const std::shared_ptr<Session>& session) {
  std::vector<SessionHandler> handlers;
  {
    const std::lock_guard lock(mutex_);
    // The handlers run on a copy, so one of them may register another without locking mutex_
    // twice.
    handlers = handlers_;
  }
  for (const SessionHandler& handler : handlers) handler(session);
}

std::shared_ptr<Session> SocketTransport::ClientStart(const std::string& host, std::uint16_t port) {
  if (!IsLoopbackHost(host)) {
    throw std::invalid_argument("the analysis server must run on this machine, not on \"" + host + "\"");
  }
  // make_address parses only numeric addresses, so "localhost" is mapped by hand, to the address
  // ServerStart binds.
  const auto address = host == "localhost" ? boost::asio::ip::make_address("127.0.0.1")
                                           : boost::asio::ip::make_address(host);
  tcp::socket socket(io_->context());
  boost::system::error_code error;
  socket.connect(tcp::endpoint(address, port), error);
  if (error) {
    throw std::runtime_error("could not connect to the analysis server at " + host + ":" + std::to_string(port) +
                             ": " + error.message());
  }
  socket.set_option(tcp::no_delay(true), error);
  auto session = std::make_shared<Session>(io_, std::move(socket));
  Track(session, false);

  // The promise is shared because std::function needs copyable callables. The once_flag is needed
  // because a further frame or the closing may follow the first answer, and setting a promise
  // twice throws.
  auto welcomed = std::make_shared<std::promise<bool>>();
  auto answered = std::make_shared<std::once_flag>();
  auto answer = [welcomed, answered](bool value) {
    std::call_once(*answered, [&] { welcomed->set_value(value); });
  };
  std::future<bool> welcome = welcomed->get_future();
  // The closing also answers false, so a server that hangs up ends the wait at once instead of
  // after five seconds.
  session->SetHandlers([answer](std::string frame) { answer(IsWelcome(frame)); }, [answer] { answer(false); });
  session->Start();
  serialization::VariantObject hello;
  serialization::AddToObject(hello, "token", GetEndpointToken(port));
  session->Send(serialization::GetJSONUTF8String(boost::any(hello), false));

  // The answer arrives on the service thread; waiting here on that thread would block the very
  // handler that sets it.
  if (welcome.wait_for(kWelcomeWait) != std::future_status::ready) {
    session->Close();
    throw std::runtime_error("the analysis server did not answer the launch token");
  }
  if (!welcome.get()) {
    session->Close();
    throw std::runtime_error("the analysis server refused the launch token");
  }
  // With the handlers cleared, frames that arrive from here on are held until a session handler or
  // the caller sets new ones.
  session->SetHandlers(nullptr, nullptr);
  AnnounceSession(session);
  return session;
}

std::uint16_t SocketTransport::ServerStart(std::uint16_t port) {
  auto acceptor = std::make_shared<tcp::acceptor>(io_->context());
  const tcp::endpoint endpoint(boost::asio::ip::make_address("127.0.0.1"), port);
  acceptor->open(endpoint.protocol());
  acceptor->set_option(tcp::acceptor::reuse_address(true));
  acceptor->bind(endpoint);
  acceptor->listen();
  // The port is read back from the socket, since for port 0 the system picks it at bind.
  const std::uint16_t bound = acceptor->local_endpoint().port();
  {
    const std::lock_guard lock(mutex_);
    acceptor_ = acceptor;
  }
  io_->Post([self = shared_from_this()] { self->Accept(); });
  return bound;
}

// Swapping the acceptor out under the lock makes a second call do nothing and lets a later Accept
// find none. The close is posted because the accept chain uses the acceptor on the service thread;
// it happens here only if that thread has finished.
void SocketTransport::StopServing() {
  std::shared_ptr<tcp::acceptor> acceptor;
  {
    const std::lock_guard lock(mutex_);
    acceptor.swap(acceptor_);
  }
  if (!acceptor) return;
  if (!io_->Post([acceptor] {
        boost::system::error_code ignored;
        acceptor->close(ignored);
      })) {
    boost::system::error_code ignored;
    acceptor->close(ignored);
  }
}

void SocketTransport::Accept() {
  std::shared_ptr<tcp::acceptor> acceptor;
  {
    const std::lock_guard lock(mutex_);
    acceptor = acceptor_;
  }
  if (!acceptor || !acceptor->is_open()) return;
  // The pending accept owns the acceptor but holds the transport only weakly, so waiting for a
  // connection does not keep the transport alive.
  acceptor->async_accept([weak = weak_from_this(), acceptor](const boost::system::error_code& error,
                                                             tcp::socket socket) {
    const auto self = weak.lock();
    if (!self || !acceptor->is_open()) return;
    if (error == boost::asio::error::no_descriptors || error == boost::asio::error::no_buffer_space ||
        error == boost::asio::error::no_memory) {
      // Accepting again at once would fail again at once: wait for
      // descriptors to be freed.
      self->AcceptLater();
      return;
    }
    if (!error) {
      boost::system::error_code ignored;
      socket.set_option(tcp::no_delay(true), ignored);
      auto session = std::make_shared<Session>(self->io_, std::move(socket));
      if (self->Track(session, true)) {
        // Announcing comes before Start, so handlers can set limits and frame handlers before the
        // first byte is read.
        self->AnnounceSession(session);
        session->Start();
      }
      // Over the cap the session goes now, and its socket with it.
    }
    // Reached after a refused session and after other accept errors too, so one failed connection
    // does not end the chain.
    self->Accept();
  });
}

void SocketTransport::AcceptLater() {
  auto timer = std::make_shared<boost::asio::steady_timer>(io_->context(), kAcceptBackOff);
  // The handler holds the timer, as destroying it would cancel the wait and accepting would not
  // resume.
  timer->async_wait([weak = weak_from_this(), timer](const boost::system::error_code& error) {
    if (error) return;
    if (const auto self = weak.lock()) self->Accept();
  });
}

}  // namespace tesktransport
