// The general solve's own decisions on scripted stages: keyframes, the pair
// search and choice, the keyframe directions with adaptive retries, the
// acceptance of a self-calibration, and its argument checks.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "tests/reconstruction3d/scripted_stages.h"
#include "tests/support/log_capture.h"
#include "tests/support/reconstruction_checks.h"

namespace vistrel::testing {
namespace {

using Frames = std::vector<std::uint64_t>;

// Inputs the fakes ignore; only frames, intrinsics and parameters matter.
struct Inputs {
  std::vector<solvix::track_segment> segments = std::vector<solvix::track_segment>(200, {0, 0, 0, 1000});
  std::vector<solvix::observation_cell> grid = std::vector<solvix::observation_cell>(1);
  solvix::reconstruction_parameters params;
  double focal = 1000.0;
  // Mode 1 leads to a projective solve that needs a self-calibration to become Euclidean. Tests
  // that set mode 0 reach the non-keyframe stage without one.
  std::uint32_t intrinsic_mode = 1;

  Inputs() {
    params.keyframe_frequency = 13;
    params.initial_optimistic_threshold = 30.0;
  }
};

// Enters at the top, where the driver chooses the keyframes itself from range and spacing. A
// freshly seeded generator makes each call repeatable.
int run_3d(Inputs& in, solvix::nview_reconstruction& r, std::uint64_t first, std::uint64_t end) {
  std::mt19937 rng(5489u);
  return solvix::detail::reconstruction_3d_with(
      scripted_stages(), r, first, end, in.segments.data(), in.segments.data() + in.segments.size(),
      in.grid.data(), 0, 1920, 1080, in.focal, 960.0, 540.0, 1.0, in.intrinsic_mode, in.params,
      rng, [] {});
}

// Enters one level lower with a given keyframe list and pair map, so a test can place keyframes
// freely and prefill scores. The map is changed in place and can be inspected afterwards.
int run_keyframes(Inputs& in, const Frames& keyframes, solvix::initial_pair_map& map,
                  solvix::nview_reconstruction& r, std::uint64_t first, std::uint64_t end) {
  std::mt19937 rng(5489u);
  return solvix::detail::nview_keyframe_reconstruction_with(
      scripted_stages(), keyframes, map, r, first, end, in.segments.data(),
      in.segments.data() + in.segments.size(), in.grid.data(), 0, 1920, 1080, in.focal, 960.0,
      540.0, 1.0, in.intrinsic_mode, in.params, rng, [] {});
}

// The frames of every pair scored, in order.
std::vector<std::pair<std::uint64_t, std::uint64_t>> scored(const Script& s) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
  for (const auto& [a, b, rotation] : s.evaluations) out.emplace_back(a, b);
  return out;
}

TEST(GeneralDriverKeyframes, SpacingAndHalvingShowInThePairsScored) {
  struct Row {
    std::uint64_t end;
    Frames keyframes;
  };
  for (const Row& row : {Row{30, {0, 13, 26, 29}}, Row{5, {0, 1, 2, 3, 4}}, Row{4, {0, 1, 2, 3}}}) {
    Script script;
    // A failing two-view start ends the solve right after the pair search. The return value is
    // still 0.
    script.twoview_result = -1;  // stop after the search
    ScriptScope scope(script);
    Inputs in;
    solvix::nview_reconstruction r;
    support::LogCapture log;
    EXPECT_EQ(run_3d(in, r, 0, row.end), 0);
    // Pass 1 starts with (k0, k2): the first keyframes show in it.
    const auto pairs = scored(script);
    ASSERT_FALSE(pairs.empty());
    EXPECT_EQ(pairs[0], std::make_pair(row.keyframes[0], row.keyframes[2])) << row.end;
    // The keyframe list is not visible from outside, so it is recovered as the set of all frames
    // that occur in a scored pair. For end 30 that is 0, 13, 26 and the last frame 29.
    std::set<std::uint64_t> frames;
    for (const auto& [a, b] : pairs) frames.insert({a, b});
    EXPECT_EQ(Frames(frames.begin(), frames.end()), row.keyframes) << row.end;
  }
}

// Pass 1 scores the pairs two keyframes apart, n - 2 of them. Pass 2 scores the remaining pairs
// among the first m keyframes. For n = 8, m = 4: 6 pairs less the 2 already known leaves 4. For n
// = 16, m = 5: 10 less 3 leaves 7.
TEST(GeneralDriverSearch, SecondPassCoversTheFirstHalfOrThird) {
  for (const auto& [n, expected] : {std::pair<std::uint64_t, std::size_t>{8, 6 + 4},
                                    std::pair<std::uint64_t, std::size_t>{16, 14 + 7}}) {
    Script script;
    script.twoview_result = -1;
    ScriptScope scope(script);
    Inputs in;
    Frames keyframes;
    // Keyframes ten frames apart make index and frame number differ, so a mix-up of the two would
    // show.
    for (std::uint64_t k = 0; k < n; ++k) keyframes.push_back(10 * k);
    solvix::initial_pair_map map;
    solvix::nview_reconstruction r;
    support::LogCapture log;
    run_keyframes(in, keyframes, map, r, 0, 10 * n);
    EXPECT_EQ(script.evaluations.size(), expected) << n;
    EXPECT_EQ(map.size(), expected);
    // The last pair of pass 2 lies among the first n/2 or n/3 keyframes.
    const std::uint64_t m = n == 8 ? 4 : 5;
    EXPECT_EQ(scored(script).back(), std::make_pair(10 * (m - 2), 10 * (m - 1)));
  }
}

TEST(GeneralDriverSearch, PairsAlreadyScoredAreNotScoredAgain) {
  Script script;
  script.twoview_result = -1;
  ScriptScope scope(script);
  Inputs in;
  const Frames keyframes = {0, 10, 20, 30, 40, 50};
  solvix::initial_pair_map map;
  // The map is keyed by keyframe index, so these entries are the frame pairs (0, 20) and (10, 40)
  // that the loop at the end looks for.
  map[{0, 2}] = {50, 1.0, 1.0, 1.0, 1.0};
  map[{1, 4}] = {50, 1.0, 1.0, 1.0, 1.0};
  solvix::nview_reconstruction r;
  support::LogCapture log;
  run_keyframes(in, keyframes, map, r, 0, 60);
  // All 15 pairs of six keyframes, two of them known.
  EXPECT_EQ(script.evaluations.size(), 13u);
  EXPECT_EQ(map.size(), 15u);
  for (const auto& [a, b] : scored(script)) EXPECT_FALSE((a == 0 && b == 20) || (a == 10 && b == 40));
}

// One row of the choice table: the pairs that have a usable score, the log line that names the
// search that won, and the frames expected at the two-view start.
struct SearchCase {
  const char* name;
  std::vector<std::pair<solvix::keyframe_pair, solvix::pair_score>> scores;
  const char* found;   // the search line, or the failure line
  // A second frame of 0 means that no pair should be found. It cannot clash with a real pair,
  // whose second frame is later than its first.
  std::pair<std::uint64_t, std::uint64_t> start;  // frames handed to the two-view start
};

class GeneralDriverChoice : public ::testing::TestWithParam<SearchCase> {};

TEST_P(GeneralDriverChoice, TakesThePairOfTheTable) {
  const SearchCase& c = GetParam();
  Script script;
  script.twoview_result = -1;
  ScriptScope scope(script);
  Inputs in;
  const Frames keyframes = {0, 10, 20, 30, 40, 50, 60};
  // Every pair the search would score, prefilled as failed fits.
  solvix::initial_pair_map map;
  // All 21 pairs of seven keyframes are filled in, so the search has nothing to score and the
  // choice depends on the table alone. The failed fits must never be chosen, as the row without
  // scores confirms.
  for (std::uint64_t i = 0; i < 7; ++i)
    for (std::uint64_t j = i + 1; j < 7; ++j) map[{i, j}] = {0, -2.0, -2.0, -2.0, -2.0};
  // Overwrites the failed entries, so this must follow the prefill.
  for (const auto& [pair, score] : c.scores) map[pair] = score;
  solvix::nview_reconstruction r;
  support::LogCapture log;
  run_keyframes(in, keyframes, map, r, 0, 70);
  EXPECT_TRUE(script.evaluations.empty());
  const std::string text = log.text();
  EXPECT_NE(text.find(c.found), std::string::npos) << text;
  if (c.start.second == 0) {
    EXPECT_TRUE(script.twoview_calls.empty());
    EXPECT_EQ(r.mode, solvix::mode_unset);
  } else {
    ASSERT_EQ(script.twoview_calls.size(), 1u);
    EXPECT_EQ(script.twoview_calls[0], c.start);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, GeneralDriverChoice,
    ::testing::Values(
        SearchCase{"Search1WiderSpanOnEqualCounts",
                   {{{0, 2}, {80, 1, 1, 40.0, 1}}, {{1, 4}, {80, 1, 1, 35.0, 1}}},
                   "Found the initial pair through search 1 (threshold: 30.000000)\n",
                   {10, 40}},
        SearchCase{"Search1EarlierOnEqualSpans",
                   {{{1, 3}, {80, 1, 1, 40.0, 1}}, {{2, 4}, {80, 1, 1, 45.0, 1}}},
                   "Found the initial pair through search 1", {10, 30}},
        SearchCase{"Search1LargestCount",
                   {{{0, 6}, {60, 1, 1, 90.0, 1}}, {{2, 3}, {90, 1, 1, 31.0, 1}}},
                   "Found the initial pair through search 1", {20, 30}},
        SearchCase{"Search2LargestStatistic",
                   {{{0, 2}, {40, 1, 1, 12.0, 1}}, {{1, 4}, {35, 1, 1, 20.0, 1}},
                    {{3, 4}, {90, 1, 1, 25.0, 1}}},
                   "Found the initial pair through search 2 (threshold: 30)\n", {10, 40}},
        SearchCase{"Search3Inclusion",
                   {{{2, 5}, {20, 1, 1, 10.0, 1}}, {{1, 6}, {20, 1, 1, 9.85, 1}}},
                   "Inclusion detected (error within 0.02%); Change from (20, 50) to (10, 60)\n"
                   "Found the initial pair through search 3\n",
                   {10, 60}},
        SearchCase{"Search3NoInclusionBelowTheRatio",
                   {{{2, 5}, {20, 1, 1, 10.0, 1}}, {{1, 6}, {20, 1, 1, 9.7, 1}}},
                   "Found the initial pair through search 3\n", {20, 50}},
        SearchCase{"NothingUsable", {}, "Cannot find an initial pair\n", {0, 0}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// A projective solve of keyframes 0..4 whose pair (1, 3) leaves one
// keyframe on each side: the second outer keyframe reaches four attempts
// and runs the self-calibration once.
struct Calibration {
  Script script;
  Inputs in;
  solvix::nview_reconstruction r;
  std::string log;

  // Scripts the solve on five frames with spacing 1, so that frame numbers and keyframe indices
  // coincide. Results for the two self-calibration methods are set by the test beforehand; left
  // alone, both fail.
  void run() {
    ScriptScope scope(script);
    // 40.0 exceeds the optimistic threshold of 30, so search 1 picks this pair.
    script.scores[{1, 3}] = {80, 1.0, 1.0, 40.0, 1.0};
    script.points = 5;
    in.params.adaptive_keyframing = 0;
    in.params.keyframe_frequency = 1;
    support::LogCapture capture;
    run_3d(in, r, 0, 5);
    log = capture.text();
  }
};

TEST(GeneralDriverSelfCalibration, AcceptedOnceTurnsTheRestEuclidean) {
  Calibration c;
  c.script.nonlinear_result = 0;
  c.script.nonlinear_ratio = 1.2;
  // These figures pass each acceptance test: 1000 observations as before, an error of 0.6 against
  // 0.5, and a focal length ratio of 1.2.
  c.script.metric_statistics = {1000, 0.6, 3.0};
  c.run();
  EXPECT_EQ(c.script.between_calls, 1);
  // The backward side is inserted before the forward side.
  EXPECT_EQ(c.script.insertions, (Frames{0, 4}));
  EXPECT_EQ(c.script.nonlinear_calls, 1);
  // The dual quadric method is only a fallback and must not run once the nonlinear method has been
  // accepted.
  EXPECT_EQ(c.script.adq_calls, 0);
  EXPECT_EQ(c.script.cheirality_calls, 1);
  EXPECT_EQ(c.script.nonkeyframe_calls, 1);
  EXPECT_EQ(c.r.mode, solvix::mode_euclidean);
  EXPECT_NE(c.log.find("\nSelf-calibration\nSelf-calibration nonlinear succeeded\n"), std::string::npos);
  EXPECT_NE(c.log.find("\nSelf-calibration accepted\n"), std::string::npos);
  // The accepted focal length is the initial 1000 times the scripted ratio 1.2, and every camera
  // has to carry it.
  for (const auto& [frame, camera] : c.r.cameras) EXPECT_DOUBLE_EQ(camera.focal, 1200.0);
}

// One reason to reject a self-calibration that itself reported success: the factor it applies to
// the focal length, the statistics measured after it, and the log line expected.
struct RejectionCase {
  const char* name;
  double ratio;
  solvix::reprojection_statistics after;
  const char* line;
};

class GeneralDriverRejection : public ::testing::TestWithParam<RejectionCase> {};

TEST_P(GeneralDriverRejection, RestoresTheReconstructionAndTriesTheDualQuadricOnce) {
  const RejectionCase& rc = GetParam();
  Calibration c;
  c.script.nonlinear_result = 0;
  c.script.nonlinear_ratio = rc.ratio;
  c.script.adq_result = 0;
  c.script.adq_ratio = rc.ratio;  // rejected for the same reason
  c.script.metric_statistics = rc.after;
  // The same solve whose self-calibrations both fail, leaving the
  // reconstruction as it was before them.
  Calibration plain;
  plain.run();
  c.run();
  EXPECT_EQ(c.script.nonlinear_calls, 1);
  EXPECT_EQ(c.script.adq_calls, 1);
  // Cheirality and the non-keyframes come only after an accepted calibration, so a rejection must
  // leave both untouched.
  EXPECT_EQ(c.script.cheirality_calls, 0);
  EXPECT_EQ(c.script.nonkeyframe_calls, 0);
  // Comparing with a solve whose calibrations never succeeded shows that the rejected metric
  // result is undone completely, down to the last bit.
  EXPECT_TRUE(support::bit_identical(c.r, plain.r));
  EXPECT_EQ(c.r.mode, solvix::mode_projective);
  std::size_t first = c.log.find(rc.line);
  // This has to be an assertion that stops the test: npos + 1 wraps to 0, and the second search
  // would then start over from the beginning of the log.
  ASSERT_NE(first, std::string::npos) << c.log;
  EXPECT_NE(c.log.find(rc.line, first + 1), std::string::npos);  // once for each method
  EXPECT_NE(c.log.find("Self-calibration based on absolute dual quadric succeeded\n"),
            std::string::npos);
}

// Each row breaks one limit. A factor of 12 turns 1000 into 12000, outside (0.1, 10). The other
// two sit exactly on their limit, 900 / 1000 = 0.9 and 5.0 / 0.5 = 10, and are rejected, so
// equality does not pass.
INSTANTIATE_TEST_SUITE_P(
    Table, GeneralDriverRejection,
    ::testing::Values(
        RejectionCase{"FocalTwelveTimes", 12.0, {1000, 0.4, 1.0},
                      "Self-calibration rejected because focal length deviates too much from "
                      "initial value (Before: 1000.000000;  After: 12000.000000; Ratio: "
                      "12.000000; Threshold: (0.100000, 10.000000))\n"},
        RejectionCase{"TooFewObservations", 1.2, {900, 0.4, 1.0},
                      "Self-calibration rejected because reprojection count (Before: 1000;  "
                      "After: 900; Ratio: 0.900000; Threshold: 0.900000)\n"},
        RejectionCase{"ErrorTenTimes", 1.2, {1000, 5.0, 10.0},
                      "Self-calibration rejected because reprojection error (Before: 0.500000;  "
                      "After: 5.000000; Ratio: 10.000000; Threshold: 10.000000)\n"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(GeneralDriverSelfCalibration, AFailedNonlinearRunFallsBackToTheDualQuadric) {
  Calibration c;
  c.script.nonlinear_result = -1;
  c.script.adq_result = 0;
  c.script.adq_ratio = 0.9;
  c.run();
  EXPECT_NE(c.log.find("Self-calibration nonlinear failed\n"
                       "Self-calibration based on absolute dual quadric succeeded\n"),
            std::string::npos)
      << c.log;
  EXPECT_NE(c.log.find("\nSelf-calibration accepted\n"), std::string::npos);
  // The fallback is worth as much as the first method: the result becomes Euclidean and the
  // non-keyframes follow.
  EXPECT_EQ(c.r.mode, solvix::mode_euclidean);
  EXPECT_EQ(c.script.nonkeyframe_calls, 1);

  Calibration neither;
  neither.script.nonlinear_result = -1;
  neither.script.adq_result = -1;
  neither.run();
  EXPECT_NE(neither.log.find("Self-calibration nonlinear failed\n"
                             "Self-calibration based on absolute dual quadric failed\n"),
            std::string::npos);
  // With no calibration the solve stays projective and stops before the non-keyframes.
  EXPECT_EQ(neither.r.mode, solvix::mode_projective);
  EXPECT_EQ(neither.script.nonkeyframe_calls, 0);
}

// Each retry moves to the midpoint between the failed frame and the edge of the solved range,
// rounded down, until no new frame is left. Backward from 52 with spacing 12: 40, 46, 49, 50, 51,
// and the next midpoint, 51 again, ends it. Forward from 64: 76, 70, 67, 65, after which the
// midpoint is 64 itself.
TEST(GeneralDriverKeyframes, AFailedBackwardInsertionIsRetriedHalfwayToTheRange) {
  Script script;
  ScriptScope scope(script);
  Inputs in;
  in.intrinsic_mode = 0;
  in.params.keyframe_frequency = 12;
  script.scores[{36, 48}] = {80, 1.0, 1.0, 40.0, 1.0};  // adjacent keyframes: none between
  script.twoview_frames = {52, 64};  // the range the insertions start from
  script.every_insertion_fails = true;
  solvix::nview_reconstruction r;
  support::LogCapture log;
  run_3d(in, r, 0, 100);
  // Checked with an assertion because the iterators below reach five elements into the list.
  ASSERT_EQ(script.insertions.size(), 9u);
  const Frames backward(script.insertions.begin(), script.insertions.begin() + 5);
  EXPECT_EQ(backward, (Frames{40, 46, 49, 50, 51}));
  for (const char* line : {"Adaptive keyframing: 40 => 46\n", "Adaptive keyframing: 46 => 49\n",
                           "Adaptive keyframing: 49 => 50\n", "Adaptive keyframing: 50 => 51\n"})
    EXPECT_NE(log.text().find(line), std::string::npos) << line;
  // A retry from 51 would give 51 again, so its absence shows that the loop ends and does not
  // repeat a frame.
  EXPECT_EQ(log.text().find("Adaptive keyframing: 51 =>"), std::string::npos);
  // Then forward from 76 down to 65, and nothing more.
  const Frames forward(script.insertions.begin() + 5, script.insertions.end());
  EXPECT_EQ(forward, (Frames{76, 70, 67, 65}));
}

TEST(GeneralDriverKeyframes, AFailedSecondAdjustmentEndsTheLoop) {
  Script script;
  ScriptScope scope(script);
  Inputs in;
  in.intrinsic_mode = 0;
  in.params.keyframe_frequency = 12;
  script.scores[{36, 48}] = {80, 1.0, 1.0, 40.0, 1.0};
  script.twoview_frames = {52, 64};
  script.reclaimed = 1;  // every pass restarts the adjustment ...
  script.second_adjustment_result = -1;  // ... which fails
  solvix::nview_reconstruction r;
  support::LogCapture log;
  run_3d(in, r, 0, 100);
  // Only the first backward keyframe, 52 - 12 = 40, is tried. The failed adjustment ends the loop
  // before the forward side gets a turn.
  EXPECT_EQ(script.insertions, (Frames{40}));
  EXPECT_EQ(script.nonkeyframe_calls, 1);  // mode 0: the non-keyframes still run
  EXPECT_NE(log.text().find("Restart bundle adjustment because too many new point are recovered (1)\n"),
            std::string::npos);
}

TEST(GeneralDriverChecks, RangeAndSpacing) {
  Script script;
  ScriptScope scope(script);
  Inputs in;
  solvix::nview_reconstruction r;
  {
    support::LogCapture log;
    EXPECT_EQ(run_3d(in, r, 10, 11), 0);
    // With unsigned frame numbers 5 - 10 would become a huge count and pass a check for too few
    // frames, so the order of the two ends has to be tested first.
    EXPECT_EQ(run_3d(in, r, 10, 5), 0);  // an end before the start does not wrap
    EXPECT_EQ(log.text(), "");
    EXPECT_EQ(run_3d(in, r, 10, 13), 0);
    // The capture collects all three calls, so this comparison also shows again that the first two
    // wrote nothing.
    EXPECT_EQ(log.text(), "Too few frames to reconstruct\n");
  }
  // Spacing 0 would never advance from one keyframe to the next. Both entry points must refuse it
  // before they score a pair or touch the reconstruction.
  in.params.keyframe_frequency = 0;
  try {
    run_3d(in, r, 0, 30);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "reconstruction_3d(): keyframe_frequency must be at least 1");
  }
  solvix::initial_pair_map map;
  EXPECT_THROW(run_keyframes(in, {0, 10, 20}, map, r, 0, 30), std::runtime_error);
  EXPECT_TRUE(script.evaluations.empty());
  EXPECT_EQ(r.mode, solvix::mode_unset);
}

TEST(EnforceCheirality, FlipsEveryTranslationAndPointWhenMostLieBehind) {
  solvix::nview_reconstruction r;
  const double block0[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  // The last three numbers are the translation (-1, 0, 0.5), so depths in this camera are 0.5
  // larger than in the first.
  const double block1[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, -1, 0, 0.5};
  r.cameras[0] = solvix::nview_camera(0, {1000, 0, 0, 1}, block0);
  r.cameras[5] = solvix::nview_camera(0, {1000, 0, 0, 1}, block1);
  // Depths are -5, -4 and 3 in the first camera and -4.5, -3.5 and 3.5 in the second, so four of
  // six lie behind.
  r.points3d = {{0, 0, -5}, {1, 0, -4}, {0, 1, 3}};
  r.points3d_tracks = {0, 1, 2};
  const std::vector<solvix::track_segment> segments = {{0, 0, 0, 6}, {1, 1, 0, 6}, {2, 2, 0, 6}};
  const solvix::nview_reconstruction before = r;
  {
    support::LogCapture log;
    solvix::enforce_cheirality(r, segments.data());
    EXPECT_EQ(log.text(), "enforce_cheirality(): Negative reconstruction detected and fixed.\n");
  }
  for (std::size_t i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(r.points3d[i][k], -before.points3d[i][k]);
  EXPECT_EQ(r.cameras.at(5).translation[0], 1.0);
  EXPECT_EQ(r.cameras.at(5).translation[2], -0.5);
  // The rotation must stay as it is. Negating points and translation turns RX + t into -(RX + t),
  // which flips each depth but leaves the projected pixel unchanged.
  EXPECT_EQ(r.cameras.at(5).rotation, before.cameras.at(5).rotation);
  // Now most are in front: nothing changes.
  const solvix::nview_reconstruction flipped = r;
  support::LogCapture log;
  // After the flip four of the six depths are positive, so a second call finds a majority in front
  // and must not flip back, even though one point still lies behind.
  solvix::enforce_cheirality(r, segments.data());
  EXPECT_EQ(log.text(), "");
  EXPECT_TRUE(support::bit_identical(r, flipped));
}

}  // namespace
}  // namespace vistrel::testing
