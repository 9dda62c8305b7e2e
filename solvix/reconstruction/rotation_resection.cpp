/*
 * Sets up and solves the resection of one camera whose rotation, or rotation and focal, is
 * unknown. Both functions build a problem for n observations, fill its arrays through the strided
 * views, solve from the given start and return the whole problem, so the caller reads the estimate
 * and the error flag from it.
 */
#include "solvix/reconstruction/rotation_resection.h"

namespace solvix {

namespace {

// Copies the n directions, and their pixels less (cx, cy), into the problem.
template <class Problem>
void fill(Problem& problem, std::size_t n, strided_view x, strided_view y, strided_view z,
          strided_view u, strided_view v, double cx, double cy) {
  // These arrays belong to the problem and must hold 3n and 2n doubles; they have to be filled
  // before solve reads them.
  double* d = problem.directions();
  double* o = problem.observations();
  for (std::size_t i = 0; i < n; ++i) {
    d[3 * i] = x[i];
    d[3 * i + 1] = y[i];
    d[3 * i + 2] = z[i];
    o[2 * i] = u[i] - cx;
    o[2 * i + 1] = v[i] - cy;
  }
}

}  // namespace

optim::rotation_resection_problem resect_rotation(
    std::size_t n, strided_view x, strided_view y, strided_view z, strided_view u,
    strided_view v, const double* start_rotation, const camera_intrinsics& intrinsics,
    double huber_threshold, std::size_t max_iterations, const boost::function<void()>& progress,
    std::uint32_t log_level) {
  optim::rotation_resection_problem problem(n, intrinsics, huber_threshold, progress,
                                            static_cast<std::int32_t>(log_level));
  // The offsets are zero because this problem receives the full intrinsics, principal point
  // included, and takes raw pixels.
  fill(problem, n, x, y, z, u, v, 0.0, 0.0);
  problem.solve(start_rotation, max_iterations);
  return problem;
}

optim::rotation_focal_resection_problem resect_rotation_focal(
    std::size_t n, strided_view x, strided_view y, strided_view z, strided_view u,
    strided_view v, const double* start_rotation, double start_focal, double cx, double cy,
    double aspect, double huber_threshold, std::size_t max_iterations,
    const boost::function<void()>& progress, std::uint32_t log_level) {
  optim::rotation_focal_resection_problem problem(n, aspect, huber_threshold, progress,
                                                  static_cast<std::int32_t>(log_level));
  // This problem is given the aspect but no principal point, so the pixels are centred here: u =
  // 1000 with cx = 960 is stored as 40.
  fill(problem, n, x, y, z, u, v, cx, cy);
  problem.solve(start_rotation, start_focal, max_iterations);
  return problem;
}

}  // namespace solvix
