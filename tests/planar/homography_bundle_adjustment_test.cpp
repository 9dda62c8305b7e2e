// The homography bundle adjustment of a planar reconstruction: the write
// back (trace 3, the reference held), the removal of bad points, and a
// camera whose normalised homography turns over, which changes nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "solvix/reconstruction/planar/homography_bundle_adjustment.h"
#include "tests/planar/planar_fixture.h"
#include "tests/support/log_capture.h"

namespace {

using vistrel::testing::GroundSolve;

const GroundSolve& ground() {
  static const GroundSolve g(vistrel::testing::ground_scene(40), 0);
  return g;
}

int adjust(solvix::nview_reconstruction& r, const std::vector<solvix::observation_cell>& grid) {
  const auto& s = ground().setup;
  return solvix::nview_bundle_adjustment_homography(r, s.segments.data(), grid.data(), s.grid_columns, 20, 3,
                                                    [] {});
}

TEST(HomographyBundleAdjustment, WritesBackTraceThreeHomographiesWithTheReferenceHeld) {
  solvix::nview_reconstruction r =
      vistrel::testing::homography_reconstruction(ground().shot, ground().setup, ground().truth, {0, 8, 16, 24});
  // Perturb the free cameras and the points.
  for (auto& [frame, camera] : r.cameras)
    if (frame != 0)
      for (double& h : camera.rotation) h *= 1.0 + 1e-3 * std::sin(7.0 * h + static_cast<double>(frame));
  for (auto& p : r.points2d) p.first += 1e-3;
  const auto before = r;
  ASSERT_EQ(adjust(r, ground().setup.grid), 0);
  EXPECT_EQ(r.cameras.at(0).rotation, before.cameras.at(0).rotation);
  for (const auto& [frame, camera] : r.cameras) {
    const auto& H = camera.rotation;
    EXPECT_NEAR(H[0] + H[4] + H[8], 3.0, 1e-12) << frame;
    const Eigen::Matrix3d truth = ground().truth.normalised_homography(static_cast<int>(frame));
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(H[i], truth(i / 3, i % 3), 1e-6) << frame;
  }
  // Nothing bad: the points and the log stay as they were in number.
  EXPECT_EQ(r.points2d.size(), before.points2d.size());
  EXPECT_EQ(r.removed2d_tracks, before.removed2d_tracks);
  EXPECT_NE(r.points2d[0], before.points2d[0]);
}

TEST(HomographyBundleAdjustment, ABlindPointIsRemovedAndLogged) {
  solvix::nview_reconstruction r =
      vistrel::testing::homography_reconstruction(ground().shot, ground().setup, ground().truth, {0, 8, 16});
  r.removed2d_tracks = {1};
  r.removed2d_reasons = {6};
  // A plane point whose track no camera of the reconstruction sees.
  std::size_t blind = 0;
  while (blind < ground().setup.segments.size() &&
         (ground().setup.segments[blind].end_frame <= 0 || ground().setup.segments[blind].first_frame <= 16))
    ++blind;
  ASSERT_LT(blind, ground().setup.segments.size());
  ASSERT_GT(blind, r.points2d_tracks.back());
  r.points2d.push_back({0.1, 0.2});
  r.points2d_tracks.push_back(blind);
  vistrel::support::LogCapture log;
  ASSERT_EQ(adjust(r, ground().setup.grid), 0);
  EXPECT_NE(log.text().find("Rejected by SBA: " + std::to_string(blind) + "\n"), std::string::npos);
  EXPECT_EQ(r.points2d_tracks.back() == blind, false);
  EXPECT_EQ(r.removed2d_tracks, (std::vector<std::uint64_t>{1, blind}));
  EXPECT_EQ(r.removed2d_reasons, (std::vector<std::uint64_t>{6, 2}));
}

TEST(HomographyBundleAdjustment, AHomographyThatTurnsOverChangesNothing) {
  // Frame 16's image turned by 150 degrees about its centre: its homography
  // is then the roll times the truth, whose diagonal mean is negative; the
  // normalised result has a negative determinant.
  const auto& s = ground().setup;
  std::vector<solvix::observation_cell> grid = s.grid;
  const double a = 150.0 * 3.14159265358979323846 / 180.0, ca = std::cos(a), sa = std::sin(a);
  for (std::size_t c = 0; c < s.grid_columns; ++c) {
    solvix::observation_cell& cell = grid[16 * s.grid_columns + c];
    const double x = cell.x - s.cx, y = cell.y - s.cy;
    cell.x = static_cast<float>(ca * x - sa * y + s.cx);
    cell.y = static_cast<float>(sa * x + ca * y + s.cy);
  }
  solvix::nview_reconstruction r =
      vistrel::testing::homography_reconstruction(ground().shot, s, ground().truth, {0, 8, 16, 24});
  auto& H = r.cameras.at(16).rotation;
  const std::array<double, 9> h = H;
  for (int j = 0; j < 3; ++j) {
    H[j] = ca * h[j] - sa * h[3 + j];
    H[3 + j] = sa * h[j] + ca * h[3 + j];
  }
  const auto before = r;
  EXPECT_EQ(adjust(r, grid), -1);
  EXPECT_EQ(r.cameras.at(8).rotation, before.cameras.at(8).rotation);
  EXPECT_EQ(r.cameras.at(16).rotation, before.cameras.at(16).rotation);
  EXPECT_EQ(r.points2d, before.points2d);

  solvix::nview_reconstruction empty;
  empty.mode = solvix::mode_planar;
  EXPECT_EQ(adjust(empty, grid), 0);
}

TEST(HomographyNormalisation, TraceAndDeterminant) {
  double h[9] = {2, 0, 0, 0, 2, 0, 0, 0, 2};
  ASSERT_TRUE(solvix::normalise_homography(h));
  EXPECT_DOUBLE_EQ(h[0] + h[4] + h[8], 3.0);
  EXPECT_DOUBLE_EQ(solvix::determinant3(h), 1.0);
  double zero_trace[9] = {1, 5, 0, 0, -1, 0, 0, 0, 0};
  EXPECT_FALSE(solvix::normalise_homography(zero_trace));
  EXPECT_EQ(zero_trace[1], 5.0);
  double tiny[9] = {1e-13, 1, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_FALSE(solvix::normalise_homography(tiny));
}

}  // namespace
