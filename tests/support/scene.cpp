/*
 * Generates a synthetic shot with known truth: a camera path, scene points placed where those
 * cameras look, and tracks that follow the points with noise, outliers and drift. make_shot checks
 * the recipe, builds cameras, then points, then sizes the cell tables and lets TrackBuilder fill
 * them frame by frame. One random generator, seeded from the recipe, runs through all the stages,
 * so adding, removing or reordering a draw changes everything drawn after it.
 */
#include "tests/support/scene.h"

#include <cmath>
#include <numbers>
#include <stdexcept>

#include "tests/support/random.h"

namespace vistrel::support {
namespace {

constexpr double kDegree = std::numbers::pi / 180.0;
// New tracks start this far inside the image, so noise rarely pushes a start out.
constexpr double kStartMargin = 8.0;
// Tries per scene point before make_points gives up and throws.
constexpr int kPlacementAttempts = 1000;
// Tries per outlier to find an offset that stays in the image; if none does, the cell keeps its
// ordinary position.
constexpr int kOutlierAttempts = 8;

Eigen::Matrix3d rot_x(double a) { return axis_angle(Eigen::Vector3d::UnitX(), a); }
Eigen::Matrix3d rot_y(double a) { return axis_angle(Eigen::Vector3d::UnitY(), a); }
Eigen::Matrix3d rot_z(double a) { return axis_angle(Eigen::Vector3d::UnitZ(), a); }

// Camera path: a yaw pan with a little pitch and roll; the general and planar
// scenes also truck sideways with a slight rise and fall, so the centres are
// not collinear. World axes are those of a level camera: x right, y down, z ahead.
std::vector<PinholeCamera> make_cameras(const SceneRecipe& scene, Random& rng) {
  // Drawn once per shot, ahead of the loop and for every scene kind, so the number of frames does
  // not shift the later draws.
  const double pitch_phase = rng.uniform(0.0, 2.0 * std::numbers::pi);
  const double roll_phase = rng.uniform(0.0, 2.0 * std::numbers::pi);
  // With y pointing down, a negative pitch turns the view toward the ground, which make_points
  // needs for its rays to hit the plane.
  const double base_pitch = scene.kind == SceneKind::planar ? -scene.tilt_degrees * kDegree : 0.0;
  std::vector<PinholeCamera> cameras(static_cast<std::size_t>(scene.frames));
  for (int t = 0; t < scene.frames; ++t) {
    // Runs from 0 at the first frame to 1 at the last; a one-frame shot stays at 0 instead of
    // dividing by zero.
    const double s = scene.frames > 1 ? static_cast<double>(t) / (scene.frames - 1) : 0.0;
    const double yaw = scene.pan_degrees * kDegree * s;
    const double pitch = base_pitch + scene.pitch_degrees * kDegree * std::sin(2.0 * std::numbers::pi * s + pitch_phase);
    const double roll = scene.roll_degrees * kDegree * std::sin(std::numbers::pi * s + roll_phase);
    PinholeCamera& cam = cameras[static_cast<std::size_t>(t)];
    // Camera to world is yaw, then pitch, then roll; R is its inverse.
    cam.R = (rot_y(yaw) * rot_x(pitch) * rot_z(roll)).transpose();
    if (scene.kind != SceneKind::tripod) {
      const double d = scene.travel * s;
      // With travel 10, the middle frame (s = 0.5) sits at (5, -0.5, 1.5): halfway along, at the
      // top of the rise, and somewhat ahead.
      cam.C = Eigen::Vector3d(d, -0.05 * scene.travel * std::sin(std::numbers::pi * s), 0.3 * d);
    }
    // One full sine cycle over the shot: a range of 0.2 on focal 1000 peaks at 1200 a quarter of
    // the way in and falls to 800 at three quarters. validate keeps the range below 0.9, so the
    // focal length stays positive.
    const double zoom = scene.focal_model == FocalModel::zoom ? scene.zoom_range * std::sin(2.0 * std::numbers::pi * s) : 0.0;
    cam.f = scene.focal * (1.0 + zoom);
    cam.aspect = scene.aspect;
    cam.cx = 0.5 * scene.width;
    cam.cy = 0.5 * scene.height;
  }
  return cameras;
}

// Places each point on the ray of a random pixel of a random frame, so the
// points fill what the shot sees.
std::vector<Eigen::Vector3d> make_points(const SceneRecipe& scene, const std::vector<PinholeCamera>& cameras, Random& rng) {
  std::vector<Eigen::Vector3d> points;
  points.reserve(static_cast<std::size_t>(scene.points));
  for (int i = 0; i < scene.points; ++i) {
    bool placed = false;
    for (int attempt = 0; attempt < kPlacementAttempts && !placed; ++attempt) {
      const PinholeCamera& cam = cameras[rng.below(cameras.size())];
      const Eigen::Vector2d px(rng.uniform(0.03, 0.97) * scene.width, rng.uniform(0.03, 0.97) * scene.height);
      const Eigen::Vector3d ray = cam.ray(px);
      switch (scene.kind) {
        case SceneKind::general: {
          const double depth = rng.uniform(scene.depth_min, scene.depth_max);
          // Dividing by the ray's z in camera axes makes depth a distance along the optical axis,
          // not along the ray: a ray with z 0.8 and a depth of 4 is scaled by 5.
          points.push_back(cam.C + ray * (depth / (cam.R * ray).z()));
          placed = true;
          break;
        }
        case SceneKind::tripod:
          // The viewing direction itself serves as the point. No depth is drawn, since rotation
          // about a fixed centre cannot reveal distance.
          points.push_back(ray);
          placed = true;
          break;
        case SceneKind::planar: {
          // The ground is the plane y = ground_depth below the path.
          if (ray.y() <= 1e-3) break;
          const double lambda = (scene.ground_depth - cam.C.y()) / ray.y();
          // Drops hits behind the camera and those so near the horizon that they lie extremely far
          // off. The break leaves the switch, not the loop, so another frame and pixel are tried.
          if (lambda <= 0.0 || lambda > 50.0 * scene.ground_depth) break;
          Eigen::Vector3d X = cam.C + lambda * ray;
          // Removes the rounding of the intersection, so all points share exactly the same y.
          X.y() = scene.ground_depth;
          points.push_back(X);
          placed = true;
          break;
        }
      }
    }
    // Throws rather than returning fewer points than the recipe asked for.
    if (!placed) throw std::runtime_error("make_shot: cannot place a scene point in view");
  }
  return points;
}

// The test is on floats because cells store floats: a double just under the width can round up to
// it and must then count as outside.
bool inside(const SceneRecipe& scene, float x, float y) {
  return x >= 0.0f && y >= 0.0f && x < static_cast<float>(scene.width) && y < static_cast<float>(scene.height);
}

// Per-track randomness drawn once at its start.
struct TrackMotion {
  // Frames the track may cover, its first included; leaving the image can end it sooner.
  int length = 0;
  Eigen::Vector2d drift_step = Eigen::Vector2d::Zero();  // pixels per frame
};

// Simulates a tracker with a fixed number of slots. The shot's cameras and points must be complete
// and its cell tables sized before run, and the referenced recipe, shot and generator must outlive
// the builder. A live track ties together an active_ entry, a busy_ point and one count in live_;
// end_track undoes all three.
class TrackBuilder {
 public:
  TrackBuilder(const SceneRecipe& scene, Shot& shot, Random& rng) : recipe_(scene), shot_(shot), rng_(rng) {}

