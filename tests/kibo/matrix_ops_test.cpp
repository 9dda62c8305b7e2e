#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "kibo/KiboErrors.h"
#include "kibo/M_Matrix.h"
#include "kibo/M_MatrixOps.h"
#include "matrix_test_util.h"

namespace {

using kibo_test::carry;
using kibo_test::expect_point_near;
using kibo_test::identity;
using kibo_test::max_difference;
using kibo_test::same_bits;

constexpr double kHalfPi = std::numbers::pi / 2;

struct Mapping {
  M_Point3 in;
  M_Point3 out;
};

struct CompositionCase {
  std::string name;
  std::function<M_Matrix4()> build;
  std::vector<Mapping> mappings;
};

M_Matrix4 translate_then_scale() {
  M_Matrix4 m = identity();
  M_TranslateMatrix4(1, 2, 3, m);
  M_ScaleMatrix4(2, 1, 1, m);
  return m;
}

void PrintTo(const CompositionCase& c, std::ostream* os) { *os << c.name; }

class CompositionTest : public ::testing::TestWithParam<CompositionCase> {};

TEST_P(CompositionTest, PointsLandWhereTheCallOrderSays) {
  const M_Matrix4 m = GetParam().build();
  for (const auto& [in, out] : GetParam().mappings) expect_point_near(carry(in, m), out, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(
    Chains, CompositionTest,
    ::testing::Values(
        CompositionCase{"TranslateThenScale",
                        [] {
                          M_Matrix4 m = identity();
                          M_TranslateMatrix4(1, 2, 3, m);
                          M_ScaleMatrix4(2, 3, 4, m);
                          return m;
                        },
                        {{{0, 0, 0}, {2, 6, 12}}, {{1, 1, 1}, {4, 9, 16}}}},
        CompositionCase{"ScaleThenTranslate",
                        [] {
                          M_Matrix4 m = identity();
                          M_ScaleMatrix4(2, 3, 4, m);
                          M_TranslateMatrix4(1, 2, 3, m);
                          return m;
                        },
                        {{{0, 0, 0}, {1, 2, 3}}, {{1, 1, 1}, {3, 5, 7}}}},
        CompositionCase{"ConcatActsFirstArgumentFirst",
                        [] {
                          M_Matrix4 translate = identity(), scale = identity(), out;
                          M_TranslateMatrix4(1, 2, 3, translate);
                          M_ScaleMatrix4(2, 3, 4, scale);
                          M_ConcatMatrix4(translate, scale, out);
                          return out;
                        },
                        {{{0, 0, 0}, {2, 6, 12}}}},
        CompositionCase{"RightHandedAboutEachAxis",
                        [] {
                          M_Matrix4 m = identity();
                          M_RotateMatrix4XYZPlus(kHalfPi, 0, 0, 0, m);
                          return m;
                        },
                        {{{0, 1, 0}, {0, 0, 1}}, {{0, 0, 1}, {0, -1, 0}}}},
        CompositionCase{"AboutY",
                        [] {
                          M_Matrix4 m = identity();
                          M_RotateMatrix4XYZPlus(0, kHalfPi, 0, 0, m);
                          return m;
                        },
                        {{{0, 0, 1}, {1, 0, 0}}, {{1, 0, 0}, {0, 0, -1}}}},
        CompositionCase{"AboutZ",
                        [] {
                          M_Matrix4 m = identity();
                          M_RotateMatrix4XYZPlus(0, 0, kHalfPi, 1, m);
                          return m;
                        },
                        {{{1, 0, 0}, {0, 1, 0}}}},
        CompositionCase{"XThenY",
                        [] {
                          M_Matrix4 m = identity();
                          M_RotateMatrix4XYZPlus(kHalfPi, kHalfPi, 0, 0, m);
                          return m;
                        },
                        {{{0, 1, 0}, {1, 0, 0}}}},
        CompositionCase{"Order0RotatesInTheMatrixOwnFrame",
                        [] {
                          M_Matrix4 m = translate_then_scale();
                          M_RotateMatrix4XYZPlus(0, 0, kHalfPi, 0, m);
                          return m;
                        },
                        {{{1, 0, 0}, {2, 3, 3}}, {{0, 0, 0}, {2, 2, 3}}}},
        CompositionCase{"Order1RotatesAfterTheMatrix",
                        [] {
                          M_Matrix4 m = translate_then_scale();
                          M_RotateMatrix4XYZPlus(0, 0, kHalfPi, 1, m);
                          return m;
                        },
                        {{{1, 0, 0}, {-2, 4, 3}}, {{0, 0, 0}, {-2, 2, 3}}}},
        CompositionCase{"TargetOffsetMovesWithinTheTargetPlane",
                        [] {
                          M_Matrix4 target = identity(), m = identity();
                          M_RotateMatrix4XYZPlus(0, 0, kHalfPi, 0, target);
                          M_TranslateMatrix4(5, 0, 0, m);
                          M_ConcatMatrix4(m, target, m);
                          M_ScaleMatrix4(0.5, 1, 1, m);
                          M_TranslateMatrix4(10, 20, 30, m);
                          return m;
                        },
                        {{{0, 0, 0}, {10, 25, 30}}, {{1, 0, 0}, {10, 26, 30}},
                         {{0, 2, 0}, {9, 25, 30}}}}),
    [](const auto& param_info) { return param_info.param.name; });

M_Matrix4 random_matrix(std::mt19937_64& rng) {
  std::uniform_real_distribution<double> uniform(-2.0, 2.0);
  M_Matrix4 m;
  for (auto& row : m.m)
    for (double& v : row) v = uniform(rng);
  return m;
}

TEST(Concat, OutputMayAliasEitherInput) {
  std::mt19937_64 rng(7);
  for (int trial = 0; trial < 20; ++trial) {
    const M_Matrix4 a = random_matrix(rng), b = random_matrix(rng);
    M_Matrix4 expected;
    ASSERT_EQ(M_ConcatMatrix4(a, b, expected), 0);
    M_Matrix4 first = a, second = b, both = a, squared;
    ASSERT_EQ(M_ConcatMatrix4(first, b, first), 0);
    ASSERT_EQ(M_ConcatMatrix4(a, second, second), 0);
    ASSERT_EQ(M_ConcatMatrix4(both, both, both), 0);
    ASSERT_EQ(M_ConcatMatrix4(a, a, squared), 0);
    EXPECT_TRUE(same_bits(first, expected));
    EXPECT_TRUE(same_bits(second, expected));
    EXPECT_TRUE(same_bits(both, squared));
  }
}

TEST(Rotate, UnknownOrderIsRejectedAndLeavesTheMatrix) {
  M_Matrix4 m = translate_then_scale();
  const M_Matrix4 before = m;
  EXPECT_EQ(M_RotateMatrix4XYZPlus(0.1, 0.2, 0.3, 2, m), kKibo_BadArgument);
  EXPECT_TRUE(same_bits(m, before));
}

TEST(Transpose, InPlaceEqualsCopy) {
  std::mt19937_64 rng(8);
  const M_Matrix4 a = random_matrix(rng);
  M_Matrix4 copy, in_place = a;
  ASSERT_EQ(M_TransposeMatrix4(a, copy), 0);
  ASSERT_EQ(M_TransposeMatrix4(in_place, in_place), 0);
  EXPECT_TRUE(same_bits(copy, in_place));
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_EQ(copy[i][j], a[j][i]);
}

const char* last_report = nullptr;
int report_count = 0;
void count_report(const char* message) {
  last_report = message;
  ++report_count;
}

double largest_element(const M_Matrix4& m) {
  double largest = 0.0;
  for (const auto& row : m.m)
    for (const double v : row) largest = std::fmax(largest, std::fabs(v));
  return largest;
}

TEST(Inverse, ProductWithTheInverseIsIdentity) {
  std::mt19937_64 rng(9);
  for (int trial = 0; trial < 200; ++trial) {
    M_Matrix4 a = random_matrix(rng);
    for (int i = 0; i < 4; ++i) a[i][i] += 4.0;
    M_Matrix4 inverse, product, in_place = a;
    ASSERT_EQ(M_InverseMatrix4Quiet(a, inverse), 0);
    ASSERT_EQ(M_InverseMatrix4(in_place, in_place), 0);
    EXPECT_TRUE(same_bits(inverse, in_place));
    M_ConcatMatrix4(a, inverse, product);
    EXPECT_LE(max_difference(product, identity()), 1e-12) << "trial " << trial;
    M_ConcatMatrix4(inverse, a, product);
    EXPECT_LE(max_difference(product, identity()), 1e-12) << "trial " << trial;
  }
}

// A camera matrix (rotation, pixel aspect, position in layer pixels) against
// its inverse built backwards: translate back, undo the aspect, transposed rotation.
TEST(Inverse, CameraMatrixMatchesTheInverseChain) {
  std::mt19937_64 rng(19);
  std::uniform_real_distribution<double> angle(-3.0, 3.0), offset(-2000.0, 2000.0);
  for (int trial = 0; trial < 200; ++trial) {
    const double rx = angle(rng), ry = angle(rng), rz = angle(rng);
    const double t[3] = {offset(rng), offset(rng), offset(rng)};
    M_Matrix4 camera = identity(), rotation = identity(), expected = identity(), inverse;
    M_RotateMatrix4XYZPlus(rx, ry, rz, 0, camera);
    M_ScaleMatrix4(1.0 / 1.5, 1, 1, camera);
    M_TranslateMatrix4(t[0], t[1], t[2], camera);
    M_RotateMatrix4XYZPlus(rx, ry, rz, 0, rotation);
    M_TransposeMatrix4(rotation, rotation);
    M_TranslateMatrix4(-t[0], -t[1], -t[2], expected);
    M_ScaleMatrix4(1.5, 1, 1, expected);
    M_ConcatMatrix4(expected, rotation, expected);

    ASSERT_EQ(M_InverseMatrix4Quiet(camera, inverse), 0);
    EXPECT_LE(max_difference(inverse, expected), 1e-12 * largest_element(expected)) << trial;
  }
}

TEST(Inverse, SingularMatrixLeavesTheOutputAndOnlyTheLoudOneReports) {
  std::mt19937_64 rng(10);
  M_Matrix4 rank3 = random_matrix(rng);
  for (int j = 0; j < 4; ++j) rank3[3][j] = rank3[0][j] - 2.0 * rank3[1][j];  // row 3 dependent
  M_Matrix4 flat = identity();
  M_ScaleMatrix4(1, 0, 1, flat);  // a zero scale
  const M_Matrix4 zero{};

  const Kibo_ReportHook previous = Kibo_SetReportHook(&count_report);
  for (const M_Matrix4& singular : {rank3, flat, zero}) {
    M_Matrix4 out = translate_then_scale();
    const M_Matrix4 before = out;
    report_count = 0;
    EXPECT_EQ(M_InverseMatrix4Quiet(singular, out), kKibo_SingularMatrix);
    EXPECT_TRUE(same_bits(out, before));
    EXPECT_EQ(report_count, 0);
    EXPECT_EQ(M_InverseMatrix4(singular, out), kKibo_SingularMatrix);
    EXPECT_TRUE(same_bits(out, before));
    EXPECT_EQ(report_count, 1);
    EXPECT_STREQ(last_report, "M_InverseMatrix4: the matrix is singular");
  }
  Kibo_SetReportHook(previous);
}

// The projection of the camera matrices: [2][3] = 1/f, [3][2] = -1, [3][3] = 0.
TEST(TransformPointAndDivide, CameraProjectionGivesFocalTimesXOverZ) {
  const double f = 1250.0;
  M_Matrix4 projection = identity();
  projection[2][3] = 1.0 / f;
  projection[3][2] = -1.0;
  projection[3][3] = 0.0;
  const M_Point3 points[] = {{10, 20, 500}, {-3, 7, 2.5}, {0, 0, 1}, {100, -50, -40}};
  for (const auto& p : points) {
    M_Point3 out;
    ASSERT_EQ(projection.TransformPointAndDivide(p, out), 0);
    EXPECT_NEAR(out.x, f * p.x / p.z, 1e-9);
    EXPECT_NEAR(out.y, f * p.y / p.z, 1e-9);
  }
  M_Point3 out{7, 8, 9};
  EXPECT_EQ(projection.TransformPointAndDivide({1, 2, 0}, out), kKibo_DegenerateInput);
  EXPECT_EQ(out.x, 7);
  // With a zero focal length the projection stays the identity.
  ASSERT_EQ(identity().TransformPointAndDivide({1, 2, 3}, out), 0);
  expect_point_near(out, {1, 2, 3}, 0);
}

// The layer-transform test uses 1/255; the bound itself counts as identity.
TEST(IsIdentityWithinEpsilon, BoundIsInclusive) {
  const double eps = 0.00392156862745098;
  ASSERT_EQ(eps, 1.0 / 255.0);
  struct Case {
    int row, col;
    double value;
    bool expected;
  };
  const double above = std::nextafter(eps, 1.0);
  const Case cases[] = {{0, 1, eps, true},           {2, 0, -eps, true},
                        {0, 1, above, false},        {1, 2, -above, false},
                        {1, 1, 1.0 - 0.0078125, false}, {0, 0, std::nan(""), false},
                        {2, 2, 1.0, true}};
  for (const auto& c : cases) {
    M_Matrix3 m3{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    M_Matrix4 m4 = identity();
    m3[c.row][c.col] = c.value;
    m4[c.row][c.col] = c.value;
    EXPECT_EQ(m3.IsIdentityWithinEpsilon(eps), c.expected) << c.row << "," << c.col << " " << c.value;
    EXPECT_EQ(m4.IsIdentityWithinEpsilon(eps), c.expected) << c.row << "," << c.col << " " << c.value;
  }
  // A diagonal deviation that is exact in binary: 1 - 2^-7 against 2^-7.
  M_Matrix3 m{{{1, 0, 0}, {0, 1.0 - 0.0078125, 0}, {0, 0, 1}}};
  EXPECT_TRUE(m.IsIdentityWithinEpsilon(0.0078125));
  EXPECT_FALSE(m.IsIdentityWithinEpsilon(std::nextafter(0.0078125, 0.0)));
}

}  // namespace
