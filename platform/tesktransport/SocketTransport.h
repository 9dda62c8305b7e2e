#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/asio/ip/tcp.hpp>

#include "tesktransport/IOService.h"
#include "tesktransport/Session.h"
#include "tesktransport/TransportError.h"

namespace tesktransport {

// Sessions over loopback TCP, all driven by one thread of this transport.
class SocketTransport : public std::enable_shared_from_this<SocketTransport> {
 public:
  using SessionHandler = std::function<TransportError(const std::shared_ptr<Session>&)>;

  // How long ClientStart waits for the server to accept the launch token.
  static constexpr std::chrono::seconds kWelcomeWait{5};

  static std::shared_ptr<SocketTransport> Create();
  virtual ~SocketTransport();
  SocketTransport(const SocketTransport&) = delete;
  SocketTransport& operator=(const SocketTransport&) = delete;

  // Every new session, opened or accepted, is handed to each handler. A plain
  // function registered twice is kept once.
  virtual void RegisterSessionHandler(SessionHandler handler);

  // Connects to a server on this machine, presents the token registered for
  // the port and waits for its welcome. Throws std::invalid_argument for a
  // host that is not loopback and std::runtime_error when the connection or
  // the welcome fails. Not to be called on the transport thread.
  std::shared_ptr<Session> ClientStart(const std::string& host, std::uint16_t port);

  // Listens on 127.0.0.1 (port 0: any free one) and returns the bound port.
  // When the process runs out of file descriptors, accepting pauses for
  // kAcceptBackOff instead of failing at once again.
  std::uint16_t ServerStart(std::uint16_t port);
  static constexpr std::chrono::milliseconds kAcceptBackOff{100};
  // A connection accepted while this many sessions are open is closed at
  // once. No limit by default.
  void SetMaxSessions(std::size_t sessions);
  void StopServing();

  // The token a launched server expects in the first frame.
  void SetEndpointToken(std::uint16_t port, std::string token);
  std::string GetEndpointToken(std::uint16_t port) const;

  boost::asio::io_context& GetIOContext() { return io_->context(); }

 private:
  SocketTransport();
  void Accept();
  void AcceptLater();
  // False when the session cap is reached.
  bool Track(const std::shared_ptr<Session>& session, bool capped);
  void AnnounceSession(const std::shared_ptr<Session>& session);

  std::shared_ptr<detail::IOService> io_;
  mutable std::mutex mutex_;
  std::vector<SessionHandler> handlers_;
  std::vector<std::weak_ptr<Session>> sessions_;
  // Ended sessions are swept out when the list reaches this size.
  std::size_t sweep_at_ = 0;
  std::map<std::uint16_t, std::string> tokens_;
  std::shared_ptr<boost::asio::ip::tcp::acceptor> acceptor_;
  std::size_t max_sessions_ = SIZE_MAX;
};

}  // namespace tesktransport
