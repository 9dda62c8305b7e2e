// Normalised linear (eight-point) fit of a fundamental matrix to the inliers
// of a RANSAC run, and Hartley's point normalisation that it shares.
#pragma once

#include "solvix/math/masked_iterator.h"
#include "solvix/math/matrix3.h"

#include <cstdint>
#include <vector>

namespace solvix {

// Mean and scale of n flagged points (visited from a copy of `points`):
// after u = (x - mean_x) / scale, v = (y - mean_y) / (aspect scale) they have
// mean 0 and mean distance √2 from it. n = 0 writes nothing.
void hartley_normalization(std::uint64_t n, masked_iterator points, double aspect,
                           double& mean_x, double& mean_y, double& scale);

struct fundamental_matrix_est_linear {
  std::uint8_t status = 1;  // 0 after a fit
  matrix3 f{};              // x2ᵀ F x1 = 0 in pixels; neither made singular nor rescaled
  std::vector<double> buffer;  // design matrix, then DGESVD's workspace; emptied after a fit

  // Fits F to the n flagged correspondences. Status 1, F untouched and no
  // LAPACK call when n < 8, the points of a view all coincide or a
  // coordinate is not finite. Throws
  // std::runtime_error "fundamental_matrix_est_linear: LAPACK call failed".
  void solve(std::uint64_t n, masked_iterator view1, masked_iterator view2, double aspect1,
             double aspect2);
};

}  // namespace solvix
