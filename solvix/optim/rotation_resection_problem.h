// Orientation of one camera from observations of known viewing directions:
// the camera shares the solve's centre, so it is fixed by its rotation (and,
// for the focal variant, its focal length). Dense Levenberg-Marquardt
// problems with Huber-weighted pixel residuals and analytic Jacobians.
//
// The rotation is a Rodrigues vector stepped on the left, R <- R(step) R, in
// the camera frame. A direction d is seen at p = R d; residual pair i is
// (x, y) of observation i in pixels, m = 2N.
//
// Use: construct for N observations, fill directions() and observations(),
// then solve(). Afterwards R (and focal) hold the result whatever the stop
// code, error_flag tells whether the solve failed (stop code 10 or more,
// which includes too few observations), and optimizer keeps the counters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <boost/function.hpp>

#include "solvix/math/block_kernels.h"
#include "solvix/math/camera_intrinsics.h"
#include "solvix/optim/dense_lm_optimizer.h"
#include "solvix/optim/robust_loss.h"

namespace solvix::optim {

// Unknowns (r0, r1, r2): the rotation alone, intrinsics fixed.
struct rotation_resection_problem {
  bool error_flag = false;
  double R[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // result, row-major
  camera_intrinsics intrinsics;               // fixed
  double huber_threshold = 0.0;               // c^2, pixels squared
  // 7N: N directions (x, y, z), N observations (u, v) as observed, then
  // the 2N residuals.
  std::vector<double> data;
  dense_lm_optimizer optimizer;  // the finished run
  boost::function<void()> progress_callback;
  std::int32_t log_level = 0;

  rotation_resection_problem(std::size_t observations, const camera_intrinsics& intrinsics,
                             double huber_threshold, const boost::function<void()>& progress,
                             std::int32_t log_level);

  std::size_t observation_count() const { return data.size() / 7; }
  double* directions() { return data.data(); }
  double* observations() { return data.data() + 3 * observation_count(); }
  double* residuals() { return data.data() + 5 * observation_count(); }

  // Refines from start_rotation (row-major) with at most max_iterations
  // accepted steps (0: no limit). An unusable start or composed rotation
  // throws std::runtime_error from inverse_rodrigues.
  void solve(const double* start_rotation, std::size_t max_iterations);

  void compute_cost(const double* x, double* fvec);
  void compute_jacobian(const double* x, const double* fvec, math::block_view j);
  void update_unknown(const double* x, const double* step, double* x_new);
};

// Unknowns (r0, r1, r2, f): the rotation and the focal length.
struct rotation_focal_resection_problem {
  bool error_flag = false;
  double aspect = 1.0;                        // fixed
  double focal = 0.0;                         // result
  double R[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // result, row-major
  double huber_threshold = 0.0;               // c^2, pixels squared
  // 7N: N directions, N observations relative to the principal point
  // (u - cx, v - cy), then the 2N residuals.
  std::vector<double> data;
  dense_lm_optimizer optimizer;
  boost::function<void()> progress_callback;
  std::int32_t log_level = 0;

  rotation_focal_resection_problem(std::size_t observations, double aspect,
                                   double huber_threshold,
                                   const boost::function<void()>& progress,
                                   std::int32_t log_level);

  std::size_t observation_count() const { return data.size() / 7; }
  double* directions() { return data.data(); }
  double* observations() { return data.data() + 3 * observation_count(); }
  double* residuals() { return data.data() + 5 * observation_count(); }

  void solve(const double* start_rotation, double start_focal, std::size_t max_iterations);

  void compute_cost(const double* x, double* fvec);
  void compute_jacobian(const double* x, const double* fvec, math::block_view j);
  void update_unknown(const double* x, const double* step, double* x_new);
};

}  // namespace solvix::optim
