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

// Unknowns (r0, r1, r2), the rotation, and for the focal variant the focal
// length f after them. The rotation alone sees the pixels as observed under
// fixed intrinsics; the focal variant reads only the aspect of its
// intrinsics, takes observations relative to the principal point and leaves
// the focal it finds in intrinsics.focal.
template <bool FreeFocal>
struct basic_rotation_resection_problem {
  static constexpr std::size_t unknowns = FreeFocal ? 4 : 3;

  bool error_flag = false;
  double R[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // result, row-major
  camera_intrinsics intrinsics;
  double huber_threshold = 0.0;  // c^2, pixels squared
  // 7N: N directions (x, y, z), N observations (u, v), then the 2N residuals.
  std::vector<double> data;
  dense_lm_optimizer optimizer;  // the finished run
  boost::function<void()> progress_callback;
  std::int32_t log_level = 0;

  basic_rotation_resection_problem(std::size_t observations, const camera_intrinsics& intrinsics,
                                   double huber_threshold, const boost::function<void()>& progress,
                                   std::int32_t log_level)
    requires(!FreeFocal);
  basic_rotation_resection_problem(std::size_t observations, double aspect,
                                   double huber_threshold, const boost::function<void()>& progress,
                                   std::int32_t log_level)
    requires(FreeFocal);

  std::size_t observation_count() const { return data.size() / 7; }
  double* directions() { return data.data(); }
  double* observations() { return data.data() + 3 * observation_count(); }
  double* residuals() { return data.data() + 5 * observation_count(); }

  // Refines from start_rotation (row-major) and, for the focal variant,
  // start_focal, with at most max_iterations accepted steps (0: no limit).
  // An unusable start or composed rotation throws std::runtime_error from
  // inverse_rodrigues.
  void solve(const double* start_rotation, std::size_t max_iterations)
    requires(!FreeFocal);
  void solve(const double* start_rotation, double start_focal, std::size_t max_iterations)
    requires(FreeFocal);

  void compute_cost(const double* x, double* fvec);
  void compute_jacobian(const double* x, const double* fvec, math::block_view j);
  void update_unknown(const double* x, const double* step, double* x_new);

 private:
  void run(double* x, std::size_t max_iterations);
};

using rotation_resection_problem = basic_rotation_resection_problem<false>;
using rotation_focal_resection_problem = basic_rotation_resection_problem<true>;

extern template struct basic_rotation_resection_problem<false>;
extern template struct basic_rotation_resection_problem<true>;

}  // namespace solvix::optim
