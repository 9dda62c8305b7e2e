// Small helpers shared by the matrix tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

#include "kibo/M_Matrix.h"
#include "kibo/M_MatrixOps.h"

namespace kibo_test {

inline M_Matrix4 identity() {
  M_Matrix4 m;
  M_IdentityMatrix4(m);
  return m;
}

inline M_Matrix4 rows(std::initializer_list<std::initializer_list<double>> values) {
  M_Matrix4 m{};
  int i = 0;
  for (const auto& row : values) {
    int j = 0;
    for (const double v : row) m[i][j++] = v;
    ++i;
  }
  return m;
}

// p * M for the point (x, y, z, 1), without division.
inline M_Point3 carry(const M_Point3& p, const M_Matrix4& m) {
  return {p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + m[3][0],
          p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + m[3][1],
          p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2] + m[3][2]};
}

inline double max_difference(const M_Matrix4& a, const M_Matrix4& b) {
  double worst = 0.0;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) worst = std::fmax(worst, std::fabs(a[i][j] - b[i][j]));
  return worst;
}

inline bool same_bits(const M_Matrix4& a, const M_Matrix4& b) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      if (a[i][j] != b[i][j]) return false;
  return true;
}

inline void expect_point_near(const M_Point3& actual, const M_Point3& expected, double tolerance) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

}  // namespace kibo_test
