#pragma once
// An analysis server played from a script, behind the analyzer's client seam:
// presence, the job "CreateJob" answers, a sequence of job statuses, results,
// the failure text and whether the server still knows the job. Every call is
// logged with its job identifier; manager references are counted.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "qel/analysis/src/AnalysisClient.h"

namespace vistrel::support {

struct ServerScript {
  bool present = true;
  bool rpc_connection = true;
  // Answer of "CreateJob"; all zero is a failed call.
  teskcore::utility::Guid create_job;
  // Delivered one per status request; the last one stays once all are out.
  // A non-blocking read answers the status delivered before it.
  std::vector<qel::client::JobStatus> statuses;
  boost::shared_ptr<qel::analysis::AllFeatures> results;
  std::string failure_text;
  bool job_valid = true;
  // The client's answer to whether its status requests keep failing.
  bool lost_server = false;
};

struct ServerCall {
  std::string method;  // "IsPresent", "CreateJob", "IsJobValid", "GetJobStatus", ...
  teskcore::utility::Guid job;
  bool non_blocking = false;
};

// The manager the host hands out: a counted object and nothing more.
class ScriptedManager final : public teskcore::utility::RefCountedObject {};

class ScriptedServer {
 public:
  explicit ScriptedServer(ServerScript script) : script_(std::move(script)) {}

  ServerScript& Script() { return script_; }
  std::vector<ServerCall> Calls() const;
  std::vector<qel::analysis::JobInputParameters> JobInputs() const;
  int ClientsMade() const;
  int ClientsAlive() const;

  // Used by the scripted client.
  void Log(ServerCall call);
  void LogJobInput(const qel::analysis::JobInputParameters& input);
  qel::client::JobStatus NextStatus(bool non_blocking);
  void ClientMade();
  void ClientGone();
  std::mutex& Mutex() const { return mutex_; }

 private:
  mutable std::mutex mutex_;
  ServerScript script_;
  std::vector<ServerCall> calls_;
  std::vector<qel::analysis::JobInputParameters> job_inputs_;
  std::size_t delivered_ = 0;  // statuses handed out so far
  qel::client::JobStatus last_;
  int clients_made_ = 0;
  int clients_alive_ = 0;
};

// Makes scripted clients; each holds a reference to its manager while it lives.
class ScriptedConnector final : public qel::analysis::ClientConnector {
 public:
  explicit ScriptedConnector(std::shared_ptr<ScriptedServer> server) : server_(std::move(server)) {}

  std::unique_ptr<qel::analysis::AnalysisClient> MakeClient(qel::analysis::ManagerObject& manager) override;
  bool HasRPCConnection(qel::analysis::ManagerObject& manager) override;

 private:
  std::shared_ptr<ScriptedServer> server_;
};

}  // namespace vistrel::support
