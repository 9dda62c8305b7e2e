/*
 * Angles, scales, shears and offsets are built into a matrix with the M_ calls, and the
 * decomposing calls must read them back. M_DecomposeMatrix4 fills twelve doubles in the order
 * translation, scale, shear, angles in radians. The LookAt tests check properties of the matrix
 * through expect_look_at instead of fixed entries, because the roll is not always determined by
 * the input. Refused input must return an error code and leave the output as it was.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "kibo/KiboErrors.h"
#include "kibo/M_MatrixOps.h"
#include "kibo/M_Orientation.h"
#include "matrix_test_util.h"

namespace {

using kibo_test::identity;
using kibo_test::max_difference;
using kibo_test::same_bits;

constexpr double kPi = std::numbers::pi;

// On an identity, multiplying from the left or from the right gives the same matrix, so here both
// values of order must lead to the same result.
M_Matrix4 rotation(double rx, double ry, double rz, int order = 0) {
  M_Matrix4 m = identity();
  M_RotateMatrix4XYZPlus(rx, ry, rz, order, m);
  return m;
}

// A camera's rotation goes into the identity row by row, is decomposed into
// three values, and later rebuilt by rotating an identity: the two must agree.
TEST(Decompose, InvertsRotateOverRandomAngles) {
  std::mt19937_64 rng(2024);
  // The middle angle stays within a quarter turn because (rx, ry, rz) and (rx + pi, pi - ry, rz +
  // pi) are the same rotation; with a wider range a correct answer could differ from the input.
  std::uniform_real_distribution<double> around(-kPi, kPi), tilt(-kPi / 2, kPi / 2);
  for (int trial = 0; trial < 1000; ++trial) {
    const double rx = around(rng), ry = tilt(rng), rz = around(rng);
    const M_Matrix4 r = rotation(rx, ry, rz, trial % 2);
    double out[12] = {};
    ASSERT_EQ(M_DecomposeMatrix4(r, out, 0), 0);
    EXPECT_NEAR(out[9], rx, 1e-12) << trial;
    EXPECT_NEAR(out[10], ry, 1e-12) << trial;
    EXPECT_NEAR(out[11], rz, 1e-12) << trial;
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(out[i], 0.0, 1e-15);          // translation
      EXPECT_NEAR(out[3 + i], 1.0, 1e-12);      // scale
      EXPECT_NEAR(out[6 + i], 0.0, 1e-12);      // shear
    }
    double angles[3];
    ASSERT_EQ(M_GetOrderedXYZRotationFromMatrix(r, angles), 0);
    // Exact on purpose: both functions must give identical angles for one matrix, not merely close
    // ones.
    EXPECT_EQ(angles[0], out[9]);
    EXPECT_EQ(angles[1], out[10]);
    EXPECT_EQ(angles[2], out[11]);
  }
}

// With ry at a quarter turn the x and z angles turn about the same axis, so just their sum or
// difference is fixed. That is why the rebuilt matrix is compared and not out[9] or out[11].
TEST(Decompose, GimbalLockStillRebuildsTheRotation) {
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> around(-kPi, kPi);
  for (const double ry : {kPi / 2, -kPi / 2}) {
    for (int trial = 0; trial < 50; ++trial) {
      const M_Matrix4 r = rotation(around(rng), ry, around(rng));
      double out[12];
      ASSERT_EQ(M_DecomposeMatrix4(r, out, 0), 0);
      // The sine is flat at a quarter turn: an error near 1e-16 in a matrix entry moves the angle
      // by about 1e-8, hence the wider tolerance.
      EXPECT_NEAR(out[10], ry, 1e-7);
      EXPECT_LE(max_difference(rotation(out[9], out[10], out[11]), r), 1e-12);
    }
  }
}

// M = Scale * Shear * Rotation * Translation, every part recovered.
TEST(Decompose, RecoversTranslationScaleShearAndRotation) {
  std::mt19937_64 rng(77);
  std::uniform_real_distribution<double> around(-3.0, 3.0), tilt(-1.5, 1.5), size(0.2, 5.0),
      shear(-0.8, 0.8), offset(-500.0, 500.0);
  for (int trial = 0; trial < 200; ++trial) {
    // Mirroring one axis equals mirroring all three plus another rotation, so the signs given can
    // come back only if they follow the convention of three negative scales.
    const double sign = trial % 3 == 0 ? -1.0 : 1.0;  // a mirror flips all three
    const double scale[3] = {sign * size(rng), sign * size(rng), sign * size(rng)};
    const double shears[3] = {shear(rng), shear(rng), shear(rng)};
    const double angles[3] = {around(rng), tilt(rng), around(rng)};
    const double move[3] = {offset(rng), offset(rng), offset(rng)};

    M_Matrix4 s = identity(), h = identity(), m;
    M_ScaleMatrix4(scale[0], scale[1], scale[2], s);
    // Unit lower triangle: row 1 gains shears[0] times row 0, row 2 gains shears[1] times row 0
    // and shears[2] times row 1.
    h[1][0] = shears[0];
    h[2][0] = shears[1];
    h[2][1] = shears[2];
    M_ConcatMatrix4(s, h, m);
    // Order 1 puts the rotation after the scale and shear already in m. The translation must come
    // last, or the rotation would turn the offsets too.
    M_RotateMatrix4XYZPlus(angles[0], angles[1], angles[2], 1, m);
    M_TranslateMatrix4(move[0], move[1], move[2], m);

    double out[12];
    ASSERT_EQ(M_DecomposeMatrix4(m, out, 0), 0);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(out[i], move[i], 1e-12 * 500) << trial;
      EXPECT_NEAR(out[3 + i], scale[i], 1e-12) << trial;
      EXPECT_NEAR(out[6 + i], shears[i], 1e-12) << trial;
      EXPECT_NEAR(out[9 + i], angles[i], 1e-11) << trial;
    }
  }
}

TEST(Decompose, DegenerateOrFlaggedInputLeavesTheOutput) {
  M_Matrix4 flat = identity();
  M_ScaleMatrix4(1, 1, 0, flat);
  M_Matrix4 coplanar = rotation(0.3, 0.2, 0.1);
  // No row is zero here, but the third is the sum of the other two, so the rows span just a plane
  // and no rotation can be read from them.
  for (int j = 0; j < 3; ++j) coplanar[2][j] = coplanar[0][j] + coplanar[1][j];
  double out[12];
  for (double& v : out) v = 42.0;
  EXPECT_EQ(M_DecomposeMatrix4(flat, out, 0), kKibo_DegenerateInput);
  EXPECT_EQ(M_DecomposeMatrix4(coplanar, out, 0), kKibo_DegenerateInput);
  EXPECT_EQ(M_DecomposeMatrix4(M_Matrix4{}, out, 0), kKibo_DegenerateInput);
  // The matrix itself is valid, so the refusal can come only from the nonzero flag.
  EXPECT_EQ(M_DecomposeMatrix4(identity(), out, 1), kKibo_BadArgument);
  double angles[3] = {42.0, 42.0, 42.0};
  EXPECT_EQ(M_GetOrderedXYZRotationFromMatrix(flat, angles), kKibo_DegenerateInput);
  for (const double v : out) EXPECT_EQ(v, 42.0);
  for (const double v : angles) EXPECT_EQ(v, 42.0);
}

// Camera keys: rotate (order 1), undo the pixel aspect, move into layer space;
// scaling back by the aspect gives the rotation's angles again.
TEST(GetOrderedXYZRotation, ReadsCameraKeyMatrices) {
  const double aspect = 2.0;
  const double rx = 0.4, ry = -0.7, rz = 2.5;
  M_Matrix4 m = identity();
  M_RotateMatrix4XYZPlus(rx, ry, rz, 1, m);
  // The x factors 0.5 and 2 are powers of two and cancel without rounding; the translation between
  // them must not affect the angles.
  M_ScaleMatrix4(1.0 / aspect, 1, 1, m);
  M_TranslateMatrix4(960, 540, -1200, m);
  M_ScaleMatrix4(aspect, 1, 1, m);
  double angles[3];
  ASSERT_EQ(M_GetOrderedXYZRotationFromMatrix(m, angles), 0);
  EXPECT_NEAR(angles[0], rx, 1e-12);
  EXPECT_NEAR(angles[1], ry, 1e-12);
  EXPECT_NEAR(angles[2], rz, 1e-12);
}

// Separates a rotation (+1) from a mirror (-1), which the product with the transpose cannot do.
double determinant3(const M_Matrix4& m) {
  return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
         m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
         m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// Pass up_usable as false when up is zero or parallel to the view: the roll is then a free choice,
// and only the direction and the rotation property are checked.
void expect_look_at(const M_Point3& eye, const M_Point3& target, const M_Point3& up,
                    bool up_usable) {
  M_Matrix4 m;
  ASSERT_EQ(M_LookAtMatrix(eye, target, up, m), 0);
  const double view[3] = {target.x - eye.x, target.y - eye.y, target.z - eye.z};
  const double length = std::sqrt(view[0] * view[0] + view[1] * view[1] + view[2] * view[2]);
  for (int j = 0; j < 3; ++j) EXPECT_NEAR(m[2][j], view[j] / length, 1e-12);
  M_Matrix4 transposed, product;
  M_TransposeMatrix4(m, transposed);
  M_ConcatMatrix4(m, transposed, product);
  EXPECT_LE(max_difference(product, identity()), 1e-12);  // pure rotation
  EXPECT_NEAR(determinant3(m), 1.0, 1e-12);
  for (int j = 0; j < 3; ++j) {
    EXPECT_EQ(m[3][j], 0.0);
    EXPECT_EQ(m[j][3], 0.0);
  }
  // Row 0 at right angles to up and row 1 leaning towards it fix the roll around the view
  // direction.
  if (up_usable) {
    EXPECT_NEAR(m[0][0] * up.x + m[0][1] * up.y + m[0][2] * up.z, 0.0, 1e-12);
    EXPECT_GT(m[1][0] * up.x + m[1][1] * up.y + m[1][2] * up.z, 0.0);
  }
}

TEST(LookAt, RowTwoIsTheViewDirection) {
  M_Matrix4 m;
  ASSERT_EQ(M_LookAtMatrix({1, 2, 3}, {1, 2, 10}, {0, 1, 0}, m), 0);
  EXPECT_LE(max_difference(m, identity()), 1e-15);

  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> coordinate(-100.0, 100.0);
  for (int trial = 0; trial < 100; ++trial) {
    const M_Point3 eye{coordinate(rng), coordinate(rng), coordinate(rng)};
    const M_Point3 target{coordinate(rng), coordinate(rng), coordinate(rng)};
    expect_look_at(eye, target, {0, 1, 0}, true);
  }
}

// A level camera over the ground looks straight along the up vector.
TEST(LookAt, UpParallelToTheViewFallsBackToAnotherAxis) {
  expect_look_at({0, 0, 0}, {0, 5, 0}, {0, 1, 0}, false);
  expect_look_at({0, 0, 0}, {0, -5, 0}, {0, 1, 0}, false);
  expect_look_at({3, 4, 5}, {3, 4, 9}, {0, 0, -2}, false);
  expect_look_at({0, 0, 0}, {1, 1, 1}, {2, 2, 2}, false);
  expect_look_at({0, 0, 0}, {1, 2, 3}, {0, 0, 0}, false);
}

TEST(LookAt, CoincidentEyeAndTargetLeaveTheOutput) {
  // Starting from a rotation, not the identity, also exposes a call that resets the output before
  // it refuses.
  M_Matrix4 m = rotation(0.1, 0.2, 0.3);
  const M_Matrix4 before = m;
  EXPECT_EQ(M_LookAtMatrix({1, 1, 1}, {1, 1, 1}, {0, 1, 0}, m), kKibo_DegenerateInput);
  EXPECT_TRUE(same_bits(m, before));
}

}  // namespace
