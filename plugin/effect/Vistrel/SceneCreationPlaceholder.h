// Stands in for the scene creation until it is built: the Create Camera
// button's requests are recorded, nothing is made in the composition.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "plugin/effect/Vistrel/SceneSpace.h"

namespace vistrel {

struct SceneCreationRequest {
  bool create_camera = false;
  std::optional<std::vector<std::uint32_t>> point_indices;
  std::optional<std::vector<std::uint32_t>> plane_indices;
  std::pair<double, double> target_offset{0.0, 0.0};
  SceneObjectKind kind = SceneObjectKind::kSolid;
};

// Every request since the last clear, oldest first.
std::vector<SceneCreationRequest> RecordedSceneCreationRequests();
void ClearRecordedSceneCreationRequests();

}  // namespace vistrel
