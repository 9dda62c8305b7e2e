/*
 * Drives the planar solve from the start pair to the finished 3D reconstruction, with rec as the
 * state that passes from step to step. The order is fixed by rec's mode: the keyframe loop works
 * on homographies, self-calibration turns them into poses with a plane normal, and the lift makes
 * the general form that the last two passes take. Within the loop each frame is inserted, adjusted
 * and filtered before the next one is chained onto it. Where a step's failure ends the solve, the
 * result is -1 and rec keeps what was done so far.
 */
#include "solvix/reconstruction/planar/planar_reconstruction.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "solvix/math/log.h"
#include "solvix/optim/nview_bundle_adjustment.h"
#include "solvix/reconstruction/keyframe_indices.h"
#include "solvix/reconstruction/nonkeyframe/nonkeyframe_reconstruction.h"
#include "solvix/reconstruction/planar/homography_bundle_adjustment.h"
#include "solvix/reconstruction/planar/planar_euclidean.h"
#include "solvix/reconstruction/planar/planar_initialization.h"
#include "solvix/reconstruction/planar/planar_outliers.h"
#include "solvix/reconstruction/planar/planar_self_calibration.h"

namespace solvix {

namespace {

// heading is a format string and must take two %d, the point count first and then the view count.
// The camera frames follow on the same line.
void log_views(const char* heading, const nview_reconstruction& rec) {
  log_printf(heading, static_cast<int>(rec.points2d.size()), static_cast<int>(rec.cameras.size()));
  for (const auto& entry : rec.cameras) log_printf("%d, ", static_cast<int>(entry.first));
  log_printf("\n");
}

}  // namespace

int planar_reconstruction(nview_reconstruction& rec, std::uint64_t first, std::uint64_t end,
                          const track_segment* segments, const track_segment* segments_end,
                          const observation_cell* grid, std::uint64_t grid_columns, std::int64_t,
                          std::int64_t, double focal, double cx, double cy, double aspect,
                          std::uint32_t intrinsic_mode, reconstruction_parameters& params,
                          std::mt19937& rng, const boost::function<void()>& progress) {
  // Adding to first avoids the unsigned wrap that end - first would give for an end below first.
  // With first = 10 and end = 11, 12 > 11 returns 0.
  if (first + 2 > end) return 0;
  const std::uint64_t frequency = params.keyframe_frequency;
  if (frequency == 0)
    throw std::runtime_error("planar_reconstruction(): keyframe_frequency must be at least 1");
  const camera_intrinsics initial{focal, cx, cy, aspect};
  // Held to the last frame of a short range: first 0, spacing 10 and end 8 give 7.
  const std::uint64_t second = std::min(first + frequency, end - 1);
  log_printf("\n[Planar] Projective two-view initialization from image pair (%d, %d)\n",
             static_cast<int>(first), static_cast<int>(second));
  if (twoview_initialization_planar(rec, first, second, initial, initial, segments, segments_end,
                                    grid, grid_columns, params.twoview_ransac_threshold_planar,
                                    params.ransac_confidence, params.ransac_max_trials,
                                    params.twoview_sba_max_iterations, params.lm_log_status, rng,
                                    progress) < 0)
    return -1;

  // The keyframes after `second`, the last frame of the range always one.
  std::vector<std::uint64_t> keyframes;
  build_keyframe_indices(second, end, static_cast<double>(frequency), keyframes);
  // The list starts with second, which has its camera from the start pair already and must not be
  // inserted again.
  keyframes.erase(keyframes.begin());

  const double threshold = params.planar_outlier_threshold;
  // Captures rec by reference, so each call refines the cameras and points as they are at that
  // moment.
  auto adjust = [&] {
    return nview_bundle_adjustment_homography(rec, segments, grid, grid_columns,
                                              params.nview_euclidean_sba_max_iterations,
                                              params.lm_log_status, progress);
  };
  // Keyframes go in ascending order, as each is chained onto the last camera before it and
  // inherits that camera's error.
  for (const std::uint64_t k : keyframes) {
    log_printf("\n[Planar] Reconstructing keyframe %d\n", static_cast<int>(k));
    if (keyframe_insertion_planar(rec, k, segments, segments_end, grid, grid_columns, initial,
                                  params.keyframe_ransac_threshold, params.ransac_max_trials,
                                  params.ransac_confidence, params.keyframe_max_iterations,
                                  params.lm_log_status, rng, progress) < 0)
      return -1;
    log_views("\n[Planar] Homography bundle adjustment (%d points, %d views): ", rec);
    if (adjust() < 0) return -1;
    log_printf("\n[Planar] Removing outliers (threshold: %f)\n", threshold);
    remove_outliers_planar(rec, segments, grid, grid_columns, threshold);
    // Counted after the removal and before the recovery, so the ratio compares recovered points
    // with those that survived.
    const std::size_t points = rec.points2d.size();
    const std::size_t recovered = reclaim_2d_outliers_planar(
        rec, segments, grid, grid_columns, threshold, params.reclaim_3d_outlier_max_iterations,
        params.reclaim_log_status, progress);
    // With 200 surviving points and a ratio of 0.1, 20 recovered points start a second adjustment.
    // Without any points left, 0 >= 0 starts it as well.
    if (static_cast<double>(recovered) >=
        static_cast<double>(points) * params.reoptimize_after_reclaim_ratio) {
      log_printf(
          "[Planar] Restart bundle adjustment because too many new point are recovered (%d)\n",
          static_cast<int>(recovered));
      if (adjust() < 0) return -1;
    }
    progress();
  }

  log_printf("\n[Planar] Self-calibration\n");
  // Rewrites rec in place: cameras change from homographies to poses, so no homography step can
  // follow.
  if (planar_self_calibration(rec, intrinsic_mode) < 0) return -1;
  log_views("\n[Planar] Euclidean bundle adjustment (%d points, %d views): ", rec);
  nview_bundle_adjustment_planar(rec, segments, grid, grid_columns, intrinsic_mode,
                                 params.nview_euclidean_sba_max_iterations, params.lm_log_status,
                                 progress);
  // With only the start pair, self-calibration has no third view by which to tell its two
  // candidate planes apart, so the solve ends here, after rec has already changed mode.
  if (rec.cameras.size() < 3) return -1;

  log_printf("\n[Planar] Convert planar reconstruction to 3D\n");
  const std::int64_t behind = convert_planar_to_3d(rec, segments);
  if (behind < 0) return -1;
  log_printf("[Planar] %d points with negative depth detected and removed\n",
             static_cast<int>(behind));
  log_printf("[Planar] ref0_index: %d; ref1_index: %d\n", static_cast<int>(rec.ref0_index),
             static_cast<int>(rec.ref1_index));
  // Runs after the lift because it works on general 3D points and needs the reference cameras that
  // the lift has set.
  optim::nview_bundle_adjustment(&rec, segments, grid, grid_columns, cx, cy, aspect,
                                 intrinsic_mode, &params, progress);
  // Gets the whole frame range again, not only the keyframes, and comes last so that it builds on
  // the adjusted keyframe cameras.
  nonkeyframe_reconstruction(rec, first, end, segments, segments_end, grid, grid_columns, focal,
                             cx, cy, aspect, intrinsic_mode, params, progress);
  return 0;
}

}  // namespace solvix
