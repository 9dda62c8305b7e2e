// The tracker's panel events where they differ from the analysis overlay's:
// whether the overlay handles events at all, the handle under the pointer,
// the target drag that moves or resizes the target, and the cursor.
#include <cmath>
#include <limits>

#include "kibo/M_MatrixOps.h"
#include "kibo/M_Plane.h"
#include "lumora/LF_Constants.h"
#include "lumora/suites/AnalysisSuites.h"
#include "plugin/effect/Vistrel/VistrelEffect.h"
#include "plugin/effect/Vistrel/commands/TrackerParams.h"
#include "plugin/effect/Vistrel/overlay/CheckedCasts.h"
#include "plugin/effect/Vistrel/overlay/TrackerTarget.h"
#include "plugin/effect/Vistrel/overlay/TrackerUIContext.h"
#include "plugin/effect/Vistrel/overlay/VistrelUIData.h"
#include "plugin/effect/Vistrel/scene/SceneSpace.h"
#include "plugin/effect/Vistrel/state/VistrelState.h"
#include "qel/effect/LayerGeometry.h"

namespace vistrel {
namespace {

using qel::analysis::effect::AnalysisUIContext;
using qel::analysis::effect::PointF;
using qel::analysis::effect::ScreenPointsP;
using qel::effect::ThrowIfError;

constexpr double kLayerTransformEpsilon = 1.0 / 255.0;
constexpr double kHandleRadius = 6.0;  // panel pixels
constexpr std::int64_t kDragStartDistance = 5;
constexpr double kLargestTargetSize = 10000.0;

M_Point3 PointTimes(const M_Point3& p, const M_Matrix4& m) {
  const std::array<double, 3> q = RowTimes({p.x, p.y, p.z}, m);
  return {q[0], q[1], q[2]};
}

// Multiplies the point as a row vector: each result sums one column, and the fourth row adds the
// translation in proportion to w. Nothing is divided by the resulting w.
M_Point4 RowTimes4(const M_Point4& p, const M_Matrix4& m) {
  M_Point4 out;
  const double in[4] = {p.x, p.y, p.z, p.w};
  double* result[4] = {&out.x, &out.y, &out.z, &out.w};
  for (int c = 0; c < 4; ++c) {
    *result[c] = in[0] * m[0][c] + in[1] * m[1][c] + in[2] * m[2][c] + in[3] * m[3][c];
  }
  return out;
}

const VistrelUIData& SnapshotOf(VistrelEffect& effect, AnalysisUIContext& context) {
  return CastToVistrelUIData(*CastToVistrelUIData(context.GetUIData(effect)));
}

}  // namespace

// This and CreateUIContext must return the tracker's own types, because the casts in CheckedCasts
// raise an error for any other.
std::shared_ptr<qel::analysis::effect::AnalysisUIData> VistrelEffect::CreateUIData() {
  return std::make_shared<VistrelUIData>(*this);
}

std::unique_ptr<qel::analysis::effect::AnalysisUIContext> VistrelEffect::CreateUIContext() {
  return std::make_unique<TrackerUIContext>();
}

std::shared_ptr<qel::analysis::effect::AnalysisUIInvalidator> VistrelEffect::CreateUIInvalidator() {
  return std::make_shared<VistrelEffectUIInvalidator>(*this);
}

// Asks the host for the layer to composition transform at the current time and compares it with
// identity, allowing 1/255 of deviation. Without an event or the callback the layer counts as
// default.
bool VistrelEffect::IsLayerTransformNonDefault() {
  const LF_EventExtra* event = GetEvent();
  if (event == nullptr || event->callbacks.get_layer_to_comp_xform == nullptr) return false;
  const LF_InData* in = GetInData();
  M_Matrix3 matrix{};
  LF_Matrix3 host{};
  ThrowIfError(event->callbacks.get_layer_to_comp_xform(event->callbacks.refcon, event->context, in->current_time,
                                                  in->time_scale, &host));
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) matrix[r][c] = host[r][c];
  }
  return !matrix.IsIdentityWithinEpsilon(kLayerTransformEpsilon);
}

// Tests what the effect knows itself before it asks the host, whose ignore flag has the last word.
// The overlay is also off while an analyzed frame is rendered as surfels.
bool VistrelEffect::IsOverlayActive() {
  // Without a panel event there is nothing to ask the host about.
  const LF_EventExtra* event = GetEvent();
  if (event == nullptr || event->context == nullptr) return false;
  if (IsCurrentFrameAnalyzed() && GetRenderAsSurfels()) return false;
  if (IsLayerTransformNonDefault()) return false;
  if (event->context->panel_type != 0) return false;
  const qel::effect::SuiteScoper<VistrelHostSuite1> host(GetInData(), VISTRELHOSTSUITE1_NAME,
                                                         VISTRELHOSTSUITE1_VERSION, GetOutData());
  std::int32_t ignore = 0;
  // The host call also takes three matrices. They go in as identities and are not read afterwards;
  // just the ignore flag counts.
  LF_Matrix4 matrices[3];
  for (LF_Matrix4& m : matrices) {
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) m[r][c] = r == c ? 1.0 : 0.0;
    }
  }
  ThrowIfError(host->get_overlay_ignore(event->context, &ignore, &matrices[0], &matrices[1], &matrices[2]));
  return ignore == 0;
}

