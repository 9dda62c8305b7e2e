#include "server/AnalysisServer.h"

#include <chrono>
#include <unistd.h>

#include <boost/asio/steady_timer.hpp>

#include "server/ParameterChecks.h"
#include "teskcore/serialization/Json.h"
#include "teskcore/utility/Guid.h"

namespace zentari::server {
namespace {

namespace serialization = teskcore::serialization;
using serialization::AddToObject;
using serialization::GetVariantInObject;
using serialization::Variant;
using serialization::VariantArray;
using serialization::VariantObject;
using tesktransport::Session;

constexpr std::chrono::seconds kHelloWait{5};

// Compares all of both texts whatever they hold, so the time taken tells
// nothing of how much of a guessed token was right.
bool SameToken(const std::string& a, const std::string& b) {
  unsigned char difference = a.size() == b.size() ? 0 : 1;
  const std::size_t n = std::max(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
    const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
    difference |= static_cast<unsigned char>(x ^ y);
  }
  return difference == 0;
}

Variant NullId() { return std::make_shared<boost::any>(); }

void SendError(Session& session, const Variant& id, std::int32_t code, const std::string& message) {
  VariantObject error;
  AddToObject(error, "code", boost::any(std::int64_t{code}));
  AddToObject(error, "message", boost::any(message));
  VariantObject reply;
  AddToObject(reply, "id", id ? id : NullId());
  AddToObject(reply, "error", boost::any(std::move(error)));
  session.Send(serialization::GetJSONUTF8String(boost::any(reply), false));
}

void SendValue(Session& session, const Variant& id, boost::any value) {
  VariantObject reply;
  AddToObject(reply, "id", id);
  AddToObject(reply, "value", std::move(value));
  session.Send(serialization::GetJSONUTF8String(boost::any(reply), false));
}

// The job named by a one-text parameter array, or nullopt when the array
// is not that.
std::optional<teskcore::utility::Guid> JobParameter(const Variant& params) {
  const auto* array = params ? boost::any_cast<VariantArray>(params.get()) : nullptr;
  if (array == nullptr || array->size() != 1 || !(*array)[0]) return std::nullopt;
  const auto* text = boost::any_cast<std::string>((*array)[0].get());
  if (text == nullptr) return std::nullopt;
  return teskcore::utility::Guid::StringToGUID(text->c_str(), text->size());
}

}  // namespace

struct AnalysisServer::Connection {
  std::weak_ptr<Session> session;
  bool authenticated = false;
  std::unique_ptr<boost::asio::steady_timer> hello_timer;
};

AnalysisServer::AnalysisServer(std::shared_ptr<tesktransport::SocketTransport> transport, ServerOptions options,
                               std::string launch_token)
    : transport_(std::move(transport)),
      options_(options),
      launch_token_(std::move(launch_token)),
      jobs_(options),
      refusals_left_(options.refuse_jobs) {
  if (!options.request_log.empty()) request_log_.open(options.request_log, std::ios::app);
}

std::uint16_t AnalysisServer::Start() {
  transport_->RegisterSessionHandler([weak = weak_from_this()](const std::shared_ptr<Session>& session) {
    if (const auto self = weak.lock()) self->OnSession(session);
    return tesktransport::kNoTransportError;
  });
  return transport_->ServerStart(options_.port);
}

void AnalysisServer::OnSession(const std::shared_ptr<Session>& session) {
  auto connection = std::make_shared<Connection>();
  connection->session = session;
  connection->hello_timer = std::make_unique<boost::asio::steady_timer>(transport_->GetIOContext(), kHelloWait);
  connection->hello_timer->async_wait([connection](const boost::system::error_code& error) {
    if (error || connection->authenticated) return;
    if (const auto session = connection->session.lock()) {
      SendError(*session, NullId(), kAuthenticationFailed, "authentication failed");
      session->CloseAfterSending();
    }
  });
  session->SetMaxFrameBytes(kMaxRequestBytes);
  const std::weak_ptr<Session> weak = session;
  session->SetProtocolErrorHandler([weak](tesktransport::FrameError error) {
    const auto session = weak.lock();
    if (!session) return;
    if (error == tesktransport::FrameError::kTooLarge) {
      SendError(*session, NullId(), kFrameTooLarge, "frame too large");
    } else {
      SendError(*session, NullId(), kMalformedFrame, "malformed frame");
    }
  });
  session->SetHandlers(
      [self = shared_from_this(), connection](std::string frame) { self->OnFrame(connection, frame); },
      [connection] { connection->hello_timer->cancel(); });
}

void AnalysisServer::OnFrame(const std::shared_ptr<Connection>& connection, const std::string& frame) {
  if (!connection->authenticated) {
    OnHello(connection, frame);
    return;
  }
  if (const auto session = connection->session.lock()) OnRequest(session, frame);
}

void AnalysisServer::OnHello(const std::shared_ptr<Connection>& connection, const std::string& frame) {
  const auto session = connection->session.lock();
  if (!session) return;
  const Variant hello = serialization::JSONParse(frame);
  const auto* object = hello ? boost::any_cast<VariantObject>(hello.get()) : nullptr;
  const Variant token = object ? GetVariantInObject(*object, "token") : nullptr;
  const auto* text = token ? boost::any_cast<std::string>(token.get()) : nullptr;
  if (text == nullptr || !SameToken(*text, launch_token_)) {
    SendError(*session, NullId(), kAuthenticationFailed, "authentication failed");
    session->CloseAfterSending();
    return;
  }
  connection->authenticated = true;
  connection->hello_timer->cancel();
  VariantObject welcome;
  AddToObject(welcome, "welcome", boost::any(std::string("Zentari Analysis Server")));
  session->Send(serialization::GetJSONUTF8String(boost::any(welcome), false));
}

void AnalysisServer::OnRequest(const std::shared_ptr<Session>& session, const std::string& frame) {
  // Written before the answer is sent, so a client that has its answer
  // finds the request in the log.
  if (request_log_.is_open()) request_log_ << frame << '\n' << std::flush;
  const Variant request = serialization::JSONParse(frame);
  const auto* object = request ? boost::any_cast<VariantObject>(request.get()) : nullptr;
  if (object == nullptr) {
    SendError(*session, NullId(), kMalformedFrame, "malformed frame");
    return;
  }
  const Variant id = GetVariantInObject(*object, "id");
  const Variant method_value = GetVariantInObject(*object, "method");
  const auto* method = method_value ? boost::any_cast<std::string>(method_value.get()) : nullptr;
  const bool id_ok = id && (id->type() == typeid(std::uint64_t) || id->type() == typeid(std::int64_t));
  if (!id_ok || method == nullptr) {
    SendError(*session, id_ok ? id : NullId(), kMalformedFrame, "malformed frame");
    return;
  }
  const Variant params = GetVariantInObject(*object, "params");
  const auto bad_parameters = [&](const std::string& member) {
    SendError(*session, id, kBadParameters, "bad parameters: \"" + member + "\"");
  };

  if (*method == "IsPresent") {
    SendValue(*session, id, boost::any(true));
    return;
  }
  if (*method == "GetAnalysisServerProcessID") {
    SendValue(*session, id, boost::any(static_cast<std::uint64_t>(getpid())));
    return;
  }
  if (*method == "CreateJob") {
    const std::string bad = FirstBadCreateJobMember(params);
    if (!bad.empty()) {
      bad_parameters(bad);
      return;
    }
    const JobRequest job = ReadJobRequest(params);
    if (job.step_time <= 0) {
      bad_parameters("StepTime");
      return;
    }
    if (refusals_left_ > 0) {
      --refusals_left_;
      SendError(*session, id, kJobRefused, "job refused");
      return;
    }
    SendValue(*session, id, boost::any(jobs_.Create(job).AsUTF8String()));
    return;
  }
  const bool job_method = *method == "GetJobStatus" || *method == "CancelJob" || *method == "GetJobResults" ||
                          *method == "IsJobValid" || *method == "GetJobFailureZString";
  if (!job_method) {
    SendError(*session, id, kUnknownMethod, "unknown method \"" + *method + "\"");
    return;
  }
  const auto job = JobParameter(params);
  if (!job) {
    bad_parameters("job");
    return;
  }
  if (*method == "GetJobStatus") {
    SendValue(*session, id, jobs_.Status(*job));
  } else if (*method == "IsJobValid") {
    SendValue(*session, id, boost::any(jobs_.Knows(*job)));
  } else if (!jobs_.Knows(*job)) {
    SendError(*session, id, kUnknownJob, "unknown job");
  } else if (*method == "CancelJob") {
    jobs_.Cancel(*job);
    SendValue(*session, id, boost::any(true));
  } else if (*method == "GetJobFailureZString") {
    SendValue(*session, id, boost::any(jobs_.FailureText(*job).value_or(std::string())));
  } else if (const auto results = jobs_.ResultsJSON(*job)) {
    // The results text is large and built once; only the id is new.
    std::string reply = "{\"id\":" + serialization::GetJSONUTF8String(id, false) + ",\"value\":";
    reply.reserve(reply.size() + results->size() + 1);
    reply += *results;
    reply += '}';
    session->Send(reply);
  } else {
    SendError(*session, id, kUnknownJob, "the job has no results");
  }
}

}  // namespace zentari::server
