/*
 * Keeps one counted link to the analysis server and hands out the RPC client made on it. Connect
 * reuses an open session or goes through ConnectAfresh, which asks the link service for the server
 * and waits at a two-party meeting for OnServerConnection to bring a session. The recursive mutex
 * guards the held sessions, the client and the count, and stays locked through that wait, so other
 * callers wait too. Losing a session leaves the count alone; only Connect and Disconnect change
 * it.
 */
#include "qel/client/Manager.h"

#include <cassert>
#include <mutex>

#include "pivora/Pivora.h"
#include "teskcore/filesupport/CommonDirs.h"
#include "teskcore/filesupport/Dir.h"
#include "teskcore/threads/SyncPoint.h"
#include "teskcore/utility/TextConversion.h"

namespace qel::client {
namespace {

constexpr char kServerName[] = "Zentari Analysis Server";
constexpr char kServerProgram[] = "Zentari Analysis Server.exe";
constexpr char16_t kClientName[] = u"ClientUnknown";

}  // namespace

// What Connect and the link service's callback share. Either side may be
// the last to let go of it, so it never points back at the Manager.
struct Manager::Rendezvous {
  // The callback starts its session on this copy, so it does not depend on the Manager still
  // holding a transport.
  std::shared_ptr<tesktransport::SocketTransport> transport;
  std::shared_ptr<teskcore::threads::SyncPoint> meeting = teskcore::threads::SyncPoint::Create(2);
  std::mutex mutex;
  std::shared_ptr<tesktransport::Session> session;  // guarded by mutex
};

Manager::Manager() = default;

// Fixes the release order, which differs from the reverse declaration order that implicit
// destruction would follow. It only drops references, whereas Disconnect closes the session
// explicitly.
Manager::~Manager() {
  transport_.reset();
  server_session_.reset();
  rpc_client_.reset();
  link_session_.reset();
}

bool Manager::Connect() {
  const boost::unique_lock<boost::recursive_mutex> lock(mutex_);
  ++connection_count_;
  bool connected = false;
  try {
    // The IsClosed test catches a held session that closed without HandleSessionClosed being told.
    connected = (server_session_ && !server_session_->IsClosed()) || ConnectAfresh();
  } catch (...) {
    --connection_count_;
    throw;
  }
  if (!connected) --connection_count_;
  return connected;
}

bool Manager::ConnectAfresh() {
  transport_ = pivora::GetSharedTransport();
  try {
    link_session_ = pivora::LaunchPivoraManager(transport_);
  } catch (const pivora::LinkError&) {
    return false;
  }
  const teskcore::filesupport::Dir directory(teskcore::filesupport::commondirs::ExecutableDir().FullPath());
  const teskcore::filesupport::File program(directory, teskcore::utility::AsciiToUTF16(kServerProgram));
  if (!program.Exists()) return false;

  transport_->RegisterSessionHandler(&Manager::OnTransportSession);
  auto rendezvous = std::make_shared<Rendezvous>();
  rendezvous->transport = transport_;
  const std::int64_t requested = pivora::CreateNamedServerConnection(
      teskcore::utility::AsciiToUTF16(kServerName), program.FullPath(), teskcore::utility::UTF16String(),
      [rendezvous](const pivoramanager::serverregistrationprotocol::ServerConnection& connection) {
        OnServerConnection(rendezvous, connection);
      });
  if (requested == 0) return false;
  // A link service that never calls back must not hold the mutex for ever.
  if (!rendezvous->meeting->Wait(connect_wait_ms_)) return false;
  {
    const std::lock_guard taken(rendezvous->mutex);
    if (rendezvous->session) server_session_ = std::move(rendezvous->session);
  }
  if (!server_session_) return false;
  // Reached only with a session in hand, so a failed attempt leaves the flag of an earlier
  // given-up server standing.
  stopped_answering_ = false;
  rpc_client_ = std::make_shared<teskmarshal::RPCClient>(server_session_, kClientName);
  return true;
}

void Manager::OnServerConnection(const std::shared_ptr<Rendezvous>& rendezvous,
                                 const pivoramanager::serverregistrationprotocol::ServerConnection& connection) {
  std::shared_ptr<tesktransport::Session> session;
  // Port 0 means there is no server to reach. The callback still goes on to the meeting, so that
  // Connect learns of it at once and does not sit out its whole wait.
  if (connection.port != 0) {
    try {
      session = rendezvous->transport->ClientStart(connection.host, connection.port);
    } catch (...) {
      // No session: Connect sees none and fails.
    }
  }
  {
    const std::lock_guard lock(rendezvous->mutex);
    // Must be stored before the meeting, because Connect reads it as soon as it is through. It is
    // copied, not moved, since the session may have to be closed below.
    rendezvous->session = session;
  }
  if (!rendezvous->meeting->Wait(-1) && session) {
    // Connect gave up before this arrived; nobody will use the session.
    session->Close();
  }
}

void Manager::Disconnect() {
  const boost::unique_lock<boost::recursive_mutex> lock(mutex_);
  assert(connection_count_ > 0 && "Disconnect without Connect");
  if (connection_count_ <= 0) return;
  // With two uses open, the first Disconnect takes the count from 2 to 1 and stops here; the
  // second reaches 0 and tears the link down.
  if (--connection_count_ != 0) return;
  rpc_client_.reset();
  if (server_session_) {
    const std::shared_ptr<tesktransport::Session> session = std::move(server_session_);
    session->Close();
  }
  transport_.reset();
}

std::shared_ptr<teskmarshal::RPCClient>& Manager::GetRPCClient(std::shared_ptr<teskmarshal::RPCClient>& out,
                                                              bool /*connect*/) {
  const boost::unique_lock<boost::recursive_mutex> lock(mutex_);
  // The caller gets its own reference, copied under the lock, and the returned reference is to
  // `out`, not to the member. A later Disconnect therefore cannot empty it.
  out = rpc_client_;
  return out;
}

void Manager::HandleSessionClosed(const std::shared_ptr<tesktransport::Session>& session) {
  const boost::unique_lock<boost::recursive_mutex> lock(mutex_);
  if (HoldsSession(session)) server_session_.reset();
}

void Manager::HandleUnansweredSession(const std::shared_ptr<tesktransport::Session>& session) {
  const boost::unique_lock<boost::recursive_mutex> lock(mutex_);
  if (!HoldsSession(session)) return;
  stopped_answering_ = true;
  // Emptied before Close, so that a HandleSessionClosed for this session finds nothing held and
  // changes nothing. The local reference keeps the session alive until Close returns.
  const std::shared_ptr<tesktransport::Session> given_up = std::move(server_session_);
  given_up->Close();
}

bool Manager::HoldsSession(const std::shared_ptr<tesktransport::Session>& session) const {
  // Matches by identity, not by pointer; an empty session on either side never matches.
  return server_session_ && session && session->GetIdentity() == server_session_->GetIdentity();
}

bool Manager::ServerStoppedAnswering() const {
  const boost::unique_lock<boost::recursive_mutex> lock(mutex_);
  return stopped_answering_;
}

tesktransport::TransportError Manager::OnTransportSession(const std::shared_ptr<tesktransport::Session>&) {
  return tesktransport::kNoTransportError;
}

std::int32_t Manager::GetConnectionCount() const {
  const boost::unique_lock<boost::recursive_mutex> lock(mutex_);
  return connection_count_;
}

}  // namespace qel::client
