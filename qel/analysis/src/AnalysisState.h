#pragma once
// The per-instance record of the footage analysis: which footage was analysed
// with which settings, the track table, the job and the identity request, the
// timing and the identifiers by which changes are noticed.
//
// No lock: used on host command threads only. The track table is never
// rewritten while another holder (a running solve) references its vector; a
// new vector is installed instead.

#include <cstdint>
#include <string>
#include <string_view>

#include <boost/shared_ptr.hpp>

#include "lumora/LF_Records.h"
#include "qel/analysis/src/Analyzer.h"
#include "qel/analysis/src/DeletedTrackPoints.h"
#include "qel/analysis/records/JobRecords.h"
#include "qel/analysis/src/ProgressText.h"
#include "qel/analysis/records/AllFeatures.h"
#include "teskcore/utility/Guid.h"
#include "teskcore/utility/UTF16String.h"

namespace qel::analysis {

class AsyncGuidRequest;

// Status codes of a frame.
enum AnalysisStatus : std::int32_t {
  kStatusNotAnalyzed = 1,
  kStatusOutsideRange = 2,
  kStatusNotCovered = 3,
  kStatusAnalyzing = 4,
  kStatusSolvingAfterAnalysis = 5,
  kStatusSolving = 6,
  kStatusResolvingDeletedPoints = 7,
  kStatusAnalyzed = 8,
  kStatusLayerUnusable = 11,
  kStatusOutsideRangeRelaxed = 12,
};

// Tribool of the "Detailed Analysis" setting.
inline constexpr std::uint32_t kDetailedFalse = 0;
inline constexpr std::uint32_t kDetailedTrue = 1;
inline constexpr std::uint32_t kDetailedIndeterminate = 2;

class AnalysisState {
 public:
  AnalysisState(std::int32_t source_width, std::int32_t source_height, std::int32_t pixel_aspect_numerator,
                std::uint32_t pixel_aspect_denominator);
  AnalysisState(const AnalysisState&) = delete;
  AnalysisState& operator=(const AnalysisState&) = delete;

  // Stores a new unique change identifier.
  virtual void MarkChanged();
  virtual ~AnalysisState();
  // Asked by the disposal of the sequence data: true would leave a running
  // solve and job running.
  virtual bool SkipStopOnDispose() const { return false; }

  bool IsFrameAnalyzed(std::int32_t frame) const;
  std::int32_t GetFrameCount() const { return features_.NumFrames; }
  std::int32_t GetFirstAnalyzedFrame() const { return first_analyzed_frame_; }
  void SetFirstAnalyzedFrame(std::int32_t frame) { first_analyzed_frame_ = frame; }
  // Stores the capacity and installs an empty table; holders of the old
  // vector keep it.
  void ClearFeatures(std::uint64_t feature_capacity);
  // Samples per second of the job input; 0 when its sample duration is 0.
  double GetFrameRate() const;

  const AllFeatures& GetFeatures() const { return features_; }
  void SetFeatures(const AllFeatures& features) { features_ = features; }
  std::uint64_t GetFeatureCapacity() const { return feature_capacity_; }
  void SetFeatureCapacity(std::uint64_t capacity) { feature_capacity_ = capacity; }

  const JobInputParameters& GetJobInput() const { return job_input_; }
  void SetJobInput(const JobInputParameters& input) { job_input_ = input; }
  // The analysed source identity, also the analysis identifier saved with the
  // state.
  const teskcore::utility::Guid& GetAnalyzedSourceIdentity() const { return analyzed_source_; }
  void SetAnalyzedSourceIdentity(const teskcore::utility::Guid& id) { analyzed_source_ = id; }
  const teskcore::utility::Guid& GetCurrentSourceIdentity() const { return current_source_; }
  void SetCurrentSourceIdentity(const teskcore::utility::Guid& id) { current_source_ = id; }
  const teskcore::utility::Guid& GetTrackerIdentifier() const { return tracker_identifier_; }
  void SetTrackerIdentifier(const teskcore::utility::Guid& id) { tracker_identifier_ = id; }

