// One camera solve of one effect instance, run as a single task on the core
// library's CPU-bound executor. Everything the solve depends on is given by
// value at construction; the state collects the results once the Gate is
// open.
//
// Threads: command threads construct, start, cancel, compare and destroy a
// Solver and read its results after passing the Gate; the task writes the
// results before it opens the Gate. Destruction cancels and waits for a
// posted task, begun or not.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include "lumora/LF_Records.h"
#include "plugin/effect/Vistrel/solve/SolveResults.h"
#include "qel/analysis/records/AllFeatures.h"
#include "qel/effect/SuiteScoper.h"
#include "solvix/math/nview_reconstruction.h"
#include "solvix/math/reconstruction_parameters.h"
#include "solvix/math/track_segment.h"
#include "solvix/math/tracking_feature.h"
#include "teskcore/threads/Gate.h"
#include "teskcore/utility/Guid.h"

namespace vistrel {

// Status of a Solver.
enum SolverStatus : std::int32_t {
  kSolverPosted = 0,
  kSolverRunning = 1,
  kSolverSolved = 2,
  kSolverCancelled = 3,
  kSolverFailed = 4,
};

// The reconstruction entry's signature; tests put fakes in its place.
using ReconstructionEntry = int (*)(solvix::nview_reconstruction* reconstruction, std::uint64_t first_frame,
                                    std::uint64_t end_frame, const solvix::track_segment* segments,
                                    const solvix::track_segment* segments_end,
                                    const solvix::tracking::tracking_feature<float>* grid,
                                    std::uint64_t grid_columns, std::int64_t image_width, std::int64_t image_height,
                                    double focal, double cx, double cy, double aspect, std::uint32_t intrinsic_mode,
                                    std::uint32_t algo_mode, solvix::reconstruction_parameters* params,
                                    boost::function<void()> progress);

class Solver {
 public:
  // Thrown from the progress callback to abandon a cancelled solve.
  class CancelException : public std::exception {
   public:
    const char* what() const noexcept override { return "camera solve cancelled"; }
  };

  // Acquires "LF QX Private Effect Suite" 3 for the Solver's life; a refusal
  // is the suite holder's (LF_OutFlag_DISPLAY_ERROR_MESSAGE, message, 13)
  // and no Solver is made.
  // The track table is shared, not copied: the analysis state installs a new
  // vector rather than rewrite one another holder references.
  Solver(std::int32_t width, std::int32_t height, double pixel_aspect, double frame_rate,
         const qel::analysis::AllFeatures& features, std::uint64_t column_count, std::int32_t first_analyzed_frame,
         std::int32_t analyzed_frame_count, std::int32_t shot_type, double known_focal_length,
         std::int32_t solve_method, std::uint32_t opt_max_iterations, std::uint32_t opt_keyframe_max_iterations,
         std::uint32_t opt_keyframe_size, const teskcore::utility::Guid& deleted_points_identifier,
         const LF_InData* in_data, LF_OutData* out_data);
  // Cancels and, when a task was posted, waits for it without a time limit.
  virtual ~Solver();
  Solver(const Solver&) = delete;
  Solver& operator=(const Solver&) = delete;

  // Posts the task; call once.
  void Start();
  // True asks the task to stop at its next progress callback.
  void Cancel(bool cancel);
  // The progress callback: counts a tick; throws CancelException once
  // cancellation was asked for.
  void CheckCancel() const;
  // Throttled heartbeat: the update count, moved on when ticks arrived and
  // more than `interval` seconds passed since the last counted update.
  std::uint64_t PollUpdate(double interval);

  // True when any argument differs from the setting of the same meaning
  // (the focal length compared with ==).
  bool SettingsDiffer(std::int32_t width, std::int32_t height, std::uint64_t column_count,
                      std::int32_t first_analyzed_frame, std::int32_t analyzed_frame_count, std::int32_t shot_type,
                      double known_focal_length, std::int32_t solve_method, std::uint32_t opt_max_iterations,
                      std::uint32_t opt_keyframe_max_iterations, std::uint32_t opt_keyframe_size,
                      const teskcore::utility::Guid& deleted_points_identifier) const;

  std::int32_t GetStatus() const { return status_.load(); }
  const boost::shared_ptr<teskcore::threads::Gate>& GetGate() const { return gate_; }

  // Valid once the Gate let the caller through.
  boost::shared_ptr<CameraTransformMap> GetCameras() const { return solvedCameras_; }
  boost::shared_ptr<ScenePointVector> GetScenePoints() const { return scenePoints_; }
  double GetAverageReprojectionError() const { return averageReprojectionError_; }
  double GetMaxReprojectionError() const { return maxReprojectionError_; }
  std::int32_t GetSolveMethodUsed() const { return solveMethodUsed_; }

  std::int32_t GetShotType() const { return shotType_; }
  double GetKnownFocalLength() const { return knownFocalLength_; }
  std::int32_t GetSolveMethod() const { return solveMethod_; }
  std::uint32_t GetOptMaxIterations() const { return optMaxIterations_; }
  std::uint32_t GetOptKeyframeMaxIterations() const { return optKeyframeMaxIterations_; }
  std::uint32_t GetOptKeyframeSize() const { return optKeyframeSize_; }
  const teskcore::utility::Guid& GetDeletedPointsIdentifier() const { return deletedPointsIdentifier_; }

  // The entry every solve calls; null restores nview_matchmove_reconstruction.
  // Returns the previous one.
  static ReconstructionEntry ReplaceReconstructionEntry(ReconstructionEntry entry);

 private:
  void Run();
  void Solve();

  std::int32_t width_;
  std::int32_t height_;
  double pixelAspect_;
  double frameRate_;
  qel::analysis::AllFeatures features_;
  std::uint64_t columnCount_;
  std::int32_t firstAnalyzedFrame_;
  std::int32_t analyzedFrameCount_;
  std::int32_t shotType_;
  double knownFocalLength_;
  std::int32_t solveMethod_;
  teskcore::utility::Guid deletedPointsIdentifier_;
  std::uint32_t optMaxIterations_;
  std::uint32_t optKeyframeMaxIterations_;
  std::uint32_t optKeyframeSize_;
  std::int32_t solveMethodUsed_ = 1;
  boost::shared_ptr<teskcore::threads::Gate> gate_;
  qel::effect::SuiteHolder privateEffectSuite_;
  std::atomic<std::int32_t> status_{kSolverPosted};
  std::atomic<std::uint64_t> cancelFlag_{0};
  mutable std::atomic<std::uint64_t> tickCount_{0};
  std::atomic<std::uint64_t> updateCount_{0};
  std::uint64_t lastUpdateTime_ = 0;
  boost::shared_ptr<CameraTransformMap> solvedCameras_;
  boost::shared_ptr<ScenePointVector> scenePoints_;
  double averageReprojectionError_ = -1.0;
  double maxReprojectionError_ = -1.0;
  bool posted_ = false;
};

}  // namespace vistrel
