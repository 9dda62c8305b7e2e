// The correction of one correspondence under a pixel homography, as the pair
// evaluations measure it.
#pragma once

#include <utility>

#include "solvix/optim/homography_point_problem.h"

namespace solvix {

struct correction_errors {
  double e1 = 0.0;      // squared residual in the first view, square pixels
  double e2 = 0.0;      // in the second view
  bool failed = false;  // the optimizer stopped on an error
};

// Starts at a with unit weights and at most 3 iterations; the problem is the
// caller's, reused for every correspondence of an evaluation.
correction_errors correct_under_homography(optim::homography_point_problem& problem,
                                           const std::pair<double, double>& a,
                                           const std::pair<double, double>& b, const double* h);

// (e1 + e2) / 2, or +infinity when that is not finite, so order statistics
// stay defined.
double mean_squared_error(const correction_errors& e);

}  // namespace solvix
