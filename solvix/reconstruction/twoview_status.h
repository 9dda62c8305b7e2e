// Outcome of a two-view reconstruction. The values are the reconstructions'
// fixed return codes, handed on unchanged by the initialisation and the pair
// evaluation, so none may change. -10 is not used.
#pragma once

namespace solvix {

enum class twoview_status : int {
  ok = 0,
  ransac_failed = -1,
  linear_fit_failed = -2,                // projective only
  decomposition_allocation_failed = -3,
  triangulation_allocation_failed = -4,
  epipole_allocation_failed = -5,
  canonical_pair_failed = -6,            // projective only
  epipoles_failed = -7,
  adjustment_failed = -8,
  epipoles_after_adjustment_failed = -9,
  too_few_points = -11,                  // 10 inliers or fewer
};

constexpr int status_code(twoview_status status) { return static_cast<int>(status); }

}  // namespace solvix
