// Keyframe cameras of the general solve, euclidean and projective, on truth
// reconstructions of a general shot: the camera found, the new points, what
// is skipped or logged, and what a failure leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <stdexcept>

#include <Eigen/Dense>

#include "solvix/reconstruction/general/euclidean_keyframes.h"
#include "solvix/reconstruction/general/keyframe_points.h"
#include "solvix/reconstruction/general/projective_keyframes.h"
#include "tests/reconstruction3d/general_fixture.h"
#include "tests/reconstruction3d/metric_scene.h"
#include "tests/support/log_capture.h"
#include "tests/support/reconstruction_checks.h"

namespace vistrel::testing {
namespace {

// The recipe keeps its default noise of zero, which is what lets the tests below use tight pose
// and pixel limits. The shot is built once and is const, so tests can't disturb each other through
// it.
const GeneralShot& shot() {
  static const GeneralShot g(general_scene(50));
  return g;
}

// Tracks the insertion at `frame` against `reference` would triangulate.
std::vector<std::uint64_t> candidates(const solvix::nview_reconstruction& r, std::uint64_t frame,
                                      std::uint64_t reference) {
  std::vector<std::uint64_t> out;
  const auto& segments = shot().setup.segments;
  for (std::uint64_t t = 0; t < segments.size(); ++t) {
    if (!segments[t].observes(static_cast<std::int32_t>(frame)) ||
        !segments[t].observes(static_cast<std::int32_t>(reference)))
      continue;
    // The binary searches need both track lists in ascending order. Tracks that already have a
    // point, or that were logged as removed, are no candidates.
    if (std::binary_search(r.points3d_tracks.begin(), r.points3d_tracks.end(), t)) continue;
    if (std::binary_search(r.removed3d_tracks.begin(), r.removed3d_tracks.end(), t)) continue;
    out.push_back(t);
  }
  return out;
}

// A new generator with a fixed seed on every call makes the result independent of which tests ran
// before. The return value is the number of points added, or a negative code on failure.
int insert_euclidean(solvix::nview_reconstruction& r, std::uint64_t frame,
                     const boost::function<void()>& progress = [] {}) {
  const GeneralShot& g = shot();
  std::mt19937 rng(5489u);
  return solvix::keyframe_insertion_euclidean(
      r, frame, g.segments(), g.segments_end(), g.setup.grid.data(), g.setup.grid_columns,
      g.shot.scene.focal, g.setup.cx, g.setup.cy, g.setup.aspect, 8.8, 1000, 0.995, 20, 3, rng,
      progress);
}

// Mirrors insert_euclidean, with the same seeding and return convention, but the projective solver
// takes one more argument, the 11.0 after the confidence.
int insert_projective(solvix::nview_reconstruction& r, std::uint64_t frame,
                      const boost::function<void()>& progress = [] {}) {
  const GeneralShot& g = shot();
  std::mt19937 rng(5489u);
  return solvix::keyframe_insertion_projective(
      r, frame, g.segments(), g.segments_end(), g.setup.grid.data(), g.setup.grid_columns,
      g.shot.scene.focal, g.setup.cx, g.setup.cy, g.setup.aspect, 8.8, 1000, 0.995, 11.0, 20, 3,
      rng, progress);
}

std::size_t reason_count(const solvix::nview_reconstruction& r, std::uint64_t reason) {
  return static_cast<std::size_t>(
      std::count(r.removed3d_reasons.begin(), r.removed3d_reasons.end(), reason));
}

TEST(EuclideanKeyframeInsertion, FindsTheCameraAndTriangulatesEveryCandidate) {
  const std::vector<std::size_t> pair = {10, 20};
  solvix::nview_reconstruction r = shot().truth(pair);
  // Must be computed before the insertion, which itself adds tracks to the lists that candidates()
  // excludes.
  const std::vector<std::uint64_t> expected = candidates(r, 30, 20);
  ASSERT_GT(expected.size(), 20u);
  const std::size_t before = r.points3d.size();
  vistrel::support::LogCapture log;
  const int added = insert_euclidean(r, 30);
  ASSERT_GE(added, 0);
  // The tracks are noise-free, so the camera is expected to be found without a single random
  // trial.
  EXPECT_NE(log.text().find(" RANSAC trials: 0 out of "), std::string::npos) << log.text();
  // Accounts for every candidate: each one either becomes a point or is logged with reason 1. With
  // 50 candidates, 48 points added would require 2 log entries.
  EXPECT_EQ(static_cast<std::size_t>(added) + reason_count(r, 1), expected.size());
  EXPECT_EQ(r.points3d.size(), before + static_cast<std::size_t>(added));
  EXPECT_EQ(support::invariant_violation(r), "");
  ASSERT_NE(r.find_camera(30), r.cameras.end());
  EXPECT_EQ(r.find_camera(30)->second.kind, 0u);
  // No alignment is needed, because the pair fixes the gauge: camera 10 sits at the origin without
  // rotation, and the distance to camera 20 is the unit of length. The limit of 1e-4 is therefore
  // relative to that baseline.
  EXPECT_LT(pose_difference(r.find_camera(30)->second, shot().camera_in_gauge(pair, 30)), 1e-4);
  EXPECT_LT(largest_reprojection_error(r, shot()), 0.01);
}

TEST(EuclideanKeyframeInsertion, LoggedTracksAreNotTriangulatedAgain) {
  solvix::nview_reconstruction r = shot().truth({10, 20});
  const std::vector<std::uint64_t> all = candidates(r, 30, 20);
  // Two different reasons are used so that the counts below can tell the entries apart. Index 3
  // exists because the test above requires more than 20 candidates from the same inputs.
  const solvix::removal_record logged[2] = {{all[0], 2}, {all[3], 4}};
  r.add_removed_points(logged, logged + 2);
  ASSERT_GE(insert_euclidean(r, 30), 0);
  for (const std::uint64_t t : {all[0], all[3]})
    EXPECT_FALSE(std::binary_search(r.points3d_tracks.begin(), r.points3d_tracks.end(), t));
  // The original reasons must survive the insertion, with no second entry for either track.
  EXPECT_EQ(reason_count(r, 2), 1u);
  EXPECT_EQ(reason_count(r, 4), 1u);
  EXPECT_EQ(support::invariant_violation(r), "");
}

TEST(EuclideanKeyframeInsertion, ReferenceIsTheNearestCameraBelowOrTheFirst) {
  // Below every camera: the first one (20) is the reference.
  solvix::nview_reconstruction r = shot().truth({20, 30});
  // If the insertion chose frame 30 as its reference, its number of triangulated tracks would be
  // checked against the wrong candidate set.
  const std::vector<std::uint64_t> below = candidates(r, 12, 20);
  const int added = insert_euclidean(r, 12);
  ASSERT_GE(added, 0);
  EXPECT_EQ(static_cast<std::size_t>(added) + reason_count(r, 1), below.size());
  // Above every camera: the last one (30).
  const std::vector<std::uint64_t> above = candidates(r, 38, 30);
  // Reason 1 entries pile up over both insertions, so the earlier count is subtracted. If the
  // first logged 2 and the second logs 1 and adds 40, the sum is 40 + 3 - 2 = 41.
  const std::size_t logged = reason_count(r, 1);
  const int more = insert_euclidean(r, 38);
  ASSERT_GE(more, 0);
  EXPECT_EQ(static_cast<std::size_t>(more) + reason_count(r, 1) - logged, above.size());
}

TEST(EuclideanKeyframeInsertion, TooFewVisiblePointsOrAThrowChangeNothing) {
  solvix::nview_reconstruction few = shot().truth({10, 20});
  // Keep the four points seen at frame 30 with the smallest tracks.
  std::vector<std::array<double, 3>> points;
  // Points and tracks are parallel arrays, so they are filled together. Walking them in order also
  // keeps the tracks ascending.
  std::vector<std::uint64_t> tracks;
  for (std::size_t i = 0; i < few.points3d.size() && tracks.size() < 4; ++i)
    if (shot().setup.segments[few.points3d_tracks[i]].observes(30)) {
      points.push_back(few.points3d[i]);
      tracks.push_back(few.points3d_tracks[i]);
    }
  few.points3d = points;
  few.points3d_tracks = tracks;
  solvix::nview_reconstruction copy = few;
  // Four visible points are too few for a pose, which is reported as -4. The bit comparison shows
  // that nothing was written before the code was returned.
  EXPECT_EQ(insert_euclidean(few, 30), -4);
  EXPECT_TRUE(support::bit_identical(few, copy));

  solvix::nview_reconstruction r = shot().truth({10, 20});
  copy = r;
  // The progress callback is how a caller cancels. Its exception must reach the caller and leave
  // the reconstruction as it was, with no half-inserted camera or points.
  EXPECT_THROW(insert_euclidean(r, 30, [] { throw std::runtime_error("cancel"); }),
               std::runtime_error);
  EXPECT_TRUE(support::bit_identical(r, copy));
}

// Calls the triangulation step directly with a camera that the pose search would not produce from
// this shot. Two rays from the same centre fix no depth, so no point may be added, yet each
// candidate must still be accounted for in the log.
TEST(KeyframeTriangulation, CoincidentCentresLogEveryCandidateWithReasonOne) {
  solvix::nview_reconstruction r = shot().truth({10, 20});
  const std::vector<std::uint64_t> expected = candidates(r, 30, 20);
  solvix::nview_camera same = r.cameras.at(20);  // no baseline to frame 20
  solvix::triangulate_solver_optimal triangulator;
  triangulator.allocate();
  solvix::f_matrix_epipole_solver epipoles;
  epipoles.allocate();
  const GeneralShot& g = shot();
  EXPECT_EQ(solvix::insert_keyframe_and_triangulate(r, 30, 20, same, g.segments(), g.segments_end(),
                                                    g.setup.grid.data(), g.setup.grid_columns,
                                                    triangulator, epipoles),
            0u);
  EXPECT_EQ(reason_count(r, 1), expected.size());
  EXPECT_EQ(support::invariant_violation(r), "");
}

TEST(CalibratedKeyframeBetween, RefinesOverEveryMatchSoAnOutlierPullsThePose) {
  const std::vector<std::size_t> pair = {10, 30};
  const solvix::nview_reconstruction r = shot().truth(pair);
  std::vector<double> points, observations;
  for (std::size_t i = 0; i < r.points3d.size(); ++i) {
    const solvix::track_segment& s = shot().setup.segments[r.points3d_tracks[i]];
    points.insert(points.end(), r.points3d[i].begin(), r.points3d[i].end());
    // The grid is stored frame by frame, so the cell of a track is found at frame times column
    // count plus the column of the track.
    const auto& cell = shot().setup.grid[20 * shot().setup.grid_columns + s.column];
    observations.insert(observations.end(), {cell.x, cell.y});
  }
  const std::uint64_t n = points.size() / 3;
  const solvix::nview_camera truth = shot().camera_in_gauge(pair, 20);
  // Solves frame 20 from the given observations and returns the distance to the true pose. Success
  // is expected even for the spoiled input, since the test is about how far the pose moves.
  auto run = [&](std::vector<double> obs) {
    double R[9], t[3];
    std::mt19937 rng(5489u);
    const int result = solvix::keyframe_reconstruction_calibrated(
        n, points.data(), obs.data(), shot().shot.scene.focal, shot().setup.cx, shot().setup.cy,
        1.0, R, t, 8.8, 1000, 0.995, 20, 3, rng, [] {});
    EXPECT_EQ(result, 1);
    // Starting from the true camera leaves only rotation and translation to differ.
    solvix::nview_camera c = truth;
    std::copy(R, R + 9, c.rotation.begin());
    std::copy(t, t + 3, c.translation.begin());
    return pose_difference(c, truth);
  };
  const double clean = run(observations);
  EXPECT_LT(clean, 1e-5);
  std::vector<double> spoiled = observations;
  // Moves the first match 300 pixels in x and leaves all others alone.
  spoiled[0] += 300.0;
  // If the refinement dropped the outlier, the pose would stay about as good as before. An error
  // more than ten times larger shows that the bad match took part in it.
  EXPECT_GT(run(spoiled), 10 * clean);
}

// The truth of `frames` as a projective reconstruction in another frame.
solvix::nview_reconstruction projective_truth(const std::vector<std::size_t>& frames) {
  // The fixed seed gives each call the same transform, so reconstructions made from the same
  // frames are equal and results can be compared between tests.
  solvix::nview_reconstruction r = shot().truth(frames);
  r.mode = solvix::mode_projective;
  support::projective_warp(r, random_transform(41));
  return r;
}

TEST(ProjectiveKeyframeInsertion, FindsTheCameraAndTriangulatesEveryCandidate) {
  solvix::nview_reconstruction r = projective_truth({10, 20});
  const std::vector<std::uint64_t> expected = candidates(r, 30, 20);
  const int added = insert_projective(r, 30);
  ASSERT_GE(added, 0);
  EXPECT_EQ(static_cast<std::size_t>(added) + reason_count(r, 1), expected.size());
  EXPECT_GT(added, 20);
  EXPECT_EQ(support::invariant_violation(r), "");
  // The warped frame has no metric gauge, so the camera can't be compared with the true pose. It
  // is judged by its focal, by its scale and by the pixels it predicts.
  const solvix::nview_camera& c = r.cameras.at(30);
  EXPECT_EQ(c.focal, shot().shot.scene.focal);
  // A projective camera is defined only up to a factor, and a translation of unit length is the
  // convention that fixes it.
  EXPECT_NEAR(std::hypot(c.translation[0], c.translation[1], c.translation[2]), 1.0, 1e-12);
  EXPECT_LT(largest_reprojection_error(r, shot()), 0.05);
}

TEST(ProjectiveKeyframeInsertion, TooFewVisiblePointsOrAThrowChangeNothing) {
  solvix::nview_reconstruction few = projective_truth({10, 20});
  // At most five points can be visible at frame 30, one fewer than the six needed for the 11
  // unknowns of a projective camera at two equations per point.
  few.points3d.resize(5);
  few.points3d_tracks.resize(5);
  solvix::nview_reconstruction copy = few;
  EXPECT_EQ(insert_projective(few, 30), -4);
  EXPECT_TRUE(support::bit_identical(few, copy));

  solvix::nview_reconstruction r = projective_truth({10, 20});
  copy = r;
  EXPECT_THROW(insert_projective(r, 30, [] { throw std::runtime_error("cancel"); }),
               std::runtime_error);
  EXPECT_TRUE(support::bit_identical(r, copy));
}

TEST(ProjectiveKeyframeBetween, SevenMatchesWithOneOutlierFailAtTheDefaultConfidence) {
  const solvix::nview_reconstruction r = projective_truth({10, 30});
  std::vector<double> points, observations;
  // Stops at 21 coordinates, which is seven points. The solver is told 7 below, so the assertion
  // after the loop also guards its reads.
  for (std::size_t i = 0; i < r.points3d.size() && points.size() < 21; ++i) {
    const solvix::track_segment& s = shot().setup.segments[r.points3d_tracks[i]];
    if (!s.observes(20)) continue;
    points.insert(points.end(), r.points3d[i].begin(), r.points3d[i].end());
    const auto& cell = shot().setup.grid[20 * shot().setup.grid_columns + s.column];
    observations.insert(observations.end(), {cell.x, cell.y});
  }
  ASSERT_EQ(points.size(), 21u);
  auto run = [&](const std::vector<double>& obs) {
    double block[9] = {}, vector[3] = {};
    std::mt19937 rng(5489u);
    vistrel::support::LogCapture log;
    const int result = solvix::keyframe_reconstruction_projective(
        7, points.data(), obs.data(), shot().shot.scene.focal, shot().setup.cx, shot().setup.cy,
        1.0, block, vector, 8.8, 1000, 0.995, 11.0, 20, 3, rng, [] {});
    // On failure the log must hold this message and nothing else, hence the comparison of the
    // whole text.
    if (result < 0) {
      EXPECT_EQ(log.text(), "keyframe_reconstruction_projective(): RANSAC solver failed\n");
    }
    return result;
  };
  EXPECT_EQ(run(observations), 1);
  std::vector<double> spoiled = observations;
  // Each match takes two values, so index 12 is the x of the seventh and last match. The other six
  // stay exact.
  spoiled[12] += 200.0;
  EXPECT_EQ(run(spoiled), -1);
}

}  // namespace
}  // namespace vistrel::testing
