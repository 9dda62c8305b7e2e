// The target of the tracker's overlay: the square in the plane fitted
// through the target points, its frame, its outline on the panel, and the
// redraw object that keeps the outline current without redrawing the panel.
#pragma once

#include <array>
#include <memory>
#include <optional>

#include "fenn/Fenn_Shape.h"
#include "kibo/M_Matrix.h"
#include "plugin/effect/Vistrel/scene/SceneGeometry.h"
#include "qel/analysis/effect/AnalysisUIInvalidator.h"
#include "qel/analysis/effect/ScreenPoint.h"
#include "teskui/pennix/Pennix.h"

namespace vistrel {

class VistrelEffect;

// The fitted plane of a target: its centre and orientation in layer space.
struct TargetPlane {
  std::array<double, 3> centre{};
  M_Matrix4 orientation{};
};

// The plane through the points' solved points (their `index`, low 32 bits);
// none for fewer than three that name a solved point, or without a state.
std::optional<TargetPlane> ComputeTargetPlane(VistrelEffect& effect,
                                              const qel::analysis::effect::ScreenPointVector& points);

// The target's own plane coordinates to camera space, for `offset`.
M_Matrix4 TargetToCamera(const TargetPlane& plane, qel::analysis::effect::PointF offset, double pixel_aspect,
                         const CameraMatrices& matrices);
// Projected camera space to panel pixels.
M_Matrix4 ProjectionToPanel(const CameraMatrices& matrices);

// `shape`, in the target's plane coordinates, on the panel, its bounds
// computed; none when some point is behind the camera.
std::unique_ptr<Fenn_Shape> TargetShapeToPanel(const Fenn_Shape& shape, float pixel_aspect,
                                               qel::analysis::effect::PointF offset, const TargetPlane& plane,
                                               const CameraMatrices& matrices);

// The target square of side `side` on the panel, its bounds computed; none
// when some corner is behind the camera.
std::unique_ptr<Fenn_Shape> BuildTargetSquareShape(float side, float pixel_aspect,
                                                   qel::analysis::effect::PointF offset, const TargetPlane& plane,
                                                   const CameraMatrices& matrices);

// Has the host redraw the panel area of the target of `points` (at the
// current "Target Size"), grown by 2 pixels. Nothing without points, a
// target or a shape on screen.
void InvalidateTargetOutline(VistrelEffect& effect, const qel::analysis::effect::ScreenPointsP& points,
                             qel::analysis::effect::PointF offset, const CameraMatrices& matrices);

// Appends a, b and c when the pointer (panel pixels) lies in their triangle
// at the scale; a triangle without area holds nothing.
bool CollectTriangleUnderPointer(qel::analysis::effect::ScalePair scale, qel::analysis::effect::PointF pointer,
                                 const qel::analysis::effect::ScreenPoint& a,
                                 const qel::analysis::effect::ScreenPoint& b,
                                 const qel::analysis::effect::ScreenPoint& c,
                                 qel::analysis::effect::ScreenPointVector& out);

// "No depth from a tripod pan solve" on a rounded dark plate, centred 23
// pixels below the target's bounds (x, y, width, height).
void DrawNoDepthWarning(teskui::pennix::Pennix& drawer, float x, float y, float width, float height);

// Null and empty sets are one; otherwise equal point by point.
bool SameTargetPoints(const qel::analysis::effect::ScreenPointsP& a, const qel::analysis::effect::ScreenPointsP& b);

// The tracker's redraw object: besides the points' areas it redraws the old
// and the new target outline once, when it is dropped, if the event
// invalidated points and the target points changed meanwhile.
class VistrelEffectUIInvalidator : public qel::analysis::effect::AnalysisUIInvalidator {
 public:
  explicit VistrelEffectUIInvalidator(VistrelEffect& tracker);
  // Never throws: a host error while redrawing is dropped.
  ~VistrelEffectUIInvalidator() override;

  void Invalidate(const qel::analysis::effect::ScreenPointVector& points) override;

  bool trackTarget = false;  // 3D, no context menu open
  bool pointsInvalidated = false;
  // At the unit scale pair, when the invalidator was made.
  qel::analysis::effect::ScreenPointsP targetPointsBefore;

 private:
  void InvalidateChangedTarget();
};

}  // namespace vistrel
