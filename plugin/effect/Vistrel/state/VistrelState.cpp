/*
 * Carries a camera solve from start to collected result and derives a frame's status from it.
 * StartSolve creates the Solver, and PollSolveCompletion and CancelSolve both pass its Gate before
 * TakeSolveResult copies the outcome into the state and drops the Solver. While a Solver is held,
 * GetSolveStatus answers from it; afterwards the stored status counts.
 */
#include "plugin/effect/Vistrel/state/VistrelState.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "kibo/M_MatrixOps.h"
#include "plugin/effect/Vistrel/VistrelEffect.h"
#include "qel/analysis/src/DeletedPointsKinds.h"
#include "qel/effect/LayerGeometry.h"
#include "qel/effect/ProfileTrace.h"
#include "teskcore/utility/NumberToString.h"
#include "teskcore/utility/TextConversion.h"

namespace vistrel {
namespace {

std::string TwoDecimals(double value) {
  return teskcore::utility::UTF16to8(teskcore::utility::NumberToString(value, 1, 2));
}

// Never returns null, which matters because the caller appends the result to a std::string.
const char* SolveMethodName(std::int32_t method) {
  switch (method) {
    case kTypical: return "Typical";
    case kMostlyFlatScene: return "Mostly Flat Scene";
    case kTripodPan: return "Tripod Pan";
    default: return "Unknown";
  }
}

}  // namespace

VistrelState::VistrelState(std::int32_t width, std::int32_t height, std::int32_t pixel_aspect_numerator,
                           std::uint32_t pixel_aspect_denominator)
    : AnalysisState(width, height, pixel_aspect_numerator, pixel_aspect_denominator) {
  // A new state counts as solved with an empty set of deleted points, so it has an identifier to
  // compare before the first solve.
  SetDeletedPointsIdentifiers(qel::analysis::kDeletedPointsSolved,
                              qel::analysis::effect::DeletedTrackPoints().GetIdentifier());
  M_Matrix4 identity;
  if (const int error = M_IdentityMatrix4(identity); error != 0) throw static_cast<std::int32_t>(error);
  std::copy(&identity.m[0][0], &identity.m[0][0] + 16, originMatrix_.begin());
}

// Setters that mark a change also clear the layer id, so SetCameraLayerId has to come after them.
void VistrelState::MarkChanged() {
  AnalysisState::MarkChanged();
  cameraLayerId_ = 0;
}

VistrelState::~VistrelState() {
  scenePoints_.reset();
  solvedCameras_.reset();
  // Releasing the Solver here ends its task while the base class, whose features it was made from,
  // still exists.
  solver_.reset();
}

// The order of the tests sets the precedence: analysis codes above 3 win, then a failed analysis
// start, a failed solve and a pending one. With status 2 and a stored kAnalysisStartFailed the
// result is 9. Cameras are looked up only for an analysed frame with no solve failed or pending.
std::int32_t VistrelState::GetFrameStatus(VistrelEffect& effect, std::int32_t frame) {
  const std::int32_t b = GetAnalysisStatus(effect.GetInData(), effect.GetOutData(), frame, false);
  if (b > 3 && b != qel::analysis::kStatusAnalyzed) return b;
  if (b == 1 || b == 2) return solveStatus_ == kAnalysisStartFailed ? kStatusAnalysisFailed : b;
  if (solveStatus_ == kSolverFailed) return kStatusSolveFailed;
  if (IsSolvePending()) return GetSolvingStatus();
  if (b != qel::analysis::kStatusAnalyzed) return b;
  return effect.GetCameraMatricesForFrame(frame, 1.0f, 1.0f) ? b : kStatusNoCameraForFrame;
}

// A stored 0 or 5 gives no value, since neither is the outcome of a solve.
std::optional<std::int32_t> VistrelState::GetSolveStatus() const {
  if (solver_) return solver_->GetStatus();
  if (solveStatus_ == kSolverSolved || solveStatus_ == kSolverFailed) return solveStatus_;
  return std::nullopt;
}

bool VistrelState::StartSolve(LF_InData* in_data, LF_OutData* out_data, std::int32_t shot_type,
                              double known_focal_length, std::int32_t solve_method,
                              std::uint32_t opt_max_iterations, std::uint32_t opt_keyframe_max_iterations,
                              std::uint32_t opt_keyframe_size,
                              const qel::analysis::effect::DeletedTrackPoints& deleted_points) {
  std::int32_t width = 0, height = 0;
  qel::effect::GetLayerSize(in_data, &width, &height);
  // The tracks belong to the size the state was made with, so a resized layer stores a failure
  // instead of starting a solve.
  if (!LayerSizeMatchesState(in_data, this)) {
    solveStatus_ = kSolverFailed;
    return false;
  }
  const std::int32_t frames = GetFrameCount();
  const std::int32_t first = GetFirstAnalyzedFrame();
  // A negative count is raised to 0 before it can turn into a huge unsigned number.
  const std::uint64_t columns = static_cast<std::uint64_t>(std::max(GetFeatures().NumFeatures, 0));
  if (const std::optional<std::int32_t> status = GetSolveStatus()) {
    if (*status == kSolverPosted) return false;
    // Settings can be compared only while a Solver is held. A solved status, or a failure already
    // collected, goes on to a new solve.
    if ((*status == kSolverRunning || *status == kSolverFailed) && solver_ &&
        !solver_->SettingsDiffer(width, height, columns, first, frames, shot_type, known_focal_length, solve_method,
                                 opt_max_iterations, opt_keyframe_max_iterations, opt_keyframe_size,
                                 deleted_points.GetIdentifier())) {
      return false;
    }
  }
  MarkStartTime();
  // Must come before the Solver is built from GetFeatures(), so that the tracks agree with the
  // deleted-points identifier passed along.
  ApplyDeletedTrackPoints(deleted_points);
  // Dropping the old Solver first waits for its task, so two solves of this state never overlap.
  // Clearing the stored status keeps an earlier failure from being shown for the new solve.
  solver_.reset();
  solveStatus_ = kNoCollectedSolve;
  solver_ = boost::make_shared<Solver>(width, height, qel::effect::GetPixelAspectScale(in_data), GetFrameRate(),
                                       GetFeatures(), columns, first, frames, shot_type, known_focal_length,
                                       solve_method, opt_max_iterations, opt_keyframe_max_iterations,
                                       opt_keyframe_size, deleted_points.GetIdentifier(), in_data, out_data);
  SetPixelAspect(in_data->pixel_aspect_ratio.num, in_data->pixel_aspect_ratio.den);
  solver_->Start();
  return true;
}

void VistrelState::PollSolveCompletion(LF_InData* in_data, LF_OutData* out_data) {
  if (!solver_) return;
  // The local pointer keeps the Gate alive when TakeSolveResult drops the Solver.
  const boost::shared_ptr<teskcore::threads::Gate> gate = solver_->GetGate();
  if (gate->PassThrough(-1)) TakeSolveResult(in_data, out_data);
}

void VistrelState::CancelSolve(LF_InData* in_data, LF_OutData* out_data) {
  if (!solver_) return;
  // The request goes out before the wait, and results are read only after the Gate. A solve that
  // finished before the cancel took effect is still collected.
  solver_->Cancel(true);
  const boost::shared_ptr<teskcore::threads::Gate> gate = solver_->GetGate();
  gate->PassThrough(-1);
  TakeSolveResult(in_data, out_data);
}

void VistrelState::TakeSolveResult(LF_InData* in_data, LF_OutData* out_data) {
  if (!solver_) return;
  const std::int32_t status = solver_->GetStatus();
  // Any other status, such as a cancelled one, leaves the Solver and the earlier results
  // untouched.
  if (status != kSolverSolved && status != kSolverFailed) return;
  const Solver& solver = *solver_;
  solveStatus_ = status;
  // The settings come from the Solver, not from the current parameters, so they describe the
  // results stored beside them.
  shotTypeUsed_ = solver.GetShotType();
  MarkChanged();
  knownFocalLength_ = solver.GetKnownFocalLength();
  MarkChanged();
  solveMethodSetting_ = solver.GetSolveMethod();
  MarkChanged();
  optMaxIterations_ = solver.GetOptMaxIterations();
  MarkChanged();
  optKeyframeMaxIterations_ = solver.GetOptKeyframeMaxIterations();
  MarkChanged();
  optKeyframeSize_ = solver.GetOptKeyframeSize();
  MarkChanged();
  SetReprojectionErrors(solver.GetAverageReprojectionError(), solver.GetMaxReprojectionError());
  SetDeletedPointsIdentifiers(qel::analysis::kDeletedPointsSolved, solver.GetDeletedPointsIdentifier());
  if (status == kSolverFailed) {
    SetCameras(nullptr);
    SetScenePoints(nullptr);
    qel::effect::WriteProfileData(in_data, out_data, "Solve Failed!");
  } else {
    SetCameras(solver.GetCameras());
    SetScenePoints(solver.GetScenePoints());
    solveMethodUsed_ = solver.GetSolveMethodUsed();
    qel::effect::WriteProfileData(in_data, out_data, std::string("Solve Method Used: ") + SolveMethodName(solveMethodUsed_));
    qel::effect::WriteProfileData(in_data, out_data, "AverageReprojectionError : " + TwoDecimals(averageReprojectionError_));
    qel::effect::WriteProfileData(in_data, out_data, "MaxReprojectionError : " + TwoDecimals(maxReprojectionError_));
    // With a fixed angle of view the first camera's focal length stands for all; the empty test
    // protects the begin() access below.
    if (solver.GetShotType() == kFixedAngleOfView && solvedCameras_ && !solvedCameras_->empty()) {
      std::int32_t width = 0, height = 0;
      qel::effect::GetLayerSize(in_data, &width, &height);
      const double aspect = qel::effect::GetPixelAspectScale(in_data);
      const double focal = solvedCameras_->begin()->second.focalLength;
      // The arctangent gives half the angle in radians, and dividing by pi/360 both doubles it and
      // converts it to degrees. Width 1920, aspect 1 and focal length 960 give atan(1), so 90
      // degrees.
      const double angle = std::atan(width * aspect * 0.5 / focal) / (std::numbers::pi / 360.0);
      qel::effect::WriteProfileData(in_data, out_data, "KnownFixedAngleOfView : " + TwoDecimals(angle));
    }
    LogElapsedTime(in_data, out_data, "Solve Time");
  }
  SetSolvePending(false);
  // Has to stay last, because `solver` above refers to the object released here.
  solver_.reset();
}

void VistrelState::SetCameras(boost::shared_ptr<CameraTransformMap> cameras) {
  solvedCameras_ = std::move(cameras);
  maxFocalLengthCache_ = 0.0;
  MarkChanged();
}

void VistrelState::SetScenePoints(boost::shared_ptr<ScenePointVector> points) {
  scenePoints_ = std::move(points);
  MarkChanged();
}

double VistrelState::GetMaxFocalLength() {
  // Zero means not yet computed. Focal lengths 800, 950 and 900 cache 950, while an empty map
  // leaves 0 and is scanned again on the next call.
  if (maxFocalLengthCache_ != 0.0) return maxFocalLengthCache_;
  if (!solvedCameras_) return 0.0;
  for (const auto& [frame, camera] : *solvedCameras_) {
    maxFocalLengthCache_ = std::max(camera.focalLength, maxFocalLengthCache_);
  }
  return maxFocalLengthCache_;
}

bool LayerSizeMatchesState(const LF_InData* in_data, const qel::analysis::AnalysisState* state) {
  // Without a state there is no analysed size to disagree with. Otherwise both sides must match
  // exactly: 1920x1080 against 1920x1088 is false.
  if (state == nullptr) return true;
  std::int32_t width = 0, height = 0;
  qel::effect::GetLayerSize(in_data, &width, &height);
  return width == state->GetSourceWidth() && height == state->GetSourceHeight();
}

}  // namespace vistrel
