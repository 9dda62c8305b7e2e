/*
 * Explains the matches between two frames by a rotation alone, then starts a reconstruction from
 * it. The computation picks a RANSAC by intrinsic mode, rescales the focal lengths it left open,
 * and refines rotation and focal lengths in a two-camera adjustment over the inliers. The
 * initialisation gathers the matches of two frames, runs that computation, and turns the result
 * into a pixel homography against which every match is tested again. The reconstruction is written
 * only after the computation has succeeded.
 */
#include "solvix/reconstruction/twoview_rotation.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "solvix/math/camera_model.h"
#include "solvix/math/frame_stepping.h"
#include "solvix/math/log.h"
#include "solvix/math/rotation3_2point.h"
#include "solvix/math/rotation3_fl2_3point.h"
#include "solvix/math/two_frame_correspondences.h"
#include "solvix/optim/homography_point_problem.h"
#include "solvix/optim/sba_rotation_drivers.h"
#include "solvix/twoview/denormalize_3x3.h"

namespace solvix {

// focal_a and focal_b are both starting values and results. A failed RANSAC leaves them and
// rotation untouched, but after a failed adjustment they hold the RANSAC estimate.
int twoview_computation_rotation(double* rotation, double& focal_a, double& focal_b,
                                 std::uint64_t n, const std::pair<double, double>* points_a,
                                 const std::pair<double, double>* points_b, double cx_a,
                                 double cy_a, double aspect_a, double cx_b, double cy_b,
                                 double aspect_b, std::uint32_t intrinsic_mode, double threshold,
                                 double confidence, std::uint64_t max_trials,
                                 std::uint64_t max_iterations, std::uint32_t log_level,
                                 std::mt19937& rng, const boost::function<void()>& progress) {
  // Relies on a pair keeping its two doubles side by side, so that point i is found at a[2 * i]
  // and a[2 * i + 1].
  const auto* a = reinterpret_cast<const double*>(points_a);
  const auto* b = reinterpret_cast<const double*>(points_b);
  const rotation_estimation_input in{n,       {a, 0},   {a, 1},    {b, 0},    {b, 1},
                                     focal_a, cx_a,     cy_a,      aspect_a,  focal_b,
                                     cx_b,    cy_b,     aspect_b,  threshold, max_trials,
                                     confidence};
  std::vector<std::uint32_t> inliers;
  switch (intrinsic_mode) {
    case intrinsic_focal_known: {
      rotation3_est_2view_2point_ransac est(in, rng);
      if (est.result.status != ransac_status::success) {
        log_printf("twoview_computation_rotation(): rotation3_est_2view_2point_ransac failed\n");
        return -1;
      }
      std::copy(est.rotation.begin(), est.rotation.end(), rotation);
      inliers.swap(est.result.inliers);
      break;
    }
    case intrinsic_shared_focal: {
      rotation3_fl_est_2view_2point_ransac est(in, rng);
      if (est.result.status != ransac_status::success) {
        log_printf("twoview_computation_rotation(): rotation3_fl_est_2view_2point_ransac failed\n");
        return -2;
      }
      // The factor is relative to the focal lengths passed in and is common to both, so their
      // ratio stays: 1000 and 1200 with a factor of 1.1 become 1100 and 1320.
      focal_a *= est.focal_factor;
      focal_b *= est.focal_factor;
      std::copy(est.rotation.begin(), est.rotation.end(), rotation);
      inliers.swap(est.result.inliers);
      break;
    }
    case intrinsic_focal_per_frame: {
      rotation3_fl2_est_2view_3point_ransac est(in, rng);
      if (est.result.status != ransac_status::success) {
        log_printf("twoview_computation_rotation(): rotation3_fl2_est_2view_3point_ransac failed\n");
        return -3;
      }
      focal_a *= est.focal_factor1;
      focal_b *= est.focal_factor2;
      std::copy(est.rotation.begin(), est.rotation.end(), rotation);
      inliers.swap(est.result.inliers);
      break;
    }
    default:
      log_printf("twoview_computation_rotation(): unknown intrinsic_mode (%d)\n",
                 static_cast<int>(intrinsic_mode));
      throw std::runtime_error("twoview_computation_rotation(): unknown intrinsic_mode");
  }

  // Counted first because the problem is sized on construction. The test must stay the same as in
  // the filling loop, or k would run past m or leave slots unfilled.
  std::uint64_t m = 0;
  for (std::uint64_t i = 0; i < n; ++i) m += (inliers[i] == 1);
  optim::rotation_pair_problem pair(m);
  std::uint64_t k = 0;
  for (std::uint64_t i = 0; i < n; ++i) {
    if (inliers[i] != 1) continue;
    // Uses the focal length already rescaled by RANSAC, so the starting rays agree with the
    // cameras given to the adjuster. A rotation reveals no depth, hence two angles per point; the
    // observations stay in pixels.
    const double u = (points_a[i].first - cx_a) / focal_a;
    const double v = (points_a[i].second - cy_a) / (focal_a * aspect_a);
    direction_to_angles(u, v, 1.0, pair.angles()[2 * k], pair.angles()[2 * k + 1]);
    pair.observations0()[2 * k] = points_a[i].first;
    pair.observations0()[2 * k + 1] = points_a[i].second;
    pair.observations1()[2 * k] = points_b[i].first;
    pair.observations1()[2 * k + 1] = points_b[i].second;
    ++k;
  }

  const camera_model_id id =
      camera_model_of(intrinsic_mode, "twoview_computation_rotation(): unknown intrinsic_mode");
  const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  // View a starts as the identity and view b with the RANSAC rotation. Only view b's rotation is
  // read back, so the result is relative to view a as long as that one stays the identity.
  const optim::rotation_camera_block blocks[2] = {
      {{focal_a, cx_a, cy_a, aspect_a}, id, identity, 0},
      {{focal_b, cx_b, cy_b, aspect_b}, id, rotation, 1}};
  const shared_intrinsics shared{{focal_a, cx_a, cy_a, aspect_a}, id};
  optim::rotation_bundle_adjuster adjuster;
  optim::solve_rotation_pair(adjuster, pair, shared, blocks, true, max_iterations, &log_level,
                             progress);
  if (adjuster.error_flag) {
    log_printf("twoview_computation_rotation(): bundle adjustment solver failed\n");
    return -4;
  }
  focal_a = adjuster.cameras[0].intrinsics.focal;
  focal_b = adjuster.cameras[1].intrinsics.focal;
  std::copy(adjuster.cameras[1].rotation.begin(), adjuster.cameras[1].rotation.end(), rotation);
  return 0;
}

int twoview_initialization_rotation(nview_reconstruction& reconstruction, std::uint64_t frame_a,
                                    std::uint64_t frame_b, double focal_a, double cx_a,
                                    double cy_a, double aspect_a, double focal_b, double cx_b,
                                    double cy_b, double aspect_b, std::uint32_t intrinsic_mode,
                                    const track_segment* segments,
                                    const track_segment* segments_end,
                                    const observation_cell* grid, std::uint64_t grid_columns,
                                    double threshold, double confidence, std::uint64_t max_trials,
                                    std::uint64_t max_iterations, std::uint32_t log_level,
                                    std::mt19937& rng, const boost::function<void()>& progress) {
  // Everything that belongs to a view has to be swapped with its frame index. Frames 7 and 3
  // become a = 3 and b = 7, each still with its own intrinsics.
  if (frame_a > frame_b) {
    std::swap(frame_a, frame_b);
    std::swap(focal_a, focal_b);
    std::swap(cx_a, cx_b);
    std::swap(cy_a, cy_b);
    std::swap(aspect_a, aspect_b);
  }
  // Sized by the table, so a table with several live tracks per column
  // cannot overrun.
  const std::size_t capacity = static_cast<std::size_t>(segments_end - segments);
  std::vector<std::uint64_t> tracks(capacity);
  std::vector<std::pair<double, double>> pa(capacity), pb(capacity);
  // The grid has one row of grid_columns cells per frame: with 100 columns, frame 2 starts at cell
  // 200. Entry i of tracks, pa and pb describes the same match.
  const std::uint64_t* end = gather_two_frame_correspondences(
      static_cast<std::int32_t>(frame_a), static_cast<std::int32_t>(frame_b), segments,
      segments_end, grid + frame_a * grid_columns, grid + frame_b * grid_columns, tracks.data(),
      pa.data(), pb.data());
  const std::uint64_t n = static_cast<std::uint64_t>(end - tracks.data());

  double R[9];
  const int result = twoview_computation_rotation(
      R, focal_a, focal_b, n, pa.data(), pb.data(), cx_a, cy_a, aspect_a, cx_b, cy_b, aspect_b,
      intrinsic_mode, threshold, confidence, max_trials, max_iterations, log_level, rng,
      progress);
  if (result < 0) return result;

  double H[9];
  // Must follow the computation, which has updated the local focal lengths by reference; H and the
  // cameras stored below use these refined values.
  denormalize_3x3(R, focal_a, focal_a * aspect_a, cx_a, cy_a, focal_b, focal_b * aspect_b, cx_b,
                  cy_b, H);
  const std::int32_t quiet = 3;
  optim::homography_point_problem correction(quiet, progress);
  const double t2 = threshold * threshold;
  std::vector<std::pair<double, double>> angles;
  std::vector<std::uint64_t> kept, rejected;
  // Tests all n matches, not just the RANSAC inliers, so the final rotation can regain a match or
  // lose one.
  for (std::uint64_t i = 0; i < n; ++i) {
    optim::homography_point_correction(correction, pa[i].first, pa[i].second, pa[i].first,
                                       pa[i].second, pb[i].first, pb[i].second, 1.0, 1.0, 1.0,
                                       1.0, H, 3);
    const double* f = correction.f;
    const double ra = f[0] * f[0] + f[1] * f[1];
    const double rb = f[2] * f[2] + f[3] * f[3];
    // Each view must pass on its own. With a threshold of 2, residuals (1, 1) give 2 <= 4 and
    // pass, but (2, 1) in the other view gives 5 and rejects the match.
    if (!correction.error_flag && ra <= t2 && rb <= t2) {
      // The ray comes from the corrected position in view a, not from the measured pixel.
      const double u = (correction.uv[0] - cx_a) / focal_a;
      const double v = (correction.uv[1] - cy_a) / (focal_a * aspect_a);
      double e, az;
      direction_to_angles(u, v, 1.0, e, az);
      angles.emplace_back(e, az);
      kept.push_back(tracks[i]);
    } else {
      rejected.push_back(tracks[i]);
    }
  }

  reconstruction.mode = mode_rotation_only;
  reconstruction.ref0_index = frame_a;
  reconstruction.ref1_index = ~std::uint64_t{0};
  const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const double zero[3] = {0, 0, 0};
  double block[12];
  std::copy(identity, identity + 9, block);
  std::copy(zero, zero + 3, block + 9);
  reconstruction.cameras[frame_a] = nview_camera(0, {focal_a, cx_a, cy_a, aspect_a}, block);
  // Only the nine rotation entries are replaced; the last three keep the zero translation set for
  // the first camera.
  std::copy(R, R + 9, block);
  reconstruction.cameras[frame_b] = nview_camera(0, {focal_b, cx_b, cy_b, aspect_b}, block);
  // Rays and track ids were appended together, so equal indices belong together in the two lists.
  reconstruction.points2d = std::move(angles);
  reconstruction.points2d_tracks = std::move(kept);
  reconstruction.removed2d_tracks = rejected;
  reconstruction.removed2d_reasons.assign(rejected.size(), removed_by_two_view_initialisation);
  // Read from the reconstruction because angles has been moved from. The result is 0 when no match
  // passes the test.
  return static_cast<int>(reconstruction.points2d.size());
}

}  // namespace solvix
