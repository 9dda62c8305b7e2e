/*
 * Refines a whole rotation-only reconstruction and cleans up its rays. The driver at the end
 * adjusts all cameras and rays, removes rays that reproject badly, tries to win back removed ones,
 * and adjusts again when enough came back. The functions before it adapt shared 2D outlier code to
 * rays stored as two angles, by supplying the conversions between angles and direction vectors.
 * All stages work in place on the same reconstruction, so each sees what the one before it left.
 */
#include <cmath>
#include <vector>

#include "solvix/math/frame_stepping.h"
#include "solvix/math/log.h"
#include "solvix/math/remove_by_key.h"
#include "solvix/optim/point_direction_problem.h"
#include "solvix/reconstruction/outliers_2d.h"
#include "solvix/reconstruction/rotation_bundle_adjustment.h"

namespace solvix {

std::uint64_t* remove_by_flag(std::uint64_t* first, std::uint64_t* last,
                              const std::uint32_t* flags, std::uint32_t value) {
  return remove_by_key(first, last, flags, value);
}

// Refines one direction seen in n views, starting from (x0, y0). matrices holds nine doubles per
// view and intrinsics one entry per view, both in the order of u and v. The whole problem is
// returned, so the caller reads the solution and the solver's state from it.
optim::point_direction_problem refine_point(std::size_t n, strided_view u, strided_view v,
                                            const double* matrices,
                                            const camera_intrinsics* intrinsics, double x0,
                                            double y0, std::uint64_t max_iterations,
                                            std::uint32_t log_level,
                                            const boost::function<void()>& progress) {
  optim::point_direction_problem problem(static_cast<std::int32_t>(log_level), progress);
  // Must come before the copies, which write into storage that is already sized.
  problem.resize(n);
  for (std::size_t j = 0; j < n; ++j) problem.observations[j] = {u[j], v[j]};
  std::copy(matrices, matrices + 9 * n, problem.matrices.begin());
  std::copy(intrinsics, intrinsics + n, problem.intrinsics.begin());
  problem.solve(x0, y0, max_iterations);
  return problem;
}

namespace {

// The conversion that makes the shared 2D outlier code work on this reconstruction: it expands a
// stored angle pair into the three-component direction that the code rotates and projects.
void lift_ray(const std::pair<double, double>& angles, double* d) {
  angles_to_direction(angles.first, angles.second, d);
}

}  // namespace

// Tests the rays against a single frame: row is that frame's row of the grid, and k and R are its
// camera.
std::size_t reject_by_reprojection_rotation(const std::uint64_t* tracks,
                                            const std::pair<double, double>* points,
                                            std::size_t count, std::uint32_t* flags,
                                            const track_segment* segments,
                                            const observation_cell* row, std::size_t frame,
                                            const camera_intrinsics& k, const double* R,
                                            double threshold) {
  return reject_by_reprojection_2d(tracks, points, count, flags, segments, row, frame, k, R,
                                   threshold, lift_ray);
}

// Checks the rays against the cameras as they stand, so it belongs after an adjustment. Returns
// the number removed.
std::size_t remove_outliers_rotation(nview_reconstruction& reconstruction,
                                     const track_segment* segments, const observation_cell* grid,
                                     std::uint64_t grid_columns, double threshold) {
  const std::size_t removed =
      remove_outliers_2d(reconstruction, segments, grid, grid_columns, threshold, lift_ray);
  log_printf("[Rotation] Removed %d outliers.\n", static_cast<int>(removed));
  return removed;
}

std::size_t reclaim_2d_outliers_rotation(nview_reconstruction& reconstruction,
                                         const track_segment* segments,
                                         const observation_cell* grid,
                                         std::uint64_t grid_columns, double threshold,
                                         std::uint64_t max_iterations, std::uint32_t log_level,
                                         const boost::function<void()>& progress) {
  // The ray kept is the start's, the first observation lifted.
  const std::size_t recovered = reclaim_2d_outliers(
      reconstruction, segments, grid, grid_columns, threshold, max_iterations, log_level,
      progress, [](const double* W, double, double) {
        // Converts the direction W back to the angle pair in which points2d stores its rays; the
        // two unnamed arguments are ignored.
        double el, az;
        direction_to_angles(W[0], W[1], W[2], el, az);
        return std::pair<double, double>{el, az};
      });
  log_printf("[Rotation] Recovered %d 2D outliers.\n", static_cast<int>(recovered));
  return recovered;
}

// Returns 0 on success and -1 when either adjustment fails. A failure of the second one leaves the
// earlier removals and recoveries in the reconstruction; nothing is rolled back.
int multiview_bundle_adjustment_rotation(nview_reconstruction& reconstruction,
                                         const track_segment* segments,
                                         const observation_cell* grid,
                                         std::uint64_t grid_columns,
                                         std::uint32_t intrinsic_mode,
                                         const reconstruction_parameters& params,
                                         const boost::function<void()>& progress) {
  log_printf("\n[Rotation] Multi-view bundle adjustment (%d points, %d views): ",
             static_cast<int>(reconstruction.points2d.size()),
             static_cast<int>(reconstruction.cameras.size()));
  for (const auto& entry : reconstruction.cameras)
    log_printf("%d, ", static_cast<int>(entry.first));
  log_printf("\n");
  // Runs before the outlier test because that test measures rays against the cameras: with
  // unrefined cameras, good rays could exceed the threshold.
  if (nview_bundle_adjustment_rotation(reconstruction, segments, grid, grid_columns,
                                       intrinsic_mode, params.nview_euclidean_sba_max_iterations,
                                       params.lm_log_status, progress) < 0)
    return -1;

  const double threshold = params.planar_outlier_threshold;
  log_printf("\n[Rotation] Removing outliers (threshold: %f)\n", threshold);
  // The same threshold serves removal and recovery, so both judge a ray by one measure.
  remove_outliers_rotation(reconstruction, segments, grid, grid_columns, threshold);

  // Counted after the removal and before the recovery, so the ratio below relates recovered rays
  // to those that survived.
  const std::size_t points = reconstruction.points2d.size();
  const std::size_t recovered = reclaim_2d_outliers_rotation(
      reconstruction, segments, grid, grid_columns, threshold,
      params.reclaim_3d_outlier_max_iterations, params.reclaim_log_status, progress);
  // With 1000 surviving rays and a ratio of 0.1, 100 recovered rays trigger a second adjustment
  // and 99 do not. The comparison includes equality, so a ratio of 0 triggers it even when nothing
  // was recovered.
  if (static_cast<double>(recovered) >=
      static_cast<double>(points) * params.reoptimize_after_reclaim_ratio) {
    log_printf(
        "[Rotation] Restart multi-view bundel adjustment because too many new point are "
        "recovered (%d)\n",
        static_cast<int>(recovered));
    // Recovered rays had no part in the first adjustment, so cameras and rays are solved again
    // with them included. This happens at most once, and no outlier pass follows it.
    if (nview_bundle_adjustment_rotation(reconstruction, segments, grid, grid_columns,
                                         intrinsic_mode,
                                         params.nview_euclidean_sba_max_iterations,
                                         params.lm_log_status, progress) < 0)
      return -1;
  }
  return 0;
}

}  // namespace solvix
