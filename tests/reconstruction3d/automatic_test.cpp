// The automatic solve type on scripted stages: which pairs it scores in
// which order, what decides each test, what it hands to the solve it runs.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "tests/reconstruction3d/scripted_stages.h"
#include "tests/support/log_capture.h"

namespace vistrel::testing {
namespace {

using Pairs = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

// One scripted run together with what it leaves behind: return value, log text and the parameter
// block the solve may change. A test alters script or params first, calls go, and reads the
// members afterwards.
struct Detection {
  Script script;
  solvix::reconstruction_parameters params;
  solvix::nview_reconstruction r;
  std::string log;
  int result = 0;

  Detection() {
    params.keyframe_frequency = 13;
    params.rotation_solve_threshold = 7.71;
    params.planar_solve_threshold = 7.71;
    // Every pair fits a rotation unless a test says otherwise.
    script.unlisted = {100, 1.0, 1.0, 1.0, 1.0};
  }

  // Solves frames [first, end). If the solve throws, result and log keep their initial values,
  // because both are assigned only after it returns.
  void go(std::uint64_t first = 0, std::uint64_t end = 60) {
    ScriptScope scope(script);
    const std::vector<solvix::track_segment> segments(1, {0, 0, 0, 60});
    const std::vector<solvix::observation_cell> grid(1);
    std::mt19937 rng(5489u);
    support::LogCapture capture;
    result = solvix::detail::automatic_reconstruction_with(
        scripted_stages(), r, first, end, segments.data(), segments.data() + 1, grid.data(), 1,
        1920, 1080, 1000.0, 960.0, 540.0, 1.0, 1, params, rng, [] {});
    log = capture.text();
  }

