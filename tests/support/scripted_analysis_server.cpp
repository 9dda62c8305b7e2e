/*
 * Plays an analysis server over a socket, answering from a table of scripts keyed by method name.
 * The constructor fills the table, opens a port and gives that port and the launch token to the
 * client transport. A session must present the token in its first frame; later frames are
 * requests, which are logged, matched to a script and answered at once, after a delay or on
 * Release. One mutex guards the scripts, the request log and the held replies, and payloads are
 * sent after it is let go. An empty payload stands for closing the connection.
 */
#include "tests/support/scripted_analysis_server.h"

#include <boost/asio/steady_timer.hpp>

#include "teskcore/serialization/Json.h"

namespace vistrel::support {
namespace {

namespace serialization = teskcore::serialization;
using serialization::AddToObject;
using serialization::GetVariantInObject;
using serialization::Variant;
using serialization::VariantObject;

std::string ToJSON(const VariantObject& object) { return serialization::GetJSONUTF8String(boost::any(object), false); }

}  // namespace

ScriptedAnalysisServer::ScriptedAnalysisServer(const std::shared_ptr<tesktransport::SocketTransport>& client_transport)
    : transport_(tesktransport::SocketTransport::Create()), token_("scripted-analysis-server-token") {
  VariantObject status;
  AddToObject(status, "jobState", boost::any(std::int64_t{0}));
  // The default answers go in before the session handler is registered and the port opened, so
  // they need no lock and the first request already finds them.
  scripts_["IsPresent"].value = true;
  scripts_["GetAnalysisServerProcessID"].value = std::uint64_t{4242};
  scripts_["CreateJob"].value = std::string(kJobGuidText);
  scripts_["GetJobStatus"].value = status;
  scripts_["CancelJob"].value = true;
  scripts_["IsJobValid"].value = true;
  scripts_["GetJobFailureZString"].value = std::string();
  scripts_["GetJobResults"].kind = Script::Kind::kNoValue;
  transport_->RegisterSessionHandler([this](const std::shared_ptr<tesktransport::Session>& session) {
    OnSession(session);
    return tesktransport::kNoTransportError;
  });
  // Port 0 asks for a free port, so the number is known only once serving has begun; the token can
  // be registered with the client only after that.
  port_ = transport_->ServerStart(0);
  client_transport->SetEndpointToken(port_, token_);
}

// The transport is the first member declared, so left alone it would be destroyed last, after the
// mutex and maps that the session handlers reach through `this`. Resetting it here ends those
// handlers while the members still exist.
ScriptedAnalysisServer::~ScriptedAnalysisServer() {
  transport_->StopServing();
  transport_.reset();  // closes every connection and ends its thread
}

// An unknown method gets a fresh entry here, of kind kValue with an empty value, no delay and no
// hold.
ScriptedAnalysisServer::Script& ScriptedAnalysisServer::ScriptFor(const std::string& method) {
  return scripts_[method];
}

// Like the other setters, this changes only its own fields, so a delay or hold set earlier stays
// in force. Replies already built, whether held or on a timer, keep their old payload.
void ScriptedAnalysisServer::SetValue(const std::string& method, boost::any value) {
  const std::lock_guard lock(mutex_);
  Script& script = ScriptFor(method);
  script.kind = Script::Kind::kValue;
  script.value = std::move(value);
}

void ScriptedAnalysisServer::SetNoValue(const std::string& method) {
  const std::lock_guard lock(mutex_);
  ScriptFor(method).kind = Script::Kind::kNoValue;
}

void ScriptedAnalysisServer::SetError(const std::string& method, std::int32_t code, const std::string& message) {
  const std::lock_guard lock(mutex_);
  Script& script = ScriptFor(method);
  script.kind = Script::Kind::kError;
  script.code = code;
  script.message = message;
}

// An empty payload cannot be sent this way: Deliver takes it as the order to close.
void ScriptedAnalysisServer::SetRaw(const std::string& method, std::string payload) {
  const std::lock_guard lock(mutex_);
  Script& script = ScriptFor(method);
  script.kind = Script::Kind::kRaw;
  script.raw = std::move(payload);
}

void ScriptedAnalysisServer::SetClose(const std::string& method) {
  const std::lock_guard lock(mutex_);
  ScriptFor(method).kind = Script::Kind::kClose;
}

// Has no effect while the method is on hold: OnFrame queues the reply before it looks at the
// delay.
void ScriptedAnalysisServer::SetDelay(const std::string& method, std::chrono::milliseconds delay) {
  const std::lock_guard lock(mutex_);
  ScriptFor(method).delay = delay;
}

// Passing false lets later requests through but leaves replies already queued where they are;
// Release sends those.
void ScriptedAnalysisServer::SetHold(const std::string& method, bool hold) {
  const std::lock_guard lock(mutex_);
  ScriptFor(method).hold = hold;
}

// Ends the hold and sends the queued replies in order of arrival, without any scripted delay. The
// queue is swapped out under the lock so that sending happens without it.
void ScriptedAnalysisServer::Release(const std::string& method) {
  std::vector<Held> held;
  {
    const std::lock_guard lock(mutex_);
    ScriptFor(method).hold = false;
    held.swap(held_[method]);
  }
  for (const Held& reply : held) {
    // A session that has ended since its request is skipped and its reply dropped.
    if (const auto session = reply.session.lock()) Deliver(session, reply.payload);
  }
}

std::vector<ScriptedAnalysisServer::Request> ScriptedAnalysisServer::Requests() const {
  const std::lock_guard lock(mutex_);
  return requests_;
}

int ScriptedAnalysisServer::CountOf(const std::string& method) const {
  const std::lock_guard lock(mutex_);
  int count = 0;
  for (const Request& request : requests_) count += request.method == method ? 1 : 0;
  return count;
}

// Counts requests since construction, not since this call: with two already logged, waiting for 2
// returns true at once. Returns false if the limit passes first.
bool ScriptedAnalysisServer::WaitForCount(const std::string& method, int count,
                                          std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return requested_.wait_for(lock, limit, [&] {
    int seen = 0;
    for (const Request& request : requests_) seen += request.method == method ? 1 : 0;
    return seen >= count;
  });
}

void ScriptedAnalysisServer::Deliver(const std::shared_ptr<tesktransport::Session>& session,
                                     const std::string& payload) {
  if (payload.empty()) {
    session->Close();
  } else {
    session->Send(payload);
  }
}

void ScriptedAnalysisServer::OnSession(const std::shared_ptr<tesktransport::Session>& session) {
  // The flag is on the heap because the frame handler outlives this call, and each session gets
  // its own.
  auto welcomed = std::make_shared<bool>(false);
  // The handler is stored in the session, so a strong pointer in it would keep the session alive
  // through itself.
  const std::weak_ptr<tesktransport::Session> weak = session;
  session->SetHandlers(
      [this, weak, welcomed](std::string frame) {
        if (const auto live_session = weak.lock()) OnFrame(live_session, *welcomed, frame);
      },
      nullptr);
}

void ScriptedAnalysisServer::OnFrame(const std::shared_ptr<tesktransport::Session>& session, bool& welcomed,
                                     const std::string& frame) {
  const Variant message = serialization::JSONParse(frame);
  // The pointer form of any_cast gives null on another type instead of throwing, so text that is
  // not a JSON object ends up as a null object.
  const auto* object = message ? boost::any_cast<VariantObject>(message.get()) : nullptr;
  if (!welcomed) {
    const Variant token = object ? GetVariantInObject(*object, "token") : nullptr;
    const auto* text = token ? boost::any_cast<std::string>(token.get()) : nullptr;
    // A first frame that is no object, lacks a string token or has the wrong one closes the
    // connection, and is not logged as a request.
    if (text == nullptr || *text != token_) {
      session->Close();
      return;
    }
    welcomed = true;
    VariantObject welcome;
    AddToObject(welcome, "welcome", "scripted");
    session->Send(ToJSON(welcome));
    return;
  }
  if (object == nullptr) return;
  const Variant id = GetVariantInObject(*object, "id");
  const Variant method_value = GetVariantInObject(*object, "method");
  const auto* method = method_value ? boost::any_cast<std::string>(method_value.get()) : nullptr;
  // A frame without an id or a string method is dropped, with neither a log entry nor a reply.
  if (!id || method == nullptr) return;

  std::string payload;
  std::chrono::milliseconds delay{0};
  {
    const std::lock_guard lock(mutex_);
    // Logged before the answer is chosen, so WaitForCount sees a request even when its reply is
    // held, delayed or replaced by a close.
    requests_.push_back({*method, GetVariantInObject(*object, "params")});
    requested_.notify_all();
    const Script& script = ScriptFor(*method);
    // The delay is copied out because the script may change as soon as the lock is released.
    delay = script.delay;
    VariantObject reply;
    // The id goes back as the variant that came in, whatever its type.
    AddToObject(reply, "id", id);
    switch (script.kind) {
      case Script::Kind::kValue:
        AddToObject(reply, "value", script.value);
        payload = ToJSON(reply);
        break;
      case Script::Kind::kNoValue:
        payload = ToJSON(reply);
        break;
      case Script::Kind::kError: {
        VariantObject error;
        AddToObject(error, "code", boost::any(std::int64_t{script.code}));
        AddToObject(error, "message", boost::any(script.message));
        AddToObject(reply, "error", boost::any(error));
        payload = ToJSON(reply);
        break;
      }
      case Script::Kind::kRaw:
        payload = script.raw;
        break;
      // Leaves the payload empty, which Deliver turns into a close; hold and delay therefore work
      // for closes too.
      case Script::Kind::kClose:
        break;
    }
    if (script.hold) {
      held_[*method].push_back({session, payload});
      return;
    }
  }
  if (delay.count() == 0) {
    Deliver(session, payload);
    return;
  }
  // The timer is captured by its own handler, which keeps it alive until the wait ends. The
  // session is held weakly, so a pending delay does not prolong it.
  auto timer = std::make_shared<boost::asio::steady_timer>(transport_->GetIOContext(), delay);
  timer->async_wait([timer, weak = std::weak_ptr<tesktransport::Session>(session), payload](
                        const boost::system::error_code& error) {
    if (error) return;
    if (const auto live_session = weak.lock()) Deliver(live_session, payload);
  });
}

}  // namespace vistrel::support
