/*
 * Keeps a snapshot of what the tracker's overlay shows for one frame and turns solved 3D points
 * into screen points on demand. The constructor copies the mode and change identifier from the
 * state and, in 3D, the cameras, scene points and camera matrices. UpdateScreenPoints later
 * projects the points and caches the list until screenPointsValid is cleared; in 2D the base class
 * does that work. The two comparison methods tell whether another snapshot still matches in mode,
 * solve and camera.
 */
#include "plugin/effect/Vistrel/overlay/VistrelUIData.h"

#include <cstring>

#include "plugin/effect/Vistrel/VistrelEffect.h"
#include "plugin/effect/Vistrel/commands/TrackerParams.h"
#include "plugin/effect/Vistrel/overlay/CheckedCasts.h"
#include "plugin/effect/Vistrel/scene/DepthSortedPoints.h"
#include "plugin/effect/Vistrel/state/VistrelState.h"
#include "qel/analysis/src/TrackTableView.h"
#include "qel/effect/SuiteScoper.h"

namespace vistrel {
namespace {

using qel::analysis::effect::AnalysisEffect;
using qel::analysis::effect::AnalysisUIData;
using qel::analysis::effect::ScreenPoint;
using qel::analysis::effect::ScreenPointVector;

// The marker size of a point seen at the reference depth, per track-point
// size.
constexpr double kReferenceSizeFactor = 3.0;

// Compares bits, not numbers: 0.0 and -0.0 count as different. Two missing sets are equal, a
// missing and a present one are not.
bool SameMatrices(const boost::shared_ptr<CameraMatrices>& a, const boost::shared_ptr<CameraMatrices>& b) {
  if (!a || !b) return !a && !b;
  return std::memcmp(&a->view, &b->view, sizeof a->view) == 0 &&
         std::memcmp(&a->projection, &b->projection, sizeof a->projection) == 0 &&
         std::memcmp(&a->viewport, &b->viewport, sizeof a->viewport) == 0;
}

// Multiplies a row vector by the matrix, with the translation in row 3. No division by w takes
// place, so the point must already be divided. With m[0][0] = 500, m[3][0] = 500 and zeros
// elsewhere in that column, x = 0.2 gives 600.
M_Point3 RowTimes(const M_Point3& p, const M_Matrix4& m) {
  return {p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + m[3][0],
          p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + m[3][1],
          p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2] + m[3][2]};
}

}  // namespace

VistrelUIData::VistrelUIData(VistrelEffect& effect) : AnalysisUIData(effect) {
  VistrelState* state = effect.GetVistrelState();
  qel::analysis::effect::CurrentFrame current;
  effect.GetCurrentFrame(current, false);
  if (state == nullptr || !current.has_frame) return;
  // Must be set before RefreshCameraMatrices runs, which leaves the matrices empty in 2D.
  is2D = effect.GetPopupParam(kShowTrackPointsParam) == kShow2DSource;
  changeId = state->GetChangeIdentifier();
  if (is2D) return;
  cameras = state->GetCameras();
  points = state->GetScenePoints();
  RefreshCameraMatrices(effect);
}

void VistrelUIData::RefreshCameraMatrices(AnalysisEffect& effect) const {
  // Cleared first, so that an early return leaves no matrices from an earlier frame.
  cameraMatrices.reset();
  if (is2D) return;
  VistrelEffect& tracker = CastToVistrelEffect(effect);
  const VistrelState* state = tracker.GetVistrelState();
  if (state == nullptr) return;
  // `frame` counts from the first analyzed frame: frame 5 of an analysis starting at 100 asks for
  // the camera of 105.
  const std::int64_t absolute = std::int64_t{frame} + state->GetFirstAnalyzedFrame();
  cameraMatrices = tracker.GetCameraMatricesForFrame(static_cast<std::int32_t>(absolute), 1.0f, 1.0f);
}

