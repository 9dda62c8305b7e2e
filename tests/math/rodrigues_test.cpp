/*
 * Tests the conversion from a rotation vector to a row-major 3x3 matrix and two inverses of it,
 * inverse_rodrigues and rodrigues_inv. Small helpers wrap the pointer interfaces in arrays, so
 * that both inverses run through the same cases by function pointer. The inverses differ in the
 * sign they choose for some half turns and in how far from a rotation an input may be, and the
 * tests fix those differences. Near a half turn, results are compared as rotations and not as
 * vectors, because r and -r then describe almost the same matrix.
 */
#include "solvix/math/rodrigues.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <random>
#include <stdexcept>
#include <string>

namespace solvix {
namespace {

using vec3 = std::array<double, 3>;
using mat3 = std::array<double, 9>;
constexpr double pi = std::numbers::pi;

mat3 matrix_of(const vec3& r) {
  mat3 R;
  // The array starts uninitialised, so the conversion has to write all nine entries.
  rodrigues(r.data(), R.data());
  return R;
}

using inverse_fn = void (*)(const double*, double*);

vec3 invert(inverse_fn f, const mat3& R) {
  vec3 r;
  f(R.data(), r.data());
  return r;
}

// Half turn about the unit axis n: R = 2 n n^T - I.
mat3 half_turn(vec3 n) {
  // Normalising here lets callers pass axes such as (1, -1, 0) as they are.
  const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  for (double& v : n) v /= len;
  mat3 R;
  // For the x axis this gives diag(1, -1, -1) with exact zeros elsewhere, which a matrix computed
  // through sin(pi) does not have.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) R[3 * i + j] = 2 * n[i] * n[j] - (i == j ? 1.0 : 0.0);
  return R;
}

double max_difference(const mat3& a, const mat3& b) {
  double d = 0;
  for (int i = 0; i < 9; ++i) d = std::max(d, std::fabs(a[i] - b[i]));
  return d;
}

// Angle of A^T B.
double relative_angle(const mat3& a, const mat3& b) {
  // The trace of A^T B is the sum of the products of matching entries, and for a rotation it
  // equals 1 + 2 cos(angle). Rounding can push the cosine slightly past 1, where acos would return
  // NaN, hence the clamp.
  double trace = 0;
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) trace += a[3 * k + i] * b[3 * k + i];
  return std::acos(std::clamp((trace - 1) * 0.5, -1.0, 1.0));
}

// An empty result means that the inverse accepted the matrix. Exceptions of a type other than
// runtime_error pass through and fail the test.
std::string message_of(inverse_fn f, const mat3& R) {
  try {
    invert(f, R);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

TEST(Rodrigues, ZeroAndSeriesBranch) {
  const mat3 identity = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  EXPECT_EQ(matrix_of({0, 0, 0}), identity);
  EXPECT_EQ(invert(inverse_rodrigues, identity), (vec3{0, 0, 0}));
  EXPECT_EQ(invert(rodrigues_inv, identity), (vec3{0, 0, 0}));

  // 5e-7 rad: the series agrees with the closed form, written without the
  // cancellation of 1 - cos: B = 2 sin^2(theta/2) / theta^2.
  const vec3 r = {3e-7, -4e-7, 0};
  const mat3 series = matrix_of(r);
  // The vector (3e-7, -4e-7, 0) has length 5e-7. The tolerances below follow the size of each
  // entry: series[1] is about -6e-14 and series[2] about -4e-7, so one shared tolerance would be
  // meaningless for the smaller.
  const double t = 5e-7, a = std::sin(t) / t;
  const double b = 2 * std::sin(t / 2) * std::sin(t / 2) / (t * t);
  EXPECT_NEAR(series[0], 1 - b * (r[1] * r[1] + r[2] * r[2]), 1e-16);
  EXPECT_NEAR(series[1], b * r[0] * r[1] - a * r[2], 1e-28);
  EXPECT_NEAR(series[2], b * r[0] * r[2] + a * r[1], 1e-21);
  EXPECT_NEAR(series[4], 1 - b * (r[0] * r[0] + r[2] * r[2]), 1e-16);
}

TEST(Rodrigues, ForwardMatchesAxisAngle) {
  // A quarter turn about z maps x to y.
  const mat3 R = matrix_of({0, 0, pi / 2});
  // The first column is the image of x, here y. A transposed result would swap the signs of the
  // two off-diagonal ones and fail.
  const mat3 expected = {0, -1, 0, 1, 0, 0, 0, 0, 1};
  EXPECT_LT(max_difference(R, expected), 1e-15);
}

// Holds one half turn and the vector expected from each inverse. Both n * pi and -n * pi are
// correct answers, so the expected signs record a convention.
struct half_turn_case {
  const char* name;
  vec3 axis;
  vec3 from_inverse_rodrigues;
  vec3 from_rodrigues_inv;
};

TEST(Rodrigues, HalfTurnsPickTheirSignConvention) {
  // Each component is pi divided by the length of the unnormalised axis, sqrt(2) for (1, -1, 0)
  // and sqrt(3) for (1, 1, 1).
  const double h = pi / std::sqrt(2.0), t = pi / std::sqrt(3.0);
  for (const half_turn_case& c : {half_turn_case{"x", {1, 0, 0}, {pi, 0, 0}, {pi, 0, 0}},
                                  half_turn_case{"1,-1,0", {1, -1, 0}, {h, -h, 0}, {-h, h, 0}},
                                  half_turn_case{"1,1,1", {1, 1, 1}, {t, t, t}, {t, t, t}}}) {
    const mat3 R = half_turn(c.axis);
    const vec3 a = invert(inverse_rodrigues, R), b = invert(rodrigues_inv, R);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(a[i], c.from_inverse_rodrigues[i], 1e-7) << c.name;
      EXPECT_NEAR(b[i], c.from_rodrigues_inv[i], 1e-7) << c.name;
    }
    EXPECT_LT(max_difference(matrix_of(a), R), 1e-7) << c.name;
    EXPECT_LT(max_difference(matrix_of(b), R), 1e-7) << c.name;
  }
}

TEST(Rodrigues, RangeChecksOfBothVariants) {
  // A rotation's trace lies between -1 and 3. A trace of 3.5 would need a cosine of 1.25, which
  // both inverses refuse.
  const mat3 trace_3_5 = {1.5, 0, 0, 0, 1, 0, 0, 0, 1};
  EXPECT_EQ(message_of(inverse_rodrigues, trace_3_5),
            "inverse_rodrigues(): Input is NOT a rotation matrix");
  EXPECT_EQ(message_of(rodrigues_inv, trace_3_5), "rodrigues_inv(): Input is NOT a rotation matrix");

  // Trace -1.001: inside the tolerance of one, outside the other. The z entry
  // lies below -1, which must not give a NaN.
  const mat3 trace_minus_1_001 = {1, 0, 0, 0, -1, 0, 0, 0, -1.001};
  const vec3 r = invert(inverse_rodrigues, trace_minus_1_001);
  for (const double v : r) EXPECT_TRUE(std::isfinite(v));
  EXPECT_NEAR(r[0], pi, 0.05);
  EXPECT_EQ(message_of(rodrigues_inv, trace_minus_1_001),
            "rodrigues_inv(): Input is NOT a rotation matrix");
  // The trace is -1.00005, close enough to -1 for both inverses. The 1 in the middle of the
  // diagonal makes y the axis, so the second component comes out near pi.
  const mat3 slightly_below = {-1.00005, 0, 0, 0, 1, 0, 0, 0, -1};
  for (const inverse_fn f : {inverse_rodrigues, rodrigues_inv}) {
    const vec3 v = invert(f, slightly_below);
    EXPECT_TRUE(std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]));
    EXPECT_NEAR(v[1], pi, 0.05);
  }

