/*
 * Runs a footage-analysis job through a client of the analysis server. The client is made on first
 * use from the host's connection manager and then kept, and most calls pass through GetClient to
 * reach it. Start creates the temporary project, sends the job and stores the identifier that the
 * status, cancel and result calls use. End deletes the project, so it belongs after CancelJob.
 * Failures to reach the server are thrown as LF_Err codes.
 */
#include "qel/analysis/src/AnalyzerServer.h"

#include <csignal>
#include <sstream>

#include "lumora/LF_Constants.h"
#include "qel/analysis/src/AnalyzerHost.h"
#include "qel/effect/ReturnMessage.h"
#include "teskcore/debug/Assert.h"
#include "teskcore/debug/Trace.h"
#include "teskcore/utility/TextConversion.h"

namespace qel::analysis {
namespace {

constexpr std::string_view kTraceCategory = "AnalyzerServer";
constexpr std::int32_t kJobTraceLevel = 5;
constexpr std::int32_t kStatusTraceLevel = 8;

// One trace site: asks whether its lines are wanted only when the trace
// settings have changed since it last asked.
class TraceSite {
 public:
  explicit TraceSite(std::int32_t level) : level_(level) {}

  template <class Value>
  void Write(std::string_view text, const Value& value) {
    // Settings are compared by their change count, so an unchanged count costs one comparison and
    // no new query. seen_ begins at -1 so that a first count of 0 or more triggers the query.
    const std::int32_t count = teskcore::debug::TraceChangeCount();
    if (count != seen_) {
      enabled_ = teskcore::debug::TraceEnabled(kTraceCategory, level_, true);
      seen_ = count;
    }
    // Leaves before the line is built, which keeps a disabled site cheap.
    if (!enabled_) return;
    std::ostringstream line;
    line << '<' << teskcore::debug::GetCurrentThreadID() << "> <" << kTraceCategory << "> <" << level_ << "> "
         << text << value << "\r\n";
    teskcore::debug::Trace(line.str());
  }