  void run() {
    const auto slots = static_cast<std::size_t>(recipe_.slots);
    active_.assign(slots, -1);
    used_.assign(slots, false);
    motion_.assign(slots, {});
    busy_.assign(shot_.points.size(), false);
    // A live_tracks of 0 means no limit beyond the slots: 350 of 450 slots gives 350, 0 gives 450.
    const int cap = recipe_.live_tracks > 0 ? std::min(recipe_.live_tracks, recipe_.slots) : recipe_.slots;
    for (int t = 0; t < recipe_.frames; ++t) {
      // Continuing comes first, so a slot or point released at this frame can be taken again by a
      // track starting at the same frame.
      continue_tracks(t);
      start_tracks(t, cap);
    }
    // Tracks still live after the last frame are closed with the frame count as their exclusive
    // end.
    for (int slot = 0; slot < recipe_.slots; ++slot)
      if (active_[static_cast<std::size_t>(slot)] >= 0) end_track(slot, recipe_.frames);
  }

 private:
  bool in_view(const PinholeCamera& cam, const Eigen::Vector3d& X) const {
    const Eigen::Vector3d Xc = cam.to_camera(X);
    // Compares depth with distance, so the test does not depend on the scene's scale. It rejects
    // points behind the camera or almost square to its axis, where projection would divide by a
    // depth near or below zero.
    return Xc.z() > 1e-3 * Xc.norm();
  }