  std::int32_t GetSourceWidth() const { return source_width_; }
  std::int32_t GetSourceHeight() const { return source_height_; }
  std::int32_t GetPixelAspectNumerator() const { return pixel_aspect_numerator_; }
  std::uint32_t GetPixelAspectDenominator() const { return pixel_aspect_denominator_; }
  // The analysed layer's size and pixel aspect, as a restore or a solve
  // start records them.
  void SetSourceSize(std::int32_t width, std::int32_t height) {
    source_width_ = width;
    source_height_ = height;
  }
  void SetPixelAspect(std::int32_t numerator, std::uint32_t denominator) {
    pixel_aspect_numerator_ = numerator;
    pixel_aspect_denominator_ = denominator;
  }

  const boost::shared_ptr<Analyzer>& GetJob() const { return job_; }
  void SetJob(boost::shared_ptr<Analyzer> job) { job_ = std::move(job); }
  std::uint32_t GetSourcePhase() const { return source_phase_; }
  void SetSourcePhase(std::uint32_t phase) { source_phase_ = phase; }
  const boost::shared_ptr<AsyncGuidRequest>& GetIdentityRequest() const { return identity_request_; }
  void SetIdentityRequest(boost::shared_ptr<AsyncGuidRequest> request) { identity_request_ = std::move(request); }

  // Ticks of the high-precision time.
  std::uint64_t GetStartTime() const { return start_time_; }
  void SetStartTime(std::uint64_t ticks) { start_time_ = ticks; }
  void MarkStartTime();
  void ClearStartTime() { start_time_ = 0; }
  std::uint64_t GetProgressMark() const { return progress_mark_; }
  void SetProgressMark(std::uint64_t ticks) { progress_mark_ = ticks; }
  std::uint64_t GetJobCreationTime() const { return job_creation_time_; }
  void SetJobCreationTime(std::uint64_t ticks) { job_creation_time_ = ticks; }
  void MarkJobCreationTime();
  void ClearJobCreationTime() { job_creation_time_ = 0; }

  std::int32_t GetRemainingEstimate() const { return remaining_estimate_; }
  // The smallest estimate so far (0 counts as none): a larger one is not taken.
  std::int32_t UpdateRemainingEstimate(std::int32_t seconds);

  bool IsSolveAfterAnalysis() const { return solve_after_analysis_; }
  void SetSolveAfterAnalysis(bool value) { solve_after_analysis_ = value; }
  std::uint32_t GetDetailedAnalysis() const { return detailed_analysis_; }
  void SetDetailedAnalysis(std::uint32_t tribool) { detailed_analysis_ = tribool; }
  const teskcore::utility::UTF16String& GetStatusText() const { return status_text_; }
  void SetStatusText(teskcore::utility::UTF16String text) { status_text_ = std::move(text); }
  const teskcore::utility::Guid& GetButtonStateIdentifier() const { return button_state_identifier_; }
  void SetButtonStateIdentifier(const teskcore::utility::Guid& id) { button_state_identifier_ = id; }
  const teskcore::utility::Guid& GetChangeIdentifier() const { return change_identifier_; }

  bool IsSolvePending() const { return solve_pending_; }
  // Also clears the solve code.
  void SetSolvePending(bool pending);
  void SetSolveCode(std::int32_t code) { solve_code_ = code; }
  std::int32_t GetSolveCode() const { return solve_code_; }
  AnalysisStatus GetSolvingStatus() const;
  bool IsRestartRequested() const { return restart_requested_; }
  void SetRestartRequested(bool value) { restart_requested_ = value; }

  // Kind 2 (applied) gives the applied identifier, every other kind the solved one.
  teskcore::utility::Guid GetDeletedPointsIdentifier(std::uint32_t kind) const;
  // Flag 1: solved, MarkChanged, applied. Flag 2 alone: applied.
  void SetDeletedPointsIdentifiers(std::uint32_t flags, const teskcore::utility::Guid& id);

  // --- Operations that ask the host (in data and out data of the command).

