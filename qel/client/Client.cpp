#include "qel/client/Client.h"

#include <atomic>
#include <boost/thread/locks.hpp>
#include <boost/thread/recursive_mutex.hpp>

#include "qel/client/ReplyReaders.h"
#include "qel/client/VariantForms.h"
#include "teskcore/threads/Gate.h"
#include "teskcore/time/HighPrecisionTime.h"

namespace qel::client {
namespace {

using teskcore::serialization::AppendToArray;
using teskcore::serialization::BuildCall;
using teskcore::serialization::GetVariantInObject;
using teskcore::serialization::Variant;
using teskcore::serialization::VariantArray;
using teskcore::threads::Gate;
using teskcore::utility::Guid;
using teskcore::utility::HighPrecisionTime;

// Opens the gate however the scope is left.
class OpenOnExit {
 public:
  explicit OpenOnExit(Gate& gate) : gate_(gate) {}
  ~OpenOnExit() { gate_.Open(); }
  OpenOnExit(const OpenOnExit&) = delete;
  OpenOnExit& operator=(const OpenOnExit&) = delete;

 private:
  Gate& gate_;
};

VariantArray JobParams(const Guid& job) {
  VariantArray params;
  AppendToArray(params, boost::any(job.AsUTF8String()));
  return params;
}

// One synchronous call: its result slot and the gate its caller waits at,
// shared with the request's handlers so that an answer after the caller
// gave up lands here, not in a later call.
template <class Slot>
struct PendingCall {
  explicit PendingCall(Slot initial) : slot(std::move(initial)) {}
  Gate answered;  // starts closed
  Slot slot;
};

// The readers of the synchronous calls' replies; what they cannot read
// leaves the slot as it was.
void ReadBool(const Variant& reply, bool& slot) {
  const Variant value = GetVariantInObject(reply, "value");
  slot = value ? VariantToBool(value.get()) : false;
}

void ReadProcessId(const Variant& reply, std::uint32_t& slot) {
  slot = static_cast<std::uint32_t>(Int32OfEitherSign(GetVariantInObject(reply, "value")));
}

void ReadGuid(const Variant& reply, Guid& slot) { slot = ReadGuidText(GetVariantInObject(reply, "value").get()); }

void ReadNothing(const Variant&, int&) {}

void ReadResults(const Variant& reply, boost::shared_ptr<qel::analysis::AllFeatures>& slot) {
  auto features = boost::make_shared<qel::analysis::AllFeatures>();
  ReadAllFeatures(*features, reply, "value");
  // Counts that do not describe the table would let its users index past
  // its end: such results are treated as none.
  if (HasConsistentTable(*features)) slot = std::move(features);
}

void ReadFailureText(const Variant& reply, std::string& slot) {
  slot = ReadUTF8StringValue(GetVariantInObject(reply, "value").get());
}

}  // namespace

struct Client::Core {
  Gate status_gate;
  boost::recursive_mutex mutex;
  // Guarded by mutex: the last status, and the status request in flight
  // (its number, when it was sent, the session it went on).
  JobStatus last_status;
  std::uint64_t status_request = 0;
  std::uint64_t status_sent_at = 0;
  std::weak_ptr<Session> status_session;
  std::atomic<bool> present{false};
  std::atomic<std::uint32_t> server_process_id{0};
  std::atomic<std::int32_t> failed_status_requests{0};  // in a row
  std::atomic<bool> unanswered{false};

  // On the transport thread. Only the request in flight opens the gate: an
  // older one's late end must not let a poll through early.
  void OnStatusReply(const Variant& reply, std::uint64_t request) {
    failed_status_requests = 0;  // the server answered, readable or not
    unanswered = false;
    const boost::unique_lock<boost::recursive_mutex> lock(mutex);
    try {
      last_status = ReadJobStatus(reply, "value");
    } catch (...) {
      // The last status stays as it was.
    }
    if (request == status_request) status_gate.Open();
  }

  // The failure's code and text are not shown or logged: the caller sees
  // the last status.
  void OnStatusFailure(std::uint64_t request) {
    ++failed_status_requests;
    const boost::unique_lock<boost::recursive_mutex> lock(mutex);
    if (request == status_request) status_gate.Open();
  }