  // Writes the observation of a track at frame t; false when it leaves the image.
  bool observe(int track_index, int t, std::int32_t status) {
    TrackTruth& tr = shot_.tracks[static_cast<std::size_t>(track_index)];
    const PinholeCamera& cam = shot_.cameras[static_cast<std::size_t>(t)];
    const Eigen::Vector3d& X = shot_.points[static_cast<std::size_t>(tr.point)];
    // The noise and the outlier chance are drawn before the view test, so a hidden point does not
    // skip them.
    const double nx = rng_.normal(0.0, recipe_.noise_sigma);
    const double ny = rng_.normal(0.0, recipe_.noise_sigma);
    const bool gross = rng_.chance(recipe_.outlier_fraction);
    if (!in_view(cam, X)) return false;
    Eigen::Vector2d p = cam.project(X) + Eigen::Vector2d(nx, ny);
    std::uint8_t flags = 0;
    if (tr.drifting && t >= tr.drift_onset) {
      // Drift grows by one step per frame and already shows at the onset: with onset 12 and a step
      // of 0.1 px, frame 14 is off by 0.3 px.
      p += motion_[static_cast<std::size_t>(tr.slot)].drift_step * (t - tr.drift_onset + 1);
      flags |= kDrifting;
    }
    float x = static_cast<float>(p.x()), y = static_cast<float>(p.y());
    if (!inside(recipe_, x, y)) return false;
    if (gross) {
      // The offset is taken from the noisy, possibly drifted position. The flags are set on
      // success, so truth data marks just those outliers that were really written.
      for (int attempt = 0; attempt < kOutlierAttempts; ++attempt) {
        const double a = rng_.uniform(0.0, 2.0 * std::numbers::pi);
        const double m = rng_.uniform(recipe_.outlier_min_px, recipe_.outlier_max_px);
        const auto ox = static_cast<float>(p.x() + m * std::cos(a));
        const auto oy = static_cast<float>(p.y() + m * std::sin(a));
        if (inside(recipe_, ox, oy)) {
          x = ox;
          y = oy;
          flags |= kOutlier;
          tr.has_outlier = true;
          break;
        }
      }
    }
    // Reached when the observation holds; on the earlier returns the cell keeps its empty values
    // and a track index of -1.
    const std::size_t i = shot_.index(t, tr.slot);
    shot_.cells[i] = TrackCell{x, y, status, 0};
    shot_.cell_track[i] = track_index;
    shot_.cell_flags[i] = flags;
    return true;
  }

  // The slot must hold a live track, since its entry indexes the track list. end_frame is
  // exclusive: the first frame without an observation.
  void end_track(int slot, int end_frame) {
    int& a = active_[static_cast<std::size_t>(slot)];
    TrackTruth& tr = shot_.tracks[static_cast<std::size_t>(a)];
    tr.end_frame = end_frame;
    busy_[static_cast<std::size_t>(tr.point)] = false;
    a = -1;
    --live_;
  }

  void continue_tracks(int t) {
    for (int slot = 0; slot < recipe_.slots; ++slot) {
      const int a = active_[static_cast<std::size_t>(slot)];
      if (a < 0) continue;
      const TrackTruth& tr = shot_.tracks[static_cast<std::size_t>(a)];
      // The length is tested first, so a track at its full length writes no further cell. Starting
      // at frame 10 with length 3, it fills 10, 11 and 12 and ends at 13.
      if (t - tr.first_frame >= motion_[static_cast<std::size_t>(slot)].length || !observe(a, t, TrackCell::kContinue))
        end_track(slot, t);
    }
  }