  // The status of a frame. A layer whose job input cannot be built gives 11,
  // and a message the host was about to show becomes the status text.
  AnalysisStatus GetAnalysisStatus(const LF_InData* in_data, LF_OutData* out_data, std::int32_t frame,
                                   bool relax_footage_checks);
  // CoversJobInput of the layer's current job input; a layer that cannot be
  // read throws.
  bool CoversCurrentJobInput(const LF_InData* in_data, LF_OutData* out_data, bool relax_footage_checks);
  // Reports the size change, stores the new size and drops the tracks.
  void ResetForSourceSize(LF_InData* in_data, LF_OutData* out_data, const teskcore::utility::UTF16String& layer_name,
                          std::int32_t width, std::int32_t height);
  // Reports that the source size changed; throws StateDeserializationFailed
  // afterwards when asked. Null records leave the effect's name empty.
  void ReportSizeMismatch(LF_InData* in_data, LF_OutData* out_data, bool throw_afterwards,
                          const teskcore::utility::UTF16String& layer_name, std::int32_t old_width,
                          std::int32_t old_height, std::int32_t new_width, std::int32_t new_height);
  // "<label> (seconds) : <elapsed>" to the profile trace.
  void LogElapsedTime(LF_InData* in_data, LF_OutData* out_data, std::string_view label);

  // Creates (does not start) the job for the layer; a rejected layer throws
  // and leaves no job.
  void StartAnalysis(const LF_InData* in_data, LF_OutData* out_data,
                     const solvix::tracking::lk_selector_parameters_t& selector, const TrackerParameters& tracker,
                     bool detailed_analysis);
  // Cancels and ends a held job; false (and no host call) without one.
  bool StopAnalysis(const LF_InData* in_data, LF_OutData* out_data, const char* text, bool show_text);
  // The held job's progress line in the host's 8-bit text.
  std::string GetProgressText(const LF_InData* in_data, LF_OutData* out_data);

  // Whether the held tracks cover `current` (the layer's job input now):
  // its range lies within the analysed one, with the same step time and
  // field type. False when no job was ever described (field type -1).
  bool CoversJobInput(const JobInputParameters& current) const;

  // Chooses the progress line of a job covering frames [first, end) with
  // the given step time, from its status, at `now` (ticks). Moves the
  // display period on and keeps the smallest time-remaining estimate.
  ProgressChoice ChooseProgressText(const qel::client::JobStatus& status, std::int32_t first, std::int32_t end,
                                    const boost::rational<std::int64_t>& step, std::uint64_t now);

  // Deletes every track holding a key of either set and restores every other
  // deleted track (starts come back as 1). A table whose vector does not hold
  // its counted cells is left alone. Stores the value's identifier as applied.
  void ApplyDeletedTrackPoints(const effect::DeletedTrackPoints& points);

 private:
  JobInputParameters job_input_;
  teskcore::utility::Guid analyzed_source_;
  teskcore::utility::Guid current_source_;
  teskcore::utility::Guid tracker_identifier_;
  AllFeatures features_;
  std::uint64_t feature_capacity_ = 0;
  std::int32_t first_analyzed_frame_ = 0;
  std::int32_t source_width_;
  std::int32_t source_height_;
  std::int32_t pixel_aspect_numerator_;
  std::uint32_t pixel_aspect_denominator_;
  boost::shared_ptr<Analyzer> job_;
  std::uint32_t source_phase_ = 0;
  boost::shared_ptr<AsyncGuidRequest> identity_request_;
  std::uint64_t start_time_ = 0;
  std::uint64_t progress_mark_ = 0;
  std::uint64_t job_creation_time_ = 0;
  std::int32_t remaining_estimate_ = 0;
  bool solve_after_analysis_ = false;
  std::uint32_t detailed_analysis_ = kDetailedIndeterminate;
  teskcore::utility::UTF16String status_text_;
  teskcore::utility::Guid button_state_identifier_;
  teskcore::utility::Guid change_identifier_;
  teskcore::utility::Guid solved_deleted_points_;
  teskcore::utility::Guid applied_deleted_points_;
  std::int32_t solve_code_ = 0;
  bool restart_requested_ = false;
  bool solve_pending_ = false;
};

}  // namespace qel::analysis
