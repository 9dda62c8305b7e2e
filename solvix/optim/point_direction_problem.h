// Refinement of one point with two unknowns (x, y), taken as the
// homogeneous 3-vector (x, y, 1), against its observations: observation i
// maps it through its 3 x 3 matrix H_i into a view with intrinsics i. The
// rotation-only solve refines a ray direction through each camera's
// rotation, the planar solve a point on the plane through each view's plane
// mapping. Dense Levenberg-Marquardt, plain pixel residuals, analytic
// Jacobian, additive update.
//
// Use: construct, resize(N), fill the four per-observation vectors, then
// solve(). Fewer than two observations are refused (error_flag, no solve).
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include <boost/function.hpp>

#include "solvix/math/block_kernels.h"
#include "solvix/math/camera_intrinsics.h"
#include "solvix/optim/dense_lm_optimizer.h"

namespace solvix::optim {

struct point_direction_problem {
  double x = 0.0, y = 0.0;  // the unknowns, refined in place
  std::vector<std::pair<double, double>> observations;  // (u, v) pixels
  std::vector<double> residuals;                        // 2N, pair i for observation i
  std::vector<double> matrices;                         // 9N, H_i row-major
  std::vector<view_intrinsics> intrinsics;              // N
  dense_lm_optimizer optimizer;                         // the finished run
  std::int32_t log_level = 0;
  boost::function<void()> progress_callback;
  // Set when the solve was refused or ended with a stop code of 10 or more.
  bool error_flag = false;

  point_direction_problem(std::int32_t log_level, const boost::function<void()>& progress);

  // Sizes the per-observation vectors for n observations.
  void resize(std::size_t n);

  // Refines from (x0, y0) with at most max_iterations accepted steps (0: no
  // limit) and logs the run's counts below log level 3.
  void solve(double x0, double y0, std::size_t max_iterations);

  void compute_cost(const double* xy, double* fvec);
  void compute_jacobian(const double* xy, const double* fvec, math::block_view j);
  void update_unknown(const double* xy, const double* step, double* xy_new);
};

}  // namespace solvix::optim
