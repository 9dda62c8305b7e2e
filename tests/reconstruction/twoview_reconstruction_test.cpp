// Calibrated and projective two-view reconstructions against the truth of a
// synthetic pair, their failure exits through parts that fail on demand, the
// pose vote and the adjust-and-retriangulate loop's stopping rule.
#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "solvix/math/reconstruction_parameters.h"
#include "solvix/reconstruction/adjustment_cycles.h"
#include "solvix/reconstruction/twoview_reconstruction.h"
#include "solvix/reconstruction/twoview_reconstruction_impl.h"
#include "solvix/twoview/fundamental_from_cameras.h"
#include "tests/support/fake_twoview_parts.h"
#include "tests/support/log_capture.h"
#include "tests/support/two_view.h"

namespace {

using namespace solvix;
using vistrel::support::CalibratedPair;
using vistrel::support::CalibratedPairRecipe;

// Tests the calibrated and projective two-view reconstructions by running them on synthetic pairs
// whose pose, points and outliers are known. pair_run owns the flattened input and the output
// arrays and makes the long call, so a test picks just a recipe and a reconstruction. Failure
// exits are reached by swapping in parts that fail on demand, steered by shared switches that each
// test resets. The pose vote and the adjustment loop are also tested alone, on plain counts and
// without image data.
struct thresholds {
  double ransac = 0.0, outlier = 0.0;
};

thresholds hd_thresholds() {
  // Taking both thresholds from the parameter derivation for a 1920 by 1080 shot ties the tests to
  // the values it produces instead of to copied constants.
  reconstruction_parameters p;
  derive_reconstruction_parameters(p, 1920, 1080, 24.0, 0);
  return {p.twoview_ransac_threshold, p.twoview_outlier_threshold};
}

// A pair as the reconstructions take it, with room for their outputs.
struct pair_run {
  // pair is initialised before the constructor body runs, and the body fills the other members
  // from it.
  CalibratedPair pair;
  std::vector<double> x1, x2;
  std::vector<std::uint32_t> flags;
  std::vector<double> points;
  double R1[9] = {}, t1[3] = {}, R2[9] = {}, t2[3] = {};

  // A negative keep takes the whole pair; otherwise the first keep correspondences are used. The
  // value must not exceed the pair's size, since the copy loop does not check it.
  explicit pair_run(const CalibratedPairRecipe& pair_recipe, int keep = -1) : pair(make_calibrated_pair(pair_recipe)) {
    const std::size_t n = keep < 0 ? pair.x1.size() : static_cast<std::size_t>(keep);
    for (std::size_t i = 0; i < n; ++i) {
      x1.push_back(pair.x1[i].x()), x1.push_back(pair.x1[i].y());
      x2.push_back(pair.x2[i].x()), x2.push_back(pair.x2[i].y());
    }
    // Flags start at 7, which is neither inlier nor outlier, so an entry the reconstruction failed
    // to write cannot match truth().
    flags.assign(n, 7u);
    points.assign(3 * n, 0.0);
  }
  std::uint64_t n() const { return flags.size(); }
  std::vector<std::uint32_t> truth() const {
    std::vector<std::uint32_t> t(n());
    for (std::size_t i = 0; i < n(); ++i) t[i] = pair.outlier[i] ? 0u : 1u;
    return t;
  }

