#pragma once
// The analyzer whose job runs in the separate analysis server: it asks the
// host for the server's connection manager and a temporary project holding
// the source, and keeps one client for the job.

#include <memory>

#include <boost/intrusive_ptr.hpp>
#include <boost/shared_ptr.hpp>

#include "qel/analysis/src/AnalysisClient.h"
#include "qel/analysis/src/Analyzer.h"

namespace qel::analysis {

inline constexpr std::string_view kCouldNotAcquireServer =
    "$$$/Plugin/AnalyzerServer/Error/CouldNotAcquireServerError=Could not acquire Zentari Analysis Server.";
inline constexpr std::string_view kCouldNotLaunchServer =
    "$$$/Plugin/AnalyzerServer/Error/CouldNotInitializeServerError=Could not launch Zentari Analysis Server.";

using ManagerReference = boost::intrusive_ptr<ManagerObject>;

class AnalyzerServer final : public Analyzer {
 public:
  // Reads the job input from the effect's layer; a rejected layer throws.
  AnalyzerServer(const LF_InData* in_data, LF_OutData* out_data,
                 const solvix::tracking::lk_selector_parameters_t& selector, const TrackerParameters& tracker);
  // No host call; the client is made when first needed.
  explicit AnalyzerServer(const AnalyzerRecord& record);
  // Deletes the client; neither ends the job nor deletes the temporary project.
  ~AnalyzerServer() override;

  static boost::shared_ptr<AnalyzerServer> Create(const LF_InData* in_data, LF_OutData* out_data,
                                                  const solvix::tracking::lk_selector_parameters_t& selector,
                                                  const TrackerParameters& tracker);
  static boost::shared_ptr<AnalyzerServer> CreateFromRecord(const AnalyzerRecord& record);

  bool IsJobValid(const LF_InData* in_data, LF_OutData* out_data) override;
  // Temporary project, "CreateJob", stage 1. Any failure: stage 4, the
  // temporary project deleted, the could-not-launch message, and the
  // exception goes on (515 when the server made no job).
  void Start(const LF_InData* in_data, LF_OutData* out_data) override;
  // Deletes the temporary project; stage 0. The job stays on the server.
  void End(const LF_InData* in_data, LF_OutData* out_data) override;
  // A client that has lost its server answers a failed job (state 3), whose
  // failure text is the could-not-acquire message.
  qel::client::JobStatus GetJobStatus(const LF_InData* in_data, LF_OutData* out_data, bool non_blocking) override;
  void CancelJob(const LF_InData* in_data, LF_OutData* out_data) override;
  std::string GetJobFailureZString(const LF_InData* in_data, LF_OutData* out_data) override;
  // Not implemented: asserts, sets both counts to 0 and answers the other form.
  boost::shared_ptr<AllFeatures> GetJobResults(const LF_InData* in_data, LF_OutData* out_data, std::uint32_t& count1,
                                               std::uint32_t& count2) override;
  boost::shared_ptr<AllFeatures> GetJobResults(const LF_InData* in_data, LF_OutData* out_data) override;

  // The job input of the effect's layer, or a thrown rejection (514 with
  // the layer message and flag 0x100; relaxed checks let collapsed,
  // time-remapped and still layers pass).
  static JobInputParameters GetJobInputFromLayer(const LF_InData* in_data, LF_OutData* out_data,
                                                 bool relax_footage_checks);

  // The host's connection manager, asking for one to be made unless quiet.
  // Empty when quiet and none exists; otherwise missing means 515.
  static ManagerReference GetAnalysisServer(const LF_InData* in_data, LF_OutData* out_data, bool quiet);
  AnalysisClient& GetClient(const LF_InData* in_data, LF_OutData* out_data);
  void ResetClient(const ManagerReference& manager);

 private:
  std::unique_ptr<AnalysisClient> client_;
};

}  // namespace qel::analysis
