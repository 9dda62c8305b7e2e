#pragma once
// How an AnalyzerServer reaches the analysis server: through a client with
// exactly the calls a job makes, made by a connector from the host's
// connection manager. The RPC client installs its own connector; tests
// install a scripted one.

#include <memory>
#include <string>

#include <boost/shared_ptr.hpp>

#include "qel/analysis/records/JobRecords.h"
#include "qel/analysis/records/AllFeatures.h"
#include "qel/analysis/records/JobStatus.h"
#include "teskcore/utility/Guid.h"
#include "teskcore/utility/RefCountedObject.h"

namespace qel::analysis {

class AnalysisClient {
 public:
  virtual ~AnalysisClient() = default;

  virtual bool IsPresent() const = 0;
  // The job's identifier; all zero when the server could not make it.
  virtual teskcore::utility::Guid CreateJob(const JobInputParameters& input,
                                            const solvix::tracking::lk_selector_parameters_t& selector,
                                            const TrackerParameters& tracker) = 0;
  virtual bool IsJobValid(const teskcore::utility::Guid& job) = 0;
  // Non-blocking: the last status delivered, never waiting.
  virtual qel::client::JobStatus GetJobStatus(const teskcore::utility::Guid& job, bool non_blocking) = 0;
  virtual void CancelJob(const teskcore::utility::Guid& job) = 0;
  virtual boost::shared_ptr<AllFeatures> GetJobResults(const teskcore::utility::Guid& job) = 0;
  virtual std::string GetJobFailureZString(const teskcore::utility::Guid& job) = 0;
  // Whether the status requests keep failing, or a request went
  // unanswered, so the server has gone and the job will never end by itself.
  virtual bool HasLostServer() const { return false; }
};

// The host hands the connection manager out as a counted object; holders
// release it through its count.
using ManagerObject = teskcore::utility::RefCountedInterface;

class ClientConnector {
 public:
  virtual ~ClientConnector() = default;
  // A client working through `manager`, which the client may keep its own
  // reference to. Waits for the server's first answers.
  virtual std::unique_ptr<AnalysisClient> MakeClient(ManagerObject& manager) = 0;
  // Whether the manager holds a connection to the server.
  virtual bool HasRPCConnection(ManagerObject& manager) = 0;
};

// The connector every AnalyzerServer uses; null until one is installed.
void InstallClientConnector(std::shared_ptr<ClientConnector> connector);
std::shared_ptr<ClientConnector> GetClientConnector();

}  // namespace qel::analysis