  // Filters the recorded evaluations by test type and keeps their call order, so a comparison
  // checks the order as well as the set of pairs.
  Pairs scored(bool rotation) const {
    Pairs out;
    for (const auto& [a, b, as_rotation] : script.evaluations)
      if (as_rotation == rotation) out.emplace_back(a, b);
    return out;
  }
};

// Spacing 13 over 60 frames gives keyframes 0, 13, 26, 39, 52 and the last frame 59. Neighbours
// come first, then the stride doubles: stride two gives (0, 26) and (26, 52), stride four gives
// (0, 52).
const Pairs kRotationOrder = {{0, 13},  {13, 26}, {26, 39}, {39, 52},
                              {52, 59}, {0, 26},  {26, 52}, {0, 52}};

TEST(AutomaticSolveType, EveryPairWithoutParallaxRunsTheRotationSolveAtTwiceTheSpacing) {
  Detection run;
  run.go();
  // The return value names the solve that ran: 3 for rotation, 2 for planar, 1 for general. A
  // range that cannot be solved gives -1.
  EXPECT_EQ(run.result, 3);
  EXPECT_EQ(run.scored(true), kRotationOrder);
  EXPECT_TRUE(run.scored(false).empty());
  EXPECT_EQ(run.script.rotation_calls, 1);
  EXPECT_EQ(run.script.frequency_seen, 26u);
  EXPECT_EQ(run.params.keyframe_frequency, 26u);  // the caller's block keeps it
  EXPECT_NE(run.log.find("\nReconstructing images [0, ..., 60)\n\nSearch for rotation solve "
                         "(threshold=7.710000) ... \n(0, 13): 100, (1.000, 1.000, 1.000, 1.000), "
                         "(100.000, 100.000, 100.000)\n"),
            std::string::npos)
      << run.log;
  EXPECT_NE(run.log.find("\nStart rotation solve ...\nDouble keyframe_frequency ...\n"),
            std::string::npos);
}

TEST(AutomaticSolveType, AFewInlierPairDecidesNothing) {
  Detection run;
  // The 50.0 is far above the threshold of 7.71 and would end the rotation test if the pair had
  // enough inliers. With 19 it is passed over, and all eight pairs are still scored.
  run.script.scores[{0, 13}] = {19, 1.0, 50.0, 1.0, 1.0};  // 19 < initial_trial_min_points
  run.go();
  EXPECT_EQ(run.result, 3);
  EXPECT_EQ(run.scored(true).size(), 8u);
}

TEST(AutomaticSolveType, ParallaxStartsThePlanarTestWithoutScoringKnownPairsAgain) {
  Detection run;
  run.script.scores[{26, 39}] = {100, 2.0, 9.0, 2.0, 3.0};    // rotation residual too large
  run.go();
  EXPECT_EQ(run.result, 2);
  // The first pair over the threshold, 9.0 against 7.71, ends the rotation test, so no later pair
  // is tried as a rotation.
  EXPECT_EQ(run.scored(true), (Pairs{{0, 13}, {13, 26}, {26, 39}}));
  // The planar test: (0,13) .. (52,59), then (0,26), (26,52); known ones come from the map.
  EXPECT_EQ(run.scored(false), (Pairs{{39, 52}, {52, 59}, {0, 26}, {26, 52}}));
  EXPECT_EQ(run.script.planar_calls, 1);
  // The planar path leaves the spacing at 13, unlike the rotation path, which doubles it.
  EXPECT_EQ(run.params.keyframe_frequency, 13u);
  EXPECT_NE(run.log.find("Non-rotation solve detected\n\nSearch for planar solve "
                         "(threshold=7.710000) ... \n(39, 52): 100, (1.000, 1.000, 1.000), "),
            std::string::npos)
      << run.log;
  EXPECT_NE(run.log.find("\nStart planar solve ... \n"), std::string::npos);
}

TEST(AutomaticSolveType, AFailedFitCountsAsParallaxAndDepthAndTheScoresGoToTheGeneralSolve) {
  Detection run;
  // Negative values mark a failed fit. A bare comparison would put -6.0 below 7.71 and take the
  // pair for a good rotation, so the sign has to count as a failure.
  run.script.scores[{13, 26}] = {40, 1.0, -6.0, 1.0, -6.0};  // a failed rotation fit
  run.script.scores[{0, 26}] = {40, -2.0, -2.0, -2.0, -2.0};   // a failed plane fit
  run.go();
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.scored(false), (Pairs{{26, 39}, {39, 52}, {52, 59}, {0, 26}}));
  EXPECT_EQ(run.script.keyframe_solve_calls, 1);
  EXPECT_EQ(run.script.map_seen.size(), 6u);  // two in the rotation test, four in the planar one
  // Map keys are keyframe indices, not frame numbers: {0, 2} is the pair of frames 0 and 26.
  EXPECT_TRUE(run.script.map_seen.contains({0, 2}));
  EXPECT_NE(run.log.find("Non-planar solve detected\n\nStart 3D solve ... \n"), std::string::npos);
}

TEST(AutomaticSolveType, FourFramesHalveTheSpacingToOneFrame) {
  Detection run;
  // Spacing 1 makes each of the frames 0 to 3 a keyframe. Stride two then yields only (0, 2),
  // since the next pair would need frame 4.
  run.go(0, 4);
  EXPECT_EQ(run.scored(true), (Pairs{{0, 1}, {1, 2}, {2, 3}, {0, 2}}));
}

TEST(AutomaticSolveType, RangeAndSpacingChecks) {
  Detection empty;
  empty.go(10, 10);
  EXPECT_EQ(empty.result, -1);
  // An empty range logs the heading alone; the message about too few frames appears only for the
  // three-frame range below.
  EXPECT_EQ(empty.log, "\nReconstructing images [10, ..., 10)\n");
  Detection reversed;
  reversed.go(10, 5);
  EXPECT_EQ(reversed.result, -1);
  EXPECT_TRUE(reversed.script.evaluations.empty());
  Detection short_range;
  short_range.go(10, 13);
  EXPECT_EQ(short_range.result, -1);
  EXPECT_EQ(short_range.log, "\nReconstructing images [10, ..., 13)\nToo few frames to reconstruct\n");
  Detection unspaced;
  unspaced.params.keyframe_frequency = 0;
  try {
    unspaced.go();
    // FAIL returns from the test, so a solve that does not throw never reaches the mode check at
    // the end.
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "automatic_reconstruction(): keyframe_frequency must be at least 1");
  }
  EXPECT_EQ(unspaced.r.mode, solvix::mode_unset);
}

}  // namespace
}  // namespace vistrel::testing