  template <class Run>
  int run(Run&& reconstruction, std::uint64_t cycles = 20,
          const boost::function<void()>& progress = [] {}) {
    const thresholds th = hd_thresholds();
    const auto& s = pair.pair_recipe;
    std::mt19937 rng(5489);
    return status_code(reconstruction(
        R1, t1, R2, t2, flags.data(), points.data(), n(), x1.data(), x2.data(), s.focal1,
        s.width / 2.0, s.height / 2.0, s.aspect1, s.focal2, s.width / 2.0, s.height / 2.0,
        s.aspect2, th.ransac, 0.995, std::uint64_t{1000}, th.outlier, std::uint64_t{20}, cycles,
        std::uint32_t{3}, rng, progress));
  }
};

CalibratedPairRecipe noisy_recipe() {
  CalibratedPairRecipe pair_recipe;
  pair_recipe.points = 200;
  pair_recipe.noise_sigma = 0.5;
  pair_recipe.outlier_fraction = 0.3;
  // The pair is made with the same threshold the reconstruction applies, which the tests need
  // because they expect the flags to equal the truth for each correspondence.
  pair_recipe.outlier_threshold_px = hd_thresholds().outlier;
  pair_recipe.seed = 5489;
  return pair_recipe;
}

CalibratedPairRecipe clean_recipe(int points) {
  CalibratedPairRecipe pair_recipe;
  pair_recipe.points = points;
  pair_recipe.seed = 5489;
  return pair_recipe;
}

Eigen::Matrix3d mat(const double* v) {
  Eigen::Matrix3d m;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m(r, c) = v[3 * r + c];
  return m;
}

// Epipolar matrices are defined up to scale and sign. Both are brought to unit norm, on copies,
// and the smaller of the two differences is taken, so a and -2a have a gap of 0.
double direction_gap(Eigen::Matrix3d a, Eigen::Matrix3d b) {
  a.normalize();
  b.normalize();
  return std::min((a - b).norm(), (a + b).norm());
}

int occurrences(const std::vector<std::string>& messages, const std::string& text) {
  int count = 0;
  for (const auto& m : messages) count += m == text;
  return count;
}

// Generic wrappers turn each reconstruction into an object that run can accept. At namespace scope
// they can be named without a capture, which lets lambdas that use them convert to plain function
// pointers further down.
auto calibrated = [](auto&&... a) { return twoview_reconstruction_calibrated(a...); };
auto projective = [](auto&&... a) { return twoview_reconstruction_projective(a...); };

TEST(CalibratedReconstruction, RecoversThePoseInliersAndPoints) {
  pair_run r(noisy_recipe());
  ASSERT_EQ(r.run(calibrated), 0);
  EXPECT_EQ(r.flags, r.truth());
  // Indices 0, 4 and 8 are the diagonal of a row-major 3x3 matrix, so this expects the exact
  // identity.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(r.R1[i], i % 4 == 0 ? 1.0 : 0.0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(r.t1[i], 0.0);
  const Eigen::Matrix3d R2 = mat(r.R2);
  // The product of the estimate and the transposed truth is the leftover rotation. Its limit of
  // 2e-3 radians is about 0.11 degrees.
  const double angle = Eigen::AngleAxisd(R2 * r.pair.R.transpose()).angle();
  EXPECT_LT(angle, 2e-3);
  const Eigen::Vector3d t2(r.t2[0], r.t2[1], r.t2[2]);
  // Two views do not reveal the length of the baseline, so the translation has unit length. The
  // dot product below fixes its sign too, and 0.999 allows about 2.6 degrees of error.
  EXPECT_NEAR(t2.norm(), 1.0, 1e-12);
  EXPECT_GT(t2.dot(r.pair.t), 0.999);
  // Depth error grows with the square of the depth (up to ten baselines
  // here): the typical point is within 1 %, the worst within 8 %.
  std::vector<double> relative;
  for (std::size_t i = 0; i < r.n(); ++i) {
    if (r.pair.outlier[i]) continue;
    // Points are compared without rescaling, which works because the reconstruction and the truth
    // share the same baseline length.
    const Eigen::Vector3d X(r.points[3 * i], r.points[3 * i + 1], r.points[3 * i + 2]);
    relative.push_back((X - r.pair.points[i]).norm() / r.pair.points[i].norm());
  }
  std::sort(relative.begin(), relative.end());
  EXPECT_LT(relative[relative.size() / 2], 0.01);
  EXPECT_LT(relative.back(), 0.08);
}

TEST(ProjectiveReconstruction, RecoversInliersAndCamerasUpToAProjectivity) {
  pair_run r(noisy_recipe());
  ASSERT_EQ(r.run(projective), 0);
  EXPECT_EQ(r.flags, r.truth());
  for (int i = 0; i < 9; ++i) EXPECT_EQ(r.R1[i], i % 4 == 0 ? 1.0 : 0.0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(r.t1[i], 0.0);
  EXPECT_NEAR(Eigen::Vector3d(r.t2[0], r.t2[1], r.t2[2]).norm(), 1.0, 1e-9);
  const double T = hd_thresholds().outlier;
  const auto& s = r.pair.pair_recipe;
  const camera_intrinsics k1{s.focal1, s.width / 2.0, s.height / 2.0, s.aspect1};
  const camera_intrinsics k2{s.focal2, s.width / 2.0, s.height / 2.0, s.aspect2};
  // Projective points cannot be compared with the true ones, as an unknown projectivity lies
  // between them. What must hold is that each inlier reprojects within the outlier threshold in
  // both images.
  for (std::size_t i = 0; i < r.n(); ++i) {
    if (r.flags[i] != 1) continue;
    const double* X = &r.points[3 * i];
    EXPECT_LT(detail::squared_reprojection(k1, r.R1, r.t1, X, &r.x1[2 * i]), T * T);
    EXPECT_LT(detail::squared_reprojection(k2, r.R2, r.t2, X, &r.x2[2 * i]), T * T);
  }
  double F[9];
  // A projectivity of space leaves the fundamental matrix of a camera pair unchanged up to scale,
  // so it can be compared with the true essential matrix where the cameras themselves cannot.
  fundamental_from_cameras(r.R1, r.t1, r.R2, r.t2, F);
  EXPECT_LT(direction_gap(mat(F), r.pair.E), 1e-2);
}

TEST(TwoViewReconstruction, TooFewCorrespondencesFailTheirFirstStep) {
  vistrel::support::LogCapture log;
  pair_run five(clean_recipe(40), 5);
  EXPECT_EQ(five.run(calibrated), -1);
  // Seven correspondences get the projective path past its RANSAC exit, -1, and it ends at the
  // linear refit with -2.
  pair_run seven(clean_recipe(40), 7);
  EXPECT_EQ(seven.run(projective), -2);
  EXPECT_EQ(occurrences(log.messages(), "twoview_reconstruction_calibrated(): RANSAC solver failed.\n"), 1);
  EXPECT_EQ(occurrences(log.messages(), "twoview_reconstruction_projective(): Linear solver failed.\n"), 1);
}

TEST(TwoViewReconstruction, ElevenInliersAreAdjustedTenAreTooFew) {
  // Both entries share one function pointer type so that a single loop can run them; the name also
  // completes the expected log line.
  for (auto [name, reconstruction] :
       {std::pair<std::string, int (*)(pair_run&)>{"calibrated", [](pair_run& r) { return r.run(calibrated); }},
        {"projective", [](pair_run& r) { return r.run(projective); }}}) {
    vistrel::support::LogCapture log;
    // The kept correspondences come from a pair without added outliers, so the inlier count
    // follows the number kept: 11 is the smallest count that is adjusted and 10 returns -11.
    pair_run eleven(clean_recipe(40), 11);
    EXPECT_EQ(reconstruction(eleven), 0) << name;
    pair_run ten(clean_recipe(40), 10);
    EXPECT_EQ(reconstruction(ten), -11) << name;
    EXPECT_EQ(occurrences(log.messages(), "twoview_reconstruction_" + name +
                                              "(): too few points (10) for bundle adjustment\n"),
              1)
        << name;
  }
}

TEST(TwoViewReconstruction, ACancellingCallbackPassesThrough) {
  pair_run r(clean_recipe(40));
  // The exception must reach the caller instead of becoming a status code. The test also shows
  // that each reconstruction calls the callback at least once.
  const boost::function<void()> cancel = [] { throw std::runtime_error("cancelled"); };
  EXPECT_THROW(r.run(calibrated, 20, cancel), std::runtime_error);
  EXPECT_THROW(r.run(projective, 20, cancel), std::runtime_error);
}

// One switch per failure exit; each logs its line once and returns its code.
struct failure_case {
  const char* name;
  // This is a plain function pointer, so the lambdas in the tables below must not capture
  // anything.
  void (*arm)(vistrel::support::twoview_failures&);
  int code;
  const char* message;
};

class CalibratedFailures : public ::testing::TestWithParam<failure_case> {};
class ProjectiveFailures : public ::testing::TestWithParam<failure_case> {};

TEST_P(CalibratedFailures, LogAndReturnTheirCode) {
  // The switches are shared between tests. They are cleared before one is armed, and again right
  // after the run, before any expectation is checked, so nothing leaks into the next test.
  vistrel::support::reset_failures();
  GetParam().arm(vistrel::support::failures());
  vistrel::support::LogCapture log;
  pair_run r(clean_recipe(40));
  vistrel::support::failing_calibrated_parts parts;
  const int code = r.run([&](auto&&... a) {
    return detail::twoview_reconstruction_calibrated_with(parts, a...);
  });
  vistrel::support::reset_failures();
  EXPECT_EQ(code, GetParam().code);
  // The line must appear exactly once, which would also catch a failure reported at two levels.
  EXPECT_EQ(occurrences(log.messages(), std::string("twoview_reconstruction_calibrated(): ") +
                                            GetParam().message),
            1)
      << log.text();
}

TEST_P(ProjectiveFailures, LogAndReturnTheirCode) {
  vistrel::support::reset_failures();
  GetParam().arm(vistrel::support::failures());
  vistrel::support::LogCapture log;
  pair_run r(clean_recipe(40));
  // These parts replace the steps of the projective path, whose table adds the linear refit and
  // the canonical decomposition to the exits.
  vistrel::support::failing_projective_parts parts;
  const int code = r.run([&](auto&&... a) {
    return detail::twoview_reconstruction_projective_with(parts, a...);
  });
  vistrel::support::reset_failures();
  EXPECT_EQ(code, GetParam().code);
  EXPECT_EQ(occurrences(log.messages(), std::string("twoview_reconstruction_projective(): ") +
                                            GetParam().message),
            1)
      << log.text();
}

using F = vistrel::support::twoview_failures;
// Several exits share this text, so the log alone cannot tell them apart. The return code
// separates a failure before the adjustment, -7, from one after it, -9.
const char* const epipole_failed = "f_matrix_epipole_solver solver failed.\n";

// The fails_at switches count calls from zero: epipole call 0 happens before the first adjustment
// and gives -7, call 1 follows it and gives -9. Codes -2 and -6 do not occur here, as they belong
// to the linear refit and the canonical decomposition of the projective path.
INSTANTIATE_TEST_SUITE_P(
    Exits, CalibratedFailures,
    ::testing::Values(
        failure_case{"ransac", [](F& f) { f.estimate = true; }, -1, "RANSAC solver failed.\n"},
        failure_case{"decomposition_allocation", [](F& f) { f.decomposition_allocate = true; }, -3,
                     "e_matrix_decompose allocation failed.\n"},
        failure_case{"triangulator_allocation", [](F& f) { f.triangulator_allocate = true; }, -4,
                     "triangulate_solver_optimal allocation failed.\n"},
        failure_case{"epipole_allocation", [](F& f) { f.epipole_allocate = true; }, -5,
                     "f_matrix_epipole_solver allocation failed.\n"},
        failure_case{"decomposition", [](F& f) { f.decomposition_solve = true; }, -7, epipole_failed},
        failure_case{"epipoles_of_e", [](F& f) { f.epipole_solve_fails_at = 0; }, -7, epipole_failed},
        failure_case{"adjustment", [](F& f) { f.adjust_fails_at = 0; }, -8,
                     "bundle adjustment solver failed.\n"},
        failure_case{"epipoles_after_adjustment", [](F& f) { f.epipole_solve_fails_at = 1; }, -9,
                     epipole_failed}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The projective exits use every code from -1 to -9. Code -3 is an allocation failure in both
// tables but of a different part: the canonical decomposition here, the essential matrix
// decomposition above.
INSTANTIATE_TEST_SUITE_P(
    Exits, ProjectiveFailures,
    ::testing::Values(
        failure_case{"ransac", [](F& f) { f.estimate = true; }, -1, "RANSAC solver failed.\n"},
        failure_case{"linear", [](F& f) { f.refit = true; }, -2, "Linear solver failed.\n"},
        failure_case{"canonical_allocation", [](F& f) { f.canonical_allocate = true; }, -3,
                     "f_matrix_decompose_canonical allocation failed.\n"},
        failure_case{"triangulator_allocation", [](F& f) { f.triangulator_allocate = true; }, -4,
                     "triangulate_solver_optimal allocation failed.\n"},
        failure_case{"epipole_allocation", [](F& f) { f.epipole_allocate = true; }, -5,
                     "f_matrix_epipole_solver allocation failed.\n"},
        failure_case{"canonical", [](F& f) { f.canonical_solve = true; }, -6,
                     "f_matrix_decompose_canonical solver failed.\n"},
        failure_case{"epipoles_of_fn", [](F& f) { f.epipole_solve_fails_at = 0; }, -7, epipole_failed},
        failure_case{"adjustment", [](F& f) { f.adjust_fails_at = 0; }, -8,
                     "bundle adjustment solver failed.\n"},
        failure_case{"epipoles_after_adjustment", [](F& f) { f.epipole_solve_fails_at = 1; }, -9,
                     epipole_failed}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(TwoViewReconstruction, AThrowingEstimatorPassesThrough) {
  vistrel::support::reset_failures();
  // The switch stays set for both runs, so each path meets the throwing estimator, and it is
  // cleared once at the end.
  vistrel::support::failures().throw_in_estimate = true;
  pair_run r(clean_recipe(40));
  vistrel::support::failing_calibrated_parts calibrated_parts;
  vistrel::support::failing_projective_parts projective_parts;
  EXPECT_THROW(r.run([&](auto&&... a) {
    return detail::twoview_reconstruction_calibrated_with(calibrated_parts, a...);
  }), std::runtime_error);
  EXPECT_THROW(r.run([&](auto&&... a) {
    return detail::twoview_reconstruction_projective_with(projective_parts, a...);
  }), std::runtime_error);
  vistrel::support::reset_failures();
}

TEST(TwoViewReconstruction, EveryAdjustmentCycleBuildsItsOwnAdjuster) {
  vistrel::support::reset_failures();
  pair_run r(noisy_recipe());
  vistrel::support::failing_calibrated_parts parts;
  ASSERT_EQ(r.run([&](auto&&... a) {
    return detail::twoview_reconstruction_calibrated_with(parts, a...);
  }), 0);
  // The counter lives in the shared switches, so it is read before they are reset.
  const int calibrated_cycles = vistrel::support::failures().adjustments;
  // The loop adjusts once per cycle and a cycle ends either by a settled
  // count or after the limit: at least one, at most twenty.
  EXPECT_GE(calibrated_cycles, 1);
  // The upper bound is the default cycle limit of pair_run::run.
  EXPECT_LE(calibrated_cycles, 20);
  vistrel::support::reset_failures();
}

struct vote_case {
  std::uint64_t a_plus, a_minus, b_plus, b_minus;
  detail::pose_candidate winner;
};

TEST(CheiralityVote, LargestCountWinsTiesGoToAMinusBPlusBMinusAPlus) {
  using enum detail::pose_candidate;
  // In the row 5, 4, 5, 5 A_minus is out with 4, and B_plus wins the three-way tie. In 5, 4, 3, 5
  // the tie is between A_plus and B_minus, and B_minus takes it. A_plus wins when it is strictly
  // the largest, as in 5, 4, 3, 2.
  const vote_case cases[] = {
      {0, 0, 0, 0, A_minus}, {5, 5, 5, 5, A_minus}, {5, 4, 5, 5, B_plus},
      {5, 4, 3, 5, B_minus}, {5, 4, 3, 2, A_plus},  {1, 0, 2, 0, B_plus},
      {9, 9, 0, 0, A_minus}, {9, 0, 0, 9, B_minus}, {9, 0, 9, 0, B_plus},
  };
  for (const auto& c : cases)
    EXPECT_EQ(detail::cheirality_winner(c.a_plus, c.a_minus, c.b_plus, c.b_minus), c.winner)
        << c.a_plus << " " << c.a_minus << " " << c.b_plus << " " << c.b_minus;
}

// The loop on scripted inlier counts: each retriangulation sets the next count.
struct cycle_case {
  const char* name;
  // start is the number of flags set before the first cycle. Neither it nor any scripted count may
  // exceed the 50 flags of the test.
  std::uint64_t start;
  // One entry is used up per retriangulation. A trailing 40 is there to stay unread: a loop that
  // runs on too long would pick it up and adjust once more than expected.
  std::vector<std::uint64_t> counts;
  std::uint64_t limit;
  int code;
  int adjustments;
  int too_few;  // the count in the -11 line, or -1
  // Both indices count calls from zero, and -1 matches no call, so that step does not fail.
  int fail_adjust_at = -1;
  int fail_epipoles_at = -1;
};

class AdjustmentCycles : public ::testing::TestWithParam<cycle_case> {};

TEST_P(AdjustmentCycles, StopAsScripted) {
  const cycle_case& c = GetParam();
  const std::uint64_t n = 50;
  std::vector<std::uint32_t> flags(n, 0);
  std::fill(flags.begin(), flags.begin() + static_cast<std::ptrdiff_t>(c.start), 1u);
  int adjustments = 0, triangulations = 0;
  vistrel::support::LogCapture log;
  const int code = status_code(adjustment_cycles(
      "loop", flags.data(), n, c.limit,
      [&](std::uint64_t count) {
        // The loop has to hand over the number of flags set at that moment, not the count of an
        // earlier cycle.
        EXPECT_EQ(count, count_flags(flags.data(), n));
        // The counter advances even when the call fails, so failing at index 1 gives two
        // adjustments in total.
        return adjustments++ != c.fail_adjust_at;
      },
      [&] {
        // A failure returns before the script is read, which leaves flags and counter as they
        // were.
        if (triangulations == c.fail_epipoles_at) return false;
        // at throws if the loop asks for more cycles than the script has entries.
        const std::uint64_t next = c.counts.at(static_cast<std::size_t>(triangulations++));
        std::fill(flags.begin(), flags.end(), 0u);
        std::fill(flags.begin(), flags.begin() + static_cast<std::ptrdiff_t>(next), 1u);
        return true;
      }));
  EXPECT_EQ(code, c.code);
  EXPECT_EQ(adjustments, c.adjustments);
  if (c.too_few >= 0) {
    EXPECT_EQ(log.text(), "loop(): too few points (" + std::to_string(c.too_few) +
                              ") for bundle adjustment\n");
  }
  // The -11 line carries a count and was compared above, so that code maps to a null pointer and
  // skips the comparison. Success must log nothing.
  const char* expected = c.code == -8   ? "loop(): bundle adjustment solver failed.\n"
                         : c.code == -9 ? "loop(): f_matrix_epipole_solver solver failed.\n"
                         : c.code == 0  ? ""
                                        : nullptr;
  if (expected != nullptr) {
    EXPECT_EQ(log.text(), expected);
  }
}

// The loop ends when the count is unchanged or after three gains of one in a row. From 20, the
// script 21, 22, 25, 26, 27, 28 breaks its first streak at 25 and completes a second at 28, after
// six adjustments. Losses do not end it, and a limit of 0 means no limit. Ten or fewer inliers
// give -11 even when the limit has just been reached, as with five left after a single allowed
// cycle.
INSTANTIATE_TEST_SUITE_P(
    Scripts, AdjustmentCycles,
    ::testing::Values(
        cycle_case{"unchanged_count_stops", 20, {20}, 20, 0, 1, -1},
        cycle_case{"three_single_gains_stop", 20, {21, 22, 23, 40}, 20, 0, 3, -1},
        cycle_case{"broken_streak_resets", 20, {21, 22, 25, 26, 27, 28, 40}, 20, 0, 6, -1},
        cycle_case{"losses_continue", 30, {25, 20, 20}, 20, 0, 3, -1},
        cycle_case{"limit_zero_ends_only_on_a_settled_count", 20, {25, 30, 35, 35}, 0, 0, 4, -1},
        cycle_case{"limit_one_after_one_cycle", 20, {30}, 1, 0, 1, -1},
        cycle_case{"limit_reached", 20, {30, 40}, 2, 0, 2, -1},
        cycle_case{"drop_to_ten_fails_the_next_cycle", 20, {10}, 5, -11, 1, 10},
        cycle_case{"limit_one_with_five_left_fails", 20, {5}, 1, -11, 1, 5},
        cycle_case{"ten_at_the_start", 10, {}, 5, -11, 0, 10},
        cycle_case{"eleven_at_the_start_run", 11, {11}, 5, 0, 1, -1},
        cycle_case{"adjustment_fails", 20, {25, 30}, 5, -8, 2, -1, 1},
        cycle_case{"epipoles_fail", 20, {25}, 5, -9, 2, -1, -1, 1}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
