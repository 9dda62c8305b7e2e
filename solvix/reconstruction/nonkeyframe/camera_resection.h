// Pose of one camera (and, in one variant, its focal length) refined so that
// known 3D points project onto their observed pixels: dense
// Levenberg-Marquardt over a Rodrigues vector stepped on the left
// (R <- R(step) R), the translation and the focal, with Huber-weighted pixel
// residuals.
//
// Correspondence i is the record (X, Y, Z, u, v); a point projects through
// (xc, yc, zc) = R X + t to (f xc/zc + cx, f aspect yc/zc + cy).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <boost/function.hpp>

#include "solvix/math/block_kernels.h"
#include "solvix/math/camera_intrinsics.h"
#include "solvix/optim/dense_lm_optimizer.h"

namespace solvix {

// Unknowns (r, t), or (r, t, f) with `with_focal`. The record is also the
// result: read `failed` first; only when it is false do R, t (and focal)
// hold the refined pose.
struct camera_resection_problem {
  bool failed = true;
  bool error_flag = false;  // never set by the callbacks
  bool with_focal = false;
  camera_intrinsics intrinsics;  // the focal is the start, then the result, with_focal
  double R[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  double t[3] = {0, 0, 0};
  double huber_threshold = 0.0;  // sigma^2, pixels squared
  // 7n: the n records, then the 2n residuals.
  std::vector<double> data;
  optim::dense_lm_optimizer optimizer;  // the finished run
  boost::function<void()> progress_callback;
  std::int32_t log_level = 0;

  std::size_t count() const { return data.size() / 7; }
  const double* records() const { return data.data(); }
  double* residuals() { return data.data() + 5 * count(); }

  void compute_cost(const double* x, double* fvec);
  void compute_jacobian(const double* x, const double* fvec, math::block_view j);
  void update_unknown(const double* x, const double* step, double* x_new);
};

// n records of 5 doubles (X, Y, Z, u, v) from `records`; the start pose
// (start_R row-major, start_t); huber_threshold is robust_sigma^2;
// max_iterations 0 means no iteration limit. Fewer than 3 records fail
// without running. A start rotation that is no rotation throws
// std::runtime_error from inverse_rodrigues.
camera_resection_problem camera_resection(std::size_t n, const double* records,
                                   const camera_intrinsics& intrinsics, const double* start_R,
                                   const double* start_t, double huber_threshold,
                                   std::uint64_t max_iterations, std::uint32_t log_level,
                                   const boost::function<void()>& progress);

// The same with the focal refined from start_focal; needs 4 records.
camera_resection_problem camera_resection_focal(std::size_t n, const double* records, double start_focal,
                                         double cx, double cy, double aspect,
                                         const double* start_R, const double* start_t,
                                         double huber_threshold, std::uint64_t max_iterations,
                                         std::uint32_t log_level,
                                         const boost::function<void()>& progress);

}  // namespace solvix