// Projects the target's centre into the panel and compares it with the pointer. This works in 3D
// alone, with a solved camera, a selection that is not being dragged, and a plane through its
// points.
bool VistrelEffect::IsPointerNearTarget(PointF point) {
  AnalysisUIContext* context = GetUIContext();
  const LF_EventExtra* event = GetEvent();
  if (context == nullptr || event == nullptr) return false;
  const VistrelUIData& snapshot = SnapshotOf(*this, *context);
  if (snapshot.is2D || !snapshot.points) return false;
  const VistrelState* state = GetVistrelState();
  if (state == nullptr || !state->GetCameras()) return false;
  if (!context->HasSelectionAndNoDrag()) return false;
  const ScreenPointsP target_points = context->GetSelectionPolygonPoints({1.0f, 1.0f});
  if (!target_points) return false;
  const std::optional<TargetPlane> plane = ComputeTargetPlane(*this, *target_points);
  if (!plane) return false;
  const auto [sx, sy] = qel::effect::GetFrameToSourceScale(*event);
  const boost::shared_ptr<CameraMatrices> matrices = GetCurrentCameraMatrices(sx, sy);
  if (!matrices) return false;

  const PointF offset = CastToTrackerUIContext(context).targetOffset;
  // The target's own origin is its centre, and the offset is part of the transform. The point goes
  // through camera space, projection and viewport in that order, the reverse of
  // PointerToTargetPlane.
  const M_Point3 in_camera = PointTimes(
      {0.0, 0.0, 0.0}, TargetToCamera(*plane, offset, qel::effect::GetPixelAspectScale(GetInData()), *matrices));
  M_Point3 projected;
  // A point that cannot be divided has no place in the panel, so the pointer is not near it.
  if (matrices->projection.TransformPointAndDivide(in_camera, projected) != 0) return false;
  const M_Point3 centre = PointTimes(projected, matrices->viewport);
  // Pointer and centre 4 pixels apart on both axes are 5.7 apart and hit; 5 and 4 make 6.4 and
  // miss.
  return std::hypot(centre.x - point.x, centre.y - point.y) <= kHandleRadius;
}

// When the target's points change, redraws both the outline it had and the one it gets;
// invalidating just the new one would leave the old target on screen.
void VistrelEffect::HoverChanged(qel::analysis::effect::ScalePair scale, ScreenPointsP previous_target) {
  AnalysisUIContext* context = GetUIContext();
  if (context == nullptr) return;
  if (SnapshotOf(*this, *context).is2D) return;
  // Compared at the unit scale pair, as GetTargetPoints took the previous.
  const ScreenPointsP current = context->GetSelectionPolygonPoints({1.0f, 1.0f});
  if (SameTargetPoints(current, previous_target)) return;
  const boost::shared_ptr<CameraMatrices> matrices = GetCurrentCameraMatrices(scale.first, scale.second);
  if (!matrices) return;
  const PointF offset = CastToTrackerUIContext(context).targetOffset;
  InvalidateTargetOutline(*this, previous_target, offset, *matrices);
  InvalidateTargetOutline(*this, current, offset, *matrices);
}

ScreenPointsP VistrelEffect::GetTargetPoints() {
  AnalysisUIContext* context = GetUIContext();
  if (context == nullptr || SnapshotOf(*this, *context).is2D) return nullptr;
  return context->GetSelectionPolygonPoints({1.0f, 1.0f});
}

// Hover waits in 3D while the snapshot has no points yet; in 2D it is not held back.
bool VistrelEffect::IsHoverSuspended() {
  AnalysisUIContext* context = GetUIContext();
  if (context == nullptr) return false;
  const VistrelUIData& snapshot = SnapshotOf(*this, *context);
  return !snapshot.is2D && !snapshot.points;
}

