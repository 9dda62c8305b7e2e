/*
 * Refines a planar reconstruction as camera poses plus one shared plane, and converts such a
 * reconstruction into a 3D one. The refinement copies cameras out in map order, runs the adjuster
 * and writes poses, intrinsics, normal and points back. The conversion rescales the translations,
 * then meets each point's viewing ray with the plane n . X = 1, which is n . X = 1/s in the new
 * units. Points without a usable intersection are dropped and logged as removed.
 */
#include "solvix/reconstruction/planar/planar_euclidean.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "solvix/math/camera_model.h"
#include "solvix/math/frame_stepping.h"
#include "solvix/math/log.h"
#include "solvix/optim/planar_adjusters/planar_adjusters.h"

namespace solvix {

int nview_bundle_adjustment_planar(nview_reconstruction& rec, const track_segment* segments,
                                   const observation_cell* grid, std::uint64_t grid_columns,
                                   std::uint32_t intrinsic_mode, std::uint64_t max_iterations,
                                   std::uint32_t log_level,
                                   const boost::function<void()>& progress) {
  const camera_model_id id =
      camera_model_of(intrinsic_mode, "nview_bundle_adjustment_planar(): unknown intrinsic_mode");
  if (rec.cameras.empty()) return 0;

  optim::planar_shared shared;
  shared.camera_model = id;
  // The shared intrinsics start from the first camera in frame order, while each record below also
  // carries its own camera's values.
  shared.intrinsics = rec.cameras.begin()->second.intrinsics();
  const auto& n = rec.plane_normal;
  // As two angles the normal can be refined without a separate unit-length constraint;
  // normal_of_angles turns them back afterwards.
  direction_to_angles(n[0], n[1], n[2], shared.theta, shared.phi);

  std::vector<std::size_t> keys;
  std::vector<optim::sba_planar_camera> cameras;
  for (const auto& [frame, camera] : rec.cameras) {
    keys.push_back(frame);
    optim::sba_planar_camera c;
    c.R = camera.rotation;
    c.t = camera.translation;
    c.intrinsics = camera.intrinsics();
    c.camera_model = id;
    // Holding the reference pose pins the world frame, which could otherwise rotate and shift
    // together with the cameras and the plane.
    c.pose_free = frame == rec.ref0_index ? 0 : 1;
    cameras.push_back(c);
  }
  optim::sba_2d_problem problem(keys.data(), keys.data() + keys.size());
  problem.build_observations(rec.points2d_tracks.data(),
                             rec.points2d_tracks.data() + rec.points2d_tracks.size(), segments,
                             rec.points2d_tracks.data(), rec.points2d.data(), grid, grid_columns);
  optim::planar_bundle_adjuster adjuster;
  const std::int32_t level = static_cast<std::int32_t>(log_level);
  optim::solve_nview_planar(adjuster, problem, shared, cameras.data(), true, max_iterations,
                            &level, progress);
  // Nothing in rec has been written yet, so a failed adjustment leaves it as it was.
  if (adjuster.error_flag) return -1;

  const auto normal = optim::normal_of_angles(adjuster.intrinsics.theta, adjuster.intrinsics.phi);
  std::copy(normal.begin(), normal.end(), rec.plane_normal.begin());
  std::size_t i = 0;
  for (auto& entry : rec.cameras) {
    const optim::sba_planar_camera& c = adjuster.cameras[i++];
    nview_camera& camera = entry.second;
    camera.rotation = c.R;
    camera.translation = c.t;
    camera.focal = c.intrinsics.focal;
    camera.cx = c.intrinsics.cx;
    camera.cy = c.intrinsics.cy;
    camera.aspect = c.intrinsics.aspect;
  }
  const double* points = adjuster.parameters.data() + adjuster.reduced_order();
  // Excluded points are written back like the others, flagged, and removed together after the
  // loop, so p stays valid throughout.
  std::vector<std::uint32_t> flags(rec.points2d.size(), 0);
  for (std::size_t p = 0; p < rec.points2d.size(); ++p) {
    rec.points2d[p] = {points[2 * p], points[2 * p + 1]};
    if (adjuster.excluded[p] != 1) continue;
    flags[p] = 1;
    log_printf("Rejected by SBA: %d\n", static_cast<int>(rec.points2d_tracks[p]));
  }
  rec.remove_flagged_2d_points(flags.data(), removed_by_bundle_adjustment);
  return 0;
}

// Returns the number of dropped points, or -1 with rec unchanged when the reference camera is
// missing or the chosen translation has no usable length.
std::int64_t convert_planar_to_3d(nview_reconstruction& rec, const track_segment* segments) {
  const std::size_t K = rec.cameras.size();
  const auto reference = rec.find_camera(rec.ref0_index);
  if (reference == rec.cameras.end()) return -1;
  const auto i = static_cast<std::size_t>(std::distance(rec.cameras.begin(), reference));
  // Takes whichever end of the sequence lies farther from the reference by position. With five
  // cameras, positions 0 and 1 pick the last camera, and 2 to 4 pick the first. A single camera
  // picks itself.
  const auto second = i >= K / 2 ? rec.cameras.begin() : std::prev(rec.cameras.end());
  const auto& t1 = second->second.translation;
  const double s = std::sqrt(t1[0] * t1[0] + t1[1] * t1[1] + t1[2] * t1[2]);
  // The first test also fails for NaN, the second stops infinity; s is a divisor below.
  if (!(s > 1e-12) || !std::isfinite(s)) return -1;

  // From here on the translations are in units of s, so the code below multiplies by s where it
  // needs the old ones.
  for (auto& entry : rec.cameras)
    for (double& v : entry.second.translation) v /= s;
  const auto& n = rec.plane_normal;
  std::vector<std::array<double, 3>> points;
  std::vector<removal_record> dropped;
  points.reserve(rec.points2d.size());
  for (std::size_t p = 0; p < rec.points2d.size(); ++p) {
    const std::uint64_t track = rec.points2d_tracks[p];
    // The first camera at or after the track's start: with cameras 0, 5 and 10, a track starting
    // at 3 uses camera 5. If there is none, the point is dropped.
    const auto c = rec.cameras.lower_bound(
        static_cast<std::size_t>(std::max(segments[track].first_frame, 0)));
    double X[3] = {0.0, 0.0, 0.0};
    bool kept = false;
    if (c != rec.cameras.end()) {
      const double* R = c->second.rotation.data();
      const double* t = c->second.translation.data();
      const double P[3] = {rec.points2d[p].first, rec.points2d[p].second, 1.0};
      double H[9];
      // Rebuilds the plane homography R + t n^T with the old translation, because the plane
      // coordinates were solved at that scale.
      for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) H[3 * r + k] = R[3 * r + k] + s * t[r] * n[k];
      const double w = H[6] * P[0] + H[7] * P[1] + H[8];
      const double ray[3] = {(H[0] * P[0] + H[1] * P[1] + H[2]) / w,
                             (H[3] * P[0] + H[4] * P[1] + H[5]) / w, 1.0};
      double m[3];
      mat3_mul_vec3(R, n.data(), m);
      // Puts X = R^T (depth * ray - t) into n . X = 1/s and solves for depth, with m = R n. For R
      // = I, n = (0, 0, 1), old t = (2, 0, 0) and point (0, 0): s = 2, ray = (2, 0, 1), depth =
      // 0.5 and X = (0, 0, 0.5).
      const double depth = (m[0] * t[0] + m[1] * t[1] + m[2] * t[2] + 1.0 / s) /
                           (m[0] * ray[0] + m[1] * ray[1] + m[2] * ray[2]);
      // A negative depth lies behind the camera. NaN fails the comparison, and a ray parallel to
      // the plane gives a non-finite depth.
      if (depth >= 0.0 && std::isfinite(depth)) {
        const double q[3] = {depth * ray[0] - t[0], depth * ray[1] - t[1], depth * ray[2] - t[2]};
        // Indexes R by column, which applies its transpose and so inverts x = R X + t.
        for (int k = 0; k < 3; ++k) X[k] = R[k] * q[0] + R[3 + k] * q[1] + R[6 + k] * q[2];
        kept = std::isfinite(X[0]) && std::isfinite(X[1]) && std::isfinite(X[2]);
      }
    }
    if (kept)
      points.push_back({X[0], X[1], X[2]});
    else
      dropped.push_back({track, removed_for_negative_depth});
  }

  std::vector<std::uint64_t> dropped_tracks;
  for (const removal_record& d : dropped) dropped_tracks.push_back(d.track);
  rec.points3d_tracks.clear();
  // Needs both track lists ascending; dropped follows the order of points2d_tracks. The surviving
  // tracks then line up one to one with the points pushed above.
  std::set_difference(rec.points2d_tracks.begin(), rec.points2d_tracks.end(),
                      dropped_tracks.begin(), dropped_tracks.end(),
                      std::back_inserter(rec.points3d_tracks));
  rec.points3d = std::move(points);
  rec.points2d.clear();
  rec.points2d_tracks.clear();
  // These assignments replace the 3D log, so they come before the new drops are added.
  rec.removed3d_tracks = rec.removed2d_tracks;
  rec.removed3d_reasons = rec.removed2d_reasons;
  rec.removed2d_tracks.clear();
  rec.removed2d_reasons.clear();
  rec.add_removed_points(dropped.data(), dropped.data() + dropped.size());
  rec.mode = mode_euclidean;
  // The camera whose translation now has length 1 becomes the second reference.
  rec.ref1_index = second->first;
  return static_cast<std::int64_t>(dropped.size());
}

}  // namespace solvix
