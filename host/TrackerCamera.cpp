#include "host/TrackerCamera.h"

#include <nlohmann/json.hpp>

#include "lumora/host/FileReplace.h"
#include "lumora/host/CompositionHandles.h"

namespace lumora::driver {
namespace {

// A stream's value at a layer time, as the host interpolates its keys.
std::array<double, 4> ValueAt(const host::Layer& layer, int32_t number, const host::Rational& layer_time) {
  const auto found = layer.streams.find(number);
  return found == layer.streams.end() ? std::array<double, 4>{} : host::detail::StreamAt(found->second, layer_time).value;
}

}  // namespace

const host::Layer* FindTrackerCamera(const host::Composition& composition) {
  for (const host::Layer& layer : composition.layers) {
    if (layer.object_type != QXGP_ObjectType_CAMERA) continue;
    const auto position = layer.streams.find(host::kPositionStream);
    if (position != layer.streams.end() && !position->second.keys.empty()) return &layer;
  }
  return nullptr;
}

std::vector<KeyedCamera> CamerasFromKeys(const host::Composition& composition, const host::Layer& camera) {
  std::vector<KeyedCamera> cameras;
  const auto position = camera.streams.find(host::kPositionStream);
  if (position == camera.streams.end()) return cameras;
  for (const host::Keyframe& key : position->second.keys) {
    const host::Rational comp_time = key.time + camera.time_offset;
    // For row vectors: world = camera point * M + position, so the rows of
    // M's turn are the camera's axes in the world, and the same rows turn a
    // world direction (column vector) into the camera's axes.
    const host::Matrix4 m = host::LayerToWorldFromStreams(camera, comp_time);
    KeyedCamera c;
    c.frame = boost::rational_cast<int64_t>(comp_time / composition.frame_duration);
    c.centre = {m[3][0], m[3][1], m[3][2]};
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 3; ++k) c.rotation[3 * r + k] = m[r][k];
    c.focal = ValueAt(camera, host::kZoomStream, key.time)[0];
    cameras.push_back(c);
  }
  return cameras;
}

std::string WriteTrackerCameras(const host::Composition& composition, const std::string& path) {
  const host::Layer* camera = FindTrackerCamera(composition);
  if (camera == nullptr) return "no tracker camera in the composition";
  nlohmann::json list = nlohmann::json::array();
  for (const KeyedCamera& c : CamerasFromKeys(composition, *camera)) {
    list.push_back({{"frame", c.frame}, {"f", c.focal}, {"C", c.centre}, {"R", c.rotation}});
  }
  return host::ReplaceFile(path, nlohmann::json{{"cameras", list}}.dump(1) + "\n");
}

}  // namespace lumora::driver
