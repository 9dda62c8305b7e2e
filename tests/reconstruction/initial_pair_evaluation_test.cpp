// The pair evaluations on scripted stages: the scores of every exit, the
// quantile positions, which correspondences enter which statistic, and the
// generator's draws, all in closed form.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "solvix/reconstruction/initial_pair_evaluation.h"
#include "solvix/reconstruction/pair_correction.h"

namespace {

using namespace solvix;

// What the scripted stages do; reset by every fixture.
struct stage_script {
  twoview_status reconstruction_code = twoview_status::ok;
  std::vector<std::uint32_t> flags;  // copied out by the reconstruction
  int planar_code = 0;
  int rotation_code = 0;
  double focal_b_scale = 1.0;  // the rotation fit's second focal, times the first
  double rotation_row2[3] = {0.0, 0.0, 1.0};  // third row of the fitted "rotation"
  std::vector<std::string> calls;
};

stage_script script;

twoview_status fake_reconstruction(const char* name, std::uint32_t* flags, std::uint64_t n,
                        std::mt19937& rng) {
  script.calls.push_back(name);
  // The reconstruction, planar and rotation fakes draw 1, 2 and 4 numbers, so each combination of
  // stages that ran adds up to a different total.
  rng();
  // A list shorter than n is filled up with ones, so the empty list of a reset script makes every
  // correspondence an inlier.
  for (std::uint64_t i = 0; i < n; ++i) flags[i] = i < script.flags.size() ? script.flags[i] : 1u;
  return script.reconstruction_code;
}

twoview_status fake_calibrated(double*, double*, double*, double*, std::uint32_t* flags,
                               double*, std::uint64_t n, const double*, const double*, double,
                               double, double, double, double, double, double, double, double,
                               double, std::uint64_t, double, std::uint64_t, std::uint64_t,
                               std::uint32_t, std::mt19937& rng, const boost::function<void()>&) {
  return fake_reconstruction("calibrated", flags, n, rng);
}

twoview_status fake_projective(double*, double*, double*, double*, std::uint32_t* flags,
                               double*, std::uint64_t n, const double*, const double*, double,
                               double, double, double, double, double, double, double, double,
                               double, std::uint64_t, double, std::uint64_t, std::uint64_t,
                               std::uint32_t, std::mt19937& rng, const boost::function<void()>&) {
  return fake_reconstruction("projective", flags, n, rng);
}

int fake_planar(double* h, std::uint64_t, const std::pair<double, double>*,
                const std::pair<double, double>*, double, double, double, double, double, double,
                double, double, double, double, std::uint64_t, std::uint64_t, std::uint32_t,
                std::mt19937& rng, const boost::function<void()>&) {
  script.calls.push_back("planar");
  rng();
  rng();
  for (int i = 0; i < 9; ++i) h[i] = i % 4 == 0 ? 1.0 : 0.0;
  return script.planar_code;
}

int fake_rotation(double* r, double& focal_a, double& focal_b, std::uint64_t,
                  const std::pair<double, double>*, const std::pair<double, double>*, double,
                  double, double, double, double, double, std::uint32_t, double, double,
                  std::uint64_t, std::uint64_t, std::uint32_t, std::mt19937& rng,
                  const boost::function<void()>&) {
  script.calls.push_back("rotation");
  for (int i = 0; i < 4; ++i) rng();
  for (int i = 0; i < 9; ++i) r[i] = i % 4 == 0 ? 1.0 : 0.0;
  for (int i = 0; i < 3; ++i) r[6 + i] = script.rotation_row2[i];
  // focal_a is read here, so the caller has to set it before the fit. With 1000 and a scale of 2,
  // focal_b becomes 2000.
  focal_b = focal_a * script.focal_b_scale;
  return script.rotation_code;
}

const detail::pair_eval_stages fakes{fake_calibrated, fake_projective, fake_planar, fake_rotation};

constexpr double focal = 1000.0, cx = 960.0, cy = 540.0;
const camera_intrinsics view{focal, cx, cy, 1.0};

// n tracks alive in frames 0 and 1; track j is seen at p_j in frame 0 and
// at zoom (p_j - c) + c + (offset_j, 0) in frame 1.
struct pair_data {
  std::vector<track_segment> segments;
  std::vector<observation_cell> grid;
  // Width of one grid row: frame f, column c is found at f * columns + c.
  std::uint64_t columns;

