#pragma once
// The analyzer's client seam on the RPC client: the module installs this
// connector at start-up, and every AnalyzerServer then talks to the real
// analysis server through the host's connection manager.

#include <memory>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "qel/analysis/src/AnalysisClient.h"
#include "qel/client/Client.h"
#include "qel/client/Manager.h"

namespace qel::analysis {

// An AnalysisClient that forwards each call to one qel::client::Client.
class AnalysisClientAdapter final : public AnalysisClient {
 public:
  explicit AnalysisClientAdapter(boost::intrusive_ptr<qel::client::Manager> manager);

  bool IsPresent() const override;
  teskcore::utility::Guid CreateJob(const JobInputParameters& input,
                                    const solvix::tracking::lk_selector_parameters_t& selector,
                                    const TrackerParameters& tracker) override;
  bool IsJobValid(const teskcore::utility::Guid& job) override;
  qel::client::JobStatus GetJobStatus(const teskcore::utility::Guid& job, bool non_blocking) override;
  void CancelJob(const teskcore::utility::Guid& job) override;
  boost::shared_ptr<AllFeatures> GetJobResults(const teskcore::utility::Guid& job) override;
  std::string GetJobFailureZString(const teskcore::utility::Guid& job) override;
  bool HasLostServer() const override;

 private:
  qel::client::Client client_;
};

// Makes adapters on the host's manager. The host hands the manager out as a
// counted object; one that is not a qel::client::Manager has no connection
// and makes no client.
class RpcClientConnector final : public ClientConnector {
 public:
  // Null when `manager` is not a qel::client::Manager. The client holds its
  // own reference to the manager while it lives.
  std::unique_ptr<AnalysisClient> MakeClient(ManagerObject& manager) override;
  // True while the manager holds an RPC client.
  bool HasRPCConnection(ManagerObject& manager) override;
};

// Installs RpcClientConnector as the connector every AnalyzerServer uses.
void InstallRpcClientConnector();

}  // namespace qel::analysis