  // Diagonal of a half turn about (1,1,1) with every symmetric part negated.
  mat3 contradictory = half_turn({1, 1, 1});
  // These indices are the off-diagonal entries, which turn from 2/3 into -2/3. The diagonal still
  // asks for components of equal size, but now each pair of them would need opposite signs, which
  // three numbers cannot have. inverse_rodrigues reports this, while rodrigues_inv returns a
  // vector without throwing.
  for (const int i : {1, 2, 3, 5, 6, 7}) contradictory[i] = -contradictory[i];
  EXPECT_EQ(message_of(inverse_rodrigues, contradictory),
            "inverse_rodrigues(): Input is NOT a 3x3 rotation matrix");
  EXPECT_EQ(message_of(rodrigues_inv, contradictory), "");
}

TEST(Rodrigues, HalfTurnsAboutTheAxesInvertToFiniteVectors) {
  for (const vec3 r : {vec3{pi, 0, 0}, vec3{0, pi, 0}, vec3{0, 0, pi}}) {
    // Since sin(pi) is not exactly zero in floating point, this matrix has tiny antisymmetric
    // entries, unlike the ones from half_turn().
    const mat3 R = matrix_of(r);
    for (const inverse_fn f : {inverse_rodrigues, rodrigues_inv}) {
      const vec3 back = invert(f, R);
      for (const double v : back) EXPECT_TRUE(std::isfinite(v));
      EXPECT_LT(relative_angle(matrix_of(back), R), 1e-7);
    }
  }
}

TEST(Rodrigues, RoundTrips) {
  std::mt19937 rng(5489);
  std::normal_distribution<double> gauss;
  std::uniform_real_distribution<double> uniform(0, 1);
  for (int trial = 0; trial < 2000; ++trial) {
    vec3 axis = {gauss(rng), gauss(rng), gauss(rng)};
    const double len = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    // Odd trials fall within 1e-5 of a half turn, even ones stay at least 1e-3 away from it.
    const bool near_pi = trial % 2 == 1;
    const double theta = near_pi ? pi - 1e-5 * uniform(rng) : (pi - 1e-3) * uniform(rng);
    const vec3 r = {axis[0] / len * theta, axis[1] / len * theta, axis[2] / len * theta};
    const mat3 R = matrix_of(r);
    for (const inverse_fn f : {inverse_rodrigues, rodrigues_inv}) {
      const mat3 back = matrix_of(invert(f, R));
      // Close to pi the antisymmetric part that carries the axis direction fades out. The bound
      // therefore grows with the distance from the half turn: it leaves room for an inverse that
      // answers with the exact half turn, an error of pi - theta.
      if (near_pi)
        EXPECT_LT(relative_angle(back, R), 3 * (pi - theta) + 1e-9) << theta;
      else
        EXPECT_LT(max_difference(back, R), 1e-9) << theta;
    }
  }
}

TEST(Rodrigues, StepComposesOnTheLeft) {
  const vec3 current = {0.1, -0.2, 0.3}, step = {0.01, 0.02, -0.03};
  const mat3 R = matrix_of(current), S = matrix_of(step);
  // The product must start at zero because the loop accumulates into it.
  mat3 product{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) product[3 * i + j] += S[3 * i + k] * R[3 * k + j];
  const mat3 again = matrix_of(invert(inverse_rodrigues, product));
  EXPECT_LT(max_difference(again, product), 1e-12);
}

}  // namespace
}  // namespace solvix
