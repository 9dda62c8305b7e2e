/*
 * Planes are held as a*x + b*y + c*z + d = 0, and the tests check fitting one to points, building
 * one from a point and a normal, and meeting one with a ray. The ray cases run through one
 * parameterised test against the plane z = 2. The last test chains the steps: the centroid from a
 * fit becomes the start of a ray along a plane's normal. Outputs are preset to marker values where
 * a refused call or a miss must leave them alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <random>
#include <vector>

#include "kibo/KiboErrors.h"
#include "kibo/M_Plane.h"
#include "matrix_test_util.h"

namespace {

using kibo_test::expect_point_near;

// Zero on the plane; a signed distance when the normal has length 1.
double side(const M_Plane& p, const M_Point3& q) { return p.a * q.x + p.b * q.y + p.c * q.z + p.d; }

TEST(PlaneEquation, FitsPointsOfAKnownPlane) {
  std::mt19937_64 rng(12);
  std::uniform_real_distribution<double> unit(-1.0, 1.0), spread(-300.0, 300.0);
  for (int trial = 0; trial < 50; ++trial) {
    double n[3] = {unit(rng), unit(rng), unit(rng)};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (double& v : n) v /= length;
    const double d = spread(rng);
    // Two in-plane directions.
    const double helper[3] = {std::fabs(n[0]) < 0.9 ? 1.0 : 0.0, std::fabs(n[0]) < 0.9 ? 0.0 : 1.0, 0.0};
    // The helper is the x axis unless n lies close to it, then the y axis. This keeps the cross
    // product well away from zero, so dividing by its length is sound.
    double u[3] = {n[1] * helper[2] - n[2] * helper[1], n[2] * helper[0] - n[0] * helper[2],
                   n[0] * helper[1] - n[1] * helper[0]};
    const double ul = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    for (double& v : u) v /= ul;
    const double w[3] = {n[1] * u[2] - n[2] * u[1], n[2] * u[0] - n[0] * u[2], n[0] * u[1] - n[1] * u[0]};

    std::vector<M_Point3> points;
    M_Point3 mean;
    // Runs from 3, the fewest points that fix a plane, up to 22.
    const int count = 3 + trial % 20;
    for (int i = 0; i < count; ++i) {
      const double s = spread(rng), t = spread(rng);
      // With a unit normal, -d * n lies on the plane, since n . (-d * n) + d = 0; s and t then
      // move the point within it.
      const M_Point3 p{-d * n[0] + s * u[0] + t * w[0], -d * n[1] + s * u[1] + t * w[1],
                       -d * n[2] + s * u[2] + t * w[2]};
      points.push_back(p);
      mean = {mean.x + p.x / count, mean.y + p.y / count, mean.z + p.z / count};
    }
    M_Plane plane;
    M_Point3 centroid;
    ASSERT_EQ(M_GetPlaneEquation(points.data(), count, plane, centroid), 0);
    expect_point_near(centroid, mean, 1e-9);
    // (a, b, c, d) and its negative are the same plane, so the fit may return either; the sign
    // lines it up with n, and d has to flip along with the normal.
    const double sign = plane.a * n[0] + plane.b * n[1] + plane.c * n[2] > 0 ? 1.0 : -1.0;
    EXPECT_NEAR(sign * plane.a, n[0], 1e-9);
    EXPECT_NEAR(sign * plane.b, n[1], 1e-9);
    EXPECT_NEAR(sign * plane.c, n[2], 1e-9);
    EXPECT_NEAR(sign * plane.d, d, 1e-7);
    for (const auto& p : points) EXPECT_NEAR(side(plane, p), 0.0, 1e-7);
  }
}

TEST(PlaneEquation, FewerThanThreePointsLeaveTheOutputs) {
  const M_Point3 points[2] = {{0, 0, 0}, {1, 0, 0}};
  M_Plane plane{9, 9, 9, 9};
  M_Point3 centroid{9, 9, 9};
  EXPECT_EQ(M_GetPlaneEquation(points, 2, plane, centroid), kKibo_DegenerateInput);
  // A count of 0 must be refused without reading the null pointer.
  EXPECT_EQ(M_GetPlaneEquation(nullptr, 0, plane, centroid), kKibo_DegenerateInput);
  EXPECT_EQ(plane.a, 9);
  EXPECT_EQ(centroid.x, 9);
}

TEST(PlaneEquation2, PassesThroughThePointWithAUnitNormal) {
  M_Plane plane;
  ASSERT_EQ(M_GetPlaneEquation2({1, 2, 3}, {0, 0, 4}, plane), 0);
  // The normal of length 4 is scaled to (0, 0, 1), and d = -(1 * 3) = -3. These values are exact
  // in binary, so equality is fair.
  EXPECT_EQ(plane.c, 1.0);
  EXPECT_EQ(plane.d, -3.0);
  const M_Plane before = plane;
  EXPECT_EQ(M_GetPlaneEquation2({1, 2, 3}, {0, 0, 0}, plane), kKibo_DegenerateInput);
  EXPECT_EQ(plane.d, before.d);
}

struct RayCase {
  const char* name;
  M_Ray ray;
  bool hit;
  // Read only when hit is true; the misses leave it empty.
  M_Point3 point;
};

// GoogleTest finds this by its name and prints the case's name in messages instead of the raw
// bytes of the struct.
void PrintTo(const RayCase& c, std::ostream* os) { *os << c.name; }

// The plane z = 2.
class RayIntersectTest : public ::testing::TestWithParam<RayCase> {};

TEST_P(RayIntersectTest, MeetsTheLineNotOnlyTheHalfRay) {
  const M_Plane plane{0, 0, 1, -2};
  M_Point3 point{-9, -9, -9};
  // Starts as the opposite of the expected answer, so a call that never sets hit fails. A miss
  // still returns 0 and must not touch point.
  bool hit = !GetParam().hit;
  ASSERT_EQ(M_RayIntersectPlane(plane, nullptr, GetParam().ray, point, 0, hit), 0);
  EXPECT_EQ(hit, GetParam().hit);
  expect_point_near(point, GetParam().hit ? GetParam().point : M_Point3{-9, -9, -9}, 1e-12);
}

// The direction need not have length 1: Oblique reaches z = 2 at 2 / 0.5 = 4 steps, giving (4, 8,
// 2). BehindTheStart needs -3 steps. A ray lying in the plane counts as a miss, as it has no
// single meeting point.
INSTANTIATE_TEST_SUITE_P(
    Rays, RayIntersectTest,
    ::testing::Values(RayCase{"Ahead", {{1, 1, 0, 0}, {0, 0, 1, 0}}, true, {1, 1, 2}},
                      RayCase{"BehindTheStart", {{1, 1, 5, 0}, {0, 0, 1, 0}}, true, {1, 1, 2}},
                      RayCase{"Oblique", {{0, 0, 0, 0}, {1, 2, 0.5, 0}}, true, {4, 8, 2}},
                      RayCase{"StartOnThePlane", {{3, 4, 2, 0}, {1, 0, 1, 0}}, true, {3, 4, 2}},
                      RayCase{"Parallel", {{0, 0, 0, 0}, {1, 1, 0, 0}}, false, {}},
                      RayCase{"InThePlane", {{0, 0, 2, 0}, {1, 0, 0, 0}}, false, {}},
                      RayCase{"ZeroDirection", {{0, 0, 0, 0}, {0, 0, 0, 0}}, false, {}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(RayIntersect, ReservedArgumentsMustBeUnused) {
  const M_Plane plane{0, 0, 1, 0};
  // This ray would meet the plane, so only the extra argument, even an identity matrix, can cause
  // the refusal.
  const M_Ray ray{{0, 0, 1, 0}, {0, 0, 1, 0}};
  const M_Matrix4 m = kibo_test::identity();
  M_Point3 point;
  bool hit = false;
  EXPECT_EQ(M_RayIntersectPlane(plane, &m, ray, point, 0, hit), kKibo_BadArgument);
  EXPECT_EQ(M_RayIntersectPlane(plane, nullptr, ray, point, 1, hit), kKibo_BadArgument);
}

// The target placement: a ray from the selection's centroid along the fitted
// normal lands the centre on the plane.
TEST(RayIntersect, CentroidMovesOntoTheFittedPlane) {
  const M_Point3 points[] = {{0, 0, 1}, {4, 0, 1.2}, {0, 4, 0.8}, {4, 4, 1.0}, {2, 2, 1.5}};
  M_Plane fitted;
  M_Point3 centroid;
  ASSERT_EQ(M_GetPlaneEquation(points, 5, fitted, centroid), 0);
  const M_Plane plane{0, 0, 1, -1};  // the robust fit's answer, say
  M_Point3 centre;
  bool hit = false;
  // The centroid is (2, 2, 1.1), above the plane z = 1, so the meeting point lies 0.1 behind the
  // start; it is found because the whole line counts.
  const M_Ray ray{{centroid.x, centroid.y, centroid.z, 0}, {plane.a, plane.b, plane.c, 0}};
  ASSERT_EQ(M_RayIntersectPlane(plane, nullptr, ray, centre, 0, hit), 0);
  ASSERT_TRUE(hit);
  expect_point_near(centre, {centroid.x, centroid.y, 1.0}, 1e-12);
}

}  // namespace
