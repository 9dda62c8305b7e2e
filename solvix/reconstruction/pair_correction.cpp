/*
 * Measures how far a pixel pair stays from agreeing with a homography and folds both views'
 * squared residuals into a score that can be ranked.
 */
#include "solvix/reconstruction/pair_correction.h"

#include <cmath>
#include <limits>

namespace solvix {

correction_errors correct_under_homography(optim::homography_point_problem& problem,
                                           const std::pair<double, double>& a,
                                           const std::pair<double, double>& b, const double* h) {
  optim::homography_point_correction(problem, a.first, a.second, a.first, a.second, b.first,
                                     b.second, 1.0, 1.0, 1.0, 1.0, h, 3);
  // f holds x and y for the first view, then the second: (1, 2, 0, 2) gives e1 = 5, e2 = 4, mean
  // 4.5.
  const double* f = problem.f;
  return {f[0] * f[0] + f[1] * f[1], f[2] * f[2] + f[3] * f[3], problem.error_flag};
}

double mean_squared_error(const correction_errors& e) {
  const double m = (e.e1 + e.e2) * 0.5;
  return std::isfinite(m) ? m : std::numeric_limits<double>::infinity();
}

}  // namespace solvix