  std::shared_ptr<Session> StatusSession() {
    const boost::unique_lock<boost::recursive_mutex> lock(mutex);
    return status_session.lock();
  }
};

Client::Client(boost::intrusive_ptr<Manager> manager) : manager_(std::move(manager)), core_(std::make_shared<Core>()) {
  core_->status_gate.Open();
  core_->present = CallSynchronously("IsPresent", {}, false, kAnswerWaitMs, ReadBool);
  core_->server_process_id =
      CallSynchronously("GetAnalysisServerProcessID", {}, std::uint32_t{0}, kAnswerWaitMs, ReadProcessId);
}

Client::~Client() { AwaitStatus(); }

bool Client::IsPresent() const { return core_->present.load(); }

std::uint32_t Client::GetServerProcessID() const { return core_->server_process_id.load(); }

bool Client::HasLostServer() const {
  return core_->unanswered.load() || core_->failed_status_requests.load() >= kFailedStatusRequestsForLoss;
}

std::shared_ptr<tesktransport::Session> Client::SendRequest(const char* method, const VariantArray& params,
                                                            ReplyHandler on_reply, FailureHandler on_failure) {
  std::shared_ptr<teskmarshal::RPCClient> rpc;
  try {
    const Variant request = BuildCall(method, params);
    manager_->GetRPCClient(rpc, false);
    if (!rpc) {
      on_failure();
      return nullptr;
    }
    rpc->SendRequest(
        request, [on_reply](const Variant& reply, std::uint64_t) { on_reply(reply); },
        [on_failure](std::int32_t, const teskcore::utility::UTF16String&, std::uint64_t) { on_failure(); }, 0);
  } catch (...) {
    on_failure();
    throw;
  }
  return rpc->GetSession();
}

template <class Slot, class Read>
Slot Client::CallSynchronously(const char* method, const VariantArray& params, Slot initial, std::int32_t wait_ms,
                               Read read) {
  const std::lock_guard calls(call_mutex_);
  const auto call = std::make_shared<PendingCall<Slot>>(initial);
  const std::shared_ptr<Session> session = SendRequest(
      method, params,
      [call, read](const Variant& reply) {
        const OpenOnExit open(call->answered);
        try {
          read(reply, call->slot);
        } catch (...) {
        }
      },
      [call] { call->answered.Open(); });
  if (!call->answered.PassThrough(wait_ms)) {
    LoseServer(session);
    return initial;  // the slot may still be written by a late reply
  }
  return call->slot;
}

void Client::LoseServer(const std::shared_ptr<Session>& session) {
  core_->unanswered = true;
  if (session) manager_->HandleUnansweredSession(session);
}

Guid Client::CreateJob(const qel::analysis::JobInputParameters& input,
                       const solvix::tracking::lk_selector_parameters_t& selector,
                       const qel::analysis::TrackerParameters& tracker) {
  VariantArray params;
  AppendToArray(params, WriteJobInputParameters(input));
  AppendToArray(params, WriteSelectorParameters(selector));
  AppendToArray(params, WriteTrackerParameters(tracker));
  return CallSynchronously("CreateJob", params, Guid{}, kAnswerWaitMs, ReadGuid);
}

bool Client::IsJobValid(const Guid& job) {
  return CallSynchronously("IsJobValid", JobParams(job), false, kAnswerWaitMs, ReadBool);
}

boost::shared_ptr<qel::analysis::AllFeatures> Client::GetJobResults(const Guid& job) {
  return CallSynchronously("GetJobResults", JobParams(job), boost::shared_ptr<qel::analysis::AllFeatures>(),
                           kResultsWaitMs, ReadResults);
}

std::string Client::GetJobFailureZString(const Guid& job) {
  return CallSynchronously("GetJobFailureZString", JobParams(job), std::string(), kAnswerWaitMs, ReadFailureText);
}

void Client::GetJobStatusAsync(const Guid& job) {
  std::uint64_t request = 0;
  {
    const boost::unique_lock<boost::recursive_mutex> lock(core_->mutex);
    request = ++core_->status_request;
    core_->status_gate.Close();
    core_->status_sent_at = HighPrecisionTime::GetCurrentTime();
    core_->status_session.reset();
  }
  const std::shared_ptr<Session> session = SendRequest(
      "GetJobStatus", JobParams(job),
      [core = core_, request](const Variant& reply) { core->OnStatusReply(reply, request); },
      [core = core_, request] { core->OnStatusFailure(request); });
  const boost::unique_lock<boost::recursive_mutex> lock(core_->mutex);
  if (core_->status_request == request) core_->status_session = session;
}

void Client::AwaitStatus() {
  if (!core_->status_gate.PassThrough(kAnswerWaitMs)) LoseServer(core_->StatusSession());
}

void Client::RefreshStatus(const Guid& job) {
  AwaitStatus();
  GetJobStatusAsync(job);
  AwaitStatus();
}

JobStatus Client::GetJobStatus(const Guid& job, bool non_blocking) {
  if (!non_blocking) {
    RefreshStatus(job);
  } else if (core_->status_gate.PassThrough(0)) {
    GetJobStatusAsync(job);
  } else {
    bool overdue = false;
    std::shared_ptr<Session> session;
    {
      const boost::unique_lock<boost::recursive_mutex> lock(core_->mutex);
      const std::uint64_t waited = HighPrecisionTime::GetCurrentTime() - core_->status_sent_at;
      overdue = waited > static_cast<std::uint64_t>(HighPrecisionTime::MillisToTicks(kAnswerWaitMs));
      session = core_->status_session.lock();
    }
    if (overdue) LoseServer(session);
  }
  const boost::unique_lock<boost::recursive_mutex> lock(core_->mutex);
  return core_->last_status;
}

void Client::CancelJob(const Guid& job) {
  CallSynchronously("CancelJob", JobParams(job), 0, kAnswerWaitMs, ReadNothing);
  RefreshStatus(job);
}

}  // namespace qel::client
