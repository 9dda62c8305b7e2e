#include "qel/client/Client.h"

#include <atomic>
#include <boost/thread/locks.hpp>
#include <boost/thread/recursive_mutex.hpp>

#include "qel/client/ReplyReaders.h"
#include "qel/client/VariantForms.h"
#include "teskcore/threads/Gate.h"

namespace qel::client {
namespace {

using teskcore::serialization::AppendToArray;
using teskcore::serialization::BuildCall;
using teskcore::serialization::GetVariantInObject;
using teskcore::serialization::VariantArray;
using teskcore::threads::Gate;
using teskcore::utility::Guid;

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

}  // namespace

struct Client::Core {
  Gate call_gate;
  Gate status_gate;
  boost::recursive_mutex mutex;
  JobStatus last_status;  // guarded by mutex
  std::atomic<bool> present{false};
  std::atomic<std::uint32_t> server_process_id{0};
  std::atomic<std::int32_t> failed_status_requests{0};  // in a row

  Gate& GateFor(bool status_request) { return status_request ? status_gate : call_gate; }

  // Handlers run on the transport thread. Each opens its gate on every path:
  // a reply that cannot be read must not leave its caller waiting.
  void OnIsPresentReply(const Variant& reply) {
    const OpenOnExit open(call_gate);
    try {
      const Variant value = GetVariantInObject(reply, "value");
      present = value ? VariantToBool(value.get()) : false;
    } catch (...) {
    }
  }

  void OnGetAnalysisServerProcessIDReply(const Variant& reply) {
    const OpenOnExit open(call_gate);
    try {
      const Variant value = GetVariantInObject(reply, "value");
      std::uint64_t bits = 0;
      if (value) {
        if (const auto* u = boost::any_cast<std::uint64_t>(value.get())) {
          bits = *u;
        } else {
          bits = static_cast<std::uint64_t>(*VariantCastInt64(value.get()));
        }
      }
      server_process_id = static_cast<std::uint32_t>(bits);
    } catch (...) {
    }
  }

  void OnCreateJobReply(const Variant& reply, Guid& slot) {
    const OpenOnExit open(call_gate);
    try {
      const Variant value = GetVariantInObject(reply, "value");
      slot = ReadGuidText(value.get());
    } catch (...) {
    }
  }

  void OnGetJobStatusReply(const Variant& reply) {
    failed_status_requests = 0;  // the server answered, readable or not
    JobStatus status;
    try {
      status = ReadJobStatus(reply, "value");
    } catch (...) {
      status_gate.Open();  // the last status stays as it was
      return;
    }
    const boost::unique_lock<boost::recursive_mutex> lock(mutex);
    const OpenOnExit open(status_gate);  // before the lock is released
    last_status = status;
  }

  void OnCancelJobReply(const Variant&) { call_gate.Open(); }

  void OnGetJobResultsReply(const Variant& reply, boost::shared_ptr<qel::analysis::AllFeatures>& slot) {
    const OpenOnExit open(call_gate);
    try {
      auto features = boost::make_shared<qel::analysis::AllFeatures>();
      ReadAllFeatures(*features, reply, "value");
      // Counts that do not describe the table would let its users index
      // past its end: such results are treated as none.
      if (HasConsistentTable(*features)) slot = std::move(features);
    } catch (...) {
    }
  }

  void OnIsJobValidReply(const Variant& reply, bool& slot) {
    const OpenOnExit open(call_gate);
    try {
      const Variant value = GetVariantInObject(reply, "value");
      slot = value ? VariantToBool(value.get()) : false;
    } catch (...) {
    }
  }

  void OnGetJobFailureZStringReply(const Variant& reply, std::string& slot) {
    const OpenOnExit open(call_gate);
    try {
      const Variant value = GetVariantInObject(reply, "value");
      slot = ReadUTF8StringValue(value.get());
    } catch (...) {
    }
  }