 private:
  std::int32_t level_;
  std::int32_t seen_ = -1;
  bool enabled_ = false;
};

// Each site is an object of its own because it caches its own answer. The status site has the
// higher level 8, as it writes on every status query.
TraceSite g_trace_temp_project(kJobTraceLevel);
TraceSite g_trace_start(kJobTraceLevel);
TraceSite g_trace_end(kJobTraceLevel);
TraceSite g_trace_delete_project(kJobTraceLevel);
TraceSite g_trace_cancel(kJobTraceLevel);
TraceSite g_trace_status(kStatusTraceLevel);

}  // namespace

AnalyzerServer::AnalyzerServer(const LF_InData* in_data, LF_OutData* out_data,
                               const solvix::tracking::lk_selector_parameters_t& selector,
                               const TrackerParameters& tracker)
    : Analyzer(in_data, out_data, selector, tracker) {
  // Reads the layer with the footage checks not relaxed; if that throws, no analyzer comes into
  // being.
  job_input_ = GetJobInputFromLayer(in_data, out_data, false);
}

// Touches neither host nor server: a restored analyzer gets its client at the first call that
// needs one.
AnalyzerServer::AnalyzerServer(const AnalyzerRecord& record) : Analyzer(record) {}

// Ends nothing on its own account: CancelJob and End have to be called before the last reference
// goes, as StopAnalysis does.
AnalyzerServer::~AnalyzerServer() = default;

boost::shared_ptr<AnalyzerServer> AnalyzerServer::Create(const LF_InData* in_data, LF_OutData* out_data,
                                                         const solvix::tracking::lk_selector_parameters_t& selector,
                                                         const TrackerParameters& tracker) {
  return boost::shared_ptr<AnalyzerServer>(new AnalyzerServer(in_data, out_data, selector, tracker));
}

boost::shared_ptr<AnalyzerServer> AnalyzerServer::CreateFromRecord(const AnalyzerRecord& record) {
  return boost::shared_ptr<AnalyzerServer>(new AnalyzerServer(record));
}

// With quiet set, the host is asked not to create a manager and the result may be null. Otherwise
// a missing manager shows a message and throws, so callers of that form need no test.
ManagerReference AnalyzerServer::GetAnalysisServer(const LF_InData* in_data, LF_OutData* out_data, bool quiet) {
  // The false takes over the reference the host already counted for the caller; adding another
  // would leave one that nobody releases.
  ManagerReference manager(host::AcquireConnectionManager(in_data, out_data, !quiet), false);
  if (!manager && !quiet) {
    qel::effect::ShowReturnMessage(in_data, out_data, kCouldNotAcquireServer);
    throw LF_Err{LF_Err_SERVER_UNAVAILABLE};
  }
  return manager;
}

AnalysisClient& AnalyzerServer::GetClient(const LF_InData* in_data, LF_OutData* out_data) {
  // Asks in the form that is not quiet, so a first use without a server shows the message and
  // throws.
  if (!client_) ResetClient(GetAnalysisServer(in_data, out_data, false));
  return *client_;
}

void AnalyzerServer::ResetClient(const ManagerReference& manager) {
  const std::shared_ptr<ClientConnector> connector = GetClientConnector();
  if (!manager || !connector) throw LF_Err{LF_Err_SERVER_UNAVAILABLE};
  std::unique_ptr<AnalysisClient> client = connector->MakeClient(*manager);
  if (!client) throw LF_Err{LF_Err_SERVER_UNAVAILABLE};
  // Replaced only after every check has passed, so a failed attempt leaves any earlier client in
  // place.
  client_ = std::move(client);
}

// The quiet lookup and the connection test come first, so asking about a job does not make the
// host create a manager. GetClient, which does ask for creation, is reached only when a connected
// manager was found.
bool AnalyzerServer::IsJobValid(const LF_InData* in_data, LF_OutData* out_data) {
  const ManagerReference manager = GetAnalysisServer(in_data, out_data, true);
  if (!manager) return false;
  const std::shared_ptr<ClientConnector> connector = GetClientConnector();
  if (!connector || !connector->HasRPCConnection(*manager)) return false;
  AnalysisClient& client = GetClient(in_data, out_data);
  if (!client.IsPresent() || job_identifier_.IsNil()) return false;
  if (!client.IsJobValid(job_identifier_)) return false;
  // Asks with non_blocking false, unlike the progress text. Only waiting and running count as
  // valid, so a lost server, which GetJobStatus turns into a failure, gives false.
  const std::int32_t state = GetJobStatus(in_data, out_data, false).jobState;
  return state == kJobStateWaiting || state == kJobStateRunning;
}

void AnalyzerServer::Start(const LF_InData* in_data, LF_OutData* out_data) {
  // Declared outside the try block so that the handler can delete the project when a later step
  // fails.
  teskcore::utility::UTF16String project;
  try {
    const ManagerReference manager = GetAnalysisServer(in_data, out_data, false);
    AnalysisClient& client = GetClient(in_data, out_data);
    project = host::MakeTempProject(in_data, out_data, job_input_.SourceID);
    g_trace_temp_project.Write("Create Temp Project: ", teskcore::utility::UTF16to8(project));
    // Has to be set before CreateJob, which receives the path as part of job_input_.
    job_input_.ProjectPath = project;
    const teskcore::utility::Guid job = client.CreateJob(job_input_, selector_, tracker_);
    // A failed call answers the nil identifier: no job exists to wait for.
    if (job.IsNil()) throw LF_Err{LF_Err_SERVER_UNAVAILABLE};
    job_identifier_ = job;
    g_trace_start.Write("Start ", job_identifier_);
  } catch (...) {
    // StopAnalysis reads this stage and then makes no cancel or end call for a job that was never
    // created.
    job_stage_ = kJobStartFailed;
    if (!project.empty()) {
      try {
        host::DeleteTempProject(in_data, out_data, project);
      } catch (...) {
        // The first failure is the one to report.
      }
    }
    // The project is no longer this job's to delete, and an empty path makes End skip the
    // deletion.
    job_input_.ProjectPath.clear();
    qel::effect::ShowReturnMessage(in_data, out_data, kCouldNotLaunchServer);
    // The inner handler has finished by now, so this rethrows the first failure, not one from the
    // deletion.
    throw;
  }
  job_stage_ = kJobStarted;
}

void AnalyzerServer::End(const LF_InData* in_data, LF_OutData* out_data) {
  g_trace_end.Write("End ", job_identifier_);
  // Called for its effect alone: without a server it throws here, before the project is deleted or
  // the stage changes.
  GetClient(in_data, out_data);
  if (!job_input_.ProjectPath.empty()) {
    host::DeleteTempProject(in_data, out_data, job_input_.ProjectPath);
    g_trace_delete_project.Write("Delete Temp Project: ", teskcore::utility::UTF16to8(job_input_.ProjectPath));
  }
  // Set last, so an exception from the deletion leaves the stage as it was.
  job_stage_ = kJobCreated;
}

// Changes only the returned copy when the server is lost; job_stage_ is not touched, so moving the
// stage on is left to the caller.
qel::client::JobStatus AnalyzerServer::GetJobStatus(const LF_InData* in_data, LF_OutData* out_data,
                                                    bool non_blocking) {
  AnalysisClient& client = GetClient(in_data, out_data);
  g_trace_status.Write("GetJobStatus ", job_identifier_);
  qel::client::JobStatus status = client.GetJobStatus(job_identifier_, non_blocking);
  // A lost server would leave the last status standing for ever: the job
  // fails instead, so the poll reports it and ends it.
  if (client.HasLostServer()) status.jobState = kJobStateFailed;
  return status;
}

// Leaves the project and the stage alone; End takes care of both afterwards.
void AnalyzerServer::CancelJob(const LF_InData* in_data, LF_OutData* out_data) {
  AnalysisClient& client = GetClient(in_data, out_data);
  g_trace_cancel.Write("CancelJob ", job_identifier_);
  client.CancelJob(job_identifier_);
}

std::string AnalyzerServer::GetJobFailureZString(const LF_InData* in_data, LF_OutData* out_data) {
  AnalysisClient& client = GetClient(in_data, out_data);
  // Answers from this side when the server is gone, in step with the failed state that
  // GetJobStatus reports, so ReportJobFailure has its text without a further call.
  if (client.HasLostServer()) return std::string(kCouldNotAcquireServer);
  return client.GetJobFailureZString(job_identifier_);
}

boost::shared_ptr<AllFeatures> AnalyzerServer::GetJobResults(const LF_InData* in_data, LF_OutData* out_data,
                                                             std::uint32_t& count1, std::uint32_t& count2) {
  // Shared by all analyzers: once the dialog has set it, later calls skip the dialog.
  static bool ignored = false;
  if (!ignored && teskcore::debug::BreakAfterAssertDialog("false", "AnalyzerServer::GetJobResults not implemented\r\n",
                                                          "qel/analysis/src/AnalyzerServer", 211,
                                                          "qel::analysis::AnalyzerServer::GetJobResults", &ignored) &&
      teskcore::debug::IsDebuggerAttached()) {
    // Raised only with a debugger attached, because an unhandled SIGTRAP would end the process.
    std::raise(SIGTRAP);
  }
  count1 = 0;
  count2 = 0;
  return GetJobResults(in_data, out_data);
}

boost::shared_ptr<AllFeatures> AnalyzerServer::GetJobResults(const LF_InData* in_data, LF_OutData* out_data) {
  // The client's pointer is passed on as it comes, without a test for null.
  return GetClient(in_data, out_data).GetJobResults(job_identifier_);
}

}  // namespace qel::analysis