bool VistrelUIData::operator==(const AnalysisUIData& other) const {
  if (!AnalysisUIData::operator==(other)) return false;
  // A snapshot of another type yields null and compares as unequal rather than throwing.
  const auto* tracker = dynamic_cast<const VistrelUIData*>(&other);
  if (tracker == nullptr || is2D != tracker->is2D) return false;
  // The change identifier counts only in 3D, so a new solve alone does not make two 2D snapshots
  // differ.
  if (!is2D && changeId != tracker->changeId) return false;
  return SameMatrices(cameraMatrices, tracker->cameraMatrices);
}

// This override assigns none of its own fields; it reports whether they still match once the base
// class has updated. False means the mode, solve or camera differs.
bool VistrelUIData::UpdateFrom(const AnalysisUIData& other, AnalysisEffect& effect) {
  if (!AnalysisUIData::UpdateFrom(other, effect)) return false;
  const VistrelUIData& tracker = CastToVistrelUIData(other);
  if (!is2D && changeId != tracker.changeId) return false;
  if (is2D != tracker.is2D) return false;
  return SameMatrices(cameraMatrices, tracker.cameraMatrices);
}

void VistrelUIData::UpdateScreenPoints(AnalysisEffect& effect) const {
  if (is2D) {
    cameraMatrices.reset();
    AnalysisUIData::UpdateScreenPoints(effect);
    return;
  }
  if (screenPointsValid || !cameras) return;
  VistrelEffect& tracker = CastToVistrelEffect(effect);
  RefreshCameraMatrices(effect);
  VistrelState* state = tracker.GetVistrelState();
  // Returning here or at the zero depth below leaves screenPointsValid false, so the next call
  // tries again.
  if (state == nullptr || !cameraMatrices) return;
  const double depth_offset = state->GetMaxFocalLength();
  referenceDepth = GetNearestPointDepth(pixelAspect, width, height, depth_offset, cameras, points);
  // Zero would also shrink every marker to size 0, since the size is a multiple of this depth.
  if (referenceDepth == 0.0) return;

  DepthSortedPoints sorted;
  CollectDepthSortedPoints(points->data(), points->data() + points->size(), true,
                           static_cast<std::uint64_t>(std::int64_t{frame}), cameraMatrices->view, height, width,
                           height, depth_offset, sorted);
  // A point whose track column, row or table does not hold up is hidden
  // rather than read outside the table.
  const qel::analysis::TrackTableView grid(state->GetFeatures());
  auto shown = std::make_shared<ScreenPointVector>();
  for (auto it = sorted.rbegin(); it != sorted.rend(); ++it) {
    const ZSortValue& value = it->second;
    const ScenePoint& point = (*points)[value.index];
    const auto column = static_cast<std::uint32_t>(point.trackColumn);
    if (!grid.Has(frame, static_cast<std::int32_t>(column))) continue;
    const auto& cell = grid.At(frame, static_cast<std::int32_t>(column));
    // A negative status hides the point in this frame.
    if (cell.status < 0) continue;
    M_Point3 projected;
    qel::effect::ThrowIfError(cameraMatrices->projection.TransformPointAndDivide(
        {value.point[0], value.point[1], value.point[2]}, projected));
    const M_Point3 pixel = RowTimes(projected, cameraMatrices->viewport);
    ScreenPoint shown_point;
    shown_point.x = static_cast<float>(pixel.x);
    shown_point.y = static_cast<float>(pixel.y);
    // Markers shrink with distance. At a trackPointSize of 10, a point at the reference depth gets
    // 1 * 3 * 10 = 30 and one twice as deep gets 15.
    shown_point.size = referenceDepth / it->first * kReferenceSizeFactor * trackPointSize;
    shown_point.id = column;
    // The position in the scene points, not the track column held in `id`; ComputeTargetPlane
    // passes it on to fit the target.
    shown_point.index = value.index;
    // In frame 0 no point is marked as new, whatever its status.
    shown_point.newTrack = cell.status > 0 && frame != 0;
    shown->push_back(shown_point);
  }
  // Published only once the loop is complete: if a projection throws, the former list stays and is
  // not marked valid.
  screenPoints = std::move(shown);
  screenPointsValid = true;
}

}  // namespace vistrel