  pair_data(const std::vector<double>& offsets, double zoom = 1.0) : columns(offsets.size()) {
    grid.resize(2 * columns);
    for (std::size_t j = 0; j < columns; ++j) {
      segments.push_back({static_cast<std::int32_t>(j), static_cast<std::int32_t>(j), 0, 2});
      // For 20 tracks the points run along one straight line from (400, 300) to (780, 471). A real
      // homography fit could not use that, but the fits here are scripted.
      const double x = 400.0 + 20.0 * j, y = 300.0 + 9.0 * j;
      // The cast to float loses nothing for whole pixel values like those the tests use, and the
      // 1e-6 tolerances rely on that: near 500 a float step is about 3e-5.
      grid[j] = {static_cast<float>(x), static_cast<float>(y), 0, 0};
      grid[columns + j] = {static_cast<float>(cx + zoom * (x - cx) + offsets[j]),
                           static_cast<float>(cy + zoom * (y - cy)), 0, 0};
    }
  }
};

// Offsets 2, 4, 6, ...: under H = I each correspondence's error is half its
// offset, so correspondence j has error j + 1 and displacement 2 (j + 1).
std::vector<double> ramp(std::size_t n, double step = 2.0) {
  std::vector<double> d(n);
  for (std::size_t j = 0; j < n; ++j) d[j] = step * static_cast<double>(j + 1);
  return d;
}

// Evaluates frames 0 and 1 on the fakes with the same camera for both. A caller that passes
// rng_out can inspect the generator afterwards; otherwise a local one with the same seed is used.
pair_score evaluate(const pair_data& p, bool test_rotation, double outlier_threshold = 1000.0,
                    std::uint64_t min_points = 5, std::uint32_t mode = 0,
                    std::mt19937* rng_out = nullptr) {
  std::mt19937 local(5489);
  std::mt19937& rng = rng_out ? *rng_out : local;
  return detail::evaluate_initial_pair_with(
      fakes, 0, 1, mode, view, view, p.segments.data(), p.segments.data() + p.segments.size(),
      p.grid.data(), p.columns, test_rotation, 2.0, 0.995, 1000, outlier_threshold, 20, 20, 3,
      min_points, rng, [] {});
}

pair_score rotation_score(const pair_data& p, double outlier_threshold = 1000.0,
                          std::uint64_t min_points = 5, std::mt19937* rng_out = nullptr) {
  std::mt19937 local(5489);
  std::mt19937& rng = rng_out ? *rng_out : local;
  return detail::rotation_pair_initialization_with(
      fakes, 0, 1, 0, view, view, p.segments.data(), p.segments.data() + p.segments.size(),
      p.grid.data(), p.columns, 2.0, 0.995, 1000, outlier_threshold, 20, 3, min_points, rng,
      [] {});
}

// Braced scores in the tests follow the field order: inlier count, planar error, rotation error,
// planar median, displacement. Negative values are codes for a step that failed or did not run,
// not distances.
void expect_score(const pair_score& s, const pair_score& e, double tolerance = 1e-6) {
  EXPECT_EQ(s.inlier_count, e.inlier_count);
  EXPECT_NEAR(s.planar_error, e.planar_error, tolerance);
  EXPECT_NEAR(s.rotation_error, e.rotation_error, tolerance);
  EXPECT_NEAR(s.planar_median_error, e.planar_median_error, tolerance);
  EXPECT_NEAR(s.displacement, e.displacement, tolerance);
}

class PairEvaluation : public ::testing::Test {
 protected:
  // The script is global, so a leftover code or call log would leak into the next test. This
  // resets it once per test; loops over cases have to do it themselves.
  void SetUp() override { script = stage_script{}; }
};

TEST_F(PairEvaluation, IdentityHomographyGivesHalfTheOffset) {
  optim::homography_point_problem problem(3, [] {});
  const double H[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  // The two observations meet halfway, at x = 101. Each moves by 1 px, and e1 and e2 are squared
  // distances per view, so both are 1.
  const correction_errors e = correct_under_homography(problem, {100.0, 50.0}, {102.0, 50.0}, H);
  EXPECT_FALSE(e.failed);
  EXPECT_NEAR(e.e1, 1.0, 1e-12);
  EXPECT_NEAR(e.e2, 1.0, 1e-12);
  const double expected[4] = {1.0, 0.0, -1.0, 0.0};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(problem.f[i], expected[i], 1e-12) << i;
  // A zoom by two: the second view's residual is half the first's.
  const double Z[9] = {2, 0, 0, 0, 2, 0, 0, 0, 1};
  // Z maps x = 100 to 200 while 210 was seen. The smallest d1² + d2² with 2 d1 + d2 = 10 has d1 =
  // 4 and d2 = 2, hence the squared errors 16 and 4.
  const correction_errors z = correct_under_homography(problem, {100.0, 50.0}, {210.0, 100.0}, Z);
  EXPECT_NEAR(z.e2, z.e1 / 4.0, 1e-9);
  EXPECT_NEAR(z.e1, 16.0, 1e-9);
}

TEST_F(PairEvaluation, ScoresInClosedForm) {
  const pair_data p(ramp(20));
  const pair_score s = evaluate(p, true);
  // 20 inliers: k80 = 16, k50 = 10; every correspondence fits the rotation.
  expect_score(s, {20, 17.0, 17.0, 11.0, 34.0});
  EXPECT_EQ(script.calls, (std::vector<std::string>{"calibrated", "planar", "rotation"}));

  script.calls.clear();
  // Without the rotation test its error is reported as -5 and the displacement as -3; the planar
  // values do not change.
  expect_score(evaluate(p, false), {20, 17.0, -5.0, 11.0, -3.0});
  EXPECT_EQ(script.calls, (std::vector<std::string>{"calibrated", "planar"}));

  script.calls.clear();
  // No plane is fitted here, so both planar fields hold -3. All 20 correspondences count, which is
  // why the rotation values equal those of the full evaluation.
  expect_score(rotation_score(p), {20, -3.0, 17.0, -3.0, 34.0});
  EXPECT_EQ(script.calls, (std::vector<std::string>{"rotation"}));
}

TEST_F(PairEvaluation, AnyOtherIntrinsicModeRunsTheProjectiveReconstruction) {
  const pair_data p(ramp(20));
  evaluate(p, false, 1000.0, 5, 1);
  EXPECT_EQ(script.calls.front(), "projective");
}

TEST_F(PairEvaluation, TheRotationHomographyUsesTheFitsFocals) {
  // The second frame is the first zoomed by two about the principal point:
  // the rotation fit (focal doubled) explains it exactly, the planar fit
  // (H = I with the passed focals) does not.
  const pair_data p(std::vector<double>(20, 0.0), 2.0);
  script.focal_b_scale = 2.0;
  const pair_score s = evaluate(p, true);
  EXPECT_NEAR(s.rotation_error, 0.0, 1e-6);
  EXPECT_GT(s.planar_error, 10.0);
}

TEST_F(PairEvaluation, FailureScores) {
  const pair_data p(ramp(20));
  struct row {
    const char* name;
    void (*arm)();
    pair_score general;
    pair_score rotation_only;
  };
  // A failing rotation code c shows up as rotation error c - 5: -1 gives -6 and -4 gives -9. The
  // general evaluation then keeps its planar scores and sets the displacement to -6, while the
  // rotation-only entry puts -2 in the other fields. Reconstruction and planar failures leave the
  // rotation-only score alone, as it runs neither stage.
  const row rows[] = {
      {"reconstruction",
       [] { script.reconstruction_code = twoview_status::decomposition_allocation_failed; },
       {20, -2, -2, -2, -2},
       {20, -3, 17, -3, 34}},
      {"no_inlier", [] { script.flags.assign(20, 0u); }, {20, -2, -2, -2, -2},
       {20, -3, 17, -3, 34}},
      {"planar", [] { script.planar_code = -1; }, {20, -2, -2, -2, -2}, {20, -3, 17, -3, 34}},
      {"rotation_1", [] { script.rotation_code = -1; }, {20, 17, -6, 11, -6}, {20, -2, -6, -2, -2}},
      {"rotation_2", [] { script.rotation_code = -2; }, {20, 17, -7, 11, -6}, {20, -2, -7, -2, -2}},
      {"rotation_3", [] { script.rotation_code = -3; }, {20, 17, -8, 11, -6}, {20, -2, -8, -2, -2}},
      {"rotation_4", [] { script.rotation_code = -4; }, {20, 17, -9, 11, -6}, {20, -2, -9, -2, -2}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // The reset has to come before arm, which sets a single field that a later reset would wipe.
    script = stage_script{};
    r.arm();
    expect_score(evaluate(p, true), r.general);
    expect_score(rotation_score(p), r.rotation_only);
  }
  // Planar failure after a reconstruction with 12 inliers keeps that count.
  script = stage_script{};
  script.flags.assign(20, 0u);
  std::fill(script.flags.begin(), script.flags.begin() + 12, 1u);
  // Codes -1 and -2 both end as scores of -2, so the planar code itself is not passed on. The
  // table's case without inliers reports 20, the number of correspondences, as its count.
  script.planar_code = -2;
  expect_score(evaluate(p, true), {12, -2, -2, -2, -2});
}

TEST_F(PairEvaluation, TooFewCorrespondencesRunNothing) {
  const pair_data p(ramp(20));
  std::mt19937 rng(5489), untouched(5489);
  expect_score(evaluate(p, true, 1000.0, 21, 0, &rng), {20, -1, -1, -1, -1});
  expect_score(rotation_score(p, 1000.0, 21, &rng), {20, -1, -1, -1, -1});
  EXPECT_TRUE(script.calls.empty());
  EXPECT_EQ(rng, untouched);
  // Exactly min_points correspondences are enough: 20 pass a minimum of 20 but not one of 21.
  evaluate(p, true, 1000.0, 20);
  EXPECT_EQ(script.calls.front(), "calibrated");
}

TEST_F(PairEvaluation, NothingWithinTheThresholdOfTheRotation) {
  const pair_data p(ramp(20));
  // Errors are 1 .. 20 px: a 0.5 px threshold keeps none.
  expect_score(evaluate(p, true, 0.5), {20, 17, 17, 11, 0});
  // The general rotation error stays 17 because it is taken over the inliers, whatever the
  // threshold; its displacement needs correspondences within the threshold and falls to 0. The
  // rotation-only entry takes both from those within it and, with none, reports -1.
  expect_score(rotation_score(p, 0.5), {20, -3, -1, -3, -1});
}

TEST_F(PairEvaluation, QuantilePositions) {
  // The position is the whole part of 0.8 n or 0.5 n in the sorted errors, where position k holds
  // k + 1. For 11 inliers that is 8 (from 8.8) and 5 (from 5.5).
  for (const auto& [inliers, k80, k50] :
       {std::tuple<std::size_t, double, double>{11, 8, 5}, {10, 8, 5}, {1, 0, 0}}) {
    script = stage_script{};
    script.flags.assign(20, 0u);
    std::fill(script.flags.begin(), script.flags.begin() + static_cast<std::ptrdiff_t>(inliers), 1u);
    const pair_score s = evaluate(pair_data(ramp(20)), true);
    EXPECT_EQ(s.inlier_count, inliers);
    EXPECT_NEAR(s.planar_error, k80 + 1, 1e-6) << inliers;
    EXPECT_NEAR(s.planar_median_error, k50 + 1, 1e-6) << inliers;
    EXPECT_NEAR(s.rotation_error, k80 + 1, 1e-6) << inliers;
  }
  // The rotation-only statistics over m correspondences within threshold:
  // the others are far off.
  for (const auto& [m, k] : {std::pair<std::size_t, double>{1, 0}, {5, 4}, {10, 8}}) {
    std::vector<double> offsets = ramp(20);
    for (std::size_t j = m; j < offsets.size(); ++j) offsets[j] = 1000.0;
    // m + 0.5 lies between the largest kept error, m, and the far ones at 500 px. For m = 5 the
    // position is 4, so the error is 5 and the displacement 10.
    const pair_score s = rotation_score(pair_data(offsets), static_cast<double>(m) + 0.5);
    EXPECT_NEAR(s.rotation_error, k + 1, 1e-6) << m;
    EXPECT_NEAR(s.displacement, 2 * (k + 1), 1e-6) << m;
  }
}

TEST_F(PairEvaluation, AnOutlierWithinTheThresholdAddsOnlyADisplacement) {
  std::vector<double> offsets = ramp(20);
  offsets[19] = 100.0;
  script.flags.assign(20, 1u);
  script.flags[19] = 0;
  // Rotation errors 1 .. 19 (k80 of 19 = 15); displacements 2 .. 38 and 100
  // (k80 of 20 = 16).
  const pair_score s = evaluate(pair_data(offsets), true, 60.0);
  EXPECT_EQ(s.inlier_count, 19u);
  EXPECT_NEAR(s.rotation_error, 16.0, 1e-6);
  // Had the 100 px track been left out, position 15 of 19 would give 32. Its own error of 50 px is
  // not in the rotation array, or the value above would be 17.
  EXPECT_NEAR(s.displacement, 34.0, 1e-6);
}

TEST_F(PairEvaluation, ACorrectionPastTheThresholdInOneViewJoinsNoRotationArray) {
  // Zoom by two plus 10 px: the corrections leave 4 px in the first view and
  // 2 px in the second.
  const pair_data p(std::vector<double>(20, 10.0), 2.0);
  script.focal_b_scale = 2.0;
  expect_score(rotation_score(p, 3.0), {20, -3, -1, -3, -1});
  const pair_score within = rotation_score(p, 5.0);
  // The squared errors of the two views are averaged: (16 + 4) / 2 = 10, whose root is about 3.16
  // px.
  EXPECT_NEAR(within.rotation_error, std::sqrt(10.0), 1e-6);
}

TEST_F(PairEvaluation, ACorrectionOnTheVanishingLineCountsAsInfinitelyFar) {
  optim::homography_point_problem problem(3, [] {});
  const double Hr[9] = {1, 0, 0, 0, 1, 0, 1e-3, 0, -0.4};
  // For the first point 0.001 * 400 - 0.4 = 0, so its third homogeneous coordinate vanishes and it
  // has no finite image.
  const correction_errors e = correct_under_homography(problem, {400.0, 300.0}, {402.0, 300.0}, Hr);
  EXPECT_TRUE(e.failed);
  EXPECT_EQ(mean_squared_error(e), INFINITY);
  // Through the evaluation, with a fitted "rotation" whose third row is 0:
  // every point is on the vanishing line, so every correction fails. The one
  // inlier's entry is the whole rotation array and no displacement is kept,
  // however wide the threshold.
  script.rotation_row2[2] = 0.0;
  script.flags.assign(20, 0u);
  script.flags[0] = 1;
  const pair_score s = evaluate(pair_data(ramp(20)), true, 1e9);
  EXPECT_EQ(s.inlier_count, 1u);
  EXPECT_EQ(s.rotation_error, INFINITY);
  EXPECT_EQ(s.displacement, 0.0);
}

TEST_F(PairEvaluation, TheGeneratorIsDrawnByTheStagesInOrder) {
  const pair_data p(ramp(20));
  // Counts draws by stepping a fresh generator with the same seed until the states agree. It can
  // find 0 to 15 draws and returns -1 for more.
  const auto drawn = [](auto&& run) {
    std::mt19937 rng(5489);
    run(rng);
    std::mt19937 reference(5489);
    for (int k = 0; k < 16; ++k) {
      if (rng == reference) return k;
      reference();
    }
    return -1;
  };
  EXPECT_EQ(drawn([&](std::mt19937& g) { evaluate(p, true, 1000.0, 5, 0, &g); }), 7);
  EXPECT_EQ(drawn([&](std::mt19937& g) { evaluate(p, false, 1000.0, 5, 0, &g); }), 3);
  EXPECT_EQ(drawn([&](std::mt19937& g) { rotation_score(p, 1000.0, 5, &g); }), 4);
}

TEST_F(PairEvaluation, SwappedFramesGiveTheSameScore) {
  const pair_data p(ramp(20));
  std::mt19937 rng(5489);
  const pair_score forward = evaluate(p, true);
  const pair_score backward = detail::evaluate_initial_pair_with(
      fakes, 1, 0, 0, view, view, p.segments.data(), p.segments.data() + p.segments.size(),
      p.grid.data(), p.columns, true, 2.0, 0.995, 1000, 1000.0, 20, 20, 3, 5, rng, [] {});
  EXPECT_EQ(forward.planar_error, backward.planar_error);
  EXPECT_EQ(forward.displacement, backward.displacement);
}

}  // namespace