  // The failure's code and text are not shown or logged: the caller sees
  // its slot's initial value.
  void OnRequestError(bool status_request, std::int32_t /*code*/, const teskcore::utility::UTF16String& /*message*/) {
    if (status_request) ++failed_status_requests;
    GateFor(status_request).Open();
  }
};

Client::Client(boost::intrusive_ptr<Manager> manager) : manager_(std::move(manager)), core_(std::make_shared<Core>()) {
  core_->call_gate.Open();
  core_->status_gate.Open();
  CallSynchronously(0, [this](auto&) { IsPresentAsync(); });
  CallSynchronously(0, [this](auto&) { GetAnalysisServerProcessIDAsync(); });
}

Client::~Client() { core_->status_gate.PassThrough(kDestructionWaitMs); }

bool Client::IsPresent() const { return core_->present.load(); }

std::uint32_t Client::GetServerProcessID() const { return core_->server_process_id.load(); }

bool Client::HasLostServer() const { return core_->failed_status_requests.load() >= kFailedStatusRequestsForLoss; }

void Client::SendRequest(const char* method, const VariantArray& params, bool status_request, ReplyHandler on_reply) {
  Gate& gate = core_->GateFor(status_request);
  try {
    const Variant request = BuildCall(method, params);
    std::shared_ptr<teskmarshal::RPCClient> rpc;
    manager_->GetRPCClient(rpc, false);
    if (!rpc) {
      if (status_request) ++core_->failed_status_requests;
      gate.Open();
      return;
    }
    rpc->SendRequest(
        request, [on_reply = std::move(on_reply)](const Variant& reply, std::uint64_t) { on_reply(reply); },
        [core = core_, status_request](std::int32_t code, const teskcore::utility::UTF16String& message,
                                       std::uint64_t) { core->OnRequestError(status_request, code, message); },
        0);
  } catch (...) {
    gate.Open();
    throw;
  }
}

template <class Slot, class Send>
Slot Client::CallSynchronously(Slot initial, Send send) {
  const std::lock_guard calls(call_mutex_);
  auto slot = std::make_shared<Slot>(std::move(initial));
  core_->call_gate.Close();
  send(slot);
  core_->call_gate.PassThrough(-1);
  return *slot;
}

void Client::IsPresentAsync() {
  SendRequest("IsPresent", {}, false, [core = core_](const Variant& reply) { core->OnIsPresentReply(reply); });
}

void Client::GetAnalysisServerProcessIDAsync() {
  SendRequest("GetAnalysisServerProcessID", {}, false,
              [core = core_](const Variant& reply) { core->OnGetAnalysisServerProcessIDReply(reply); });
}

void Client::CreateJobAsync(const qel::analysis::JobInputParameters& input,
                            const solvix::tracking::lk_selector_parameters_t& selector,
                            const qel::analysis::TrackerParameters& tracker, const std::shared_ptr<Guid>& slot) {
  VariantArray params;
  AppendToArray(params, WriteJobInputParameters(input));
  AppendToArray(params, WriteSelectorParameters(selector));
  AppendToArray(params, WriteTrackerParameters(tracker));
  SendRequest("CreateJob", params, false,
              [core = core_, slot](const Variant& reply) { core->OnCreateJobReply(reply, *slot); });
}

void Client::GetJobStatusAsync(const Guid& job) {
  SendRequest("GetJobStatus", JobParams(job), true,
              [core = core_](const Variant& reply) { core->OnGetJobStatusReply(reply); });
}

void Client::CancelJobAsync(const Guid& job) {
  SendRequest("CancelJob", JobParams(job), false,
              [core = core_](const Variant& reply) { core->OnCancelJobReply(reply); });
}

void Client::GetJobResultsAsync(const Guid& job,
                                const std::shared_ptr<boost::shared_ptr<qel::analysis::AllFeatures>>& slot) {
  SendRequest("GetJobResults", JobParams(job), false,
              [core = core_, slot](const Variant& reply) { core->OnGetJobResultsReply(reply, *slot); });
}

void Client::IsJobValidAsync(const Guid& job, const std::shared_ptr<bool>& slot) {
  SendRequest("IsJobValid", JobParams(job), false,
              [core = core_, slot](const Variant& reply) { core->OnIsJobValidReply(reply, *slot); });
}

void Client::GetJobFailureZStringAsync(const Guid& job, const std::shared_ptr<std::string>& slot) {
  SendRequest("GetJobFailureZString", JobParams(job), false,
              [core = core_, slot](const Variant& reply) { core->OnGetJobFailureZStringReply(reply, *slot); });
}

Guid Client::CreateJob(const qel::analysis::JobInputParameters& input,
                       const solvix::tracking::lk_selector_parameters_t& selector,
                       const qel::analysis::TrackerParameters& tracker) {
  return CallSynchronously(Guid{}, [&](const std::shared_ptr<Guid>& slot) {
    CreateJobAsync(input, selector, tracker, slot);
  });
}

bool Client::IsJobValid(const Guid& job) {
  return CallSynchronously(false, [&](const std::shared_ptr<bool>& slot) { IsJobValidAsync(job, slot); });
}

boost::shared_ptr<qel::analysis::AllFeatures> Client::GetJobResults(const Guid& job) {
  using Result = boost::shared_ptr<qel::analysis::AllFeatures>;
  return CallSynchronously(Result(), [&](const std::shared_ptr<Result>& slot) { GetJobResultsAsync(job, slot); });
}

std::string Client::GetJobFailureZString(const Guid& job) {
  return CallSynchronously(std::string(), [&](const std::shared_ptr<std::string>& slot) {
    GetJobFailureZStringAsync(job, slot);
  });
}

void Client::RefreshStatus(const Guid& job) {
  core_->status_gate.PassThrough(kStatusWaitMs);
  core_->status_gate.Close();
  GetJobStatusAsync(job);
  core_->status_gate.PassThrough(kStatusWaitMs);
}

JobStatus Client::GetJobStatus(const Guid& job, bool non_blocking) {
  if (!non_blocking) {
    RefreshStatus(job);
  } else if (core_->status_gate.PassThrough(0)) {
    core_->status_gate.Close();
    GetJobStatusAsync(job);
  }
  const boost::unique_lock<boost::recursive_mutex> lock(core_->mutex);
  return core_->last_status;
}

void Client::CancelJob(const Guid& job) {
  CallSynchronously(0, [&](auto&) { CancelJobAsync(job); });
  RefreshStatus(job);
}

}  // namespace qel::client
