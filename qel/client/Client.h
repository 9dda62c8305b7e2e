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
// asynchronously and their replies arrive on the transport thread; gates
// turn them into synchronous calls: one per synchronous call, and the
// status gate, which keeps at most one "GetJobStatus" in flight so that a
// host poll never blocks.
//
// Every wait on the server has a limit. A server that lets a request go
// unanswered that long is given up like one that died: its session is
// closed through the manager (so every request still on it fails at once
// and the next connection reaches a server afresh) and the client counts
// it as lost.
//
// Reply handlers hold the client's shared state and their own result slot,
// so a reply that comes after its caller stopped waiting, or after the
// client is gone, touches nothing freed. A failed or unreadable reply
// leaves the slot at its initial value.
class Client {
 public:
  // How long a request waits for its answer (a blocking status read waits
  // this long twice: for a request in flight, then for its own).
  static constexpr std::int32_t kAnswerWaitMs = 10000;
  // The same for "GetJobResults", whose reply may run to hundreds of
  // megabytes.
  static constexpr std::int32_t kResultsWaitMs = 60000;
  // Status requests failing in a row (error reply or no connection) after
  // which the server counts as lost: one failure may be a hiccup, a run of
  // them is a server that has gone and will never finish the job.
  static constexpr std::int32_t kFailedStatusRequestsForLoss = 3;

  // Asks "IsPresent" and "GetAnalysisServerProcessID" before returning.
  explicit Client(boost::intrusive_ptr<Manager> manager);
  // Waits (up to kAnswerWaitMs) for an outstanding status request.
  virtual ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  bool IsPresent() const;
  std::uint32_t GetServerProcessID() const;
  // Whether the server went unanswering, or the last
  // kFailedStatusRequestsForLoss status requests all failed; a status
  // reply clears it.
  bool HasLostServer() const;

  // Synchronous calls wait up to kAnswerWaitMs (results: kResultsWaitMs)
  // and are served one at a time.
  teskcore::utility::Guid CreateJob(const qel::analysis::JobInputParameters& input,
                                    const solvix::tracking::lk_selector_parameters_t& selector,
                                    const qel::analysis::TrackerParameters& tracker);
  bool IsJobValid(const teskcore::utility::Guid& job);
  // Non-blocking: the last status that arrived, sending a new request only
  // when none is in flight; one in flight for longer than kAnswerWaitMs
  // loses the server. Blocking: waits for a request in flight, then for a
  // fresh answer.
  JobStatus GetJobStatus(const teskcore::utility::Guid& job, bool non_blocking);
  // "CancelJob", then a blocking status refresh.
  void CancelJob(const teskcore::utility::Guid& job);
  // Empty unless the reply carried a table that matches its counts.
  boost::shared_ptr<qel::analysis::AllFeatures> GetJobResults(const teskcore::utility::Guid& job);
  std::string GetJobFailureZString(const teskcore::utility::Guid& job);

  struct Core;

 private:
  using Variant = teskcore::serialization::Variant;
  using Session = tesktransport::Session;
  using ReplyHandler = std::function<void(const Variant& reply)>;
  using FailureHandler = std::function<void()>;

  // Sends `method` with `params`. Exactly one of the two handlers runs when
  // the request ends: `on_reply` with its reply, or `on_failure` when it
  // failed or could not be sent (then at once). Returns the session it went
  // on, empty when there is no connection.
  std::shared_ptr<Session> SendRequest(const char* method, const teskcore::serialization::VariantArray& params,
                                       ReplyHandler on_reply, FailureHandler on_failure);
  // Sends `method` and waits up to `wait_ms` for its reply, which `read`
  // turns into the result; `initial` when none comes or it cannot be read.
  template <class Slot, class Read>
  Slot CallSynchronously(const char* method, const teskcore::serialization::VariantArray& params, Slot initial,
                         std::int32_t wait_ms, Read read);
  void GetJobStatusAsync(const teskcore::utility::Guid& job);
  // Waits up to kAnswerWaitMs for the status request in flight, losing the
  // server when it does not end.
  void AwaitStatus();
  void RefreshStatus(const teskcore::utility::Guid& job);
  void LoseServer(const std::shared_ptr<Session>& session);

  boost::intrusive_ptr<Manager> manager_;
  std::shared_ptr<Core> core_;
  std::mutex call_mutex_;  // one synchronous call at a time
};

}  // namespace qel::client
