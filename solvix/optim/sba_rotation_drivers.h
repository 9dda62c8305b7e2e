// The two drivers of the rotation-only adjuster: a pair of cameras with every
// ray seen by both, and any number of cameras over an sba_2d_problem. Both
// set up and run rotation_bundle_adjuster (set-up, engine runs, restarts
// without the rays found bad); afterwards error_flag tells failure, the
// cameras and the shared record hold the solution, rotation_ray_angles()
// every ray's (elevation, azimuth) and excluded the rays dropped as bad.
#pragma once

#include <cstdint>
#include <vector>

#include <boost/function.hpp>

#include "solvix/math/camera_intrinsics.h"
#include "solvix/optim/sba_2d_problem.h"
#include "solvix/optim/sba_adjusters.h"
#include "solvix/optim/sba_rotation_camera.h"

namespace solvix::optim {

// Two cameras (indices 0 and 1), n rays seen by both: data holds the n
// (elevation, azimuth) pairs, then the n observations in camera 0, then the
// n observations in camera 1, each (x, y) in pixels.
struct rotation_pair_problem {
  std::uint64_t first_camera = 0;
  std::uint64_t second_camera = 1;
  std::uint64_t n = 0;
  std::vector<double> data;

  explicit rotation_pair_problem(std::uint64_t points) : n(points), data(6 * points, 0.0) {}
  double* angles() { return data.data(); }
  double* observations0() { return data.data() + 2 * n; }
  double* observations1() { return data.data() + 4 * n; }
};

// max_iterations 0 means no limit; log_level is read once.
void solve_rotation_pair(rotation_bundle_adjuster& adjuster, const rotation_pair_problem& problem,
                         const shared_intrinsics& shared, const rotation_camera_block* cameras,
                         bool analytic_jacobian, std::uint64_t max_iterations,
                         const std::uint32_t* log_level, const boost::function<void()>& progress);
// The rays are group 1 of the problem, its cameras as many as its
// camera_frames; the other groups are not read.
void solve_rotation_nview(rotation_bundle_adjuster& adjuster, const sba_2d_problem& problem,
                          const shared_intrinsics& shared, const rotation_camera_block* cameras,
                          bool analytic_jacobian, std::uint64_t max_iterations,
                          const std::uint32_t* log_level, const boost::function<void()>& progress);

// (elevation, azimuth) of every ray in problem order, a dropped ray at the
// values it was dropped with.
std::vector<double> rotation_ray_angles(const rotation_bundle_adjuster& adjuster);

}  // namespace solvix::optim
