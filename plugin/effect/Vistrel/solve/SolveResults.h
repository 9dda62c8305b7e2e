// What a camera solve yields, as the state keeps it, the saved state stores
// it and the scene geometry, overlay and render read it. Positions and
// points are in the reconstruction's own units and axes (the scene
// geometry scales them by the layer height); rotations are the three angles
// of M_DecomposeMatrix4, radians.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace vistrel {

struct CameraTransform {
  double positionX = 0.0;  // camera centre x, divided by the pixel aspect
  double positionY = 0.0;
  double positionZ = 0.0;
  double rotationX = 0.0;
  double rotationY = 0.0;
  double rotationZ = 0.0;
  double focalLength = 0.0;  // pixels, times the pixel aspect

  friend bool operator==(const CameraTransform&, const CameraTransform&) = default;
};

// By frame counted from the first analysed frame (row 0 of the track table).
// Shared read-only once filled.
using CameraTransformMap = std::map<std::uint64_t, CameraTransform>;

struct ScenePoint {
  double x = 0.0;  // divided by the pixel aspect
  double y = 0.0;
  double z = 0.0;
  std::int32_t firstFrame = 0;  // the point is shown at frames firstFrame <= f < endFrame
  std::int32_t endFrame = 0;
  std::uint64_t trackColumn = 0;  // slot of the track in the track table

  friend bool operator==(const ScenePoint&, const ScenePoint&) = default;
};

// In the reconstruction's point order (ascending track). Shared read-only.
using ScenePointVector = std::vector<ScenePoint>;

}  // namespace vistrel
