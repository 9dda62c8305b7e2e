/*
 * Writes scenes, cameras and whole shots as JSON and reads cameras back. The sidecar is put
 * together from the scene and camera writers, and its camera array is the form that the reader
 * takes.
 */
#include "tests/support/shot_json.h"

#include <stdexcept>
#include <vector>

namespace vistrel::support {

nlohmann::json to_json(const SceneRecipe& s) {
  // The two enums are written as their names, not their numbers, so the text does not depend on
  // the order of the enumerators.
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

std::map<int, PinholeCamera> cameras_from_json(const nlohmann::json& cameras) {
  std::map<int, PinholeCamera> out;
  for (const nlohmann::json& j : cameras) {
    // Read as vectors so that a wrong length can be told and reported below, before any element is
    // indexed.
    const auto C = j.at("C").get<std::vector<double>>();
    const auto R = j.at("R").get<std::vector<double>>();
    if (C.size() != 3 || R.size() != 9) throw std::invalid_argument("camera: \"C\" needs 3 numbers and \"R\" 9");
    PinholeCamera cam;
    cam.f = j.at("f").get<double>();
    // The default stands in only for an absent key; a key holding the wrong type still throws.
    cam.cx = j.value("cx", 0.0);
    cam.cy = j.value("cy", 0.0);
    cam.aspect = j.value("aspect", 1.0);
    cam.C = Eigen::Vector3d(C[0], C[1], C[2]);
    // Entry (r, c) lies at 3r + c, so R(1, 2) comes from element 5.
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) cam.R(r, c) = R[static_cast<std::size_t>(3 * r + c)];
    // If two entries carry the same frame, the later one replaces the earlier.
    out[j.at("frame").get<int>()] = cam;
  }
  return out;
}

nlohmann::json shot_sidecar(const Shot& shot) {
  nlohmann::json cameras = nlohmann::json::array();
  // A camera's frame number is its position in the shot, so frames run from 0 without gaps.
  for (std::size_t i = 0; i < shot.cameras.size(); ++i) cameras.push_back(to_json(shot.cameras[i], static_cast<int>(i)));
  // Tracks and observations are given as counts, not as data. The seed is repeated at the top
  // level, although the scene holds it too.
  return {
      {"scene", to_json(shot.scene)},
      {"seed", shot.scene.seed},
      {"cameras", std::move(cameras)},
      {"tracks", shot.tracks.size()},
      {"observations", shot.observation_count()},
  };
}

}  // namespace vistrel::support
