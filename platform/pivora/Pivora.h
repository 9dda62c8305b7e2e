#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "pivora/ServerConnection.h"
#include "teskcore/utility/UTF16String.h"
#include "tesktransport/Session.h"
#include "tesktransport/SocketTransport.h"

namespace pivora {

class LinkError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using ServerConnectionCallback =
    std::function<void(const pivoramanager::serverregistrationprotocol::ServerConnection& connection)>;

// The process's one socket transport; never null.
std::shared_ptr<tesktransport::SocketTransport> GetSharedTransport();

// A session with the link manager (in-process here). May throw LinkError.
std::shared_ptr<tesktransport::Session> LaunchPivoraManager(
    const std::shared_ptr<tesktransport::SocketTransport>& transport);

// Reaches the server called `name`: a live one launched earlier under that
// name is reused, otherwise `path --port 0` is started (no shell). The launch
// token goes to the server's standard input; the port comes from its line
// "listening 127.0.0.1 PORT" (waited for up to 10 s) and the token is
// registered with the shared transport for that port. `callback` is called
// once, on a thread of its own, with port 0 when the server died or stayed
// silent. Returns 0, and never calls back, when the program cannot be started.
std::int64_t CreateNamedServerConnection(const teskcore::utility::UTF16String& name,
                                         const teskcore::utility::UTF16String& path,
                                         const teskcore::utility::UTF16String& options,
                                         ServerConnectionCallback callback);

}  // namespace pivora