// Casts a ray from the camera through the pointer, meets the target plane and expresses the hit in
// the plane's own coordinates, relative to the given offset. On failure it returns false and
// leaves position at zero.
bool VistrelEffect::PointerToTargetPlane(PointF pointer, PointF offset, PointF& position) {
  position = {0.0f, 0.0f};
  AnalysisUIContext* context = GetUIContext();
  const LF_EventExtra* event = GetEvent();
  if (context == nullptr || event == nullptr) return false;
  const auto [sx, sy] = qel::effect::GetFrameToSourceScale(*event);
  const boost::shared_ptr<CameraMatrices> matrices = GetCurrentCameraMatrices(sx, sy);
  if (!matrices) return false;
  if (SnapshotOf(*this, *context).is2D) return false;
  const ScreenPointsP target_points = context->GetSelectionPolygonPoints({1.0f, 1.0f});
  if (!target_points) return false;
  const std::optional<TargetPlane> plane = ComputeTargetPlane(*this, *target_points);
  if (!plane) return false;

  const double aspect = qel::effect::GetPixelAspectScale(GetInData());
  const M_Matrix4& r = plane->orientation;
  // The third row of the orientation is the plane's normal; its x takes the pixel aspect so that
  // it agrees with the target transform built below.
  const M_Point3 normal{r[2][0] * aspect, r[2][1], r[2][2]};
  M_Plane target_plane;
  ThrowIfError(M_GetPlaneEquation2({plane->centre[0], plane->centre[1], plane->centre[2]}, normal, target_plane));

  M_Matrix4 target = MakeMatrix4(true);
  // The offset becomes part of the transform, so the result is measured from it. DragTarget passes
  // zero and gets a position it can compare with and store as targetOffset.
  BuildTargetTransform(target, {offset.x, offset.y}, plane->orientation, aspect, plane->centre);
  M_Matrix4 inverse_view = MakeMatrix4(false);
  M_Matrix4 inverse_viewport = MakeMatrix4(false);
  M_Matrix4 inverse_target = MakeMatrix4(false);
  // A matrix without an inverse gives no way back from the panel, so there is no position to
  // report.
  if (M_InverseMatrix4Quiet(matrices->view, inverse_view) != 0 ||
      M_InverseMatrix4Quiet(matrices->viewport, inverse_viewport) != 0 ||
      M_InverseMatrix4Quiet(target, inverse_target) != 0) {
    return false;
  }
  // A zero focal length has no image plane to cast the ray through.
  const double inverse_focal = matrices->projection[2][3];
  if (inverse_focal == 0.0 || !std::isfinite(inverse_focal)) return false;

  const M_Point3 q = PointTimes({pointer.x, pointer.y, 0.0}, inverse_viewport);
  // The pointer's place on the image plane, put at the depth of the focal length: an entry of
  // 0.002 gives 500. The eye below is the camera's origin taken through the same inverse view.
  const M_Point4 a = RowTimes4({q.x, q.y, 1.0 / inverse_focal, 1.0}, inverse_view);
  const M_Point4 e = RowTimes4({0.0, 0.0, 0.0, 1.0}, inverse_view);
  M_Ray ray;
  ray.origin = e;
  // Both points enter with w 1, so with an affine inverse view the difference has w 0, a direction
  // and not a position.
  ray.direction = {e.x - a.x, e.y - a.y, e.z - a.z, e.w - a.w};
  const double length = std::sqrt(ray.direction.x * ray.direction.x + ray.direction.y * ray.direction.y +
                                  ray.direction.z * ray.direction.z);
  // Skips the division when eye and image point practically coincide, which would give infinite or
  // undefined components.
  if (length > 1e-12) {
    ray.direction.x /= length;
    ray.direction.y /= length;
    ray.direction.z /= length;
  }
  M_Point3 hit;
  bool has_hit = false;
  ThrowIfError(M_RayIntersectPlane(target_plane, nullptr, ray, hit, 0, has_hit));
  if (!has_hit) return false;
  const M_Point3 local = PointTimes(hit, inverse_target);
  const PointF result{static_cast<float>(local.x), static_cast<float>(local.y)};
  // Checked before position is written, so a hit too far away to represent does not reach the
  // target offset.
  if (!std::isfinite(result.x) || !std::isfinite(result.y)) return false;
  position = result;
  return true;
}

void VistrelEffect::Drag() {
  LF_EventExtra* event = GetEvent();
  if (event == nullptr) return;
  // Slot 2 says which drag the press began: zero leaves it to the framework's drag, anything else
  // drags the target.
  if (event->u.click.continue_refcon[2] == 0) {
    AnalysisEffect::Drag();
  } else {
    DragTarget();
  }
}

