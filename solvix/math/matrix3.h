// 3x3 matrices as nine doubles, row-major.
#pragma once

#include <array>

namespace solvix {

using matrix3 = std::array<double, 9>;

// Q = M N with every entry accumulated from s: Q[i][j] = s + sum_t M[i][t] N[t][j].
inline void mat3_mul(const double* m, const double* n, double* q, double s) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double v = s;
      for (int t = 0; t < 3; ++t) v += m[3 * i + t] * n[3 * t + j];
      q[3 * i + j] = v;
    }
}

}  // namespace solvix
