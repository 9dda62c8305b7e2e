// The two-view start of a tripod solve on synthetic pairs of known truth.
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

#include "solvix/math/camera_model.h"
#include "solvix/reconstruction/twoview_rotation.h"
#include "tests/reconstruction/tripod_fixture.h"
#include "tests/support/log_capture.h"

namespace vistrel::testing {
namespace {

// Runs the two-frame rotation start on synthetic tripod shots and compares the result with the
// truth the shots were made from. make_pair_shot renders a shot and derives the solver's input
// from its track table, and initialise hands that input to the solver. The parametrised test
// covers the three focal modes, without and with noise and outliers, while the last two tests
// cover the failures: an unknown mode throws, a failed fit returns -1, and neither changes the
// reconstruction. Shot and setup travel together because the solver reads the setup and the checks
// read the shot.
struct Pair {
  support::Shot shot;
  support::SolveSetup setup;
};

Pair make_pair_shot(bool zoom, double noise, double outliers) {
  support::SceneRecipe scene = tripod_scene(30, zoom);
  scene.noise_sigma = noise;
  scene.outlier_fraction = outliers;
  scene.min_track_length = 30;  // every track spans the whole pair
  Pair p{support::make_shot(scene), {}};
  p.setup = support::make_solve_setup(p.shot.track_table(), scene.width, scene.height, 24.0,
                                      zoom ? support::ShotType::variable_zoom
                                           : support::ShotType::fixed_angle,
                                      scene.focal, support::SolveMethod::tripod_pan);
  return p;
}

// The generator is seeded afresh on each call, so two calls with the same input draw the same
// samples. The exact comparisons of the swapped pair rely on this. Both frames get the same
// starting focal, even in the zoom cases.
int initialise(Pair& p, solvix::nview_reconstruction& r, std::uint64_t a, std::uint64_t b,
               std::uint32_t mode, double focal) {
  support::SolveSetup& s = p.setup;
  std::mt19937 rng(5489u);
  return solvix::twoview_initialization_rotation(
      r, a, b, focal, s.cx, s.cy, s.aspect, focal, s.cx, s.cy, s.aspect, mode,
      s.segments.data(), s.segments.data() + s.segments.size(), s.grid.data(), s.grid_columns,
      s.params.twoview_ransac_threshold_planar, s.params.ransac_confidence,
      s.params.ransac_max_trials, s.params.twoview_sba_max_iterations, 3, rng, [] {});
}

// The mode numbers 0, 1 and 2 stand for a known focal, one shared by both frames, and one per
// frame. Only mode 2 is paired with a zooming shot.
struct ModeCase {
  const char* name;
  std::uint32_t mode;
  bool zoom;
  double noise;
  double outliers;
  double rotation_tolerance_deg;
};

class TwoViewRotation : public ::testing::TestWithParam<ModeCase> {};

TEST_P(TwoViewRotation, RecoversRotationFocalsAndThePlantedInliers) {
  const ModeCase& c = GetParam();
  Pair p = make_pair_shot(c.zoom, c.noise, c.outliers);
  const std::uint64_t a = 0, b = 29;
  // Modes 1 and 2 start from a wrong focal.
  const double start_focal = c.mode == solvix::intrinsic_focal_known ? 1500.0 : 1700.0;
  solvix::nview_reconstruction r;
  vistrel::support::LogCapture log;
  const int rays = initialise(p, r, a, b, c.mode, start_focal);
  ASSERT_GT(rays, 0);
  EXPECT_EQ(r.mode, solvix::mode_rotation_only);
  EXPECT_EQ(r.ref0_index, a);
  // All 64 bits set is no frame number: the pair has a single reference frame, ref0_index.
  EXPECT_EQ(r.ref1_index, ~std::uint64_t{0});
  ASSERT_EQ(r.cameras.size(), 2u);
  // The solver puts frame a at identity, so the truth has to be relative to a as well. With R_b =
  // D * R_a, the product R_b * R_a^T leaves D.
  const Eigen::Matrix3d truth = p.shot.cameras[b].R * p.shot.cameras[a].R.transpose();
  EXPECT_LE(angle_deg(to_eigen(r.cameras.at(b).rotation), truth), c.rotation_tolerance_deg);
  EXPECT_EQ(to_eigen(r.cameras.at(a).rotation), Eigen::Matrix3d::Identity());
  if (c.mode == solvix::intrinsic_focal_known) {
    // Exact equality is meant here: a known focal must come back unchanged, not refined.
    EXPECT_EQ(r.cameras.at(a).focal, 1500.0);
    EXPECT_EQ(r.cameras.at(b).focal, 1500.0);
  } else {
    // Each focal is held to its own frame's truth within 0.5 percent, so a true 1500 allows 1492.5
    // to 1507.5.
    EXPECT_NEAR(r.cameras.at(a).focal / p.shot.cameras[a].f, 1.0, 0.005);
    EXPECT_NEAR(r.cameras.at(b).focal / p.shot.cameras[b].f, 1.0, 0.005);
  }

  // Rays are exactly the tracks clean in both frames, the rest removed with
  // reason 0, both in track order.
  std::vector<std::uint64_t> clean, dirty;
  for (std::size_t t = 0; t < p.setup.segments.size(); ++t) {
    // The lists collect the segment index t, whereas is_outlier is asked by the segment's column.
    // One bad end is enough to make a track dirty.
    const solvix::track_segment& s = p.setup.segments[t];
    if (!s.observes(0) || !s.observes(29)) continue;
    (p.shot.is_outlier(0, s.column) || p.shot.is_outlier(29, s.column) ? dirty : clean)
        .push_back(t);
  }
  EXPECT_EQ(r.points2d_tracks, clean);
  EXPECT_EQ(r.removed2d_tracks, dirty);
  EXPECT_EQ(r.removed2d_reasons, std::vector<std::uint64_t>(dirty.size(), 0));
  EXPECT_EQ(rays, static_cast<int>(clean.size()));
  // Without this, a shot that happened to plant no outlier in either frame would pass the removal
  // checks by comparing empty lists.
  if (c.outliers > 0) {
    EXPECT_FALSE(dirty.empty());
  }

  // The same pair given the other way round.
  solvix::nview_reconstruction swapped;
  initialise(p, swapped, b, a, c.mode, start_focal);
  // The reference is still frame 0 although b was passed first, so argument order must not decide
  // it.
  EXPECT_EQ(swapped.ref0_index, a);
  EXPECT_EQ(swapped.cameras.at(b).rotation, r.cameras.at(b).rotation);
  EXPECT_EQ(swapped.points2d, r.points2d);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, TwoViewRotation,
    ::testing::Values(ModeCase{"known_exact", 0, false, 0.0, 0.0, 1e-6},
                      ModeCase{"shared_exact", 1, false, 0.0, 0.0, 1e-6},
                      ModeCase{"varying_exact", 2, true, 0.0, 0.0, 1e-6},
                      ModeCase{"known_noisy", 0, false, 0.3, 0.1, 0.01},
                      ModeCase{"shared_noisy", 1, false, 0.3, 0.1, 0.03},
                      ModeCase{"varying_noisy", 2, true, 0.3, 0.1, 0.03}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(TwoViewRotation, UnknownModeLogsThenThrowsAndTouchesNothing) {
  Pair p = make_pair_shot(false, 0.3, 0.0);
  solvix::nview_reconstruction r;
  vistrel::support::LogCapture log;
  try {
    initialise(p, r, 0, 29, 3, 1500.0);
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "twoview_computation_rotation(): unknown intrinsic_mode");
  }
  EXPECT_EQ(log.text(), "twoview_computation_rotation(): unknown intrinsic_mode (3)\n");
  EXPECT_EQ(r.mode, solvix::mode_unset);
  EXPECT_TRUE(r.cameras.empty());
}

TEST(TwoViewRotation, FailedFitLeavesTheReconstructionAsItWas) {
  // end_frame is exclusive: a segment over 0 to 30 cut to 29 is last seen in frame 28.
  Pair p = make_pair_shot(false, 0.3, 0.0);
  // No track is alive in both frames once every segment ends before frame 29.
  for (solvix::track_segment& s : p.setup.segments) s.end_frame = std::min(s.end_frame, 29);
  solvix::nview_reconstruction r;
  // Mode and index are set to values a successful run would replace, with mode_rotation_only and
  // 0, so any early write shows up below.
  r.mode = solvix::mode_projective;
  r.ref0_index = 7;
  vistrel::support::LogCapture log;
  EXPECT_EQ(initialise(p, r, 0, 29, 0, 1500.0), -1);
  EXPECT_EQ(log.text(),
            "twoview_computation_rotation(): rotation3_est_2view_2point_ransac failed\n");
  EXPECT_EQ(r.mode, solvix::mode_projective);
  EXPECT_EQ(r.ref0_index, 7u);
  EXPECT_TRUE(r.cameras.empty());
  EXPECT_TRUE(r.removed2d_tracks.empty());
}

}  // namespace
}  // namespace vistrel::testing
