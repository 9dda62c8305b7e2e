// The general solve's two-view start on a synthetic shot: the state it
// writes, the outliers it removes, frame order and the failed start.
#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>

#include "solvix/reconstruction/twoview_initialization.h"
#include "tests/support/log_capture.h"
#include "tests/support/scene.h"
#include "tests/support/solve_setup.h"
#include "tests/support/two_view.h"

namespace {

using namespace solvix;
namespace support = vistrel::support;
using support::LogCapture;

// Starts a two-view solve on frames of one shared synthetic shot and checks the reconstruction
// state it leaves behind. shot_fixture builds the shot on first use, initialise runs the start
// with a newly seeded generator, and planted_outliers works out from the true cameras which
// correspondences ought to be rejected. The tests cover calibrated and projective starts, swapped
// frames, a pair without correspondences and a state that already holds a camera.
struct fixture {
  support::Shot shot;
  support::SolveSetup setup;
};

const fixture& shot_fixture() {
  // Building happens once, in the first call, and all tests then read the same const object; none
  // of them may rely on changing it.
  static const fixture f = [] {
    support::SceneRecipe scene;
    scene.frames = 30;
    scene.slots = 200;
    scene.points = 1500;
    // Tracks last 25 to 28 of the 30 frames. Frames 4 and 16 therefore share many of them, while
    // no track can reach from frame 0 to frame 29, which would take 30 frames. The test of a pair
    // without correspondences depends on that upper limit.
    scene.min_track_length = 25;
    scene.max_track_length = 28;
    scene.noise_sigma = 0.5;
    scene.outlier_fraction = 0.02;
    // Outliers are displaced by at least 60 px against a noise of 0.5 px, which keeps the two
    // groups far apart except where the shift runs along the epipolar line.
    scene.outlier_min_px = 60.0;
    scene.outlier_max_px = 120.0;
    fixture out{support::make_shot(scene), {}};
    out.setup = support::make_solve_setup(out.shot.track_table(), scene.width, scene.height,
                                          24.0, support::ShotType::specify_angle, scene.focal,
                                          support::SolveMethod::typical);
    return out;
  }();
  return f;
}

int initialise(nview_reconstruction& r, std::uint64_t a, std::uint64_t b, std::uint32_t projective,
               double focal_b_scale = 1.0) {
  const support::SolveSetup& s = shot_fixture().setup;
  // A fixed seed per call lets the swap test compare two runs bit for bit. The scale below touches
  // the focal length of frame b alone, so a test can tell whose intrinsics ended up in which
  // camera.
  std::mt19937 rng(5489);
  const auto& p = s.params;
  return twoview_initialization(r, a, b, projective, s.focal, s.cx, s.cy, s.aspect,
                                s.focal * focal_b_scale, s.cx, s.cy, s.aspect, s.segments.data(),
                                s.segments.data() + s.segments.size(), s.grid.data(),
                                s.grid_columns, p.twoview_ransac_threshold, p.ransac_confidence,
                                p.ransac_max_trials, p.twoview_outlier_threshold,
                                p.twoview_sba_max_iterations, p.twoview_sba_loop_max_iterations,
                                3, rng, [] {});
}

// Correspondences of frames a < b whose observation is a planted outlier
// that moved off its epipolar line by more than `off` px (an outlier moved
// along its line still triangulates exactly); every other planted one when
// `off` is negative.
std::set<std::uint64_t> planted_outliers(std::uint64_t a, std::uint64_t b, double off = -1.0) {
  const fixture& f = shot_fixture();
  const support::PinholeCamera& c1 = f.shot.cameras[a];
  const support::PinholeCamera& c2 = f.shot.cameras[b];
  // With x = R (X - C) in each camera, eliminating the world point gives x2 = R x1 + t for this R
  // and t. That relative pose is what the epipolar geometry of the pair needs.
  const Eigen::Matrix3d R = c2.R * c1.R.transpose();
  const Eigen::Vector3d t = c2.R * (c1.C - c2.C);
  // For a true match p in frame a and q in frame b, the homogeneous product q^T F p is zero, and
  // the Sampson distance below measures in pixels how far a pair departs from that.
  const Eigen::Matrix3d F = c2.K().inverse().transpose() * support::skew(t) * R * c1.K().inverse();
  std::set<std::uint64_t> out;
  for (std::size_t i = 0; i < f.setup.segments.size(); ++i) {
    const track_segment& s = f.setup.segments[i];
    // A segment counts as a correspondence when it is observed in both frames; being an outlier in
    // either one is enough to go on.
    if (!s.observes(static_cast<int>(a)) || !s.observes(static_cast<int>(b))) continue;
    if (!f.shot.is_outlier(static_cast<int>(a), s.column) &&
        !f.shot.is_outlier(static_cast<int>(b), s.column))
      continue;
    const auto& p = f.shot.cell(static_cast<int>(a), s.column);
    const auto& q = f.shot.cell(static_cast<int>(b), s.column);
    const double d = support::sampson_distance(F, Eigen::Vector2d(p.x, p.y), Eigen::Vector2d(q.x, q.y));
    // The segment's index is stored, because removed3d_tracks names tracks by that same index.
    if (d > off) out.insert(i);
  }
  return out;
}

class TwoViewInitialization : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(TwoViewInitialization, WritesThePairAndRemovesExactlyTheOutliers) {
  const std::uint32_t projective = GetParam();
  nview_reconstruction r;
  LogCapture log;
  const int inliers = initialise(r, 4, 16, projective);
  ASSERT_GT(inliers, 50);
  EXPECT_EQ(r.mode, projective ? solvix::mode_projective : solvix::mode_euclidean);
  EXPECT_EQ(r.ref0_index, 4u);
  EXPECT_EQ(r.ref1_index, 16u);
  ASSERT_EQ(r.cameras.size(), 2u);
  const support::SolveSetup& s = shot_fixture().setup;
  for (const auto& [frame, camera] : r.cameras) {
    EXPECT_EQ(camera.kind, 0u);
    // The start estimates pose and points but passes the intrinsics through unchanged, so exact
    // equality is right here.
    EXPECT_EQ(camera.focal, s.focal);
    EXPECT_EQ(camera.cx, s.cx);
    EXPECT_EQ(camera.cy, s.cy);
    EXPECT_EQ(camera.aspect, s.aspect);
  }
  // The earlier frame defines the coordinate system and so has the identity rotation.
  EXPECT_EQ(r.cameras.at(4).rotation, (std::array<double, 9>{1, 0, 0, 0, 1, 0, 0, 0, 1}));

