#pragma once
// The front end of one footage-analysis job: its footage, its settings and
// where it stands. The only concrete analyzer runs the job in the analysis
// server.

#include <cstdint>
#include <string>

#include <boost/shared_ptr.hpp>

#include "lumora/LF_Records.h"
#include "qel/analysis/records/JobRecords.h"
#include "qel/analysis/records/AllFeatures.h"
#include "qel/analysis/records/JobStatus.h"
#include "teskcore/utility/Guid.h"

namespace qel::analysis {

// Job stages, saved as "job_stage".
enum JobStage : std::int32_t {
  kJobCreated = 0,   // created, or ended
  kJobStarted = 1,   // the job exists on the server
  kJobRunning = 2,   // a running status has been seen
  kJobFinished = 3,  // a final status has been seen after a running one
  kJobStartFailed = 4,
};

// Job state codes of the server's status that this side relies on.
inline constexpr std::int32_t kJobStateWaiting = 0;
inline constexpr std::int32_t kJobStateRunning = 1;
inline constexpr std::int32_t kJobStateFailed = 3;

// An analyzer's data without its behaviour, as saved state rebuilds it.
struct AnalyzerRecord {
  teskcore::utility::Guid job_identifier;
  JobInputParameters job_input;
  solvix::tracking::lk_selector_parameters_t selector{};
  TrackerParameters tracker;
  teskcore::utility::Guid tracker_identifier;
  std::int32_t job_stage = kJobCreated;
};

class Analyzer {
 public:
  virtual ~Analyzer() = default;
  Analyzer(const Analyzer&) = delete;
  Analyzer& operator=(const Analyzer&) = delete;

  virtual bool IsJobValid(const LF_InData* in_data, LF_OutData* out_data) = 0;
  // The base marks the job started.
  virtual void Start(const LF_InData* in_data, LF_OutData* out_data);
  // The base marks the job ended.
  virtual void End(const LF_InData* in_data, LF_OutData* out_data);
  virtual qel::client::JobStatus GetJobStatus(const LF_InData* in_data, LF_OutData* out_data, bool non_blocking) = 0;
  virtual void CancelJob(const LF_InData* in_data, LF_OutData* out_data) = 0;
  virtual std::string GetJobFailureZString(const LF_InData* in_data, LF_OutData* out_data) = 0;
  virtual boost::shared_ptr<AllFeatures> GetJobResults(const LF_InData* in_data, LF_OutData* out_data,
                                                       std::uint32_t& count1, std::uint32_t& count2) = 0;
  virtual boost::shared_ptr<AllFeatures> GetJobResults(const LF_InData* in_data, LF_OutData* out_data) = 0;

  // True when the last known status is a failure; a non-empty failure text
  // then becomes the return message, copied literally and cut to fit.
  bool ReportJobFailure(const LF_InData* in_data, LF_OutData* out_data);

  static teskcore::utility::Guid GetIdentifierForJobInput(const JobInputParameters& input);
  static teskcore::utility::Guid GetIdentifierForTracker(const solvix::tracking::lk_selector_parameters_t& selector,
                                                         const TrackerParameters& tracker);

  // Frames of the step time and samples of the sample duration; the end is
  // exclusive. A zero step throws boost::bad_rational, a number outside int32
  // std::overflow_error.
  std::int32_t GetFirstFrame() const;
  std::int32_t GetEndFrame() const;
  std::int32_t GetFirstSampleIndex() const;
  std::int32_t GetEndSampleIndex() const;

  const teskcore::utility::Guid& GetJobIdentifier() const { return job_identifier_; }
  const JobInputParameters& GetJobInput() const { return job_input_; }
  const solvix::tracking::lk_selector_parameters_t& GetSelectorParameters() const { return selector_; }
  const TrackerParameters& GetTrackerParameters() const { return tracker_; }
  const teskcore::utility::Guid& GetTrackerIdentifier() const { return tracker_identifier_; }
  std::int32_t GetJobStage() const { return job_stage_; }
  void SetJobStage(std::int32_t stage) { job_stage_ = stage; }
  AnalyzerRecord GetRecord() const;

 protected:
  // The host records are not read; the derived class fills the job input.
  Analyzer(const LF_InData* in_data, LF_OutData* out_data, const solvix::tracking::lk_selector_parameters_t& selector,
           const TrackerParameters& tracker);
  // Takes every field as it stands; nothing is recomputed.
  explicit Analyzer(const AnalyzerRecord& record);

  teskcore::utility::Guid job_identifier_;
  JobInputParameters job_input_;
  solvix::tracking::lk_selector_parameters_t selector_{};
  TrackerParameters tracker_;
  teskcore::utility::Guid tracker_identifier_;
  std::int32_t job_stage_ = kJobCreated;
};

}  // namespace qel::analysis
