/*
 * Sets up a sparse adjustment problem from the cameras, points and observations of a
 * reconstruction, solves it and writes the result back. Writing starts only after the solver has
 * succeeded, so the -1 returns leave rec as it was. Cameras are matched by position: keys, cameras
 * and the solver's cameras follow the iteration order of rec.cameras, which must not change in
 * between.
 */
#include <memory>
#include <vector>

#include "solvix/math/log.h"
#include "solvix/optim/nview_bundle_adjustment.h"
#include "solvix/optim/nview_rejection.h"
#include "solvix/optim/sba_adjusters.h"

namespace solvix::optim {

int nview_bundle_adjustment_euclidean(nview_reconstruction& rec, const track_segment* segments,
                                      const observation_grid_entry* grid,
                                      std::size_t grid_columns,
                                      const camera_intrinsics& intrinsics,
                                      std::uint32_t camera_model, double /*robust_sigma*/,
                                      std::uint64_t max_iterations, std::uint32_t log_level,
                                      const boost::function<void()>& progress) {
  if (max_iterations == 0) return 0;
  // Nothing to adjust without cameras.
  if (rec.cameras.empty()) return 0;

  std::vector<std::size_t> keys;
  std::vector<sba_euclidean_camera> cameras;
  keys.reserve(rec.cameras.size());
  cameras.reserve(rec.cameras.size());
  for (const auto& [key, cam] : rec.cameras) {
    // Mode 0 holds the camera, 1 keeps its translation at unit length, 2 frees it. With ref0_index
    // 3 and ref1_index 5, the keys 3, 5, 8 get 0, 1, 2. ref0_index is tested first and wins if
    // both are equal.
    const std::uint64_t mode = key == rec.ref0_index ? 0 : key == rec.ref1_index ? 1 : 2;
    // A direction camera without a translation has no direction to keep.
    if (mode == 1 && cam.translation[0] == 0.0 && cam.translation[1] == 0.0 &&
        cam.translation[2] == 0.0)
      return -1;
    keys.push_back(key);
    cameras.emplace_back(cam.rotation.data(), cam.translation.data(), cam.intrinsics(),
                         camera_model, mode);
  }

  sba_2d_problem problem(keys.data(), keys.data() + keys.size());
  problem.build_observations(rec.points3d_tracks.data(),
                             rec.points3d_tracks.data() + rec.points3d_tracks.size(), segments,
                             rec.points3d_tracks.data(), rec.points3d.data(), grid,
                             grid_columns);

  const shared_intrinsics shared{intrinsics, camera_model};
  const std::int32_t level = static_cast<std::int32_t>(log_level);
  auto adjuster = std::make_unique<euclidean_bundle_adjuster>();
  adjuster->solve(problem_group(problem, point_group::free_points),
                  problem_group(problem, point_group::fixed_points), shared, cameras.data(),
                  cameras.size(), true, max_iterations, &level, progress);
  if (adjuster->error_flag) return -1;

  std::size_t i = 0;
  for (auto& [key, cam] : rec.cameras) {
    const sba_euclidean_camera& c = adjuster->cameras[i++];
    cam.rotation = c.R;
    cam.translation = c.t;
    cam.focal = c.intrinsics.focal;
    cam.cx = c.intrinsics.cx;
    cam.cy = c.intrinsics.cy;
    cam.aspect = c.intrinsics.aspect;
  }
  // The point coordinates follow the first reduced_order() values, three per point: with an order
  // of 12, point 2 starts at 12 + 3 * 2 = 18.
  const double* points = adjuster->parameters.data() + adjuster->reduced_order();
  for (std::size_t p = 0; p < rec.points3d.size(); ++p)
    for (int k = 0; k < 3; ++k) rec.points3d[p][k] = points[3 * p + k];

  // Must follow the copy above: that loop pairs points by index, and removing some first would
  // shift those behind them.
  const std::size_t rejected = reject_excluded_points(rec, adjuster->excluded);
  log_printf("Total rejected points by SBA: %d\n", static_cast<int>(rejected));
  return 0;
}

}  // namespace solvix::optim
