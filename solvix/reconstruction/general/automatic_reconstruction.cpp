/*
 * Scores pairs of keyframes in two passes to choose between three solves for a frame range, then
 * runs the chosen one. The first pass looks for a pair that a pure rotation fails to explain, the
 * second for a pair that a single plane fails to explain. A pass ends at its first such pair; a
 * pass without one runs the simpler solve and returns. Scores collect in one map, which the second
 * pass consults before scoring a pair and which the 3D solve receives.
 */
#include "solvix/reconstruction/general/automatic_reconstruction.h"

#include <stdexcept>
#include <utility>
#include <vector>

#include "solvix/math/log.h"
#include "solvix/reconstruction/general/reconstruction3d_stages.h"
#include "solvix/reconstruction/keyframe_indices.h"

namespace solvix {

namespace detail {

int automatic_reconstruction_with(const reconstruction3d_stages& stages, nview_reconstruction& r,
                                  std::uint64_t first_frame, std::uint64_t end_frame,
                                  const track_segment* segments,
                                  const track_segment* segments_end,
                                  const observation_cell* grid, std::uint64_t grid_columns,
                                  std::int64_t image_width, std::int64_t image_height,
                                  double focal, double cx, double cy, double aspect,
                                  std::uint32_t intrinsic_mode, reconstruction_parameters& params,
                                  std::mt19937& rng, const boost::function<void()>& progress) {
  log_printf("\nReconstructing images [%d, ..., %d)\n", static_cast<int>(first_frame),
             static_cast<int>(end_frame));
  if (first_frame >= end_frame) return -1;
  // The unsigned difference relies on the test above: with first_frame 12 and end_frame 10 it
  // would wrap to a huge count and pass. With self_calib_cameras at 5, the range [10, 14) has 4
  // frames and is refused.
  if (end_frame - first_frame < params.self_calib_cameras) {
    log_printf("Too few frames to reconstruct\n");
    return -1;
  }
  // Tested after the range, so an empty or short range returns -1 even when the frequency is 0.
  if (params.keyframe_frequency == 0)
    throw std::runtime_error("automatic_reconstruction(): keyframe_frequency must be at least 1");
  const std::vector<std::uint64_t> keyframes =
      keyframe_indices_at_least(first_frame, end_frame,
                                static_cast<double>(params.keyframe_frequency),
                                params.self_calib_cameras);
  const std::uint64_t n = keyframes.size();
  // A reference, not a copy: the doubling of keyframe_frequency below shows through both names.
  const reconstruction_parameters& p = params;
  const camera_intrinsics view{focal, cx, cy, aspect};
  initial_pair_map pair_map;

  // i and j are positions in keyframes, not frame numbers, and the map is keyed by the same
  // positions. Both views share one set of intrinsics. The generator is passed on by reference, so
  // changing the number or order of these calls can change later random draws.
  auto evaluate = [&](std::uint64_t i, std::uint64_t j, bool rotation) {
    return stages.evaluate_initial_pair(
        keyframes[i], keyframes[j], intrinsic_mode, view, view, segments, segments_end, grid,
        grid_columns, rotation, p.twoview_ransac_threshold, p.ransac_confidence,
        p.ransac_max_trials, p.twoview_outlier_threshold, p.twoview_sba_max_iterations,
        p.twoview_sba_loop_max_iterations, p.trial_log_status, p.initial_trial_min_points, rng,
        progress);
  };
  // Too few inliers leave the simpler model standing, however large the error. A negative
  // statistic decides whatever the threshold, while a NaN fails both comparisons and does not.
  // With a minimum of 20 and a threshold of 2, 30 inliers at 2.5 or at -1 decide; 15 inliers at
  // 2.5 do not.
  auto decides = [&p](const pair_score& s, double statistic, double threshold) {
    return s.inlier_count >= p.initial_trial_min_points &&
           (statistic < 0.0 || statistic > threshold);
  };

  std::vector<std::pair<std::uint64_t, std::uint64_t>> rotation_pairs, planar_pairs;
  // For n = 5 the rotation list becomes (0,1) (1,2) (2,3) (3,4) (0,2) (2,4) (0,4), and the planar
  // list is the same without (0,4). The bounds add to k instead of subtracting from n, which is
  // unsigned and would wrap at n = 0.
  for (std::uint64_t k = 0; k + 1 < n; ++k) rotation_pairs.emplace_back(k, k + 1);
  if (n > 2)
    for (std::uint64_t k = 0; k + 2 < n; k += 2) rotation_pairs.emplace_back(k, k + 2);
  for (std::uint64_t k = 0; k + 4 < n; k += 4) rotation_pairs.emplace_back(k, k + 4);
  for (std::uint64_t k = 0; k + 1 < n; ++k) planar_pairs.emplace_back(k, k + 1);
  for (std::uint64_t k = 0; k + 2 < n; k += 2) planar_pairs.emplace_back(k, k + 2);

  log_printf("\nSearch for rotation solve (threshold=%f) ... \n", p.rotation_solve_threshold);
  bool moved = false;
  for (const auto& [i, j] : rotation_pairs) {
    const pair_score s = evaluate(i, j, true);
    const double count = static_cast<double>(s.inlier_count);
    log_printf("(%d, %d): %d, (%.3f, %.3f, %.3f, %.3f), (%.3f, %.3f, %.3f)\n",
               static_cast<int>(keyframes[i]), static_cast<int>(keyframes[j]),
               static_cast<int>(s.inlier_count), s.planar_error, s.rotation_error,
               s.planar_median_error, s.displacement, count * s.planar_error,
               count * s.rotation_error, count * s.planar_median_error);
    pair_map.insert_or_assign({i, j}, s);
    if (decides(s, s.rotation_error, p.rotation_solve_threshold)) {
      moved = true;
      // Stopping here leaves the later pairs out of the map, so the planar pass may have to score
      // some of them itself.
      break;
    }
    // An empty boost::function throws when called, so progress must hold a target.
    progress();
  }
  if (!moved) {
    log_printf("\nStart rotation solve ...\n");
    log_printf("Double keyframe_frequency ...\n");
    // This changes the caller's params. The keyframe list above was built at the old frequency and
    // is not handed on; the rotation stage gets the frame range and the doubled value.
    params.keyframe_frequency *= 2;
    stages.rotation_reconstruction(r, first_frame, end_frame, segments, segments_end, grid,
                                   grid_columns, image_width, image_height, focal, cx, cy, aspect,
                                   intrinsic_mode, params, rng, progress);
    return 3;
  }

  log_printf("Non-rotation solve detected\n");
  log_printf("\nSearch for planar solve (threshold=%f) ... \n", p.planar_solve_threshold);
  bool deep = false;
  for (const auto& [i, j] : planar_pairs) {
    // The planar pairs all occur in the rotation list too, so a pair is found here if the first
    // pass reached it. Its planar_error is then reused, with no second evaluation or log line.
    const auto known = pair_map.find({i, j});
    pair_score s;
    if (known != pair_map.end()) {
      s = known->second;
    } else {
      s = evaluate(i, j, false);
      const double count = static_cast<double>(s.inlier_count);
      log_printf("(%d, %d): %d, (%.3f, %.3f, %.3f), (%.3f, %.3f, %.3f)\n",
                 static_cast<int>(keyframes[i]), static_cast<int>(keyframes[j]),
                 static_cast<int>(s.inlier_count), s.planar_error, s.rotation_error,
                 s.planar_median_error, count * s.planar_error, count * s.rotation_error,
                 count * s.planar_median_error);
      pair_map.emplace(keyframe_pair{i, j}, s);
    }
    if (decides(s, s.planar_error, p.planar_solve_threshold)) {
      deep = true;
      break;
    }
    progress();
  }
  if (!deep) {
    log_printf("\nStart planar solve ... \n");
    stages.planar_reconstruction(r, first_frame, end_frame, segments, segments_end, grid,
                                 grid_columns, image_width, image_height, focal, cx, cy, aspect,
                                 intrinsic_mode, params, rng, progress);
    return 2;
  }

  log_printf("Non-planar solve detected\n");
  log_printf("\nStart 3D solve ... \n");
  // The map is usually partial, since both passes stop at a deciding pair, so a given pair may be
  // absent. Its keys mean nothing without this same keyframes list.
  stages.nview_keyframe_reconstruction(keyframes, pair_map, r, first_frame, end_frame, segments,
                                       segments_end, grid, grid_columns, image_width,
                                       image_height, focal, cx, cy, aspect, intrinsic_mode,
                                       params, rng, progress);
  return 1;
}

}  // namespace detail

int automatic_reconstruction(nview_reconstruction& r, std::uint64_t first_frame,
                             std::uint64_t end_frame, const track_segment* segments,
                             const track_segment* segments_end, const observation_cell* grid,
                             std::uint64_t grid_columns, std::int64_t image_width,
                             std::int64_t image_height, double focal, double cx, double cy,
                             double aspect, std::uint32_t intrinsic_mode,
                             reconstruction_parameters& params, std::mt19937& rng,
                             const boost::function<void()>& progress) {
  // The empty braces select the default stages; the detail function takes them as a parameter so
  // that others can be put in their place.
  return detail::automatic_reconstruction_with({}, r, first_frame, end_frame, segments,
                                               segments_end, grid, grid_columns, image_width,
                                               image_height, focal, cx, cy, aspect,
                                               intrinsic_mode, params, rng, progress);
}

}  // namespace solvix