// Moves the target to the pointer, or resizes it while the command key is held. Slots 0 and 1 of
// continue_refcon hold the press point, and slot 3 holds the size at the start of the drag and
// stays zero until it starts.
void VistrelEffect::DragTarget() {
  LF_EventExtra* event = GetEvent();
  AnalysisUIContext* context = GetUIContext();
  if (event == nullptr || context == nullptr) return;
  LF_ClickEventInfo& drag = event->u.click;
  // Held for the whole call, so that the snapshot reference taken from it below stays valid.
  const std::shared_ptr<qel::analysis::effect::AnalysisUIData> held = context->GetUIData(*this);
  drag.send_drag = 1;

  if (drag.continue_refcon[3] == 0 && drag.last_time == 0) {
    const double dx = static_cast<double>(drag.continue_refcon[0] - drag.screen_point.h);
    const double dy = static_cast<double>(drag.continue_refcon[1] - drag.screen_point.v);
    // The rounded distance must reach 5 pixels, so a small tremble does not move the target: 3 and
    // 3 round to 4 and are ignored, 4 and 3 give 5 and start. send_drag is already set, so further
    // drag events are still requested.
    if (static_cast<std::int64_t>(std::floor(std::sqrt(dx * dx + dy * dy) + 0.5)) < kDragStartDistance) return;
    // The starting size also marks the drag as started, so later events skip the distance test.
    drag.continue_refcon[3] = static_cast<std::int64_t>(GetTargetSize(true));
  }
  // A press released before the drag started moves and resizes nothing.
  const bool started = drag.continue_refcon[3] != 0;

  const auto [sx, sy] = qel::effect::GetFrameToSourceScale(*event);
  const VistrelUIData& snapshot = CastToVistrelUIData(*CastToVistrelUIData(held));
  const ScreenPointsP target_points = snapshot.is2D ? nullptr : context->GetSelectionPolygonPoints({1.0f, 1.0f});
  const boost::shared_ptr<CameraMatrices> matrices =
      started && target_points ? GetCurrentCameraMatrices(sx, sy) : nullptr;
  if (matrices) {
    const bool resize = (drag.modifiers & LF_Modifier_COMMAND) != 0;
    PointF p{static_cast<float>(drag.screen_point.h), static_cast<float>(drag.screen_point.v)};
    // Keeps the press point's height while resizing, so that vertical movement of the pointer does
    // not change the size.
    if (resize) p.y = static_cast<float>(drag.continue_refcon[1]);
    PointF h;
    if (PointerToTargetPlane(p, {0.0f, 0.0f}, h)) {
      TrackerUIContext& tracker_context = CastToTrackerUIContext(context);
      const PointF o = tracker_context.targetOffset;
      if (!resize) {
        if (h.x != o.x || h.y != o.y) {
          // Invalidated at the old offset before the change and at the new one after it, so both
          // places are redrawn.
          InvalidateTargetOutline(*this, target_points, o, *matrices);
          tracker_context.targetOffset = h;
          InvalidateTargetOutline(*this, target_points, h, *matrices);
        }
      } else {
        // The distance from the target's centre to the pointer in the plane is added to the
        // starting size, or subtracted when the pointer is left of the press point. With a start
        // of 200, a distance of 50 and a base of 100 this gives 250 to the right and 150 to the
        // left.
        const float dist = std::hypot(h.x - o.x, h.y - o.y);
        const float signed_dist = p.x >= static_cast<float>(drag.continue_refcon[0]) ? dist : -dist;
        const double base = GetTargetSize(false);
        double v = std::max(0.0, (static_cast<double>(drag.continue_refcon[3]) + signed_dist) / base) * 100.0;
        // A zero base can divide to infinity, which becomes 0 here before the upper limit applies;
        // without this it would turn into the largest size.
        if (!std::isfinite(v)) v = 0.0;
        v = std::min(v, kLargestTargetSize);
        LF_ParamDef& param = *GetParams()[kTargetSizeParam];
        if (v != param.u.slider.value) {
          // The two calls around the change look alike but cover the outline at the old and at the
          // new size.
          InvalidateTargetOutline(*this, target_points, o, *matrices);
          param.u.slider.value = v;
          // Marks the slider as changed so that the host takes over the value written above.
          param.head.change_flags = LF_ChangeFlag_CHANGED_VALUE;
          InvalidateTargetOutline(*this, target_points, o, *matrices);
        }
      }
    }
  }
  // Reached even if nothing moved, but not by the early returns above, so a press below the start
  // distance is not marked as handled here.
  event->event_out_flags |= LF_EventOut_HANDLED | LF_EventOut_UPDATE_NOW;
}

void VistrelEffect::AdjustCursor() {
  LF_EventExtra* event = GetEvent();
  if (event == nullptr) return;
  const std::int32_t before = event->u.adjust_cursor.set_cursor;
  AnalysisEffect::AdjustCursor();
  // The resize cursor replaces just a cursor the framework has set in this call, and it follows
  // the same command key that makes DragTarget resize.
  if (event->u.adjust_cursor.set_cursor != before && (event->u.adjust_cursor.modifiers & LF_Modifier_COMMAND) != 0) {
    event->u.adjust_cursor.set_cursor = LF_Cursor_RESIZE;
  }
}

}  // namespace vistrel
