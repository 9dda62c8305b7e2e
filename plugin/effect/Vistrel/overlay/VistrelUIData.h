// The tracker's display snapshot of one frame: with "2D Source" exactly the
// analysis overlay's; with "3D Solved" the solved scene points as the
// frame's solved camera sees them, far to near, sized by their distance. The
// solve's cameras and points are shared with the state that held them, so a
// later solve leaves a snapshot intact and only its change identifier tells
// the two apart.
#pragma once

#include <memory>

#include <boost/shared_ptr.hpp>

#include "plugin/effect/Vistrel/scene/SceneGeometry.h"
#include "plugin/effect/Vistrel/solve/SolveResults.h"
#include "qel/analysis/effect/AnalysisUIData.h"
#include "teskcore/utility/Guid.h"

namespace vistrel {

class VistrelEffect;

class VistrelUIData : public qel::analysis::effect::AnalysisUIData {
 public:
  // The snapshot of the effect's current frame; without a state or a
  // current frame it shows nothing.
  explicit VistrelUIData(VistrelEffect& effect);
  VistrelUIData(const VistrelUIData&) = default;  // copies share the solve and the points
  VistrelUIData& operator=(const VistrelUIData&) = default;

  // The base's test, then the mode, the change identifier (3D only) and the
  // frame's camera matrices, compared bit for bit. Another kind of snapshot
  // is unequal.
  bool operator==(const qel::analysis::effect::AnalysisUIData& other) const override;
  // The base's, then false for another change identifier (3D), mode or
  // matrices. Another kind of snapshot raises the invalid-conversion error.
  bool UpdateFrom(const qel::analysis::effect::AnalysisUIData& other,
                  qel::analysis::effect::AnalysisEffect& effect) override;
  // 3D: the solved points seen at this frame, farthest first (of equal
  // distance, the later point first); nothing is built, and the next call
  // tries again, while the frame has no camera or the solve no reference
  // depth.
  void UpdateScreenPoints(qel::analysis::effect::AnalysisEffect& effect) const override;
  // Reads the frame's camera matrices again (none in 2D).
  void RefreshCameraMatrices(qel::analysis::effect::AnalysisEffect& effect) const;

  boost::shared_ptr<CameraTransformMap> cameras;  // empty in 2D
  boost::shared_ptr<ScenePointVector> points;     // empty in 2D
  teskcore::utility::Guid changeId;               // the state's, all zero without one
  bool is2D = false;
  // The distance drawn at 3 x trackPointSize; 0 until the points are built.
  mutable double referenceDepth = 0.0;
  // At the unit scale pair; empty in 2D or without a camera for the frame.
  mutable boost::shared_ptr<CameraMatrices> cameraMatrices;
};

}  // namespace vistrel
