/*
 * Turns the two kinds of rotation problem into the adjuster's point-group form and runs the solve.
 * The pair driver builds the observation index itself, while the n-view driver takes it from
 * problem_group; both pass the rays as the third group and leave the others empty. Results stay in
 * the adjuster, from which rotation_ray_angles reads them afterwards.
 */
#include "solvix/optim/sba_rotation_drivers.h"

#include <algorithm>
#include <cstddef>
#include <limits>

namespace solvix::optim {

namespace {

// The adjuster's level is signed; a level beyond its range still logs
// nothing, as the callers' unsigned level does.
std::int32_t signed_level(const std::uint32_t* log_level) {
  // A plain cast would turn 3000000000 into a negative level; the clamp gives 2147483647.
  return static_cast<std::int32_t>(
      std::min<std::uint32_t>(*log_level, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

void solve_rotation_pair(rotation_bundle_adjuster& adjuster, const rotation_pair_problem& problem,
                         const shared_intrinsics& shared, const rotation_camera_block* cameras,
                         bool analytic_jacobian, std::uint64_t max_iterations,
                         const std::uint32_t* log_level, const boost::function<void()>& progress) {
  const std::size_t n = static_cast<std::size_t>(problem.n);
  std::vector<std::size_t> offsets(n + 1), observation_cameras(2 * n);
  std::vector<double> observations(4 * n);
  // Interleaves the two observation lists by ray. With n = 3, ray 1 takes data[8..9] for camera 0
  // and data[14..15] for camera 1 into observations[4..7], and offsets becomes {0, 2, 4, 6}.
  for (std::size_t i = 0; i < n; ++i) {
    offsets[i] = 2 * i;
    observation_cameras[2 * i] = 0;
    observation_cameras[2 * i + 1] = 1;
    for (int j = 0; j < 2; ++j) {
      observations[4 * i + j] = problem.data[2 * n + 2 * i + j];
      observations[4 * i + 2 + j] = problem.data[4 * n + 2 * i + j];
    }
  }
  offsets[n] = 2 * n;
  const sba_point_group rays =
      n == 0 ? sba_point_group{}
             : sba_point_group{problem.data.data(), n,      offsets.data(), observation_cameras.data(),
                               observations.data(), nullptr};
  const std::int32_t level = signed_level(log_level);
  // The group points into problem.data and the local vectors, and level is passed by address, so
  // all of them must live until solve returns.
  adjuster.solve({}, {}, rays, {}, shared, cameras, 2, analytic_jacobian, max_iterations, &level,
                 progress);
}

void solve_rotation_nview(rotation_bundle_adjuster& adjuster, const sba_2d_problem& problem,
                          const shared_intrinsics& shared, const rotation_camera_block* cameras,
                          bool analytic_jacobian, std::uint64_t max_iterations,
                          const std::uint32_t* log_level, const boost::function<void()>& progress) {
  const sba_point_group rays = problem_group(problem, point_group::free_points, 2);
  const std::int32_t level = signed_level(log_level);
  // The cameras array must hold at least camera_frames.size() entries.
  adjuster.solve({}, {}, rays, {}, shared, cameras, problem.camera_frames.size(),
                 analytic_jacobian, max_iterations, &level, progress);
}

std::vector<double> rotation_ray_angles(const rotation_bundle_adjuster& adjuster) {
  std::vector<double> angles(2 * adjuster.excluded.size());
  // excluded has one entry per ray, dropped or not, so ray p is found at 2p and 2p + 1.
  for (std::size_t p = 0; p < adjuster.excluded.size(); ++p)
    adjuster.stored_point(p, angles.data() + 2 * p);
  return angles;
}

}  // namespace solvix::optim
