// Fundamental matrix of an uncalibrated pair from pixel correspondences:
// seven-point minimal samples (two-dimensional null space and the cubic
// det F = 0) under the adaptive RANSAC loop, scored by the squared Sampson
// distance (MSAC).
#pragma once

#include "solvix/math/matrix3.h"
#include "solvix/math/ransac.h"

#include <cstdint>
#include <random>
#include <span>
#include <vector>

namespace solvix {

// The minimal solver the loop runs, on its own copy.
struct fundamental_matrix_est_7point {
  using model_type = matrix3;

  std::vector<double> workspace;  // DGESVD work area for the 9 x 7 system
  double candidates[27] = {};     // the last sample's candidates, in root order
  double aspect1 = 1.0;
  double aspect2 = 1.0;

  // Sizes the workspace. Throws std::runtime_error
  // "fundamental_matrix_est_7point::allocate(): LAPACK call failed".
  void allocate();

  // Up to three candidates F (x2ᵀ F x1 = 0 in pixels, not rescaled) from seven
  // rows; returns their number. A sample whose points coincide in a view or
  // are not finite, a failed SVD or a cubic without real roots gives none.
  std::size_t solve(std::span<const point_correspondence> rows, std::span<matrix3> out);

  // The real roots a of det(a F1 + (1 - a) F2) = 0; returns their number.
  static int solve_cubic(const double* f1, const double* f2, double* roots);
};

// Squared Sampson distance in pixels against the squared threshold; does not
// depend on the scale of F.
struct fundamental_matrix_7point_score {
  double squared_threshold = 0.0;

  double score(const matrix3& f, std::uint64_t n, const correspondence_columns& points,
               std::span<std::uint32_t> flags) const;
};

class fundamental_matrix_est_7point_ransac {
 public:
  // Runs the estimator on n correspondences in pixels; aspect1 and aspect2 are
  // the views' pixel aspects, threshold in pixels. Throws std::runtime_error
  // "fundamental_matrix_est_7point::allocate(): LAPACK call failed" when the
  // workspace query fails (made even for n < 7, which fails).
  fundamental_matrix_est_7point_ransac(std::uint64_t n, const correspondence_columns& points,
                                       double aspect1, double aspect2, double threshold,
                                       std::uint64_t max_trials, double confidence,
                                       std::mt19937& rng);

  ransac_status status() const { return result_.status; }
  const ransac_result<matrix3>& result() const { return result_; }
  // The estimate; meaningful only when status() is success.
  const matrix3& f() const { return result_.model; }

 private:
  fundamental_matrix_7point_score score_;
  fundamental_matrix_est_7point sample_solver_;
  ransac_result<matrix3> result_;
};

}  // namespace solvix