  void start_tracks(int t, int cap) {
    const PinholeCamera& cam = shot_.cameras[static_cast<std::size_t>(t)];
    std::vector<int> visible;
    for (std::size_t p = 0; p < shot_.points.size(); ++p) {
      // Candidates are points no live track follows, so two live tracks cannot share one. The
      // margin is checked on the exact projection, before noise.
      if (busy_[p] || !in_view(cam, shot_.points[p])) continue;
      const Eigen::Vector2d px = cam.project(shot_.points[p]);
      if (px.x() >= kStartMargin && px.y() >= kStartMargin && px.x() < recipe_.width - kStartMargin &&
          px.y() < recipe_.height - kStartMargin)
        visible.push_back(static_cast<int>(p));
    }
    for (int slot = 0; slot < recipe_.slots && live_ < cap && !visible.empty(); ++slot) {
      const auto s = static_cast<std::size_t>(slot);
      // Without slot reuse, a slot that once held a track stays closed for the rest of the shot.
      if (active_[s] >= 0 || (!recipe_.reuse_slots && used_[s])) continue;
      const std::size_t pick = rng_.below(visible.size());
      const int point = visible[pick];
      // Removes the pick by moving the last candidate into its place, so a point is tried at most
      // once per frame, even if its start fails.
      visible[pick] = visible.back();
      visible.pop_back();

      TrackTruth tr;
      tr.slot = slot;
      tr.first_frame = t;
      tr.end_frame = t;
      tr.point = point;
      TrackMotion& motion = motion_[s];
      motion.length = rng_.between(recipe_.min_track_length, recipe_.max_track_length);
      tr.drifting = rng_.chance(recipe_.drift_fraction);
      // The max keeps the range valid for short tracks: length 30 gives 2 to 10, length 5 just 2.
      // Onset, angle and speed are drawn for steady tracks too, so whether a track drifts does not
      // change these draws.
      const int onset = rng_.between(2, std::max(2, motion.length / 3));
      const double angle = rng_.uniform(0.0, 2.0 * std::numbers::pi);
      const double speed = rng_.uniform(recipe_.drift_min_px, recipe_.drift_max_px);
      tr.drift_onset = tr.drifting ? t + onset : 0;
      motion.drift_step = tr.drifting ? Eigen::Vector2d(speed * std::cos(angle), speed * std::sin(angle))
                                      : Eigen::Vector2d::Zero();
      // Added before observe, which looks the track up by index. After a failed start it can be
      // popped again, because no cell refers to it yet.
      shot_.tracks.push_back(tr);
      const int index = static_cast<int>(shot_.tracks.size()) - 1;
      if (!observe(index, t, TrackCell::kStart)) {
        shot_.tracks.pop_back();  // noise pushed the start out of the image
        continue;
      }
      active_[s] = index;
      used_[s] = true;
      busy_[static_cast<std::size_t>(point)] = true;
      ++live_;
    }
  }

