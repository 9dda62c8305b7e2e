// Refinement of a calibrated camera's pose over the pixel residuals of its
// matches (no robust weighting): six unknowns, a Rodrigues vector stepped on
// the left, R <- R(step) R, and the translation, with an analytic Jacobian.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <boost/function.hpp>

#include "solvix/math/block_kernels.h"
#include "solvix/math/camera_intrinsics.h"
#include "solvix/optim/dense_lm_optimizer.h"
#include "solvix/reconstruction/general/resection_matches.h"

namespace solvix {

struct resection_problem {
  bool error_flag = false;  // set by nothing; the dense engine reads it
  // 7n: rows of (X, Y, Z, u, v), then the 2n residuals.
  std::vector<double> data;
  camera_intrinsics intrinsics;
  std::int32_t log_level = 0;
  boost::function<void()> progress_callback;
  optim::dense_lm_optimizer optimizer;  // the finished run: stop code and counters

  bool failed = true;                  // fewer than 3 matches or a stop code above 9
  std::array<double, 9> rotation{};    // result, row-major
  std::array<double, 3> translation{};

  std::uint64_t match_count() const { return data.size() / 7; }
  double* residuals() { return data.data() + 5 * match_count(); }

  void compute_cost(const double* x, double* fvec);
  void compute_jacobian(const double* x, const double* fvec, math::block_view j);
  void update_unknown(const double* x, const double* step, double* x_new);
};

// Refines the pose (start R0 row-major, t0) over the matches whose flag is
// non-zero (all when flags is null), at most max_iterations accepted steps
// (0: no limit). On success the result is the best point the engine
// accepted (stop codes 1 to 9).
resection_problem camera_resection_euclidean(std::uint64_t n, const resection_matches& matches,
                                             const std::uint32_t* flags,
                                             const camera_intrinsics& intrinsics,
                                             const double* R0, const double* t0,
                                             std::uint64_t max_iterations,
                                             std::uint32_t log_level,
                                             const boost::function<void()>& progress);

}  // namespace solvix
