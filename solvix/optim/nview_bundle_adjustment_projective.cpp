/*
 * Adjusts the cameras and points of a projective reconstruction. Each camera goes in as a matrix,
 * a 3-vector and its own intrinsics, along with a robust threshold, and only the matrix and the
 * vector come back. The early returns and a solver failure come before the first write to rec, so
 * they leave it untouched. A max_iterations of 0 is no shortcut here and goes on to the solver.
 */
#include <memory>
#include <vector>

#include "solvix/optim/nview_bundle_adjustment.h"
#include "solvix/optim/nview_rejection.h"
#include "solvix/optim/sba_adjusters.h"

namespace solvix::optim {

int nview_bundle_adjustment_projective(nview_reconstruction& rec, const track_segment* segments,
                                       const observation_grid_entry* grid,
                                       std::size_t grid_columns, const double* /*intrinsics*/,
                                       double sigma, std::uint64_t max_iterations,
                                       std::uint32_t log_level,
                                       const boost::function<void()>& progress) {
  // Nothing to adjust without cameras.
  if (rec.cameras.empty()) return 0;

  std::vector<std::size_t> keys;
  std::vector<sba_projective_entry> cameras;
  keys.reserve(rec.cameras.size());
  cameras.reserve(rec.cameras.size());
  for (const auto& [key, cam] : rec.cameras) {
    // One camera is held so that the projective frame cannot drift. ref1_index plays no part, so
    // the others all get mode 1.
    const std::uint64_t mode = key == rec.ref0_index ? 0 : 1;
    // An adjusted camera whose 3-vector is zero has no direction to keep.
    if (mode == 1 && cam.translation[0] == 0.0 && cam.translation[1] == 0.0 &&
        cam.translation[2] == 0.0)
      return -1;
    const double k[4] = {cam.focal, cam.cx, cam.cy, cam.aspect};
    keys.push_back(key);
    // The threshold travels with each camera in squared form: a sigma of 2 is stored as 4.
    cameras.push_back(
        {sba_projective_camera(k, cam.rotation.data(), cam.translation.data(), mode),
         sigma * sigma});
  }

  sba_2d_problem problem(keys.data(), keys.data() + keys.size());
  problem.build_observations(rec.points3d_tracks.data(),
                             rec.points3d_tracks.data() + rec.points3d_tracks.size(), segments,
                             rec.points3d_tracks.data(), rec.points3d.data(), grid,
                             grid_columns);

  // Intrinsics are not unknowns here, so the shared block is marked fixed and otherwise left at
  // its defaults.
  shared_intrinsics none;
  none.camera_model = camera_model_fixed;
  const std::int32_t level = static_cast<std::int32_t>(log_level);
  auto adjuster = std::make_unique<projective_bundle_adjuster>();
  adjuster->solve(problem_group(problem, point_group::free_points),
                  problem_group(problem, point_group::fixed_points), none, cameras.data(),
                  cameras.size(), true, max_iterations, &level, progress);
  if (adjuster->error_flag) return -1;

  std::size_t i = 0;
  for (auto& [key, cam] : rec.cameras) {
    const sba_projective_camera& c = adjuster->cameras[i++].camera;
    cam.rotation = c.M;
    cam.translation = c.t;
  }
  const double* points = adjuster->parameters.data() + adjuster->reduced_order();
  for (std::size_t p = 0; p < rec.points3d.size(); ++p)
    for (int k = 0; k < 3; ++k) rec.points3d[p][k] = points[3 * p + k];
  // Runs last because the copy above needs points3d in the order and length the solver was given.
  // The count of removed points is not used.
  reject_excluded_points(rec, adjuster->excluded);
  return 0;
}

}  // namespace solvix::optim
