#pragma once

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "server/JobTable.h"
#include "server/ServerOptions.h"
#include "teskcore/serialization/Variant.h"
#include "tesktransport/Session.h"
#include "tesktransport/SocketTransport.h"

namespace zentari::server {

// Error codes of the protocol.
enum ErrorCode : std::int32_t {
  kMalformedFrame = 1,
  kFrameTooLarge = 2,
  kAuthenticationFailed = 3,
  kUnknownMethod = 4,
  kBadParameters = 5,
  kUnknownJob = 6,
  kJobRefused = 7,
};

// Requests larger than this are refused and the connection closed.
inline constexpr std::size_t kMaxRequestBytes = std::size_t{1} << 20;

// Serves the protocol on 127.0.0.1. A connection's first frame must be
// {"token": launch token}; a wrong one, or none within 5 s, is answered
// "authentication failed" and the connection closed. Everything runs on the
// transport's thread. The request log never sees the greeting, which holds
// the token.
class AnalysisServer : public std::enable_shared_from_this<AnalysisServer> {
 public:
  AnalysisServer(std::shared_ptr<tesktransport::SocketTransport> transport, ServerOptions options,
                 std::string launch_token);

  // Starts listening; returns the bound port.
  std::uint16_t Start();

  struct Connection;

 private:
  void OnSession(const std::shared_ptr<tesktransport::Session>& session);
  void OnFrame(const std::shared_ptr<Connection>& connection, const std::string& frame);
  void OnHello(const std::shared_ptr<Connection>& connection, const std::string& frame);
  void OnRequest(const std::shared_ptr<tesktransport::Session>& session, const std::string& frame);

  std::shared_ptr<tesktransport::SocketTransport> transport_;
  ServerOptions options_;
  std::string launch_token_;
  JobTable jobs_;
  std::ofstream request_log_;
  std::int64_t refusals_left_ = 0;
};

}  // namespace zentari::server
