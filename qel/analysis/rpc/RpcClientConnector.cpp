/*
 * Bridges the analyzer's client interface to the RPC client library. Once installed, the connector
 * turns the host's manager object into an adapter, and the adapter passes job calls straight
 * through to its own client, adding no state or error handling. The identifier that CreateJob
 * returns is what the later status, result, failure and cancel calls take.
 */
#include "qel/analysis/rpc/RpcClientConnector.h"

#include <utility>

namespace qel::analysis {
namespace {

// The check is made at run time: an object of another type gives null, which both callers test
// before using the pointer.
qel::client::Manager* AsManager(ManagerObject& manager) { return dynamic_cast<qel::client::Manager*>(&manager); }

}  // namespace

AnalysisClientAdapter::AnalysisClientAdapter(boost::intrusive_ptr<qel::client::Manager> manager)
    : client_(std::move(manager)) {}

bool AnalysisClientAdapter::IsPresent() const { return client_.IsPresent(); }

teskcore::utility::Guid AnalysisClientAdapter::CreateJob(const JobInputParameters& input,
                                                         const solvix::tracking::lk_selector_parameters_t& selector,
                                                         const TrackerParameters& tracker) {
  return client_.CreateJob(input, selector, tracker);
}

bool AnalysisClientAdapter::IsJobValid(const teskcore::utility::Guid& job) { return client_.IsJobValid(job); }

qel::client::JobStatus AnalysisClientAdapter::GetJobStatus(const teskcore::utility::Guid& job, bool non_blocking) {
  return client_.GetJobStatus(job, non_blocking);
}

void AnalysisClientAdapter::CancelJob(const teskcore::utility::Guid& job) { client_.CancelJob(job); }

boost::shared_ptr<AllFeatures> AnalysisClientAdapter::GetJobResults(const teskcore::utility::Guid& job) {
  return client_.GetJobResults(job);
}

std::string AnalysisClientAdapter::GetJobFailureZString(const teskcore::utility::Guid& job) {
  return client_.GetJobFailureZString(job);
}

bool AnalysisClientAdapter::HasLostServer() const { return client_.HasLostServer(); }

std::unique_ptr<AnalysisClient> RpcClientConnector::MakeClient(ManagerObject& manager) {
  qel::client::Manager* const rpc_manager = AsManager(manager);
  if (rpc_manager == nullptr) return nullptr;
  // Building the intrusive_ptr from the raw pointer adds a reference, so the caller's own count on
  // the manager is left as it was.
  return std::make_unique<AnalysisClientAdapter>(boost::intrusive_ptr<qel::client::Manager>(rpc_manager));
}

bool RpcClientConnector::HasRPCConnection(ManagerObject& manager) {
  qel::client::Manager* const rpc_manager = AsManager(manager);
  if (rpc_manager == nullptr) return false;
  // Filled by the call and dropped on return, so the answer holds for this moment only and keeps
  // no connection alive.
  std::shared_ptr<teskmarshal::RPCClient> rpc_client;
  return rpc_manager->GetRPCClient(rpc_client) != nullptr;
}

void InstallRpcClientConnector() { InstallClientConnector(std::make_shared<RpcClientConnector>()); }

}  // namespace qel::analysis
