#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <Eigen/Core>

#include "tests/support/pinhole_camera.h"
#include "tests/support/track_cell.h"

namespace vistrel::support {

enum class SceneKind {
  general,  // a moving camera over 3D points at varied depths
  tripod,   // one fixed centre; the scene points are unit rays
  planar,   // a moving camera over points of a ground plane
};
enum class FocalModel {
  fixed,  // one focal length for every frame
  zoom,   // a smooth zoom of +-zoom_range about the base focal
};

const char* to_string(SceneKind kind);
const char* to_string(FocalModel model);
// "general", "tripod" or "planar".
std::optional<SceneKind> scene_kind_named(std::string_view name);

// What to generate. Every field has a default that gives a well-posed shot.
struct SceneRecipe {
  SceneKind kind = SceneKind::general;
  FocalModel focal_model = FocalModel::fixed;
  int frames = 60;
  int width = 1920;           // image size in pixels
  int height = 1080;
  double focal = 1500.0;      // base focal length in pixels
  double aspect = 1.0;        // pixel aspect: vertical focal is focal * aspect
  double zoom_range = 0.15;   // relative focal swing of the zoom model
  int points = 600;           // scene points (rays for a tripod)
  int slots = 150;            // columns of the feature table
  int live_tracks = 0;        // tracks alive per frame at most; 0 means every slot
  bool reuse_slots = true;    // a slot takes a new track after its track ends
  int min_track_length = 8;   // frames, before a track is cut on purpose
  int max_track_length = 40;
  double noise_sigma = 0.5;   // pixels, per coordinate, Gaussian
  double outlier_fraction = 0.0;   // chance that an observation is a gross outlier
  double outlier_min_px = 20.0;    // gross outlier offset range, pixels
  double outlier_max_px = 80.0;
  double drift_fraction = 0.0;     // chance that a track drifts off its point
  double drift_min_px = 0.2;       // drift speed range, pixels per frame
  double drift_max_px = 1.0;
  double pan_degrees = 20.0;       // total yaw over the shot
  double pitch_degrees = 2.0;      // amplitude of the pitch wobble
  double roll_degrees = 1.0;       // amplitude of the roll wobble
  double travel = 2.0;             // camera path length (general and planar), scene units
  double depth_min = 4.0;          // general scene: depth range of the points
  double depth_max = 12.0;
  double ground_depth = 2.0;       // planar scene: camera height above the ground
  double tilt_degrees = 35.0;      // planar scene: downward look at the ground
  std::uint64_t seed = 5489;

  // Empty when the scene can be generated, else what is wrong with it.
  std::string validate() const;
};

// Per-observation truth flags.
enum ObservationFlag : std::uint8_t {
  kOutlier = 1,   // a gross error replaced the observation
  kDrifting = 2,  // the track has drifted off its point here
};

// One track: a slot holds it from first_frame to end_frame (exclusive).
struct TrackTruth {
  int slot = 0;
  int first_frame = 0;
  int end_frame = 0;
  int point = 0;          // index into Shot::points
  bool drifting = false;  // a drifting track (right at first, then off)
  int drift_onset = 0;    // first drifting frame of a drifting track
  bool has_outlier = false;
};

// A generated shot and its truth.
struct Shot {
  SceneRecipe scene;
  std::vector<PinholeCamera> cameras;      // one per frame
  std::vector<Eigen::Vector3d> points;     // world points; unit rays for a tripod
  std::vector<TrackTruth> tracks;          // ordered by first frame, like a segment table
  std::vector<TrackCell> cells;            // frames x slots, row by row
  std::vector<std::int32_t> cell_track;    // frames x slots: index into tracks or -1
  std::vector<std::uint8_t> cell_flags;    // frames x slots: ObservationFlag bits

  int frames() const { return scene.frames; }
  int slots() const { return scene.slots; }
  std::size_t index(int frame, int slot) const {
    return static_cast<std::size_t>(frame) * static_cast<std::size_t>(scene.slots) + static_cast<std::size_t>(slot);
  }
  const TrackCell& cell(int frame, int slot) const { return cells[index(frame, slot)]; }
  bool is_outlier(int frame, int slot) const { return cell_flags[index(frame, slot)] & kOutlier; }
  bool is_drifting(int frame, int slot) const { return cell_flags[index(frame, slot)] & kDrifting; }
  // The exact projection of the point the cell's track follows; the cell must hold a track.
  Eigen::Vector2d true_pixel(int frame, int slot) const;
  // The table as a TRK file holds it (first frame 0).
  TrackTable track_table() const;
  // Observations of live tracks.
  std::size_t observation_count() const;
};

// Generates a shot; throws std::invalid_argument when scene.validate() fails and
// std::runtime_error when no scene point can be placed in view.
Shot make_shot(const SceneRecipe& scene);

// The tripod shot tool's default: a 300-frame 40-degree pan at 1920 x 1080,
// focal 1500, 350 live tracks of 30 to 120 frames, noise 0.3 px, 5 % drift.
SceneRecipe tripod_pan_scene();

}  // namespace vistrel::support