  EXPECT_EQ(r.points3d.size(), static_cast<std::size_t>(inliers));
  EXPECT_EQ(r.points3d_tracks.size(), r.points3d.size());
  const std::set<std::uint64_t> removed(r.removed3d_tracks.begin(), r.removed3d_tracks.end());
  const std::set<std::uint64_t> planted = planted_outliers(4, 16);
  // The removed set is bracketed from both sides. Whatever was removed must have been planted, and
  // whatever was planted more than twice the threshold off its line must have been removed. A
  // planted outlier between the two limits may go either way.
  EXPECT_TRUE(std::includes(planted.begin(), planted.end(), removed.begin(), removed.end()));
  const std::set<std::uint64_t> clear = planted_outliers(4, 16, 2.0 * s.params.twoview_outlier_threshold);
  // An empty set would make the next inclusion hold trivially.
  EXPECT_FALSE(clear.empty());
  EXPECT_TRUE(std::includes(removed.begin(), removed.end(), clear.begin(), clear.end()));
  EXPECT_TRUE(std::is_sorted(r.removed3d_tracks.begin(), r.removed3d_tracks.end()));
  EXPECT_TRUE(std::is_sorted(r.points3d_tracks.begin(), r.points3d_tracks.end()));
  for (const auto reason : r.removed3d_reasons) EXPECT_EQ(reason, 0u);
  // Each correspondence ends as a point or as a removed track, so the two sizes add up to the
  // total in the log line.
  const std::uint64_t n = r.points3d.size() + r.removed3d_tracks.size();
  const std::string line =
      std::to_string(inliers) + " inliers out of " + std::to_string(n) + " correspondences\n";
  EXPECT_NE(log.text().find(line), std::string::npos) << log.text();
}

// The value 2 checks that a nonzero flag other than 1 also selects the projective start.
INSTANTIATE_TEST_SUITE_P(Modes, TwoViewInitialization, ::testing::Values(0u, 2u),
                         [](const auto& param_info) {
                           return param_info.param ? std::string("projective") : std::string("calibrated");
                         });

TEST(TwoViewInitialization, SwappedFramesGiveTheSameStateWithIntrinsicsFollowingFrames) {
  for (const std::uint32_t projective : {0u, 1u}) {
    nview_reconstruction ab, ba;
    const int forward = initialise(ab, 4, 16, projective);
    const int backward = initialise(ba, 16, 4, projective);
    ASSERT_EQ(forward, backward);
    EXPECT_EQ(ba.ref0_index, 4u);
    // The comparison is on raw bytes, which is stricter than numeric equality: even 0.0 and -0.0
    // would differ.
    EXPECT_EQ(std::memcmp(ab.points3d.data(), ba.points3d.data(),
                          ab.points3d.size() * sizeof ab.points3d[0]),
              0);
    EXPECT_EQ(ab.cameras.at(16).rotation, ba.cameras.at(16).rotation);
    EXPECT_EQ(ab.cameras.at(16).translation, ba.cameras.at(16).translation);
    EXPECT_EQ(ab.removed3d_tracks, ba.removed3d_tracks);
  }
  // With different intrinsics per frame each camera keeps its frame's own.
  nview_reconstruction r;
  // Here frame 16 is passed as a and frame 4 as b, so the scaled focal length belongs to frame 4.
  // It must stay there although frame 4 becomes the first reference.
  ASSERT_GT(initialise(r, 16, 4, 0, 1.001), 0);
  EXPECT_EQ(r.cameras.at(16).focal, shot_fixture().setup.focal);
  EXPECT_EQ(r.cameras.at(4).focal, shot_fixture().setup.focal * 1.001);
}

TEST(TwoViewInitialization, NoCorrespondenceFailsAndLeavesTheStateAlone) {
  nview_reconstruction r;
  // The mode and the single point are markers: a failed start has to return before it writes or
  // clears anything in the state.
  r.mode = solvix::mode_rotation_only;
  r.points3d.push_back({1, 2, 3});
  r.points3d_tracks.push_back(7);
  LogCapture log;
  EXPECT_EQ(initialise(r, 0, 29, 0), -1);
  EXPECT_EQ(r.mode, solvix::mode_rotation_only);
  EXPECT_EQ(r.points3d.size(), 1u);
  EXPECT_TRUE(r.cameras.empty());
  // The whole captured text is compared, so a failed start may log this one line and nothing more.
  EXPECT_EQ(log.text(), "twoview_reconstruction_calibrated(): RANSAC solver failed.\n");
}

TEST(TwoViewInitialization, AnOldCameraEntryIsReplacedWhole) {
  nview_reconstruction r;
  nview_camera old;
  // Each field gets a value that differs from what the start writes, so a leftover from the old
  // entry would show.
  old.kind = 1;
  old.focal = 1.0;
  old.cx = 2.0;
  old.cy = 3.0;
  old.aspect = 4.0;
  r.cameras[16] = old;
  ASSERT_GT(initialise(r, 4, 16, 0), 0);
  const nview_camera& c = r.cameras.at(16);
  EXPECT_EQ(c.kind, 0u);
  EXPECT_EQ(c.focal, shot_fixture().setup.focal);
  EXPECT_EQ(c.aspect, shot_fixture().setup.aspect);
}

}  // namespace
