// The planar start and keyframe insertion on a ground shot, and the planar
// outlier removal and recovery: against the truth, their acceptance rules,
// and the tracks they must leave alone.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "solvix/optim/homography_point_problem.h"
#include "solvix/reconstruction/planar/planar_initialization.h"
#include "solvix/reconstruction/planar/planar_outliers.h"
#include "solvix/twoview/denormalize_3x3.h"
#include "tests/planar/planar_fixture.h"
#include "tests/support/log_capture.h"

namespace {

using vistrel::testing::GroundSolve;

// Built once and shared as const by the tests, with Gaussian noise of sigma 0.5 added to the
// ground scene. Its truth is in frame 0's gauge, so a test that starts from another frame has to
// compute its own.
const GroundSolve& noisy() {
  static const GroundSolve g = [] {
    vistrel::support::SceneRecipe scene = vistrel::testing::ground_scene(40);
    scene.noise_sigma = 0.5;
    return GroundSolve(scene, 0);
  }();
  return g;
}

// The focal length is the shot's true one at that frame; the principal point and aspect come from
// the solve set-up and are the same for all frames.
solvix::camera_intrinsics intrinsics_at(const GroundSolve& g, std::size_t frame) {
  return {g.shot.cameras[frame].f, g.setup.cx, g.setup.cy, g.setup.aspect};
}

// Each frame index travels with its own intrinsics, so swapping a and b swaps both. The generator
// is passed by reference and left advanced, which lets a test compare its state afterwards or
// carry it on into an insertion.
int initialise(solvix::nview_reconstruction& r, const GroundSolve& g, std::uint64_t a, std::uint64_t b,
               double threshold, std::mt19937& rng) {
  const auto& s = g.setup;
  return solvix::twoview_initialization_planar(r, a, b, intrinsics_at(g, a), intrinsics_at(g, b), s.segments.data(),
                                               s.segments.data() + s.segments.size(), s.grid.data(), s.grid_columns,
                                               threshold, 0.995, 1000, 20, 3, rng, [] {});
}

// A test can pass its own grid to spoil an observation without touching the shared set-up; null
// means the set-up's grid. Both branches of the choice are existing vectors, so no temporary is
// made and the data pointer stays valid during the call.
int insert(solvix::nview_reconstruction& r, const GroundSolve& g, std::uint64_t k, double threshold,
           std::mt19937& rng, const std::vector<solvix::observation_cell>* grid = nullptr) {
  const auto& s = g.setup;
  return solvix::keyframe_insertion_planar(r, k, s.segments.data(), s.segments.data() + s.segments.size(),
                                           (grid ? *grid : s.grid).data(), s.grid_columns, intrinsics_at(g, k),
                                           threshold, 1000, 0.995, 20, 3, rng, [] {});
}

TEST(PlanarInitialization, EitherOrderGivesTheSameStartAtTheTruth) {
  const GroundSolve& g = noisy();
  solvix::nview_reconstruction ab, ba;
  // Equal seeds, so that any difference between the two results comes from the order of the
  // frames. Comparing the generators after the calls also shows that both orders drew the same
  // number of random values.
  std::mt19937 r1(5489), r2(5489);
  const int n = initialise(ab, g, 4, 12, 2.0, r1);
  ASSERT_GT(n, 100);
  EXPECT_EQ(initialise(ba, g, 12, 4, 2.0, r2), n);
  EXPECT_EQ(r1, r2);
  EXPECT_EQ(ab.points2d, ba.points2d);
  EXPECT_EQ(ab.points2d_tracks, ba.points2d_tracks);
  EXPECT_EQ(ab.removed2d_tracks, ba.removed2d_tracks);
  EXPECT_EQ(ab.cameras.at(12).rotation, ba.cameras.at(12).rotation);

  EXPECT_EQ(ab.mode, solvix::mode_planar);
  // The earlier frame becomes the reference although the second call named it last. It gets the
  // identity, and ref1 stays at the all-ones value because a planar start fixes no scale camera.
  EXPECT_EQ(ab.ref0_index, 4u);
  EXPECT_EQ(ab.ref1_index, ~std::uint64_t{0});
  EXPECT_EQ(ab.cameras.at(4).rotation, (std::array<double, 9>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
  // Camera 12 against the truth in camera 4's gauge.
  const vistrel::support::PlanarTruth truth = vistrel::support::planar_truth(g.shot, 4);
  const Eigen::Matrix3d H = truth.normalised_homography(12);
  const auto& h = ab.cameras.at(12).rotation;
  // A homography is defined up to scale. Trace 3 fixes that scale, and without it the entry by
  // entry comparison with the truth would mean nothing.
  EXPECT_NEAR(h[0] + h[4] + h[8], 3.0, 1e-12);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(h[i], H(i / 3, i % 3), 2e-3) << i;
  EXPECT_TRUE(std::is_sorted(ab.points2d_tracks.begin(), ab.points2d_tracks.end()));
  EXPECT_EQ(ab.points2d.size() + ab.removed2d_tracks.size(),
            static_cast<std::size_t>(n) + ab.removed2d_tracks.size());
  for (const std::uint64_t reason : ab.removed2d_reasons) EXPECT_EQ(reason, 0u);
}

TEST(PlanarInitialization, KeepsACorrespondenceWhoseCorrectedErrorIsWithinTwiceTheSquaredThreshold) {
  // A threshold of the order of the noise leaves points on both sides.
  const GroundSolve& g = noisy();
  solvix::nview_reconstruction r;
  std::mt19937 rng(5489);
  // The limit on the summed squares is 2 * 0.8 * 0.8 = 1.28: a correspondence with an error of 1.2
  // is kept and one with 1.3 is dropped.
  const double threshold = 0.8;
  ASSERT_GE(initialise(r, g, 4, 12, threshold, rng), 0);
  ASSERT_FALSE(r.removed2d_tracks.empty());
  // Redo every correction as the start does and check each verdict.
  const auto ki = intrinsics_at(g, 4), kj = intrinsics_at(g, 12);
  double P[9];
  // The stored homography works on normalised coordinates. P is the same map in pixels, from frame
  // 4 to frame 12, which is what the correction needs to compare with the raw observations. The
  // vertical focal length is focal * aspect.
  solvix::denormalize_3x3(r.cameras.at(12).rotation.data(), ki.focal, ki.focal * ki.aspect, ki.cx, ki.cy,
                          kj.focal, kj.focal * kj.aspect, kj.cx, kj.cy, P);
  const std::int32_t quiet = 3;
  solvix::optim::homography_point_problem c(quiet, [] {});
  std::size_t kept = 0, dropped = 0;
  for (std::size_t t = 0; t < g.setup.segments.size(); ++t) {
    const auto& s = g.setup.segments[t];
    // A track missing from either frame has no correspondence, so there is no verdict to check.
    if (!s.observes(4) || !s.observes(12)) continue;
    // The grid is stored row by row, one row per frame, so frame f's cell for a track is at f *
    // grid_columns + column.
    const auto& a = g.setup.grid[4 * g.setup.grid_columns + s.column];
    const auto& b = g.setup.grid[12 * g.setup.grid_columns + s.column];
    solvix::optim::homography_point_correction(c, a.x, a.y, a.x, a.y, b.x, b.y, 1, 1, 1, 1, P, 3);
    // The one problem object is reused for all tracks, so its residuals must be summed before the
    // next correction overwrites them.
    double e = 0.0;
    for (const double f : c.f) e += f * f;
    // A point's track number is its index in the segments, so t can be looked up directly. The
    // search relies on the tracks being ascending.
    const bool in = std::binary_search(r.points2d_tracks.begin(), r.points2d_tracks.end(), t);
    EXPECT_EQ(in, e <= 2.0 * threshold * threshold) << t << " " << e;
    (in ? kept : dropped) += 1;
  }
  // Without a fair number on both sides the loop could pass while testing just one of the two
  // verdicts.
  EXPECT_GT(kept, 20u);
  EXPECT_GT(dropped, 20u);
}

TEST(PlanarInitialization, InsertionAddsOnlyNewTracksAndChainsTheHomography) {
  const GroundSolve& g = noisy();
  solvix::nview_reconstruction r;
  std::mt19937 rng(5489);
  ASSERT_GT(initialise(r, g, 0, 8, 2.0, rng), 100);
  // Log one more plane point's track as removed, to see it stays out.
  const std::uint64_t logged = r.points2d_tracks[3];
  // Insertion changes r in place, so the old points, tracks and log are copied first; the checks
  // below tell old from new by searching these copies.
  const auto points_before = r.points2d;
  const auto tracks_before = r.points2d_tracks;
  const auto removed_before = r.removed2d_tracks;
  const int added = insert(r, g, 16, 2.0, rng);
  ASSERT_GT(added, 0);
  EXPECT_EQ(r.points2d.size(), points_before.size() + static_cast<std::size_t>(added));
  EXPECT_TRUE(std::is_sorted(r.points2d_tracks.begin(), r.points2d_tracks.end()));
  // In an ascending list equal tracks are neighbours, so finding no equal pair means no track was
  // added twice.
  EXPECT_TRUE(std::adjacent_find(r.points2d_tracks.begin(), r.points2d_tracks.end()) == r.points2d_tracks.end());
  // Every old point is still there, unchanged.
  for (std::size_t i = 0; i < tracks_before.size(); ++i) {
    // New tracks are merged in ascending order, which can shift the old points to other indexes.
    // They are therefore found by track, not by position.
    const auto it = std::lower_bound(r.points2d_tracks.begin(), r.points2d_tracks.end(), tracks_before[i]);
    ASSERT_NE(it, r.points2d_tracks.end());
    EXPECT_EQ(r.points2d[static_cast<std::size_t>(it - r.points2d_tracks.begin())], points_before[i]);
  }
  // No old log entry grew a twin, and new entries carry reason 1.
  for (std::size_t i = 0; i < r.removed2d_tracks.size(); ++i) {
    const bool old = std::binary_search(removed_before.begin(), removed_before.end(), r.removed2d_tracks[i]);
    EXPECT_EQ(r.removed2d_reasons[i], old ? 0u : 1u);
    // A track that was already a point must not be logged as removed by a later insertion.
    EXPECT_FALSE(std::binary_search(tracks_before.begin(), tracks_before.end(), r.removed2d_tracks[i]));
  }
  EXPECT_TRUE(std::binary_search(r.points2d_tracks.begin(), r.points2d_tracks.end(), logged));
  // The chained camera against the truth, trace 3.
  const vistrel::support::PlanarTruth truth = vistrel::support::planar_truth(g.shot, 0);
  const auto& h = r.cameras.at(16).rotation;
  EXPECT_NEAR(h[0] + h[4] + h[8], 3.0, 1e-12);
  // The chained camera sees the true plane points within a pixel or two.
  const vistrel::support::PinholeCamera& c16 = g.shot.cameras[16];
  Eigen::Matrix3d Hk;
  for (int i = 0; i < 9; ++i) Hk(i / 3, i % 3) = h[i];
  for (std::size_t i = 0; i < 200; ++i) {
    const Eigen::Vector3d& X = g.shot.points[i];
    if (!c16.in_front(X)) continue;
    const Eigen::Vector2d p = truth.plane_point(g.shot, X);
    // Plane points are frame 0's normalised coordinates, as frame 0 has the identity homography.
    // Hk takes them into camera 16's frame, and that camera then turns them into pixels.
    const Eigen::Vector2d seen = c16.pixel_of_camera_point(Hk * Eigen::Vector3d(p.x(), p.y(), 1.0));
    const Eigen::Vector2d px = c16.project(X);
    // Points behind the camera or outside the 1920 by 1080 image are skipped, as the fit had no
    // observations there to hold it.
    if (px.x() < 0 || px.y() < 0 || px.x() > 1920 || px.y() > 1080) continue;
    EXPECT_LT((seen - px).norm(), 5.0) << i;  // two noisy fits chained, no adjustment
  }
  // New points lie where the truth has them.
  std::size_t checked = 0;
  for (std::size_t i = 0; i < r.points2d.size(); ++i) {
    if (std::binary_search(tracks_before.begin(), tracks_before.end(), r.points2d_tracks[i])) continue;
    const auto& s = g.setup.segments[r.points2d_tracks[i]];
    // A plane point knows just its segment. The shot's cell at the segment's first frame and
    // column gives the true track, and that track gives the scene point to compare with.
    const int track = g.shot.cell_track[g.shot.index(s.first_frame, s.column)];
    const Eigen::Vector2d p = truth.plane_point(g.shot, g.shot.points[static_cast<std::size_t>(g.shot.tracks[static_cast<std::size_t>(track)].point)]);
    // In frame 0 a tolerance of 2e-3 is about 2e-3 * 1600 = 3.2 px.
    EXPECT_NEAR(r.points2d[i].first, p.x(), 2e-3);
    EXPECT_NEAR(r.points2d[i].second, p.y(), 2e-3);
    ++checked;
  }
  // Confirms that the loop met exactly as many new points as the insertion reported, so none
  // escaped the comparison.
  EXPECT_EQ(checked, static_cast<std::size_t>(added));
}

TEST(PlanarInitialization, ExactTracksChainToTheTrueHomography) {
  static const GroundSolve exact(vistrel::testing::ground_scene(40), 0);
  solvix::nview_reconstruction r;
  std::mt19937 rng(5489);
  ASSERT_GT(initialise(r, exact, 0, 8, 2.0, rng), 100);
  // Each insertion builds on the camera before it, so the order 8, 16, 24 matters and an error at
  // 16 would be carried into 24. Without noise all three must still agree with the truth to 1e-6.
  // The start's reference is frame 0, the gauge of the truth.
  ASSERT_GT(insert(r, exact, 16, 2.0, rng), 0);
  ASSERT_GT(insert(r, exact, 24, 2.0, rng), 0);
  for (const std::size_t f : {8u, 16u, 24u}) {
    const Eigen::Matrix3d H = exact.truth.normalised_homography(static_cast<int>(f));
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(r.cameras.at(f).rotation[i], H(i / 3, i % 3), 1e-6) << f << " " << i;
  }
}

TEST(PlanarInitialization, InsertionRejectsBrokenTransfersAndASingularPreviousCamera) {
  const GroundSolve& g = noisy();
  solvix::nview_reconstruction r;
  std::mt19937 rng(5489);
  ASSERT_GT(initialise(r, g, 0, 8, 2.0, rng), 100);
  // A new track whose observation in frame 16 is NaN.
  std::vector<solvix::observation_cell> grid = g.setup.grid;
  std::uint64_t broken = 0;
  for (std::uint64_t t = 0; t < g.setup.segments.size(); ++t) {
    const auto& s = g.setup.segments[t];
    // Seen at 8 and 16 but not at 0, the track cannot be a point of the 0 and 8 start, so the
    // insertion has to transfer it as a new one.
    if (s.observes(8) && s.observes(16) && !s.observes(0)) {
      broken = t;
      grid[16 * g.setup.grid_columns + s.column].x = std::numeric_limits<float>::quiet_NaN();
      break;
    }
  }
  // Zero doubles as the sign that no such track was found.
  ASSERT_GT(broken, 0u);
  // Works on a copy, since the second half of the test needs r with frame 16 still not inserted.
  solvix::nview_reconstruction copy = r;
  // One NaN observation must cost its own track and no more: other points are still added, and the
  // broken track is logged with reason 1.
  ASSERT_GT(insert(copy, g, 16, 2.0, rng, &grid), 0);
  const auto it = std::lower_bound(copy.removed2d_tracks.begin(), copy.removed2d_tracks.end(), broken);
  ASSERT_NE(it, copy.removed2d_tracks.end());
  EXPECT_EQ(*it, broken);
  EXPECT_EQ(copy.removed2d_reasons[static_cast<std::size_t>(it - copy.removed2d_tracks.begin())], 1u);

  // The previous camera's homography cannot be inverted: nothing is added.
  r.cameras.at(8).rotation = {1, 2, 3, 2, 4, 6, 0, 0, 1};
  const auto before = r;
  EXPECT_EQ(insert(r, g, 16, 2.0, rng), -1);
  EXPECT_EQ(r.cameras.count(16), 0u);
  EXPECT_EQ(r.points2d, before.points2d);
  EXPECT_EQ(r.removed2d_tracks, before.removed2d_tracks);
}

TEST(PlanarOutliers, ReprojectionAtTheThresholdIsRejectedOnceAndNaNToo) {
  // The identity homography, focal 1000, principal point (500, 400): (X, Y)
  // shows at (1000 X + 500, 1000 Y + 400).
  const std::vector<solvix::track_segment> segments = {{0, 0, 0, 2}, {1, 0, 0, 2}, {2, 0, 0, 2}, {3, 0, 5, 9}};
  const std::vector<std::uint64_t> tracks = {0, 1, 2, 3};
  const std::vector<std::pair<double, double>> points = {{0.0, 0.0}, {0.0, 0.0}, {0.0, 0.0}, {0.0, 0.0}};
  std::vector<solvix::observation_cell> row = {
      {500.0f, 403.0f, 0, 0},  // 3 px off: at the threshold
      {502.9f, 400.0f, 0, 0},  // below
      {std::numeric_limits<float>::quiet_NaN(), 400.0f, 0, 0},
      {900.0f, 400.0f, 0, 0}};  // far off, but not seen at frame 1
  std::vector<std::uint32_t> flags(4, 0);
  const double H[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  vistrel::support::LogCapture log;
  // The call covers frame 1 alone. Column 0 is off by 403 - 400 = 3, which equals the threshold
  // and is rejected; column 1 is off by 2.9 and stays. NaN is not below any threshold, so the test
  // has to reject whatever is not below it.
  EXPECT_EQ(solvix::reject_by_reprojection_planar(tracks.data(), points.data(), 4, flags.data(), segments.data(),
                                                  row.data(), 1, {1000.0, 500.0, 400.0, 1.0}, H, 3.0),
            2u);
  EXPECT_EQ(flags, (std::vector<std::uint32_t>{1, 0, 1, 0}));
  // The log line gives the frame and the track, then the residual as observed minus projected.
  EXPECT_NE(log.text().find("Rejected by reprojector error: (1, 0), (0.000000, 3.000000)\n"), std::string::npos);
  // Flagged points are not tested again.
  EXPECT_EQ(solvix::reject_by_reprojection_planar(tracks.data(), points.data(), 4, flags.data(), segments.data(),
                                                  row.data(), 1, {1000.0, 500.0, 400.0, 1.0}, H, 3.0),
            0u);
}

TEST(PlanarOutliers, RemovalCountsAPointOnceAndRecoveryTakesBackWhatFitsAgain) {
  const GroundSolve& g = noisy();
  const std::vector<std::size_t> frames = {0, 8, 16, 24};
  solvix::nview_reconstruction r = vistrel::testing::homography_reconstruction(g.shot, g.setup, g.truth, frames);
  // Spoil two points: one badly in every camera, one only a little.
  r.points2d[5].first += 0.05;
  // At a focal length of 1600 the shift of 0.002 is about 3.2 px in frame 0, little more than the
  // threshold of 2.5, while 0.05 is about 80 px.
  r.points2d[9].second += 0.002;
  // The tracks are read now because the removal shifts the indexes 5 and 9.
  const std::uint64_t bad = r.points2d_tracks[5], slight = r.points2d_tracks[9];
  const std::size_t before = r.points2d.size();
  vistrel::support::LogCapture log;
  const double threshold = 2.5;
  const std::size_t removed = solvix::remove_outliers_planar(r, g.setup.segments.data(), g.setup.grid.data(),
                                                             g.setup.grid_columns, threshold);
  // At least the two spoiled points go; noise may take others with them, so the exact count is
  // taken from the call and checked against the sizes and the log.
  ASSERT_GE(removed, 2u);
  EXPECT_EQ(r.points2d.size(), before - removed);
  EXPECT_EQ(r.removed2d_tracks.size(), removed);
  for (const std::uint64_t reason : r.removed2d_reasons) EXPECT_EQ(reason, 6u);
  EXPECT_TRUE(std::binary_search(r.removed2d_tracks.begin(), r.removed2d_tracks.end(), bad));
  EXPECT_NE(log.text().find("[Planar] Removed " + std::to_string(removed) +
                            " outliers through reprojection thresholding\n"),
            std::string::npos);
  // Track `bad` fails in every camera that sees it, but is logged once.
  std::size_t mentions = 0;
  // The pattern matches the end of a logged frame and track pair. The leading comma and the
  // closing bracket keep a longer track number that contains these digits from matching.
  for (std::size_t at = log.text().find(", " + std::to_string(bad) + "), "); at != std::string::npos;
       at = log.text().find(", " + std::to_string(bad) + "), ", at + 1))
    ++mentions;
  EXPECT_EQ(mentions, 1u);

  // The removed points' observations are true (with noise): recovery
  // refines them back, every one seen by two or more cameras.
  log.clear();
  const std::size_t logged = r.removed2d_tracks.size();
  // The recovery estimates the positions anew from the observations, so even the point moved by
  // 0.05 can return.
  const std::size_t back = solvix::reclaim_2d_outliers_planar(r, g.setup.segments.data(), g.setup.grid.data(),
                                                              g.setup.grid_columns, threshold, 10, 3, [] {});
  EXPECT_GE(back, 2u);
  EXPECT_EQ(r.removed2d_tracks.size(), logged - back);
  EXPECT_TRUE(std::binary_search(r.points2d_tracks.begin(), r.points2d_tracks.end(), bad));
  EXPECT_TRUE(std::binary_search(r.points2d_tracks.begin(), r.points2d_tracks.end(), slight));
  EXPECT_NE(log.text().find("Recovered: " + std::to_string(bad) + "\n"), std::string::npos);
  EXPECT_NE(log.text().find("[Planar] Recovered " + std::to_string(back) + " 2D outliers.\n"), std::string::npos);

  // A threshold of zero takes nothing back (a residual must be strictly
  // below it), and nothing changes.
  solvix::nview_reconstruction none = r;
  none.removed2d_tracks = {bad};
  none.removed2d_reasons = {6};
  const auto points_before = none.points2d;
  EXPECT_EQ(solvix::reclaim_2d_outliers_planar(none, g.setup.segments.data(), g.setup.grid.data(),
                                               g.setup.grid_columns, 0.0, 10, 3, [] {}),
            0u);
  EXPECT_EQ(none.points2d, points_before);
  EXPECT_EQ(none.removed2d_tracks, (std::vector<std::uint64_t>{bad}));
}

TEST(PlanarOutliers, ATrackSeenByOneCameraStaysRemoved) {
  const GroundSolve& g = noisy();
  solvix::nview_reconstruction r = vistrel::testing::homography_reconstruction(g.shot, g.setup, g.truth, {0, 30});
  // A track alive at frame 0 but not at frame 30.
  std::uint64_t once = 0;
  // Stops at the first track seen at 0 and not at 30, or at the end of the segments, which the
  // assertion below rules out.
  while (once < g.setup.segments.size() &&
         !(g.setup.segments[once].observes(0) && !g.setup.segments[once].observes(30)))
    ++once;
  ASSERT_LT(once, g.setup.segments.size());
  r.removed2d_tracks = {once};
  r.removed2d_reasons = {6};
  // At 100 px the threshold is far above the noise, so it is the lack of a second camera, not the
  // residual, that keeps the track out.
  EXPECT_EQ(solvix::reclaim_2d_outliers_planar(r, g.setup.segments.data(), g.setup.grid.data(), g.setup.grid_columns,
                                               100.0, 10, 3, [] {}),
            0u);
  EXPECT_EQ(r.removed2d_tracks, (std::vector<std::uint64_t>{once}));
}

}  // namespace
