// Reference LAPACK's SVD and eigen iterations can loop without end on a NaN
// or an infinity, so the two-view solvers look at their matrices first.
#pragma once

#include <cmath>
#include <cstddef>

namespace solvix {

inline bool all_finite(const double* values, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    if (!std::isfinite(values[i])) return false;
  return true;
}

}  // namespace solvix
