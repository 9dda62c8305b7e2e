// Nonlinear refinement of a projective camera in normalised image
// coordinates, P' = K^-1 P, over pixel residuals with a Huber loss.
//
// Eleven unknowns: the 3x3 block divided by r = |t'| (nine), then the
// elevation asin(t'2 / r) and azimuth atan2(t'1, t'0) of the 3-vector, which
// is always rebuilt as a unit vector: that fixes the projective scale. The
// Jacobian comes from the dense engine's forward differences; steps are
// added, the angles not wrapped.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <boost/function.hpp>

#include "solvix/math/camera_intrinsics.h"
#include "solvix/optim/dense_lm_optimizer.h"
#include "solvix/reconstruction/general/resection_matches.h"

namespace solvix {

struct projective_camera_problem {
  bool error_flag = false;  // set by nothing; the dense engine reads it
  // 7n: rows of (u, v, X, Y, Z), then the 2n residuals.
  std::vector<double> data;
  camera_intrinsics intrinsics;
  std::array<double, 9> block{};   // result, normalised image coordinates
  std::array<double, 3> vector{};  // result, unit length
  double squared_sigma = 0.0;      // Huber threshold sigma^2, pixels squared
  boost::function<void()> progress_callback;
  std::int32_t log_level = 0;
  optim::dense_lm_optimizer optimizer;  // the finished run, its work vectors
  bool failed = false;  // a zero or non-finite start vector, or a non-finite result

  std::uint64_t match_count() const { return data.size() / 7; }
  double* residuals() { return data.data() + 5 * match_count(); }

  void compute_cost(const double* x, double* fvec);
};

// Refines (M', t') over the matches whose flag is non-zero (all of them
// when flags is null) with at most max_iterations accepted steps (0: no
// limit). The result is the best point the engine accepted whatever its
// stop code; `failed` is set, block and vector left as given, when t' is
// zero or anything is not finite.
projective_camera_problem refine_projective_camera(
    std::uint64_t n, const resection_matches& matches, const std::uint32_t* flags,
    const camera_intrinsics& intrinsics, const double* block, const double* vector,
    double squared_sigma, std::uint64_t max_iterations, const boost::function<void()>& progress,
    std::uint32_t log_level);

// P' = K^-1 P for K of the intrinsics; P given as a 3x3 block and a
// 3-vector, written to the same layout.
void normalise_projective_camera(const camera_intrinsics& intrinsics, const double* block,
                                 const double* vector, double* normalised_block,
                                 double* normalised_vector);

}  // namespace solvix
