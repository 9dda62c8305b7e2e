#include "tests/support/shot_json.h"

namespace vistrel::support {

nlohmann::json to_json(const SceneSpec& s) {
  return {
      {"kind", to_string(s.kind)},
      {"focal_model", to_string(s.focal_model)},
      {"frames", s.frames},
      {"width", s.width},
      {"height", s.height},
      {"focal", s.focal},
      {"aspect", s.aspect},
      {"zoom_range", s.zoom_range},
      {"points", s.points},
      {"slots", s.slots},
      {"live_tracks", s.live_tracks},
      {"reuse_slots", s.reuse_slots},
      {"min_track_length", s.min_track_length},
      {"max_track_length", s.max_track_length},
      {"noise_sigma", s.noise_sigma},
      {"outlier_fraction", s.outlier_fraction},
      {"outlier_min_px", s.outlier_min_px},
      {"outlier_max_px", s.outlier_max_px},
      {"drift_fraction", s.drift_fraction},
      {"drift_min_px", s.drift_min_px},
      {"drift_max_px", s.drift_max_px},
      {"pan_degrees", s.pan_degrees},
      {"pitch_degrees", s.pitch_degrees},
      {"roll_degrees", s.roll_degrees},
      {"travel", s.travel},
      {"depth_min", s.depth_min},
      {"depth_max", s.depth_max},
      {"ground_depth", s.ground_depth},
      {"tilt_degrees", s.tilt_degrees},
      {"seed", s.seed},
  };
}

nlohmann::json to_json(const PinholeCamera& c, int frame) {
  const auto R = c.rotation_row_major();
  return {
      {"frame", frame}, {"f", c.f}, {"cx", c.cx}, {"cy", c.cy}, {"aspect", c.aspect},
      {"C", {c.C.x(), c.C.y(), c.C.z()}},
      {"R", R},
  };
}

nlohmann::json shot_sidecar(const Shot& shot) {
  nlohmann::json cameras = nlohmann::json::array();
  for (std::size_t i = 0; i < shot.cameras.size(); ++i) cameras.push_back(to_json(shot.cameras[i], static_cast<int>(i)));
  return {
      {"spec", to_json(shot.spec)},
      {"seed", shot.spec.seed},
      {"cameras", std::move(cameras)},
      {"tracks", shot.tracks.size()},
      {"observations", shot.observation_count()},
  };
}

}  // namespace vistrel::support