  const SceneRecipe& recipe_;
  Shot& shot_;
  Random& rng_;
  std::vector<int> active_;       // per slot: live track or -1
  std::vector<bool> used_;        // per slot: ever held a track
  std::vector<TrackMotion> motion_;
  std::vector<bool> busy_;        // per point: followed by a live track
  // Number of active_ entries that are not -1; it has to change together with them, as
  // start_tracks compares it with the cap.
  int live_ = 0;
};

}  // namespace

const char* to_string(SceneKind kind) {
  switch (kind) {
    case SceneKind::general: return "general";
    case SceneKind::tripod: return "tripod";
    case SceneKind::planar: return "planar";
  }
  return "?";
}

const char* to_string(FocalModel model) { return model == FocalModel::zoom ? "zoom" : "fixed"; }

std::optional<SceneKind> scene_kind_named(std::string_view name) {
  // Matches exactly, case included, against to_string, so the names are spelled in one place. A
  // new kind must be added to this list to be found.
  for (const SceneKind kind : {SceneKind::general, SceneKind::tripod, SceneKind::planar})
    if (name == to_string(kind)) return kind;
  return std::nullopt;
}

// Returns the message of the first rule broken, or an empty string when the recipe is usable;
// make_shot turns a message into an exception.
std::string SceneRecipe::validate() const {
  if (frames < 1) return "frames must be at least 1";
  if (width < 1 || height < 1) return "image size must be positive";
  // The solve takes sizes as 16-bit values; tables past these bounds would
  // ask for gigabytes.
  if (width > 32767 || height > 32767) return "image size must be at most 32767 pixels";
  if (frames > 1000000 || slots > 1000000 || points > 10000000 || live_tracks > 1000000)
    return "frames, slots, points and live tracks must be at most 10^6, 10^6, 10^7 and 10^6";
  // Widened to 64 bits before multiplying, since a million frames by a million slots overflows 32
  // bits.
  if (std::int64_t{frames} * slots > (std::int64_t{1} << 24)) return "frames x slots must be at most 2^24 cells";
  // Written as a negated comparison so that NaN, which fails every comparison, is refused too; the
  // floating-point checks below do the same.
  if (!(focal > 0.0) || !(aspect > 0.0)) return "focal and aspect must be positive";
  if (!(zoom_range >= 0.0 && zoom_range < 0.9)) return "zoom_range must lie in [0, 0.9)";
  if (points < 0 || slots < 0 || live_tracks < 0) return "counts must not be negative";
  if (min_track_length < 1 || max_track_length < min_track_length) return "track lengths must satisfy 1 <= min <= max";
  if (!(noise_sigma >= 0.0)) return "noise_sigma must not be negative";
  if (!(outlier_fraction >= 0.0 && outlier_fraction <= 1.0) || !(drift_fraction >= 0.0 && drift_fraction <= 1.0))
    return "fractions must lie in [0, 1]";
  if (!(outlier_min_px >= 0.0 && outlier_max_px >= outlier_min_px)) return "outlier offsets must satisfy 0 <= min <= max";
  if (!(drift_min_px >= 0.0 && drift_max_px >= drift_min_px)) return "drift speeds must satisfy 0 <= min <= max";
  if (!(depth_min > 0.0 && depth_max > depth_min)) return "depths must satisfy 0 < min < max";
  if (!(ground_depth > 0.0)) return "ground_depth must be positive";
  // Checked for every scene kind, though make_cameras applies the tilt to planar scenes alone.
  if (!(tilt_degrees > 5.0 && tilt_degrees < 85.0)) return "tilt_degrees must lie in (5, 85)";
  return {};
}

// Where the point truly projects, without noise, drift or outlier offset. The cell must hold an
// observation, as an empty one has track index -1.
Eigen::Vector2d Shot::true_pixel(int frame, int slot) const {
  const TrackTruth& tr = tracks[static_cast<std::size_t>(cell_track[index(frame, slot)])];
  return cameras[static_cast<std::size_t>(frame)].project(points[static_cast<std::size_t>(tr.point)]);
}

TrackTable Shot::track_table() const {
  TrackTable table;
  table.first_frame = 0;
  table.end_frame = scene.frames;
  // The table's points are its slots per frame, not the scene's 3D points.
  table.points = scene.slots;
  table.cells = cells;
  return table;
}

std::size_t Shot::observation_count() const {
  std::size_t n = 0;
  for (const std::int32_t t : cell_track) n += t >= 0;
  return n;
}

Shot make_shot(const SceneRecipe& scene) {
  // Checked before anything is allocated or drawn, so later steps can rely on the recipe's ranges.
  if (const std::string why = scene.validate(); !why.empty()) throw std::invalid_argument("make_shot: " + why);
  Random rng(scene.seed);
  Shot shot;
  shot.scene = scene;
  shot.cameras = make_cameras(scene, rng);
  shot.points = make_points(scene, shot.cameras, rng);
  const std::size_t cells = static_cast<std::size_t>(scene.frames) * static_cast<std::size_t>(scene.slots);
  shot.cells.assign(cells, TrackCell{});
  // -1 marks a cell without an observation; observation_count relies on it.
  shot.cell_track.assign(cells, -1);
  shot.cell_flags.assign(cells, 0);
  TrackBuilder(scene, shot, rng).run();
  return shot;
}

SceneRecipe tripod_pan_scene() {
  SceneRecipe scene;
  scene.kind = SceneKind::tripod;
  scene.frames = 300;
  scene.width = 1920;
  scene.height = 1080;
  scene.focal = 1500.0;  // about 65 degrees across
  scene.points = 4000;
  scene.slots = 450;
  scene.live_tracks = 350;
  scene.min_track_length = 30;
  scene.max_track_length = 120;
  scene.noise_sigma = 0.3;
  scene.drift_fraction = 0.05;
  // Spread over 299 steps this is about 0.134 degrees a frame, or roughly 3.5 px near the image
  // centre at this focal length.
  scene.pan_degrees = 40.0;
  scene.pitch_degrees = 2.0;
  scene.roll_degrees = 1.0;
  return scene;
}

}  // namespace vistrel::support
