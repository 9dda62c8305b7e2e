// One step of the footage analysis per host call: the source identity, the
// restart check, the job step, and the render's wait for the analysis.
#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/thread/thread.hpp>
#include <exception>

#include "kibo/KiboErrors.h"
#include "lumora/LF_Constants.h"
#include "lumora/suites/AnalysisSuites.h"
#include "lumora/suites/EffectSuites.h"
#include "qel/analysis/effect/AnalysisEffect.h"
#include "qel/analysis/src/AnalyzerServer.h"
#include "qel/effect/ProfileTrace.h"
#include "qel/effect/SuiteScoper.h"
#include "teskcore/time/HighPrecisionTime.h"

namespace qel::analysis::effect {
namespace {

using teskcore::utility::HighPrecisionTime;

// PollAnalysis stops at once in kPhaseIdle. kPhaseKnown does not stop it: the next poll reads the
// layer again and asks for a fresh identity, so a changed source is noticed while a job is under
// way.
constexpr std::uint32_t kPhaseNoRequest = 0;
constexpr std::uint32_t kPhasePending = 1;
constexpr std::uint32_t kPhaseKnown = 2;
constexpr std::uint32_t kPhaseIdle = 3;
constexpr std::int32_t kJobStateCompleted = 4;
// A job is started no sooner than this after its creation unless a render waits.
constexpr std::uint64_t kStartDelayTicks = HighPrecisionTime::kTicksPerSecond / 4;

// Throws when the host call reports an error, so a false result means the host answered and no
// render is waiting.
bool RenderMustWait(const LF_InData* in, LF_OutData* out) {
  qel::effect::SuiteScoper<AnalysisHostSuite2> suite(in, ANALYSISHOSTSUITE2_NAME, ANALYSISHOSTSUITE2_VERSION, out);
  std::uint8_t wait = 0;
  qel::effect::ThrowIfError(suite->render_must_wait(&wait));
  return wait != 0;
}

}  // namespace

// True asks for further polling, false means there is nothing to advance now. One call takes at
// most one step of the chain from identity request through restart check to job progress, and
// leaves the rest to later calls.
bool AnalysisEffect::PollAnalysis(bool blocking) {
  LF_InData* in = GetInData();
  LF_OutData* out = GetOutData();
  if (out->sequence_data == nullptr) return false;
  AnalysisState* state = GetAnalysisState();
  if (state == nullptr) return false;
  const std::uint32_t phase = state->GetSourcePhase();
  if (phase == kPhaseIdle) return false;
  if (phase == kPhasePending) {
    // This local copy keeps the request alive after the state's own reference is cleared below,
    // since TakeIdentity still reads it.
    const boost::shared_ptr<AsyncGuidRequest> request = state->GetIdentityRequest();
    if (request && !request->IsCompleted()) return true;
    state->SetIdentityRequest(nullptr);
    // SetAnalysisIdle returns 0, so this returns false: a pending phase without a request cannot
    // complete and is given up.
    if (!request) return SetAnalysisIdle(state, out) != 0;
    return TakeIdentity(state, *request, blocking);
  }
  JobInputParameters input;
  // A layer that yields no job input ends in the idle phase instead of an exception, so later
  // polls return early and do not retry.
  try {
    input = AnalyzerServer::GetJobInputFromLayer(in, out, RelaxFootageChecks());
  } catch (...) {
    SetAnalysisIdle(state, out);
    return false;
  }
  const boost::shared_ptr<AsyncGuidRequest> request =
      AsyncGuidRequest::Create(in, out, input.StartTime, input.Duration);
  // A request that is complete on creation is used in this same poll and never passes through
  // kPhasePending.
  if (request->IsCompleted()) return TakeIdentity(state, *request, blocking);
  state->SetSourcePhase(kPhasePending);
  state->SetIdentityRequest(request);
  return true;
}

bool AnalysisEffect::TakeIdentity(AnalysisState* state, const AsyncGuidRequest& request, bool blocking) {
  if (request.IsFailed()) return SetAnalysisIdle(state, GetOutData()) != 0;
  state->SetCurrentSourceIdentity(request.GetIdentity());
  // The phase must be set before CheckAnalysisRestart, which returns false in any phase but this
  // one.
  state->SetSourcePhase(kPhaseKnown);
  return CheckAnalysisRestart(state, blocking);
}

bool AnalysisEffect::CheckAnalysisRestart(AnalysisState* state, bool blocking) {
  if (state == nullptr || state->GetSourcePhase() != kPhaseKnown) return false;
  const bool detailed = GetBoolParam(kDetailedAnalysis);
  const std::uint32_t analysed = state->GetDetailedAnalysis();
  // With kDetailedTrue recorded and the checkbox now off, true != false gives a difference. An
  // indeterminate record never counts as one, whatever the checkbox says.
  const bool differs = analysed != kDetailedIndeterminate && (analysed == kDetailedTrue) != detailed;
  // The costlier comparison runs only after a difference was found. A changed checkbox therefore
  // restarts an analysis that still fits the footage, not one that is already out of date.
  const bool wanted = differs && IsAnalysisCurrent(state);
  if (wanted || state->IsRestartRequested()) {
    state->SetRestartRequested(false);
    LF_UserChangedParamExtra extra{GetParamIndex(kAnalyzeButton)};
    if (blocking) return true;
    ParamChanged(&extra);
    return true;
  }
  // Without a job there is no progress to make. With one, the result is true even if this very
  // step finishes it, and the next poll reports the end.
  if (!state->GetJob()) return false;
  UpdateAnalysisProgress(state);
  return true;
}

// Compares cheap facts first, then job input, tracker settings and source identity; a single
// mismatch makes the analysis stale. It is not a pure query: if the layer cannot be read, it moves
// the state to the idle phase.
bool AnalysisEffect::IsAnalysisCurrent(AnalysisState* state) {
  if (state == nullptr) return false;
  // Before an identity has been asked for there is nothing to compare, so the answer is true, even
  // for a state without frames.
  if (state->GetSourcePhase() == kPhaseNoRequest) return true;
  if (state->GetSourcePhase() == kPhaseIdle) return false;
  if (state->GetFrameCount() <= 0) return false;
  JobInputParameters current;
  try {
    current = AnalyzerServer::GetJobInputFromLayer(GetInData(), GetOutData(), RelaxFootageChecks());
  } catch (...) {
    SetAnalysisIdle(state, GetOutData());
    return false;
  }
  // Works on a copy, so clearing the path leaves the state's record intact. Without the clearing,
  // a stored project path could make the identifiers differ for the same footage.
  JobInputParameters analysed = state->GetJobInput();
  analysed.ProjectPath.clear();
  if (Analyzer::GetIdentifierForJobInput(current) != Analyzer::GetIdentifierForJobInput(analysed)) return false;
  // A default Guid means no tracker settings were recorded, and the comparison with the current
  // ones is skipped.
  if (state->GetTrackerIdentifier() != teskcore::utility::Guid{}) {
    solvix::tracking::lk_selector_parameters_t selector{};
    TrackerParameters tracker;
    GetFeatureSelectorParams(selector);
    GetTrackerParams(tracker);
    if (state->GetTrackerIdentifier() != Analyzer::GetIdentifierForTracker(selector, tracker)) return false;
  }
  const teskcore::utility::Guid& source = state->GetCurrentSourceIdentity();
  // An unknown current source never matches, even when the analysed identity is a default Guid as
  // well.
  if (source == teskcore::utility::Guid{}) return false;
  return source == state->GetAnalyzedSourceIdentity();
}

void AnalysisEffect::UpdateAnalysisProgress(AnalysisState* state) {
  if (state == nullptr || state->GetSourcePhase() != kPhaseKnown || !state->GetJob()) return;
  LF_InData* in = GetInData();
  LF_OutData* out = GetOutData();
  // A copy of the pointer, because StartHeldJob and FinishJob clear the state's own reference
  // while the job is still needed.
  const boost::shared_ptr<Analyzer> job = state->GetJob();
  const std::int32_t stage = job->GetJobStage();
  std::int32_t job_state = kJobStateWaiting;
  // A job that was created but not started has no status to ask for, so it keeps the waiting state
  // set above and goes to StartHeldJob.
  if (stage > kJobCreated) {
    job_state = job->GetJobStatus(in, out, true).jobState;
    job->ReportJobFailure(in, out);
  }
  if (job_state == kJobStateWaiting) {
    if (stage == kJobCreated) {
      StartHeldJob(state);
    } else {
      UpdateParamsUI();
    }
  } else if (job_state == kJobStateRunning) {
    if (stage != kJobRunning) job->SetJobStage(kJobRunning);
    UpdateParamsUI();
  } else if (job_state < 0) {
    // The end of a running job takes two polls. With stage kJobRunning and state 4, this poll
    // refreshes the controls and marks the job finished; a later poll finds the new stage and
    // collects the results in FinishJob.
    UpdateParamsUI();
  } else if (stage == kJobRunning) {
    UpdateParamsUI();
    job->SetJobStage(kJobFinished);
  } else {
    FinishJob(state, job_state);
  }
}

// Starts the job and moves it into a newly created state. The old sequence data is disposed of at
// the end, so callers must treat their state pointer as stale afterwards; UpdateAnalysisProgress
// and CheckAnalysisRestart return without touching it.
void AnalysisEffect::StartHeldJob(AnalysisState* old_state) {
  LF_InData* in = GetInData();
  LF_OutData* out = GetOutData();
  const std::uint64_t created = old_state->GetJobCreationTime();
  const bool render_waits = RenderMustWait(in, out);
  // With a delay of a quarter second, a job created 0.1 s ago stays held and one created 0.3 s ago
  // starts. A creation time of 0 or a waiting render skips the delay.
  if (!render_waits && created != 0 && HighPrecisionTime::GetCurrentTime() - created <= kStartDelayTicks) return;

  const boost::shared_ptr<Analyzer> job = old_state->GetJob();
  old_state->SetJob(nullptr);
  try {
    job->Start(in, out);
  } catch (...) {
    UpdateParamsUI();  // the state holds no job: Analyze is enabled again
    throw;
  }
  const LF_Handle old_handle = out->sequence_data;
  bool held = false;
  try {
    in->sequence_data = nullptr;
    NewSequenceDataHandle(1);
    CreateAnalysisState(out->sequence_data, false);
    if (AnalysisState* state = GetAnalysisState()) {
      state->SetSolveAfterAnalysis(true);
      state->MarkStartTime();
      state->SetJobInput(job->GetJobInput());
      state->SetAnalyzedSourceIdentity(old_state->GetCurrentSourceIdentity());
      state->SetJob(job);
      // Set directly after SetJob: from here on the new state owns the job, and a later exception
      // must not end it.
      held = true;
      state->SetDetailedAnalysis(old_state->GetDetailedAnalysis());
    }
  } catch (...) {
    // No state holds the started job, so nothing would ever end it: end it
    // here, which deletes its temporary project.
    if (!held) {
      try {
        job->End(in, out);
      } catch (...) {
      }
    }
    throw;
  }
  // Reached without an exception when no new state could be obtained; the started job has no
  // holder then either.
  if (!held) {
    try {
      job->End(in, out);
    } catch (...) {
    }
  }
  // Comes last because the source identity and the detailed setting are still read from the old
  // state above.
  DisposeSequenceDataHandle(old_handle);
}

// Stores the results before ending the job, since End deletes the temporary project. The local
// pointer keeps the job alive after the state lets go of it.
void AnalysisEffect::FinishJob(AnalysisState* state, std::int32_t job_state) {
  LF_InData* in = GetInData();
  LF_OutData* out = GetOutData();
  const boost::shared_ptr<Analyzer> job = state->GetJob();
  try {
    FinishJobResults(state, job, job_state);
  } catch (...) {
    // The job ends whatever failed, or its temporary project outlives it.
    try {
      job->End(in, out);
    } catch (...) {
    }
    state->SetJob(nullptr);
    throw;
  }
  job->End(in, out);
  state->SetJob(nullptr);
  UpdateParamsUI();
}

void AnalysisEffect::FinishJobResults(AnalysisState* state, const boost::shared_ptr<Analyzer>& job,
                                      std::int32_t job_state) {
  LF_InData* in = GetInData();
  LF_OutData* out = GetOutData();
  if (job_state == kJobStateCompleted) {
    state->SetFirstAnalyzedFrame(job->GetFirstSampleIndex());
    // Cleared before the results are fetched, so a job that returns none leaves no features of an
    // earlier analysis behind.
    state->ClearFeatures(job->GetSelectorParameters().max_count);
    const boost::shared_ptr<AllFeatures> results = job->GetJobResults(in, out);
    if (results) state->SetFeatures(*results);
    // This input and the tracker identifier below are what IsAnalysisCurrent later compares with
    // the layer and the parameters.
    state->SetJobInput(job->GetJobInput());
    state->SetTrackerIdentifier(job->GetTrackerIdentifier());
    out->out_flags |= LF_OutFlag_FORCE_RERENDER;
    state->LogElapsedTime(in, out, "Analysis Time");
    BeginSolve();
    qel::effect::SuiteScoper<LF_QXPrivateEffectSuite5> suite(in, LF_QXPRIVATEEFFECTSUITE5_NAME,
                                                             LF_QXPRIVATEEFFECTSUITE5_VERSION, out);
    // The results are already stored and the solve has begun, so a failed notification is ignored.
    // Letting it through would make FinishJob treat the whole step as failed.
    try {
      suite->analysis_results_stored(in->effect_ref);
    } catch (...) {
    }
  } else {
    out->out_flags |= LF_OutFlag_FORCE_RERENDER;
    qel::effect::WriteProfileData(in, out, "Analysis Canceled");
  }
}

// Also withdraws a pending error message, so a failed background check does not show up as a
// dialog. The constant 0 lets callers write "!= 0" to return false.
std::int32_t AnalysisEffect::SetAnalysisIdle(AnalysisState* state, LF_OutData* out_data) {
  state->SetSourcePhase(kPhaseIdle);
  if ((out_data->out_flags & LF_OutFlag_DISPLAY_ERROR_MESSAGE) != 0) {
    out_data->out_flags &= ~LF_OutFlag_DISPLAY_ERROR_MESSAGE;
    out_data->return_msg[0] = '\0';
  }
  return 0;
}

// A job that is still held back before its start counts as busy too.
bool AnalysisEffect::IsAnalysisBusy() {
  AnalysisState* state = GetAnalysisState();
  return state != nullptr && state->GetJob() != nullptr;
}

void AnalysisEffect::WaitForAnalysis() {
  LF_InData* in = GetInData();
  LF_OutData* out = GetOutData();
  std::int32_t error = 0;
  try {
    qel::effect::SuiteScoper<AnalysisHostSuite2> suite(in, ANALYSISHOSTSUITE2_NAME, ANALYSISHOSTSUITE2_VERSION,
                                                       out);
    std::uint8_t wait = 0;
    qel::effect::ThrowIfError(suite->render_must_wait(&wait));
    while (wait != 0 && IsAnalysisBusy()) {
      // Sleeps 0.1 s between polls. The abort check follows the sleep, so a cancelled render
      // leaves before another poll is made.
      boost::this_thread::sleep(boost::posix_time::microsec_clock::universal_time() +
                                boost::posix_time::microseconds(100000));
      qel::effect::ThrowIfError(in->host.abort(in->effect_ref));
      // Blocking mode keeps the restart check from calling ParamChanged in the middle of a render.
      PollAnalysis(true);
    }
  } catch (std::int32_t code) {
    error = code;
  } catch (const std::exception& e) {
    error = Kibo_TranslateAndReportException(e);
  }
  // A host without the suite cannot ask for a wait, so that error is dropped. Other codes,
  // including translated standard exceptions, leave as a plain std::int32_t.
  if (error != 0 && error != LF_Err_CANNOT_ACQUIRE_SUITE) throw error;
}

}  // namespace qel::analysis::effect
