/*
 * Stands in for a real analysis client in tests: clients answer from the script held by a
 * ScriptedServer and record most calls in its log. The connector hands the same server to each
 * client it makes, so the log, counters and status position carry on from one client to the next
 * and outlive them. Access to the shared state goes through the server's lock, since clients and
 * the test may run on different threads.
 */
#include "tests/support/scripted_analysis_client.h"

namespace vistrel::support {
namespace {

using qel::client::JobStatus;
using teskcore::utility::Guid;

// Methods that log do so before they take the guard: Log locks for itself and has let go by then,
// so the locks never nest.
class ScriptedClient final : public qel::analysis::AnalysisClient {
 public:
  ScriptedClient(std::shared_ptr<ScriptedServer> server, qel::analysis::ManagerObject& manager)
      : server_(std::move(server)), manager_(manager) {
    // Paired with the Release in the destructor, so the client holds a reference to the manager
    // for its whole life.
    manager_.AddRef();
    server_->ClientMade();
    // Both entries are logged once per client, here; IsPresent itself adds none, however often it
    // is polled.
    server_->Log({"IsPresent", {}, false});
    server_->Log({"GetAnalysisServerProcessID", {}, false});
  }
  ~ScriptedClient() override {
    server_->ClientGone();
    manager_.Release();
  }

  bool IsPresent() const override {
    const std::lock_guard<std::mutex> lock(server_->Mutex());
    return server_->Script().present;
  }

  // Only the job input is recorded; the selector and tracker parameters are ignored.
  Guid CreateJob(const qel::analysis::JobInputParameters& input, const solvix::tracking::lk_selector_parameters_t&,
                 const qel::analysis::TrackerParameters&) override {
    server_->Log({"CreateJob", {}, false});
    server_->LogJobInput(input);
    const std::lock_guard<std::mutex> lock(server_->Mutex());
    return server_->Script().create_job;
  }

  // The answer is the same for any job; the id only reaches the log.
  bool IsJobValid(const Guid& job) override {
    server_->Log({"IsJobValid", job, false});
    const std::lock_guard<std::mutex> lock(server_->Mutex());
    return server_->Script().job_valid;
  }

  JobStatus GetJobStatus(const Guid& job, bool non_blocking) override {
    server_->Log({"GetJobStatus", job, non_blocking});
    return server_->NextStatus(non_blocking);
  }

  // Cancelling is only logged; the scripted statuses carry on as before.
  void CancelJob(const Guid& job) override { server_->Log({"CancelJob", job, false}); }

  boost::shared_ptr<qel::analysis::AllFeatures> GetJobResults(const Guid& job) override {
    server_->Log({"GetJobResults", job, false});
    const std::lock_guard<std::mutex> lock(server_->Mutex());
    return server_->Script().results;
  }

  std::string GetJobFailureZString(const Guid& job) override {
    server_->Log({"GetJobFailureZString", job, false});
    const std::lock_guard<std::mutex> lock(server_->Mutex());
    return server_->Script().failure_text;
  }

  bool HasLostServer() const override {
    const std::lock_guard<std::mutex> lock(server_->Mutex());
    return server_->Script().lost_server;
  }

 private:
  std::shared_ptr<ScriptedServer> server_;
  qel::analysis::ManagerObject& manager_;
};

}  // namespace

// Returns a copy made under the lock, so a test can read it while clients go on logging.
std::vector<ServerCall> ScriptedServer::Calls() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

std::vector<qel::analysis::JobInputParameters> ScriptedServer::JobInputs() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return job_inputs_;
}

int ScriptedServer::ClientsMade() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return clients_made_;
}

int ScriptedServer::ClientsAlive() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return clients_alive_;
}

void ScriptedServer::Log(ServerCall call) {
  const std::lock_guard<std::mutex> lock(mutex_);
  calls_.push_back(std::move(call));
}

void ScriptedServer::LogJobInput(const qel::analysis::JobInputParameters& input) {
  const std::lock_guard<std::mutex> lock(mutex_);
  job_inputs_.push_back(input);
}

// Each call moves one step along the script, and a non-blocking one returns the status from before
// that step. With statuses A, B, blocking calls give A, B, B; non-blocking ones give the initial
// last_, then A, B, B. Once the script runs out, its final status repeats.
qel::client::JobStatus ScriptedServer::NextStatus(bool non_blocking) {
  const std::lock_guard<std::mutex> lock(mutex_);
  const JobStatus before = last_;
  if (delivered_ < script_.statuses.size()) last_ = script_.statuses[delivered_++];
  return non_blocking ? before : last_;
}

void ScriptedServer::ClientMade() {
  const std::lock_guard<std::mutex> lock(mutex_);
  ++clients_made_;
  ++clients_alive_;
}

void ScriptedServer::ClientGone() {
  const std::lock_guard<std::mutex> lock(mutex_);
  --clients_alive_;
}

std::unique_ptr<qel::analysis::AnalysisClient> ScriptedConnector::MakeClient(qel::analysis::ManagerObject& manager) {
  return std::make_unique<ScriptedClient>(server_, manager);
}

// Leaves no trace in the call log, and the manager plays no part in the answer.
bool ScriptedConnector::HasRPCConnection(qel::analysis::ManagerObject&) {
  const std::lock_guard<std::mutex> lock(server_->Mutex());
  return server_->Script().rpc_connection;
}

}  // namespace vistrel::support
