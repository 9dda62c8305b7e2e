/*
 * Checks the camera model against independent formulas: random cameras compare projection,
 * translation and rays with a hand-built K, and fixed cases cover the sign of depth, the aspect,
 * the array layout and the rotation helpers. Seeds are fixed, so a failure repeats.
 */
#include "tests/support/pinhole_camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include <Eigen/Geometry>

#include "tests/support/random.h"

namespace vistrel::support {
namespace {

constexpr double kPixelTolerance = 1e-9;

PinholeCamera random_camera(Random& rng) {
  PinholeCamera cam;
  // Three independent normals give an axis with no preferred direction; axis_angle brings it to
  // unit length.
  cam.R = axis_angle(Eigen::Vector3d(rng.normal(), rng.normal(), rng.normal()), rng.uniform(0.0, std::numbers::pi));
  cam.C = Eigen::Vector3d(rng.uniform(-5, 5), rng.uniform(-5, 5), rng.uniform(-5, 5));
  cam.f = rng.uniform(300.0, 3000.0);
  cam.cx = rng.uniform(0.0, 1920.0);
  cam.cy = rng.uniform(0.0, 1080.0);
  cam.aspect = rng.uniform(0.8, 1.3);
  return cam;
}

TEST(PinholeCamera, ProjectionEqualsHomogeneousKRXminusC) {
  Random rng(5489);
  for (int i = 0; i < 2000; ++i) {
    const PinholeCamera cam = random_camera(rng);
    // A point 1-20 units ahead of the camera, anywhere in a wide cone.
    const Eigen::Vector3d Xc(rng.uniform(-1, 1), rng.uniform(-1, 1), 1.0);
    // Inverts to_camera: the camera-frame point has z equal to the drawn depth, 1 to 20, so the
    // division in project() stays well away from zero.
    const Eigen::Vector3d X = cam.C + cam.R.transpose() * (Xc * rng.uniform(1.0, 20.0));

    Eigen::Matrix3d K;
    K << cam.f, 0, cam.cx, 0, cam.f * cam.aspect, cam.cy, 0, 0, 1;
    const Eigen::Vector2d expected = (K * cam.R * (X - cam.C)).hnormalized();
    const Eigen::Vector2d got = cam.project(X);
    ASSERT_NEAR(got.x(), expected.x(), kPixelTolerance);
    ASSERT_NEAR(got.y(), expected.y(), kPixelTolerance);
    ASSERT_TRUE(cam.in_front(X));
    // The same camera as [R | t] with t = -R C.
    ASSERT_LT((cam.R * X + cam.t() - cam.to_camera(X)).norm(), 1e-12);
    // The pixel's ray points back at X.
    ASSERT_GT(cam.ray(got).dot((X - cam.C).normalized()), 1.0 - 1e-12);
    ASSERT_TRUE(cam.K().isApprox(K, 1e-15));
  }
}

TEST(PinholeCamera, BehindIsNotInFront) {
  PinholeCamera cam;
  EXPECT_TRUE(cam.in_front({0, 0, 1}));
  EXPECT_FALSE(cam.in_front({0, 0, -1}));
  // This point lies in the camera's own plane, at depth exactly 0, which the strict comparison
  // rejects.
  EXPECT_FALSE(cam.in_front({1, 0, 0}));
}

TEST(PinholeCamera, AspectScalesOnlyTheVerticalFocal) {
  PinholeCamera cam;
  cam.f = 1000;
  cam.cx = 960;
  cam.cy = 540;
  cam.aspect = 0.9;
  const Eigen::Vector2d p = cam.project({0.1, 0.2, 2.0});
  // By hand, 0.1 / 2 = 0.05 gives x = 50 + 960 = 1010, and 0.2 / 2 = 0.1 with the vertical focal
  // 900 gives y = 90 + 540 = 630.
  EXPECT_DOUBLE_EQ(p.x(), 1000 * 0.05 + 960);
  EXPECT_DOUBLE_EQ(p.y(), 900 * 0.1 + 540);
}

TEST(PinholeCamera, RowMajorArraysFollowTheMatrix) {
  Random rng(1);
  const PinholeCamera cam = random_camera(rng);
  const auto R = cam.rotation_row_major();
  const auto K = cam.K_row_major();
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      // Exact equality is right here, since the arrays are copies with no arithmetic in between.
      EXPECT_EQ(R[3 * r + c], cam.R(r, c));
      EXPECT_EQ(K[3 * r + c], cam.K()(r, c));
    }
  // Index 4 is row 1, column 1.
  EXPECT_EQ(K[4], cam.f * cam.aspect);
}

TEST(PinholeCamera, RotationAngleBetweenIsExactForSmallAngles) {
  const Eigen::Matrix3d A = axis_angle(Eigen::Vector3d(1, 2, 3), 1.0);
  for (const double deg : {1e-6, 0.5, 30.0, 179.0}) {
    // B is A followed by a turn of deg, so B A^T is that turn alone and A cancels out. The cases
    // stop below 180 degrees, beyond which the angle would come back as 360 minus deg.
    const Eigen::Matrix3d B = axis_angle(Eigen::Vector3d(-2, 0.5, 1), deg * std::numbers::pi / 180) * A;
    EXPECT_NEAR(rotation_angle_between(B, A) * 180 / std::numbers::pi, deg, 1e-9 * std::max(1.0, deg));
  }
  // Small integers are exact in double, so both sides equal (-3, 6, -3) without a tolerance.
  EXPECT_EQ(skew(Eigen::Vector3d(1, 2, 3)) * Eigen::Vector3d(4, 5, 6), Eigen::Vector3d(1, 2, 3).cross(Eigen::Vector3d(4, 5, 6)));
}

}  // namespace
}  // namespace vistrel::support
