#pragma once

#include <cstdint>
#include <memory>

#include <boost/thread/recursive_mutex.hpp>

#include "pivora/ServerConnection.h"
#include "teskcore/utility/RefCountedObject.h"
#include "teskmarshal/RPCClient.h"
#include "tesktransport/Session.h"
#include "tesktransport/SocketTransport.h"
#include "tesktransport/TransportError.h"

namespace qel::client {

// The connection to the analysis server, shared by count between the host
// (its owner, which connects and disconnects) and the analysis code (which
// only asks for the RPC client). Connections are counted: the link is torn
// down when the last one ends.
class Manager : public teskcore::utility::RefCountedObject {
 public:
  // How long Connect waits for the link service to hand over the server.
  static constexpr std::int32_t kConnectWaitMs = 30000;

  Manager();

  // True when a usable connection is held afterwards. A failed Connect
  // leaves the count as it was.
  virtual bool Connect();
  // Ends one use; the last one releases the RPC client and closes the
  // session. Without a matching Connect it does nothing.
  virtual void Disconnect();

  // The shared RPC client, empty while none is held. `connect` is ignored:
  // this never connects.
  std::shared_ptr<teskmarshal::RPCClient>& GetRPCClient(std::shared_ptr<teskmarshal::RPCClient>& out,
                                                       bool connect = false);

  // Forgets the held server session when `session` is that one.
  void HandleSessionClosed(const std::shared_ptr<tesktransport::Session>& session);
  // A server that let a request on `session` go unanswered is given up like
  // one that died: when `session` is the held one it is closed (every
  // request still on it fails) and forgotten, so the next Connect reaches a
  // server afresh. The RPC client is kept, as for a closed session.
  void HandleUnansweredSession(const std::shared_ptr<tesktransport::Session>& session);
  // Whether the last server session held was given up for not answering;
  // cleared when a new one is made.
  bool ServerStoppedAnswering() const;

  static tesktransport::TransportError OnTransportSession(const std::shared_ptr<tesktransport::Session>& session);

  std::int32_t GetConnectionCount() const;
  void SetConnectWaitForTesting(std::int32_t milliseconds) { connect_wait_ms_ = milliseconds; }

  struct Rendezvous;
  static void OnServerConnection(const std::shared_ptr<Rendezvous>& rendezvous,
                                 const pivoramanager::serverregistrationprotocol::ServerConnection& connection);

 protected:
  ~Manager() override;

 private:
  bool ConnectAfresh();
  // Whether `session` is the server session held (called under mutex_).
  bool HoldsSession(const std::shared_ptr<tesktransport::Session>& session) const;

  mutable boost::recursive_mutex mutex_;
  std::int32_t connection_count_ = 0;
  std::shared_ptr<teskmarshal::RPCClient> rpc_client_;
  std::shared_ptr<tesktransport::SocketTransport> transport_;
  std::shared_ptr<tesktransport::Session> server_session_;
  std::shared_ptr<tesktransport::Session> link_session_;
  std::int32_t connect_wait_ms_ = kConnectWaitMs;
  bool stopped_answering_ = false;
};

}  // namespace qel::client
