#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "teskcore/serialization/Variant.h"
#include "teskcore/utility/UTF16String.h"
#include "tesktransport/Session.h"

namespace teskmarshal {

// A request travels as {"id", "method", "params"}; the server answers
// {"id", "value"} (handed whole to the reply callback) or
// {"id", "error": {"code", "message"}}.
using ReplyCallback = std::function<void(const teskcore::serialization::Variant& reply, std::uint64_t id)>;
using ErrorCallback =
    std::function<void(std::int32_t code, const teskcore::utility::UTF16String& message, std::uint64_t id)>;

// Codes of failures found on this side, never sent by a server.
inline constexpr std::int32_t kSessionLost = -1;
inline constexpr std::int32_t kClientDestroyed = -2;

// Every request that SendRequest accepts ends with exactly one callback, on
// the transport thread: its reply, its error frame, the session's loss, or
// the client's destruction. A frame that is not JSON closes the session;
// replies to ids not outstanding are dropped.
class RPCClient {
 public:
  RPCClient(std::shared_ptr<tesktransport::Session> session, teskcore::utility::UTF16String client_name);
  ~RPCClient();
  RPCClient(const RPCClient&) = delete;
  RPCClient& operator=(const RPCClient&) = delete;

  // `request` must hold an object (BuildCall's); its id is added here and
  // returned. Throws std::invalid_argument for anything else. `flags` is
  // reserved and must be 0.
  std::uint64_t SendRequest(const teskcore::serialization::Variant& request, ReplyCallback on_reply,
                            ErrorCallback on_error, std::int32_t flags);

  const std::shared_ptr<tesktransport::Session>& GetSession() const { return session_; }
  const teskcore::utility::UTF16String& GetClientName() const { return client_name_; }

  struct Pending;

 private:
  std::shared_ptr<tesktransport::Session> session_;
  teskcore::utility::UTF16String client_name_;
  std::shared_ptr<Pending> pending_;
};

}  // namespace teskmarshal
