// Sum of squares of a range of doubles.
#pragma once

namespace solvix {

// Adds v^2 of each element in index order, from 0.0; an empty range gives 0.0.
inline double sum_of_squares(const double* first, const double* last) {
  double sum = 0.0;
  for (; first != last; ++first) sum += *first * *first;
  return sum;
}

}  // namespace solvix
