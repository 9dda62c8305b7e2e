// The target's geometry on the panel and the redraw of its outline.
#include "plugin/effect/Vistrel/overlay/TrackerTarget.h"

#include <cmath>
#include <vector>

#include "kibo/M_MatrixOps.h"
#include "plugin/effect/Vistrel/VistrelEffect.h"
#include "plugin/effect/Vistrel/overlay/CheckedCasts.h"
#include "plugin/effect/Vistrel/overlay/TrackerUIContext.h"
#include "plugin/effect/Vistrel/overlay/VistrelUIData.h"
#include "plugin/effect/Vistrel/scene/SceneSpace.h"
#include "qel/analysis/effect/AnalysisUIContext.h"
#include "qel/effect/LayerGeometry.h"
#include "qel/effect/PanelHelpers.h"
#include "qel/effect/SuiteScoper.h"

namespace vistrel {
namespace {

using qel::analysis::effect::PointF;
using qel::analysis::effect::ScreenPointsP;
using qel::analysis::effect::ScreenPointVector;
using qel::effect::ThrowIfError;

// Screen shapes are flattened to within a level of an 8-bit channel.
constexpr double kScreenTolerance = 1.0 / 255.0;
// Added on all four sides, so the width and the height each grow by 4.
constexpr float kOutlineMargin = 2.0f;

}  // namespace

// The centre and orientation are filled in by ComputeTargetFromSelection; when it reports failure
// the half-built plane is dropped and the caller gets no value. The order of `indices` follows
// that of `points`.
std::optional<TargetPlane> ComputeTargetPlane(VistrelEffect& effect, const ScreenPointVector& points) {
  std::vector<std::uint32_t> indices;
  indices.reserve(points.size());
  for (const auto& point : points) indices.push_back(static_cast<std::uint32_t>(point.index));
  TargetPlane plane;
  plane.orientation = MakeMatrix4(true);
  if (!effect.ComputeTargetFromSelection(indices, effect.GetLayerHeight(),
                                         static_cast<float>(effect.GetMaxFocalLength()), plane.centre,
                                         plane.orientation)) {
    return std::nullopt;
  }
  return plane;
}

// Points are treated as row vectors, with the translation in the last row, so the first operand of
// the concatenation acts first: the target is placed in the layer, then seen by the camera.
// Swapping the operands would give a different transform.
M_Matrix4 TargetToCamera(const TargetPlane& plane, PointF offset, double pixel_aspect,
                         const CameraMatrices& matrices) {
  M_Matrix4 target = MakeMatrix4(true);
  BuildTargetTransform(target, {offset.x, offset.y}, plane.orientation, pixel_aspect, plane.centre);
  M_Matrix4 out = MakeMatrix4(false);
  ThrowIfError(M_ConcatMatrix4(target, matrices.view, out));
  return out;
}

// Projection first, viewport second, the same order in which VistrelUIData::UpdateScreenPoints
// takes its points to pixels.
M_Matrix4 ProjectionToPanel(const CameraMatrices& matrices) {
  M_Matrix4 out = MakeMatrix4(false);
  ThrowIfError(M_ConcatMatrix4(matrices.projection, matrices.viewport, out));
  return out;
}

std::unique_ptr<Fenn_Shape> TargetShapeToPanel(const Fenn_Shape& shape, float pixel_aspect, PointF offset,
                                               const TargetPlane& plane, const CameraMatrices& matrices) {
  std::unique_ptr<Fenn_Shape> screen = Fenn_TransformShapeToScreenSpace(
      kScreenTolerance, &shape, TargetToCamera(plane, offset, pixel_aspect, matrices), ProjectionToPanel(matrices));
  // The bounds must be computed anew after the transform, since InvalidateTargetOutline reads them
  // to find the area to redraw. A null shape is passed on for the caller to check.
  if (screen) ThrowIfError(Fenn_RecalcBounds(screen.get()));
  return screen;
}

std::unique_ptr<Fenn_Shape> BuildTargetSquareShape(float side, float pixel_aspect, PointF offset,
                                                   const TargetPlane& plane, const CameraMatrices& matrices) {
  // The square is centred on the plane's origin, a side of 100 running from -50 to 50, so the
  // offset and the plane's centre alone decide where it lands.
  const float half = side * 0.5f;
  const auto square = std::make_unique<Fenn_Shape>(M_FloatShortRect{0.0f - half, 0.0f - half, side - half, side - half});
  ThrowIfError(Fenn_SetShapeType(square.get(), kFenn_KindBezier));
  return TargetShapeToPanel(*square, pixel_aspect, offset, plane, matrices);
}

// Each step that yields nothing ends the call quietly: no points, no fitted plane, no shape or no
// event. Failed library calls throw instead, which the invalidator's destructor has to catch.
void InvalidateTargetOutline(VistrelEffect& effect, const ScreenPointsP& points, PointF offset,
                             const CameraMatrices& matrices) {
  if (!points || points->empty()) return;
  const std::optional<TargetPlane> plane = ComputeTargetPlane(effect, *points);
  if (!plane) return;
  const std::unique_ptr<Fenn_Shape> outline =
      BuildTargetSquareShape(effect.GetTargetSize(true), qel::effect::GetPixelAspectScale(effect.GetInData()), offset,
                             *plane, matrices);
  if (!outline) return;
  M_FloatShortRect bounds;
  ThrowIfError(outline->GetBounds(&bounds));
  const LF_EventExtra* event = effect.GetEvent();
  if (event == nullptr) return;
  const float left = bounds.left - kOutlineMargin;
  const float top = bounds.top - kOutlineMargin;
  const float width = bounds.right - bounds.left + 2.0f * kOutlineMargin;
  const float height = bounds.bottom - bounds.top + 2.0f * kOutlineMargin;
  // The casts cut towards zero, and the margin makes up for it. With bounds from 10.6 to 50.2,
  // left is 8.6 and becomes 8, the width is 43.6 and becomes 43, and the area ends at 51, still
  // past the outline.
  qel::effect::InvalidateContextRect(effect.GetInData(), effect.GetOutData(), event->context,
                                     static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
                                     static_cast<std::int32_t>(width), static_cast<std::int32_t>(height));
}

bool SameTargetPoints(const ScreenPointsP& a, const ScreenPointsP& b) {
  const bool a_empty = !a || a->empty();
  const bool b_empty = !b || b->empty();
  // Settles the cases with a null or empty side, so both pointers can be dereferenced below. Two
  // empty sets are equal; an empty and a filled one are not.
  if (a_empty || b_empty) return a_empty == b_empty;
  return qel::analysis::effect::ScreenPointVectorsEqual(*a, *b);
}

// Must be made before the event changes the selection, because the points kept here are the
// "before" side of the comparison in InvalidateChangedTarget. Without a UI context, or with a
// context menu open, trackTarget stays false and the destructor requests no target redraw.
VistrelEffectUIInvalidator::VistrelEffectUIInvalidator(VistrelEffect& tracker) : AnalysisUIInvalidator(&tracker) {
  qel::analysis::effect::AnalysisUIContext* context = tracker.GetUIContext();
  if (context == nullptr) return;
  const VistrelUIData& snapshot = CastToVistrelUIData(*CastToVistrelUIData(context->GetUIData(tracker)));
  if (snapshot.contextMenuDepth > 0) return;
  trackTarget = !snapshot.is2D;
  // Compared at the unit scale pair when the event ends: only a change of
  // the points, not of the zoom, moves the target.
  if (trackTarget) targetPointsBefore = context->GetSelectionPolygonPoints({1.0f, 1.0f});
}

// Destructors are noexcept by default, so an exception leaving this one would end the process;
// hence the catch for everything. The body runs before the base class is destroyed, while `effect`
// can still be used.
VistrelEffectUIInvalidator::~VistrelEffectUIInvalidator() {
  try {
    if (trackTarget && pointsInvalidated) InvalidateChangedTarget();
  } catch (...) {
    // A redraw request the host refused while the event ends is lost.
  }
}

void VistrelEffectUIInvalidator::Invalidate(const ScreenPointVector& points) {
  AnalysisUIInvalidator::Invalidate(points);
  // An empty list does not count as a change, so it alone never causes a target redraw.
  if (!points.empty()) pointsInvalidated = true;
}

void VistrelEffectUIInvalidator::InvalidateChangedTarget() {
  VistrelEffect& tracker = CastToVistrelEffect(*effect);
  qel::analysis::effect::AnalysisUIContext* context = tracker.GetUIContext();
  const LF_EventExtra* event = tracker.GetEvent();
  if (context == nullptr || event == nullptr) return;
  // Has to use the same unit scale as the points kept by the constructor, or a zoomed panel would
  // make equal selections look different.
  const ScreenPointsP now = context->GetSelectionPolygonPoints({1.0f, 1.0f});
  if (SameTargetPoints(now, targetPointsBefore)) return;
  // Unlike the comparison, the redraw needs matrices at the event's own scale, because the area is
  // given in panel pixels.
  const auto [sx, sy] = qel::effect::GetFrameToSourceScale(*event);
  const boost::shared_ptr<CameraMatrices> matrices = tracker.GetCurrentCameraMatrices(sx, sy);
  if (!matrices) return;
  const PointF offset = CastToTrackerUIContext(context).targetOffset;
  // Both areas are requested: the old one so that the previous outline disappears, the new one so
  // that the next is drawn. Either set may be empty, as when a selection is made or cleared, and
  // its call then does nothing.
  InvalidateTargetOutline(tracker, targetPointsBefore, offset, *matrices);
  InvalidateTargetOutline(tracker, now, offset, *matrices);
}

}  // namespace vistrel
