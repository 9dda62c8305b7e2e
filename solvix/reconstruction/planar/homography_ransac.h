// The homography between two views of a plane from four-point samples under
// RANSAC, on pixel coordinates without normalisation, scored by MSAC on the
// one-sided transfer error into the second view.
#pragma once

#include <cstdint>
#include <random>
#include <span>

#include "solvix/math/matrix3.h"
#include "solvix/math/ransac.h"

namespace solvix {

// The closed-form fit of four correspondences: each view's points as the
// projective basis M = [l0 a0, l1 a1, l2 a2] with [a0 a1 a2] l = a3, then
// H = M2 adj(M1), divided by its largest entry. No model when, in either
// view, three of the four points are (nearly) collinear: some triple has
// |det| <= 1e-12 times the product of its homogeneous columns' norms.
struct homography_est_4point {
  using model_type = matrix3;
  std::size_t solve(std::span<const point_correspondence> sample, std::span<matrix3> out) const;
};

// e = |(x2, y2) - H(x1, y1)|^2 against the squared threshold, by msac_cost:
// equality is an inlier, a non-finite error an outlier.
struct homography_est_4point_scorer {
  double squared_threshold = 0.0;
  double score(const matrix3& H, std::uint64_t n, const correspondence_columns& c,
               std::span<std::uint32_t> flags) const;
};

// n correspondences, pixel pairs interleaved per view.
ransac_result<matrix3> homography_est_4point_ransac(std::uint64_t n, const double* view1,
                                                    const double* view2, double squared_threshold,
                                                    std::uint64_t max_trials, double confidence,
                                                    std::mt19937& rng);

}  // namespace solvix
