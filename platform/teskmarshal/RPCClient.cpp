#include "teskmarshal/RPCClient.h"

#include <map>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

#include "teskcore/serialization/Json.h"
#include "teskcore/utility/TextConversion.h"

namespace teskmarshal {
namespace {

namespace serialization = teskcore::serialization;
using serialization::Variant;
using serialization::VariantObject;

struct Callbacks {
  ReplyCallback on_reply;
  ErrorCallback on_error;
};

std::int64_t ReadInteger(const Variant& value, std::int64_t fallback) {
  if (!value) return fallback;
  if (const auto* u = boost::any_cast<std::uint64_t>(value.get())) return static_cast<std::int64_t>(*u);
  if (const auto* s = boost::any_cast<std::int64_t>(value.get())) return *s;
  return fallback;
}

}  // namespace

// The outstanding requests. Shared with the session's handlers, so a frame
// that arrives while the client is being destroyed finds valid state.
struct RPCClient::Pending {
  std::mutex mutex;
  std::uint64_t next_id = 1;
  std::map<std::uint64_t, Callbacks> requests;

  std::uint64_t Add(Callbacks callbacks) {
    const std::lock_guard lock(mutex);
    const std::uint64_t id = next_id++;
    requests.emplace(id, std::move(callbacks));
    return id;
  }

  bool Take(std::uint64_t id, Callbacks& out) {
    const std::lock_guard lock(mutex);
    const auto found = requests.find(id);
    if (found == requests.end()) return false;
    out = std::move(found->second);
    requests.erase(found);
    return true;
  }

  static void Fail(std::vector<std::pair<std::uint64_t, Callbacks>> failed, std::int32_t code, const char* text) {
    const auto message = teskcore::utility::UTF8to16(text);
    for (auto& [id, callbacks] : failed) {
      if (callbacks.on_error) callbacks.on_error(code, message, id);
    }
  }

  void FailAll(std::int32_t code, const char* text) {
    std::vector<std::pair<std::uint64_t, Callbacks>> failed;
    {
      const std::lock_guard lock(mutex);
      for (auto& [id, callbacks] : requests) failed.emplace_back(id, std::move(callbacks));
      requests.clear();
    }
    Fail(std::move(failed), code, text);
  }

  void FailOne(std::uint64_t id, std::int32_t code, const char* text) {
    Callbacks callbacks;
    if (Take(id, callbacks)) Fail({{id, std::move(callbacks)}}, code, text);
  }

  void OnFrame(const std::shared_ptr<tesktransport::Session>& session, const std::string& frame) {
    const Variant reply = serialization::JSONParse(frame);
    const auto* object = reply ? boost::any_cast<VariantObject>(reply.get()) : nullptr;
    if (object == nullptr) {
      session->Close();  // the rest fail through the closed handler
      return;
    }
    const std::int64_t id = ReadInteger(serialization::GetVariantInObject(*object, "id"), -1);
    if (id < 0) return;
    Callbacks callbacks;
    if (!Take(static_cast<std::uint64_t>(id), callbacks)) return;
    const Variant error = serialization::GetVariantInObject(*object, "error");
    if (!error) {
      if (callbacks.on_reply) callbacks.on_reply(reply, static_cast<std::uint64_t>(id));
      return;
    }
    std::int32_t code = 0;
    std::string message;
    if (const auto* details = boost::any_cast<VariantObject>(error.get())) {
      code = static_cast<std::int32_t>(ReadInteger(serialization::GetVariantInObject(*details, "code"), 0));
      if (const Variant text = serialization::GetVariantInObject(*details, "message")) {
        if (const auto* s = boost::any_cast<std::string>(text.get())) message = *s;
      }
    }
    if (callbacks.on_error) {
      callbacks.on_error(code, teskcore::utility::UTF8to16(message), static_cast<std::uint64_t>(id));
    }
  }
};

RPCClient::RPCClient(std::shared_ptr<tesktransport::Session> session, teskcore::utility::UTF16String client_name)
    : session_(std::move(session)), client_name_(std::move(client_name)), pending_(std::make_shared<Pending>()) {
  if (!session_) throw std::invalid_argument("RPCClient needs a session");
  const std::weak_ptr<tesktransport::Session> weak_session = session_;
  session_->SetHandlers(
      [pending = pending_, weak_session](std::string frame) {
        if (const auto live_session = weak_session.lock()) pending->OnFrame(live_session, frame);
      },
      [pending = pending_] { pending->FailAll(kSessionLost, "the connection to the server was lost"); });
}

RPCClient::~RPCClient() {
  session_->SetHandlers(nullptr, nullptr);
  const bool posted = session_->Post([pending = pending_] {
    pending->FailAll(kClientDestroyed, "the RPC client was destroyed");
  });
  if (!posted) pending_->FailAll(kClientDestroyed, "the RPC client was destroyed");
}

std::uint64_t RPCClient::SendRequest(const teskcore::serialization::Variant& request, ReplyCallback on_reply,
                                     ErrorCallback on_error, std::int32_t /*flags*/) {
  const auto* call = request ? boost::any_cast<VariantObject>(request.get()) : nullptr;
  if (call == nullptr) throw std::invalid_argument("an RPC request must be an object");
  VariantObject framed = *call;
  const std::uint64_t id = pending_->Add({std::move(on_reply), std::move(on_error)});
  serialization::AddToObject(framed, "id", boost::any(id));
  std::string text;
  try {
    text = serialization::GetJSONUTF8String(boost::any(framed), false);
  } catch (...) {
    Callbacks dropped;
    pending_->Take(id, dropped);
    throw;
  }
  session_->Send(text);
  if (session_->IsClosed()) {
    const bool posted = session_->Post([pending = pending_, id] {
      pending->FailOne(id, kSessionLost, "the connection to the server was lost");
    });
    if (!posted) pending_->FailOne(id, kSessionLost, "the connection to the server was lost");
  }
  return id;
}

}  // namespace teskmarshal
