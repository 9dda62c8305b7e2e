// Planar self-calibration on exact homographies of known planes, poses and
// focal lengths: the three models, the far view, the factor grids, and the
// cases it must refuse.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <Eigen/Dense>

#include "solvix/math/camera_model.h"
#include "solvix/reconstruction/planar/planar_self_calibration.h"
#include "tests/support/log_capture.h"
#include "tests/support/pinhole_camera.h"

namespace {

using vistrel::support::axis_angle;

// Cameras in the reference camera's frame (camera `ref` is the identity),
// the plane n.P = 1 with n unit; the homographies H_i = K_i^-1-free, i.e.
// in each camera's true normalised coordinates, then seen with focal
// lengths off by each view's factor.
struct PlaneScene {
  Eigen::Vector3d n;
  std::vector<Eigen::Matrix3d> R;
  std::vector<Eigen::Vector3d> t;
  std::vector<double> focal_factor;  // true focal = factor x the focal the solve assumes
  std::size_t ref = 0;

  // The reconstruction the planar start would hold (mode 3), focal 1000 in
  // every camera, homographies between the assumed normalised coordinates.
  solvix::nview_reconstruction reconstruction() const {
    solvix::nview_reconstruction r;
    r.mode = solvix::mode_planar;
    r.ref0_index = 10 * ref;
    const double kr = focal_factor[ref];
    for (std::size_t i = 0; i < R.size(); ++i) {
      // x_assumed = D(k_i) x_true; plane ray_assumed = D(k_r) ray_true.
      const Eigen::Matrix3d Di = Eigen::Vector3d(focal_factor[i], focal_factor[i], 1.0).asDiagonal();
      const Eigen::Matrix3d Dr_inv = Eigen::Vector3d(1.0 / kr, 1.0 / kr, 1.0).asDiagonal();
      Eigen::Matrix3d H = Di * (R[i] + t[i] * n.transpose()) * Dr_inv;
      H /= H.trace() / 3.0;
      double block[12] = {};
      for (int k = 0; k < 9; ++k) block[k] = i == ref ? (k % 4 == 0 ? 1.0 : 0.0) : H(k / 3, k % 3);
      r.cameras[10 * i] = solvix::nview_camera(0, {1000.0, 960.0, 540.0, 1.0}, block);
    }
    r.points2d = {{0.1, 0.2}, {-0.3, 0.4}};
    r.points2d_tracks = {0, 1};
    return r;
  }
};

double grid_factor(int index) { return 0.3 * std::pow(std::exp(std::log(5.0 / 0.3) / 49.0), index); }

// A camera looking down at the plane, moving and turning along a path.
PlaneScene path_scene(std::size_t cameras, std::size_t ref, std::vector<double> factors) {
  PlaneScene s;
  s.n = Eigen::Vector3d(0.05, -0.6, 0.8).normalized();
  s.ref = ref;
  std::vector<Eigen::Matrix3d> world_R;
  std::vector<Eigen::Vector3d> world_C;
  for (std::size_t i = 0; i < cameras; ++i) {
    const double a = static_cast<double>(i);
    world_R.push_back(axis_angle(Eigen::Vector3d(0.2, 1.0, 0.1).normalized(), 0.08 * a) *
                      axis_angle(Eigen::Vector3d::UnitZ(), 0.05 * std::sin(a)) *
                      axis_angle(Eigen::Vector3d::UnitX(), 0.04 * std::cos(1.3 * a)));
    world_C.push_back(Eigen::Vector3d(0.12 * a, 0.02 * std::sin(a), 0.05 * a));
  }
  for (std::size_t i = 0; i < cameras; ++i) {
    // In ref's frame: R_i R_ref^T, t_i = R_i (C_ref - C_i).
    s.R.push_back(world_R[i] * world_R[ref].transpose());
    s.t.push_back(world_R[i] * (world_C[ref] - world_C[i]));
  }
  // The normal given in ref's frame already.
  s.focal_factor = factors.empty() ? std::vector<double>(cameras, 1.0) : factors;
  return s;
}

Eigen::Matrix3d rotation_of(const solvix::nview_camera& c) {
  Eigen::Matrix3d R;
  for (int k = 0; k < 9; ++k) R(k / 3, k % 3) = c.rotation[k];
  return R;
}

void expect_poses(const solvix::nview_reconstruction& r, const PlaneScene& s, double tolerance) {
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(r.plane_normal[k], s.n(k), tolerance);
  std::size_t i = 0;
  for (const auto& [frame, camera] : r.cameras) {
    EXPECT_LT((rotation_of(camera) - s.R[i]).norm(), tolerance) << frame;
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(camera.translation[k], s.t[i](k), tolerance) << frame;
    ++i;
  }
}

TEST(PlanarSelfCalibration, KnownFocalGivesTheExactPosesAndNormal) {
  const PlaneScene s = path_scene(6, 0, {});
  solvix::nview_reconstruction r = s.reconstruction();
  ASSERT_EQ(solvix::planar_self_calibration(r, 0), 0);
  EXPECT_EQ(r.mode, solvix::mode_planar_euclidean);
  expect_poses(r, s, 1e-8);
  EXPECT_EQ(r.cameras.at(0).rotation, (std::array<double, 9>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
  EXPECT_EQ(r.cameras.at(0).translation, (std::array<double, 3>{0, 0, 0}));
  for (const auto& [frame, camera] : r.cameras) EXPECT_EQ(camera.focal, 1000.0);
  EXPECT_EQ(r.points2d[0], (std::pair<double, double>{0.1, 0.2}));
}

TEST(PlanarSelfCalibration, OneFocalFactorIsFoundOnTheGrid) {
  const double k = grid_factor(21);
  const PlaneScene s = path_scene(6, 2, std::vector<double>(6, k));
  solvix::nview_reconstruction r = s.reconstruction();
  ASSERT_EQ(solvix::planar_self_calibration(r, 1), 0);
  expect_poses(r, s, 1e-8);
  for (const auto& [frame, camera] : r.cameras) EXPECT_NEAR(camera.focal, 1000.0 * k, 1e-8);
  EXPECT_NEAR(r.points2d[0].first, 0.1 / k, 1e-12);
  EXPECT_NEAR(r.points2d[1].second, 0.4 / k, 1e-12);
}

TEST(PlanarSelfCalibration, AFactorPerViewFollowsFromTheReferenceAndFarPair) {
  // The reference's and the far view's factors on the grid, the others off it.
  std::vector<double> factors = {grid_factor(30), 1.37, 0.91, grid_factor(24), 1.12};
  const PlaneScene s = path_scene(5, 3, factors);  // ref in the second half: far is camera 0
  solvix::nview_reconstruction r = s.reconstruction();
  ASSERT_EQ(solvix::planar_self_calibration(r, 2), 0);
  expect_poses(r, s, 1e-7);
  std::size_t i = 0;
  for (const auto& [frame, camera] : r.cameras) EXPECT_NEAR(camera.focal, 1000.0 * factors[i++], 1e-5) << frame;
  EXPECT_NEAR(r.points2d[0].first, 0.1 / factors[3], 1e-10);
}

TEST(PlanarSelfCalibration, TwoCamerasTakeTheFirstCandidateAndTheFirstFactor) {
  // Every cost is 0: mode 0 keeps the decomposition's first candidate,
  // modes 1 and 2 the grid's first factor, 0.3, with it.
  const PlaneScene s = path_scene(2, 0, {});
  Eigen::Vector3d normals[3];
  for (const std::uint32_t mode : {0u, 1u, 2u}) {
    solvix::nview_reconstruction r = s.reconstruction();
    ASSERT_EQ(solvix::planar_self_calibration(r, mode), 0) << mode;
    if (mode != solvix::intrinsic_focal_known) {
      EXPECT_NEAR(r.cameras.at(0).focal, 300.0, 1e-9) << mode;
    }
    normals[mode] = Eigen::Vector3d(r.plane_normal[0], r.plane_normal[1], r.plane_normal[2]);
    EXPECT_NEAR(normals[mode].norm(), 1.0, 1e-12);
    EXPECT_GT(normals[mode].z(), 0.0);
    // Whichever candidate, camera 1's pose and the normal give its homography.
    const Eigen::Matrix3d R = rotation_of(r.cameras.at(10));
    const Eigen::Vector3d t(r.cameras.at(10).translation[0], r.cameras.at(10).translation[1],
                            r.cameras.at(10).translation[2]);
    Eigen::Matrix3d H = R + t * normals[mode].transpose();
    if (mode != solvix::intrinsic_focal_known) {
      // The homography seen at factor 0.3 in both views.
      const Eigen::Matrix3d D = Eigen::Vector3d(0.3, 0.3, 1.0).asDiagonal();
      H = D * H * D.inverse();
    }
    H /= H.trace() / 3.0;
    const solvix::nview_reconstruction start = s.reconstruction();
    const auto& h0 = start.cameras.at(10).rotation;
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(H(k / 3, k % 3), h0[k], 1e-9) << mode << " " << k;
  }
  // Mode 2's first pair is mode 1's first factor: the same candidate.
  EXPECT_LT((normals[1] - normals[2]).norm(), 1e-12);
}

TEST(PlanarSelfCalibration, TheFarViewIsTheEndCameraFartherFromTheReference) {
  // Camera 2 shares camera 0's centre: relative to 0 it is a pure rotation,
  // whose homography cannot be decomposed.
  PlaneScene s = path_scene(3, 0, {});
  s.t[2] = Eigen::Vector3d::Zero();
  {
    solvix::nview_reconstruction r = s.reconstruction();
    const auto before = r;
    vistrel::support::LogCapture log;
    EXPECT_EQ(solvix::planar_self_calibration(r, 0), -1);  // ref 0 of 3: far is camera 2
    EXPECT_EQ(log.text(), "Self-calibration failed\n");
    EXPECT_EQ(r.mode, solvix::mode_planar);
    EXPECT_EQ(r.cameras.at(20).rotation, before.cameras.at(20).rotation);
  }
  // With a focal factor to search the far view is no rotation at other
  // factors; the search still ends, without a throw.
  for (const std::uint32_t mode : {1u, 2u}) {
    solvix::nview_reconstruction r = s.reconstruction();
    EXPECT_NO_THROW(solvix::planar_self_calibration(r, mode)) << mode;
  }
  // With camera 1 the reference (1 of 3 is not in the first half), the far
  // view is camera 0, a proper view of camera 1.
  PlaneScene t = path_scene(3, 1, {});
  t.t[2] = t.t[1] = Eigen::Vector3d::Zero();  // camera 2 turns about camera 1's centre
  solvix::nview_reconstruction r = t.reconstruction();
  EXPECT_EQ(solvix::planar_self_calibration(r, 0), 0);
}

TEST(PlanarSelfCalibration, AnUnknownModeChangesNothing) {
  const PlaneScene s = path_scene(4, 0, {});
  solvix::nview_reconstruction r = s.reconstruction();
  const auto before = r;
  vistrel::support::LogCapture log;
  EXPECT_EQ(solvix::planar_self_calibration(r, 3), -1);
  EXPECT_EQ(log.text(), "Self-calibration failed\n");
  EXPECT_EQ(r.mode, before.mode);
  EXPECT_EQ(r.cameras.at(10).rotation, before.cameras.at(10).rotation);
}

TEST(PlanarSelfCalibration, NoisyHomographiesStillGiveProperRotations) {
  const PlaneScene s = path_scene(6, 0, {});
  solvix::nview_reconstruction r = s.reconstruction();
  std::mt19937 rng(2);
  std::normal_distribution<double> g(0.0, 1e-3);
  for (auto& [frame, camera] : r.cameras)
    if (frame != 0)
      for (double& h : camera.rotation) h += g(rng);
  ASSERT_EQ(solvix::planar_self_calibration(r, 0), 0);
  for (const auto& [frame, camera] : r.cameras) {
    const Eigen::Matrix3d R = rotation_of(camera);
    EXPECT_LT((R * R.transpose() - Eigen::Matrix3d::Identity()).norm(), 1e-12) << frame;
    EXPECT_NEAR(R.determinant(), 1.0, 1e-12) << frame;
  }
  expect_poses(r, s, 0.05);
}

}  // namespace
