/*
 * Records scene-creation requests in one list for the whole process, shared by all effect
 * instances. CreateCameraAndLayers appends, and the two free functions read and clear, each under
 * the list's mutex.
 */
#include "plugin/effect/Vistrel/SceneCreationPlaceholder.h"

#include <mutex>

#include "plugin/effect/Vistrel/VistrelEffect.h"

namespace vistrel {
namespace {

struct Recorder {
  std::mutex mutex;
  std::vector<SceneCreationRequest> requests;
};

Recorder& Recorded() {
  static Recorder recorder;
  return recorder;
}

}  // namespace

// The copy is made before the lock is released, so the caller's list is unaffected by later
// requests.
std::vector<SceneCreationRequest> RecordedSceneCreationRequests() {
  const std::lock_guard lock(Recorded().mutex);
  return Recorded().requests;
}

void ClearRecordedSceneCreationRequests() {
  const std::lock_guard lock(Recorded().mutex);
  Recorded().requests.clear();
}

void VistrelEffect::CreateCameraAndLayers(bool create_camera,
                                          const std::optional<std::vector<std::uint32_t>>& point_indices,
                                          const std::optional<std::vector<std::uint32_t>>& plane_indices,
                                          std::pair<double, double> target_offset, SceneObjectKind kind) {
  const std::lock_guard lock(Recorded().mutex);
  // The values follow the member order of SceneCreationRequest; the point and plane lists have the
  // same type, so swapping them would still compile.
  Recorded().requests.push_back({create_camera, point_indices, plane_indices, target_offset, kind});
}

}  // namespace vistrel
