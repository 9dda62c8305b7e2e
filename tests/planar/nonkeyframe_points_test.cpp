// New points from known cameras: the triangulation pair, the baseline and
// residual tests, and the recovered points against the truth.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "solvix/reconstruction/nonkeyframe/nonkeyframe_points.h"
#include "solvix/reconstruction/nonkeyframe/point_refinement.h"
#include "tests/planar/nonkeyframe_fixture.h"
#include "tests/support/log_capture.h"

namespace {

using solvix::triangulation_pair;
using vistrel::testing::every;
using vistrel::testing::exact_scene;
using vistrel::testing::ExactShot;

TEST(NonkeyframePoints, PairChoiceTakesTheStrictlyWidest) {
  struct Case {
    double d1, d2, d3;
    triangulation_pair pair;
  };
  // first_middle needs d1 to beat both other distances and middle_last needs d2 to do so; whatever
  // is left falls to last_first. So 2, 2, 1 gives last_first although d3 is the smallest of the
  // three, and three zeros give it too.
  const Case cases[] = {
      {3, 1, 2, triangulation_pair::first_middle}, {1, 3, 2, triangulation_pair::middle_last},
      {1, 2, 3, triangulation_pair::last_first},   {2, 2, 1, triangulation_pair::last_first},
      {2, 0, 2, triangulation_pair::last_first},   {1, 2, 2, triangulation_pair::last_first},
      {2, 1, 2, triangulation_pair::last_first},   {0, 0, 0, triangulation_pair::last_first},
  };
  for (const Case& c : cases)
    EXPECT_EQ(solvix::choose_triangulation_pair(c.d1, c.d2, c.d3), c.pair) << c.d1 << " " << c.d2 << " " << c.d3;
}

TEST(NonkeyframePoints, CameraCentreDistance) {
  // Centres -R^T t: (0, 0, 0) and R^T (-1, -2, -2) has length 3.
  const double I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, R[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
  const double t0[3] = {0, 0, 0}, t1[3] = {1, 2, 2};
  EXPECT_DOUBLE_EQ(solvix::camera_center_distance(I, t0, R, t1), 3.0);
  // One pose given twice sends both centres through the same arithmetic, so the result is exactly
  // zero and needs no tolerance.
  EXPECT_EQ(solvix::camera_center_distance(R, t1, R, t1), 0.0);
}

// The 61-frame shot is built once for the suite. Tests edit only the reconstructions that truth()
// returns by value, so no test sees another's changes and their order does not matter.
class NonkeyframePointsOnTruth : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { shot_ = new ExactShot(exact_scene(61)); }
  static void TearDownTestSuite() {
    delete shot_;
    shot_ = nullptr;
  }
  static ExactShot* shot_;

  const solvix::track_segment* begin() const { return shot_->setup.segments.data(); }
  const solvix::track_segment* end() const { return begin() + shot_->setup.segments.size(); }

  std::vector<solvix::point3_record> recover(const solvix::nview_reconstruction& r, double baseline,
                                             double threshold) const {
    // The record for track 999 is a marker: if the call appended to the vector instead of
    // replacing its content, the checks for an empty result below would fail.
    std::vector<solvix::point3_record> out = {{999, 0, 0, 0}};  // cleared by the call
    solvix::compute_nonkeyframe_point(r, begin(), end(), shot_->setup.grid.data(), shot_->setup.grid_columns,
                                      out, baseline, 10, threshold, 3, [] {});
    return out;
  }
};
ExactShot* NonkeyframePointsOnTruth::shot_ = nullptr;

TEST_F(NonkeyframePointsOnTruth, RecoversTheMissingTracksAtTheTruthInTrackOrder) {
  const solvix::nview_reconstruction truth = shot_->truth(every(10, 0, 61));
  ASSERT_GT(truth.points3d.size(), 300u);
  // Keep every third point, log every third of the rest as removed.
  solvix::nview_reconstruction r = truth;
  r.points3d.clear();
  r.points3d_tracks.clear();
  std::vector<std::uint64_t> missing;
  for (std::size_t i = 0; i < truth.points3d.size(); ++i) {
    const std::uint64_t track = truth.points3d_tracks[i];
    // By index modulo 3, a point is kept (0), logged as removed (1) or dropped without a trace
    // (2). Only the last kind may be recovered. Points and tracks are parallel arrays, as are
    // removed tracks and reasons, so each pair is pushed together.
    if (i % 3 == 0) {
      r.points3d.push_back(truth.points3d[i]);
      r.points3d_tracks.push_back(track);
    } else if (i % 3 == 1) {
      r.removed3d_tracks.push_back(track);
      r.removed3d_reasons.push_back(2);
    } else {
      // Keeps the order of the truth's track list. The binary search below relies on that order
      // being ascending.
      missing.push_back(track);
    }
  }
  const auto out = recover(r, 0.0, 1.0);
  std::vector<std::uint64_t> tracks;
  for (const auto& p : out) tracks.push_back(p.track);
  EXPECT_TRUE(std::is_sorted(tracks.begin(), tracks.end()));
  // Sorted and without equal neighbours means strictly ascending, so no track is returned twice.
  EXPECT_TRUE(std::adjacent_find(tracks.begin(), tracks.end()) == tracks.end());
  // Every missing track comes back at the truth; no kept or logged track does.
  std::size_t found = 0;
  for (const auto& p : out) {
    const auto it = std::find(truth.points3d_tracks.begin(), truth.points3d_tracks.end(), p.track);
    if (it == truth.points3d_tracks.end()) continue;  // a track the keyframes see once
    const auto& X = truth.points3d[static_cast<std::size_t>(it - truth.points3d_tracks.begin())];
    // The float observations leave about 1e-6 of the depth.
    const double tolerance = 1e-6 * (1.0 + std::sqrt(X[0] * X[0] + X[1] * X[1] + X[2] * X[2]));
    EXPECT_NEAR(p.x, X[0], tolerance);
    EXPECT_NEAR(p.y, X[1], tolerance);
    EXPECT_NEAR(p.z, X[2], tolerance);
    EXPECT_TRUE(std::binary_search(missing.begin(), missing.end(), p.track)) << p.track;
    ++found;
  }
  // Each counted track was found among the missing ones and none occurs twice, so equal counts
  // mean that not one missing track was left out.
  EXPECT_EQ(found, missing.size());
}

TEST_F(NonkeyframePointsOnTruth, TwoCamerasBaselineIsStrictAndAResidualAtTheThresholdFails) {
  solvix::nview_reconstruction r = shot_->truth({0, 12});
  // With no points and no removal log, every track of the shot is a candidate, and only the
  // baseline and the threshold decide.
  r.points3d.clear();
  r.points3d_tracks.clear();
  const auto& c0 = r.cameras.at(0);
  const auto& c1 = r.cameras.at(12);
  const double d = solvix::camera_center_distance(c0.rotation.data(), c0.translation.data(),
                                                  c1.rotation.data(), c1.translation.data());
  EXPECT_NEAR(d, 1.0, 1e-12);  // the truth's gauge
  // The distance between the cameras must exceed the baseline, so passing the distance itself
  // yields nothing while a billionth less lets the tracks through. The measured d is used instead
  // of 1.0 because a difference in the last bit would decide the outcome.
  EXPECT_TRUE(recover(r, d, 1.0).empty());
  EXPECT_GT(recover(r, d * (1.0 - 1e-9), 1.0).size(), 100u);
  // Exact data refine to residuals of a few 1e-5 px (float observations):
  // below 1e-3, never below 0.
  EXPECT_GT(recover(r, 0.0, 1e-3).size(), 100u);
  // A residual has to be strictly below the threshold, so at 0.0 even a perfect fit would be
  // refused.
  EXPECT_TRUE(recover(r, 0.0, 0.0).empty());
}

TEST(PointRefinement, NeedsTwoViewsAndLogsItsCountsBelowLevelThree) {
  // Two cameras [I | 0] and [I | (-1, 0, 0)], the point (0.5, 0.2, 4).
  const double I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const double q0[3] = {0, 0, 0}, q1[3] = {-1, 0, 0};
  const double* blocks[2] = {I, I};
  const double* vectors[2] = {q0, q1};
  // Observations are x/z and y/z without focal or image centre. The second camera sees the point
  // at x = 0.5 - 1 = -0.5, hence -0.5 / 4.
  const double obs[4] = {0.5 / 4, 0.2 / 4, -0.5 / 4, 0.2 / 4};
  {
    vistrel::support::LogCapture log;
    // A single view fails before anything is logged, even at level 0, where the counts would
    // otherwise be written.
    const auto one = solvix::refine_point_nview(1, 0.5, 0.2, 4.0, obs, blocks, vectors, 10, 0, [] {});
    EXPECT_TRUE(one.failed);
    EXPECT_TRUE(log.text().empty());
  }
  vistrel::support::LogCapture log;
  // The start (0.6, 0.1, 3.0) is well off the point, so reaching it shows that the 0 before the
  // level does not keep the refinement from iterating.
  const auto quiet = solvix::refine_point_nview(2, 0.6, 0.1, 3.0, obs, blocks, vectors, 0, 3, [] {});
  EXPECT_TRUE(log.text().empty());
  ASSERT_FALSE(quiet.failed);
  EXPECT_NEAR(quiet.point[0], 0.5, 1e-9);
  EXPECT_NEAR(quiet.point[1], 0.2, 1e-9);
  EXPECT_NEAR(quiet.point[2], 4.0, 1e-8);
  const auto loud = solvix::refine_point_nview(2, 0.6, 0.1, 3.0, obs, blocks, vectors, 0, 2, [] {});
  // The capture spans both calls and was still empty after the quiet one, so this text comes from
  // the call at level 2.
  EXPECT_NE(log.text().find(" iterations, "), std::string::npos);
  EXPECT_NE(log.text().find(" jacobian evaluations.\n"), std::string::npos);
}

}  // namespace
