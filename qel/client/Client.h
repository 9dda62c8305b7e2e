#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <boost/intrusive_ptr.hpp>
#include <boost/shared_ptr.hpp>

#include "qel/analysis/records/JobRecords.h"
#include "qel/analysis/records/AllFeatures.h"
#include "qel/analysis/records/JobStatus.h"
#include "qel/client/Manager.h"
#include "teskcore/serialization/Variant.h"
#include "teskcore/utility/Guid.h"

namespace qel::client {

// The plug-in's side of the analysis server protocol. Requests are sent
// asynchronously and their replies arrive on the transport thread; two gates
// turn them into synchronous calls: the call gate (every synchronous call,
// no time limit) and the status gate (at most one "GetJobStatus" in flight,
// so a host poll never blocks).
//
// Reply handlers hold the client's shared state and their result slot, so a
// reply that comes after the client is gone touches nothing freed. A failed
// or unreadable reply leaves the slot at its initial value.
class Client {
 public:
  // Waits for a status reply, in blocking reads and cancels.
  static constexpr std::int32_t kStatusWaitMs = 180000;
  // Waits for an outstanding status request at destruction.
  static constexpr std::int32_t kDestructionWaitMs = 60000;
  // Status requests failing in a row (error reply or no connection) after
  // which the server counts as lost: one failure may be a hiccup, a run of
  // them is a server that has gone and will never finish the job.
  static constexpr std::int32_t kFailedStatusRequestsForLoss = 3;

  // Asks "IsPresent" and "GetAnalysisServerProcessID" before returning.
  explicit Client(boost::intrusive_ptr<Manager> manager);
  virtual ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  bool IsPresent() const;
  std::uint32_t GetServerProcessID() const;
  // Whether the last kFailedStatusRequestsForLoss status requests all failed;
  // a status reply clears it.
  bool HasLostServer() const;

  // Synchronous calls wait without limit and are served one at a time.
  teskcore::utility::Guid CreateJob(const qel::analysis::JobInputParameters& input,
                                    const solvix::tracking::lk_selector_parameters_t& selector,
                                    const qel::analysis::TrackerParameters& tracker);
  bool IsJobValid(const teskcore::utility::Guid& job);
  // Non-blocking: the last status that arrived, sending a new request only
  // when none is in flight. Blocking: waits (up to kStatusWaitMs each) for a
  // request in flight, then for a fresh answer.
  JobStatus GetJobStatus(const teskcore::utility::Guid& job, bool non_blocking);
  // "CancelJob", then a blocking status refresh.
  void CancelJob(const teskcore::utility::Guid& job);
  // Empty unless the reply carried a table that matches its counts.
  boost::shared_ptr<qel::analysis::AllFeatures> GetJobResults(const teskcore::utility::Guid& job);
  std::string GetJobFailureZString(const teskcore::utility::Guid& job);

  struct Core;

 private:
  using Variant = teskcore::serialization::Variant;
  using ReplyHandler = std::function<void(const Variant& reply)>;

  void IsPresentAsync();
  void GetAnalysisServerProcessIDAsync();
  void CreateJobAsync(const qel::analysis::JobInputParameters& input,
                      const solvix::tracking::lk_selector_parameters_t& selector,
                      const qel::analysis::TrackerParameters& tracker,
                      const std::shared_ptr<teskcore::utility::Guid>& slot);
  void GetJobStatusAsync(const teskcore::utility::Guid& job);
  void CancelJobAsync(const teskcore::utility::Guid& job);
  void GetJobResultsAsync(const teskcore::utility::Guid& job,
                          const std::shared_ptr<boost::shared_ptr<qel::analysis::AllFeatures>>& slot);
  void IsJobValidAsync(const teskcore::utility::Guid& job, const std::shared_ptr<bool>& slot);
  void GetJobFailureZStringAsync(const teskcore::utility::Guid& job, const std::shared_ptr<std::string>& slot);

  // Sends `method` with `params`; the gate named by `status_request` opens
  // when the request ends, whichever way, or at once when nothing is sent.
  void SendRequest(const char* method, const teskcore::serialization::VariantArray& params, bool status_request,
                   ReplyHandler on_reply);
  template <class Slot, class Send>
  Slot CallSynchronously(Slot initial, Send send);
  void RefreshStatus(const teskcore::utility::Guid& job);

  boost::intrusive_ptr<Manager> manager_;
  std::shared_ptr<Core> core_;
  std::mutex call_mutex_;  // one synchronous call at a time
};

}  // namespace qel::client
