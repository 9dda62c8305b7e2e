#pragma once

#include <chrono>
#include <cstdint>
#include <fstream>
#include <list>
#include <memory>
#include <string>

#include <boost/asio/thread_pool.hpp>

#include "server/JobTable.h"
#include "server/ServerOptions.h"
#include "server/TrackCache.h"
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
  kServerError = 8,  // the request failed inside the server; the server serves on
};

// Requests larger than this are refused and the connection closed.
inline constexpr std::size_t kMaxRequestBytes = std::size_t{1} << 20;
// The greeting is a token of a few dozen bytes; a longer first frame is
// refused before it is buffered.
inline constexpr std::size_t kMaxHelloBytes = 4 * 1024;
// A client that stops reading is closed once this much waits for it.
inline constexpr std::size_t kMaxQueuedReplyBytes = std::size_t{64} << 20;
// Connections that have greeted, held at once; more are closed as they greet.
inline constexpr std::size_t kMaxConnections = 4096;
// Connections that have not greeted yet, held apart from those that have:
// when a new one comes, the one that has waited longest goes. A real client
// greets at once, so connections that never do cannot keep it out.
inline constexpr std::size_t kMaxGreetingConnections = 64;
// Footage jobs tracking at once, each on a core of its own with its frames,
// pyramids and table (about 130 MB for 1920 x 1080); more are refused until
// one ends.
inline constexpr std::size_t kMaxTrackingJobs = 4;
// How long a new connection has to greet.
inline constexpr std::chrono::seconds kHelloWait{2};

// Serves the protocol on 127.0.0.1. A connection's first frame must be
// {"token": launch token}; a wrong one, or none within kHelloWait, is
// answered "authentication failed" and the connection closed. Requests are
// answered on the transport's thread; track files are read on worker
// threads, and a "CreateJob" is answered once its tracks are in, so a slow
// or hostile path never stalls another client. A request that fails inside
// the server gets its own error reply. The request log never sees the
// greeting, which holds the token.
class AnalysisServer : public std::enable_shared_from_this<AnalysisServer> {
 public:
  AnalysisServer(std::shared_ptr<tesktransport::SocketTransport> transport, ServerOptions options,
                 std::string launch_token, JobLimits limits = {});
  ~AnalysisServer();

  // Starts listening; returns the bound port.
  std::uint16_t Start();

  struct Connection;

 private:
  void OnSession(const std::shared_ptr<tesktransport::Session>& session);
  void OnFrame(const std::shared_ptr<Connection>& connection, const std::string& frame);
  void OnHello(const std::shared_ptr<Connection>& connection, const std::string& frame);
  void OnClosed(Connection& connection);
  // Takes the connection off the greeting list, if it is on it.
  void EndGreeting(Connection& connection);
  void OnRequest(const std::shared_ptr<tesktransport::Session>& session, const std::string& frame);
  void Answer(tesktransport::Session& session, const teskcore::serialization::Variant& id, const std::string& method,
              const teskcore::serialization::Variant& params);
  void CreateJob(tesktransport::Session& session, const teskcore::serialization::Variant& id,
                 const teskcore::serialization::Variant& params);

  std::shared_ptr<tesktransport::SocketTransport> transport_;
  ServerOptions options_;
  std::string launch_token_;
  JobTable jobs_;
  std::shared_ptr<TrackCache> tracks_;
  std::ofstream request_log_;
  std::int64_t refusals_left_ = 0;
  // Transport thread only: the connections yet to greet, oldest first, and
  // the count of those that have.
  std::list<std::shared_ptr<Connection>> greeting_;
  std::size_t authenticated_ = 0;
  // Last, so it is joined first: its tasks post back to the transport.
  boost::asio::thread_pool workers_;
};

}  // namespace zentari::server
