// The solve's matrices for a frame and the target of a selection, for the
// state, the overlay, scene creation and the render path.
#include <set>
#include <vector>

#include <boost/make_shared.hpp>

#include "plugin/effect/Vistrel/VistrelEffect.h"
#include "plugin/effect/Vistrel/commands/TrackerParams.h"
#include "plugin/effect/Vistrel/scene/SceneGeometry.h"
#include "plugin/effect/Vistrel/state/VistrelState.h"
#include "qel/effect/LayerGeometry.h"

namespace vistrel {

// Returns null without a state, a solve, a camera for the frame or an invertible camera matrix, so
// callers must test the result. Each success builds a new object from the current layer size and
// pixel aspect.
boost::shared_ptr<CameraMatrices> VistrelEffect::GetCameraMatricesForFrame(std::int32_t frame, float scale_x,
                                                                            float scale_y) {
  VistrelState* state = GetVistrelState();
  if (state == nullptr) return nullptr;
  const boost::shared_ptr<CameraTransformMap> cameras = state->GetCameras();
  if (!cameras) return nullptr;
  // A frame before the first analysed one wraps to a key no camera has.
  const auto key = static_cast<std::uint64_t>(std::int64_t{frame} - state->GetFirstAnalyzedFrame());
  // Keys count from the first analysed frame: frame 25 with first frame 10 looks up key 15.
  const auto found = cameras->find(key);
  if (found == cameras->end()) return nullptr;
  std::int32_t width = 0, height = 0;
  qel::effect::GetLayerSize(GetInData(), &width, &height);
  auto matrices = boost::make_shared<CameraMatrices>();
  if (!BuildCameraMatrices(qel::effect::GetPixelAspectScale(GetInData()), scale_x, scale_y, width, height,
                           state->GetMaxFocalLength(), found->second, *matrices)) {
    return nullptr;
  }
  return matrices;
}

// Finds the frame the host is showing and hands it to GetCameraMatricesForFrame, so it can return
// null for the same reasons, and also when there is no current frame.
boost::shared_ptr<CameraMatrices> VistrelEffect::GetCurrentCameraMatrices(float scale_x, float scale_y) {
  VistrelState* state = GetVistrelState();
  if (state == nullptr || !state->GetCameras()) return nullptr;
  qel::analysis::effect::CurrentFrame frame;
  GetCurrentFrame(frame, false);
  if (!frame.has_frame) return nullptr;
  return GetCameraMatricesForFrame(frame.frame, scale_x, scale_y);
}

// Gathers the selected points in layer space and has ComputeTargetMatrix fit the plane. `scale`
// and `depth_offset` must match those used for the other objects, or the target lands in a
// different space. The outputs are written only when it returns true.
bool VistrelEffect::ComputeTargetFromSelection(std::span<const std::uint32_t> selection, float scale,
                                               float depth_offset, std::array<double, 3>& centre, M_Matrix4& target) {
  VistrelState* state = GetVistrelState();
  if (state == nullptr) return false;
  const boost::shared_ptr<CameraTransformMap> cameras = state->GetCameras();
  const boost::shared_ptr<ScenePointVector> points = state->GetScenePoints();
  if (!points || points->empty()) return false;
  const double aspect = qel::effect::GetPixelAspectScale(GetInData());
  std::int32_t width = 0, height = 0;
  qel::effect::GetLayerSize(GetInData(), &width, &height);

  // Distinct indices in ascending order; one that names no point is skipped.
  const std::set<std::uint32_t> chosen(selection.begin(), selection.end());
  std::vector<std::array<double, 3>> layer_points;
  for (const std::uint32_t index : chosen) {
    if (index >= points->size()) continue;
    const ScenePoint& p = (*points)[index];
    layer_points.push_back(ScenePointToLayerSpace({p.x, p.y, p.z}, width, height, scale, depth_offset));
  }
  // A plane needs three points.
  if (layer_points.size() < 3) return false;

  boost::shared_ptr<CameraMatrices> matrices;
  // Without matrices the fit still works, but the normal's side and the upright direction are then
  // not checked against the camera.
  if (cameras) matrices = GetCurrentCameraMatrices(1.0f, 1.0f);
  M_Matrix4 fitted;
  std::array<double, 3> fitted_centre{};
  // Fitting into locals leaves the caller's centre and target unchanged if a matrix operation
  // throws.
  ComputeTargetMatrix(fitted, matrices.get(), aspect, layer_points.data(), layer_points.size(), fitted_centre);
  target = fitted;
  centre = fitted_centre;
  return true;
}

// The parameter is a percentage of the layer height: 50 on a 1080 layer gives 540. A tripod pan
// solve takes a quarter of that, 135, and does so even when the parameter is not applied.
float VistrelEffect::GetTargetSize(bool apply_parameter) {
  float size = GetLayerHeight();
  if (apply_parameter) size = static_cast<float>(size * (GetFloatParam(kTargetSizeParam) * 0.01));
  if (const VistrelState* state = GetVistrelState(); state != nullptr && state->GetSolveMethodUsed() == kTripodPan) {
    size = size * 0.25f;
  }
  return size;
}

float VistrelEffect::GetLayerHeight() {
  std::int32_t width = 0, height = 0;
  qel::effect::GetLayerSize(GetInData(), &width, &height);
  return static_cast<float>(height);
}

// Serves as the depth offset of layer space; zero without a state means no shift.
double VistrelEffect::GetMaxFocalLength() {
  VistrelState* state = GetVistrelState();
  return state != nullptr ? state->GetMaxFocalLength() : 0.0;
}

}  // namespace vistrel
