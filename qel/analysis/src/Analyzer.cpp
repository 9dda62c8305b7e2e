/*
 * Holds the data of one job and derives from it the tracker identifier and the frame and sample
 * ranges. Start and End only move the stage here; a derived class does the real work around that.
 * ReportJobFailure relies on the virtual status and failure text, so it works with whatever the
 * derived class answers.
 */
#include "qel/analysis/src/Analyzer.h"

#include "qel/analysis/src/FrameRanges.h"
#include "qel/analysis/src/JobIdentifiers.h"
#include "qel/effect/ReturnMessage.h"

namespace qel::analysis {

// The tracker identifier is computed once from the settings, which have no setters here, so the
// two stay in step.
Analyzer::Analyzer(const LF_InData* /*in_data*/, LF_OutData* /*out_data*/,
                   const solvix::tracking::lk_selector_parameters_t& selector, const TrackerParameters& tracker)
    : selector_(selector),
      tracker_(tracker),
      tracker_identifier_(qel::analysis::GetIdentifierForTracker(selector, tracker)) {}

Analyzer::Analyzer(const AnalyzerRecord& record)
    : job_identifier_(record.job_identifier),
      job_input_(record.job_input),
      selector_(record.selector),
      tracker_(record.tracker),
      tracker_identifier_(record.tracker_identifier),
      job_stage_(record.job_stage) {}

void Analyzer::Start(const LF_InData* /*in_data*/, LF_OutData* /*out_data*/) { job_stage_ = kJobStarted; }

void Analyzer::End(const LF_InData* /*in_data*/, LF_OutData* /*out_data*/) { job_stage_ = kJobCreated; }

bool Analyzer::ReportJobFailure(const LF_InData* in_data, LF_OutData* out_data) {
  if (GetJobStatus(in_data, out_data, true).jobState != kJobStateFailed) return false;
  const std::string text = GetJobFailureZString(in_data, out_data);
  // An empty text shows nothing, yet the failure is still answered with true.
  if (!text.empty()) qel::effect::ShowReturnMessage(in_data, out_data, text);
  return true;
}

teskcore::utility::Guid Analyzer::GetIdentifierForJobInput(const JobInputParameters& input) {
  return qel::analysis::GetIdentifierForJobInput(input);
}

teskcore::utility::Guid Analyzer::GetIdentifierForTracker(const solvix::tracking::lk_selector_parameters_t& selector,
                                                          const TrackerParameters& tracker) {
  return qel::analysis::GetIdentifierForTracker(selector, tracker);
}

// Rounds down, so a frame that begins before the start time is included: start 25 with step 10
// gives frame 2.
std::int32_t Analyzer::GetFirstFrame() const { return FloorDivide(job_input_.StartTime, job_input_.StepTime); }

std::int32_t Analyzer::GetEndFrame() const {
  // Rounds up to match: start 25 and duration 30 end at 55, which with step 10 gives 6, so frames
  // 2 to 5 cover the whole span.
  return CeilDivide(job_input_.StartTime + job_input_.Duration, job_input_.StepTime);
}

std::int32_t Analyzer::GetFirstSampleIndex() const {
  // Same rounding as for frames, but counted in sample durations, so the two kinds of index must
  // not be mixed.
  return FloorDivide(job_input_.StartTime, GetSampleDuration(job_input_));
}

std::int32_t Analyzer::GetEndSampleIndex() const {
  return CeilDivide(job_input_.StartTime + job_input_.Duration, GetSampleDuration(job_input_));
}

AnalyzerRecord Analyzer::GetRecord() const {
  return AnalyzerRecord{job_identifier_, job_input_, selector_, tracker_, tracker_identifier_, job_stage_};
}

}  // namespace qel::analysis
