// The tracker's per-instance state, kept by the host as the instance's
// sequence data: the analysis state with everything the camera solve adds
// (the running or finished Solver, the collected results and the settings
// they were made with, the camera layer made from them, the origin matrix).
//
// No lock: host command threads only. The only contact with the solve task
// is through the Solver's atomic status and, after its Gate, its results.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include <boost/shared_ptr.hpp>

#include "lumora/LF_Records.h"
#include "plugin/effect/Vistrel/solve/SolvePreparation.h"
#include "plugin/effect/Vistrel/solve/SolveResults.h"
#include "plugin/effect/Vistrel/state/Solver.h"
#include "qel/analysis/src/AnalysisState.h"
#include "qel/analysis/src/DeletedTrackPoints.h"

namespace vistrel {

class VistrelEffect;

// Stored solve status: besides a Solver's final 2 and 4, 0 none collected and
// 5 starting the analysis failed.
inline constexpr std::int32_t kNoCollectedSolve = 0;
inline constexpr std::int32_t kAnalysisStartFailed = 5;

// Frame status codes this state adds to the analysis state's.
enum FrameStatus : std::int32_t {
  kStatusAnalysisFailed = 9,
  kStatusSolveFailed = 10,
  kStatusNoCameraForFrame = 13,
};

using Matrix4 = std::array<double, 16>;  // row by row

class VistrelState : public qel::analysis::AnalysisState {
 public:
  // The state of a layer of this size and pixel aspect; the origin matrix is
  // the identity (a failing M_IdentityMatrix4 is thrown as its integer).
  VistrelState(std::int32_t width, std::int32_t height, std::int32_t pixel_aspect_numerator,
               std::uint32_t pixel_aspect_denominator);
  // A new change identifier; the camera layer made from the old state is no
  // longer the current one.
  void MarkChanged() override;
  // Releases the points, the cameras and the Solver (whose release waits for
  // its task).
  ~VistrelState() override;

  // The frame's status code for the command of `effect`.
  virtual std::int32_t GetFrameStatus(VistrelEffect& effect, std::int32_t frame);

  // The held Solver's status, else a collected 2 or 4, else none.
  std::optional<std::int32_t> GetSolveStatus() const;
  void SetSolveStatus(std::int32_t status) { solveStatus_ = status; }
  std::int32_t GetStoredSolveStatus() const { return solveStatus_; }

  // Starts a solve of the tracks with these settings unless one with the same
  // settings runs, a failure with them stands or a posted one has not begun.
  // True when a Solver was started.
  bool StartSolve(LF_InData* in_data, LF_OutData* out_data, std::int32_t shot_type, double known_focal_length,
                  std::int32_t solve_method, std::uint32_t opt_max_iterations,
                  std::uint32_t opt_keyframe_max_iterations, std::uint32_t opt_keyframe_size,
                  const qel::analysis::effect::DeletedTrackPoints& deleted_points);
  // Collects a finished Solver (waits at its Gate, which the poll only asks
  // for once the status is final).
  void PollSolveCompletion(LF_InData* in_data, LF_OutData* out_data);
  // Cancels the Solver, waits for its task and collects what it finished; a
  // cancelled Solver stays until a new start replaces it.
  void CancelSolve(LF_InData* in_data, LF_OutData* out_data);
  // Moves a solved or failed Solver's results and settings into the state and
  // drops it; nothing for any other status.
  void TakeSolveResult(LF_InData* in_data, LF_OutData* out_data);
  const boost::shared_ptr<Solver>& GetSolver() const { return solver_; }

  boost::shared_ptr<CameraTransformMap> GetCameras() const { return solvedCameras_; }
  boost::shared_ptr<ScenePointVector> GetScenePoints() const { return scenePoints_; }
  // Both replace the value and mark the state changed; new cameras also drop
  // the cached largest focal length.
  void SetCameras(boost::shared_ptr<CameraTransformMap> cameras);
  void SetScenePoints(boost::shared_ptr<ScenePointVector> points);
  // The largest focal length of the cameras, 0 without them; cached until the
  // cameras are replaced.
  double GetMaxFocalLength();

  // The settings and results of the collected solve.
  std::int32_t GetShotTypeUsed() const { return shotTypeUsed_; }
  void SetShotTypeUsed(std::int32_t value) { shotTypeUsed_ = value; }
  std::int32_t GetSolveMethodSetting() const { return solveMethodSetting_; }
  void SetSolveMethodSetting(std::int32_t value) { solveMethodSetting_ = value; }
  std::uint32_t GetOptMaxIterations() const { return optMaxIterations_; }
  void SetOptMaxIterations(std::uint32_t value) { optMaxIterations_ = value; }
  std::uint32_t GetOptKeyframeMaxIterations() const { return optKeyframeMaxIterations_; }
  void SetOptKeyframeMaxIterations(std::uint32_t value) { optKeyframeMaxIterations_ = value; }
  std::uint32_t GetOptKeyframeSize() const { return optKeyframeSize_; }
  void SetOptKeyframeSize(std::uint32_t value) { optKeyframeSize_ = value; }
  double GetKnownFocalLength() const { return knownFocalLength_; }
  void SetKnownFocalLength(double value) { knownFocalLength_ = value; }
  std::int32_t GetSolveMethodUsed() const { return solveMethodUsed_; }
  void SetSolveMethodUsed(std::int32_t value) { solveMethodUsed_ = value; }
  double GetAverageReprojectionError() const { return averageReprojectionError_; }
  double GetMaxReprojectionError() const { return maxReprojectionError_; }
  void SetReprojectionErrors(double average, double maximum) {
    averageReprojectionError_ = average;
    maxReprojectionError_ = maximum;
  }

  // Host layer id of the camera layer made from the current solve; 0 none.
  std::uint32_t GetCameraLayerId() const { return cameraLayerId_; }
  void SetCameraLayerId(std::uint32_t id) { cameraLayerId_ = id; }

  void SetOriginMatrix(const Matrix4& matrix) { originMatrix_ = matrix; }
  void GetOriginMatrix(Matrix4& matrix) const { matrix = originMatrix_; }

 private:
  boost::shared_ptr<Solver> solver_;
  std::int32_t solveStatus_ = kNoCollectedSolve;
  boost::shared_ptr<CameraTransformMap> solvedCameras_;
  boost::shared_ptr<ScenePointVector> scenePoints_;
  std::int32_t shotTypeUsed_ = kFixedAngleOfView;
  std::int32_t solveMethodSetting_ = kAutoDetect;
  std::uint32_t optMaxIterations_ = 0;
  std::uint32_t optKeyframeMaxIterations_ = 1;
  std::uint32_t optKeyframeSize_ = 100;
  std::uint32_t cameraLayerId_ = 0;
  double maxFocalLengthCache_ = 0.0;
  double averageReprojectionError_ = -1.0;
  double maxReprojectionError_ = -1.0;
  double knownFocalLength_ = 0.0;
  std::int32_t solveMethodUsed_ = kAutoDetect;
  Matrix4 originMatrix_{};
};

// True without a state, or when the layer's current size is the analysed one.
bool LayerSizeMatchesState(const LF_InData* in_data, const qel::analysis::AnalysisState* state);

}  // namespace vistrel
