// The tripod solve's driver, its keyframe insertion and the reconstruction
// entry: initial-pair searches on pre-filled candidate maps, the keyframe
// grid, failures and what they leave behind.
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

#include "solvix/reconstruction/nview_matchmove_reconstruction.h"
#include "solvix/reconstruction/rotation_keyframes.h"
#include "solvix/reconstruction/rotation_reconstruction.h"
#include "tests/reconstruction/tripod_fixture.h"
#include "tests/support/log_capture.h"

namespace vistrel::testing {
namespace {

struct Shot41 {
  support::Shot shot;
  support::SolveSetup setup;
};

// Builds 41 frames with tracks of at least 25. zoom selects the variable_zoom shot type, otherwise
// the angle is fixed. The keyframe frequency of 10 set below gives the same grid as kKeyframes.
Shot41 make_shot41(bool zoom = false) {
  support::SceneRecipe scene = tripod_scene(41, zoom);
  scene.min_track_length = 25;
  Shot41 s{support::make_shot(scene), {}};
  s.setup = support::make_solve_setup(s.shot.track_table(), scene.width, scene.height, 24.0,
                                      zoom ? support::ShotType::variable_zoom
                                           : support::ShotType::fixed_angle,
                                      scene.focal, support::SolveMethod::tripod_pan);
  s.setup.params.keyframe_frequency = 10;
  return s;
}

// Every tenth frame of [0, 41). The pair maps are keyed by positions in this list, not by frame
// numbers: {1, 3} means frames (10, 30).
const std::vector<std::uint64_t> kKeyframes = {0, 10, 20, 30, 40};

// Every pair the driver would evaluate, as failed evaluations.
solvix::initial_pair_map failed_map() {
  solvix::initial_pair_map map;
  // Gaps of 1, 2 and 4 over five keyframes give 4 + 3 + 1 = 8 pairs. With all of them in the map
  // the driver has nothing to evaluate, so the tests alone decide the scores.
  for (const std::uint64_t d : {1u, 2u, 4u})
    for (std::uint64_t i = 0; i + d < kKeyframes.size(); ++i)
      map[{i, i + d}] = {100, -2.0, -6.0, -2.0, -2.0};
  return map;
}

// Runs the driver over all 41 frames with a fixed seed and returns its code. A result of 0 does
// not mean that a pair was found; r.mode tells that.
int drive(Shot41& s, solvix::initial_pair_map& map, solvix::nview_reconstruction& r) {
  support::SolveSetup& u = s.setup;
  std::mt19937 rng(5489u);
  return solvix::rotation_keyframe_reconstruction(
      kKeyframes, map, r, 0, 41, u.segments.data(), u.segments.data() + u.segments.size(),
      u.grid.data(), u.grid_columns, u.focal, u.cx, u.cy, u.aspect, u.intrinsic_mode, u.params,
      rng, [] {});
}

struct SearchCase {
  const char* name;
  std::vector<std::pair<solvix::keyframe_pair, solvix::pair_score>> scores;
  const char* found;
  std::uint64_t ref0;
  const char* pair_line;
};

class InitialPairSearch : public ::testing::TestWithParam<SearchCase> {};

TEST_P(InitialPairSearch, ChoosesThePairItsRulesGive) {
  const SearchCase& c = GetParam();
  Shot41 s = make_shot41();
  solvix::initial_pair_map map = failed_map();
  // Pairs not listed keep their failed score with its negative rotation error, so the search has
  // to choose among the listed ones.
  for (const auto& [pair, score] : c.scores) map[pair] = score;
  solvix::nview_reconstruction r;
  vistrel::support::LogCapture log;
  EXPECT_EQ(drive(s, map, r), 0);
  const std::string text = log.text();
  EXPECT_EQ(text.find("\nSearching for the best initial rotation pair\n"), 0u);
  EXPECT_EQ(text.find("(0, 10): "), std::string::npos);  // nothing evaluated again
  EXPECT_NE(text.find(c.found), std::string::npos) << text.substr(0, 400);
  EXPECT_NE(text.find(c.pair_line), std::string::npos);
  EXPECT_EQ(r.ref0_index, c.ref0);
  EXPECT_EQ(r.mode, solvix::mode_rotation_only);
  EXPECT_EQ(r.cameras.size(), 41u);
}

// Case 1: (0, 2) and (2, 3) tie at 100 tracks, but (2, 3) moves only 20, under the logged 33; (1,
// 2) moves more with fewer tracks. Case 2: (2, 4) has 29 tracks, one short of 30, and (0, 1) spans
// just 10 frames, so (1, 3) wins. In case 3 frames (0, 40) contain (10, 20) and move nearly as
// much, so the wider pair replaces it. In case 4 (0, 20) does not contain (10, 30), and the pair
// with more motion stays.
INSTANTIATE_TEST_SUITE_P(
    Searches, InitialPairSearch,
    ::testing::Values(
        SearchCase{"first_most_tracks_above_motion",
                   {{{0, 2}, {100, -3, 0.2, -3, 50.0}},
                    {{1, 2}, {90, -3, 0.2, -3, 60.0}},
                    {{2, 3}, {100, -3, 0.2, -3, 20.0}}},
                   "Found the initial pair through search 1 (threshold: 33.",
                   0,
                   "[Rotation] Two-view initialization from image pair (0, 20)\n"},
        SearchCase{"second_most_motion_far_enough",
                   {{{0, 1}, {100, -3, 0.2, -3, 20.0}},
                    {{1, 3}, {40, -3, 0.2, -3, 10.0}},
                    {{2, 4}, {29, -3, 0.2, -3, 30.0}}},
                   "Found the initial pair through search 2 (threshold: 30)\n",
                   10,
                   "[Rotation] Two-view initialization from image pair (10, 30)\n"},
        SearchCase{"third_with_inclusion",
                   {{{1, 2}, {25, -3, 0.2, -3, 10.0}}, {{0, 4}, {25, -3, 0.2, -3, 9.9}}},
                   "Inclusion detected (error within 0.02%); Change from (10, 20) to (0, 40)\n"
                   "Found the initial pair through search 3\n",
                   0,
                   "[Rotation] Two-view initialization from image pair (0, 40)\n"},
        SearchCase{"third_without_inclusion",
                   {{{1, 3}, {25, -3, 0.2, -3, 10.0}}, {{0, 2}, {25, -3, 0.2, -3, 9.9}}},
                   "Found the initial pair through search 3\n",
                   10,
                   "[Rotation] Two-view initialization from image pair (10, 30)\n"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(RotationDriver, NoUsablePairLeavesTheReconstructionAsBuilt) {
  Shot41 s = make_shot41();
  solvix::initial_pair_map map = failed_map();
  solvix::nview_reconstruction r;
  // A planted value that is no keyframe, so a driver that wrote the reference index without having
  // a pair would be noticed.
  r.ref0_index = 3;
  vistrel::support::LogCapture log;
  // Finding no pair is not reported as an error: the result is 0, and the unset mode is what tells
  // the caller.
  EXPECT_EQ(drive(s, map, r), 0);
  EXPECT_NE(log.text().find("Cannot find an initial pair\n"), std::string::npos);
  EXPECT_EQ(r.mode, solvix::mode_unset);
  EXPECT_EQ(r.ref0_index, 3u);
  EXPECT_TRUE(r.cameras.empty());
}

TEST(RotationDriver, AFailedAdjustmentLeavesTheModeUnset) {
  Shot41 s = make_shot41();
  solvix::initial_pair_map map = failed_map();
  map[{0, 1}] = {100, -3, 0.2, -3, 50.0};
  // A track alive from before frame 30 to after 40 is broken at frame 40:
  // the adjustment after that keyframe cannot evaluate it.
  bool planted = false;
  for (const solvix::track_segment& t : s.setup.segments)
    if (t.first_frame <= 20 && t.end_frame > 40) {
      // Row 40 of the grid, at the track's own column, which need not be its position in the list.
      // The NaN carries through any residual computed from it.
      s.setup.grid[40 * s.setup.grid_columns + t.column].x = std::nanf("");
      planted = true;
      break;
    }
  // Without such a track nothing would be broken, and the -2 expected below would be missed for
  // the wrong reason.
  ASSERT_TRUE(planted);
  solvix::nview_reconstruction r;
  vistrel::support::LogCapture log;
  std::mt19937 rng(5489u);
  support::SolveSetup& u = s.setup;
  // Adaptive keyframing moves a failing candidate nearer to the solved range. It is turned off
  // here so that the keyframes stay on the given grid.
  u.params.adaptive_keyframing = 0;
  EXPECT_EQ(solvix::rotation_keyframe_reconstruction(
                kKeyframes, map, r, 0, 41, u.segments.data(),
                u.segments.data() + u.segments.size(), u.grid.data(), u.grid_columns, u.focal,
                u.cx, u.cy, u.aspect, u.intrinsic_mode, u.params, rng, [] {}),
            -2);
  // Through the solve's entry point the failure shows as an unset mode.
  solvix::nview_reconstruction r2;
  u.params.keyframe_frequency = 10;
  std::mt19937 rng2(5489u);
  // This entry builds its own keyframes and pair scores, so it takes no map. The fresh generator
  // keeps the run independent of the numbers drawn by the first.
  const int result = solvix::rotation_reconstruction(
      r2, 0, 41, u.segments.data(), u.segments.data() + u.segments.size(), u.grid.data(),
      u.grid_columns, u.width, u.height, u.focal, u.cx, u.cy, u.aspect, u.intrinsic_mode,
      u.params, rng2, [] {});
  EXPECT_LT(result, 0);
  EXPECT_EQ(r2.mode, solvix::mode_unset);
  EXPECT_FALSE(r2.cameras.empty());  // the partial state stays, but never reads as solved
}

TEST(RotationDriver, KeyframeGrid) {
  EXPECT_EQ(solvix::rotation_keyframe_indices(0, 2, 24), (std::vector<std::uint64_t>{0, 1}));
  EXPECT_EQ(solvix::rotation_keyframe_indices(0, 21, 10), (std::vector<std::uint64_t>{0, 10, 20}));
  // The end is exclusive, and the last frame joins the grid even when it is closer than the
  // spacing: 5, 15, 25 and then 29. If it already lies on the grid, as 20 does in [0, 21), it is
  // not added twice.
  EXPECT_EQ(solvix::rotation_keyframe_indices(5, 30, 10),
            (std::vector<std::uint64_t>{5, 15, 25, 29}));
}

TEST(RotationDriver, TwoFramesEvaluateOnePairAndSolveBoth) {
  Shot41 s = make_shot41();
  support::SolveSetup& u = s.setup;
  solvix::nview_reconstruction r;
  vistrel::support::LogCapture log;
  std::mt19937 rng(5489u);
  // Frames 20 and 21 are closer than the spacing of 10, so the grid is just these two. No scores
  // are passed in, so the pair is evaluated and logged, unlike in the searches on filled maps.
  EXPECT_EQ(solvix::rotation_reconstruction(
                r, 20, 22, u.segments.data(), u.segments.data() + u.segments.size(),
                u.grid.data(), u.grid_columns, u.width, u.height, u.focal, u.cx, u.cy, u.aspect,
                u.intrinsic_mode, u.params, rng, [] {}),
            0);
  const std::string text = log.text();
  EXPECT_NE(text.find("(20, 21): "), std::string::npos);
  EXPECT_EQ(text.find("Multi-view bundle adjustment"), std::string::npos);
  EXPECT_EQ(r.cameras.size(), 2u);
}

TEST(RotationDriver, FewerThanTwoFramesOrNoSpacing) {
  Shot41 s = make_shot41();
  support::SolveSetup& u = s.setup;
  solvix::nview_reconstruction r;
  std::mt19937 rng(5489u);
  auto run = [&](std::uint64_t first, std::uint64_t end) {
    return solvix::rotation_reconstruction(
        r, first, end, u.segments.data(), u.segments.data() + u.segments.size(), u.grid.data(),
        u.grid_columns, u.width, u.height, u.focal, u.cx, u.cy, u.aspect, u.intrinsic_mode,
        u.params, rng, [] {});
  };
  EXPECT_EQ(run(3, 4), 0);
  u.params.keyframe_frequency = 0;
  // A spacing of 0 is refused with an exception before r is touched; the checks after this block
  // cover the single-frame run as well.
  try {
    run(0, 41);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "rotation_reconstruction(): keyframe_frequency must be at least 1");
  }
  EXPECT_EQ(r.mode, solvix::mode_unset);
  EXPECT_TRUE(r.cameras.empty());
}

// Keyframe insertion against a reconstruction of exact cameras at 10 and 20.
TEST(KeyframeInsertion, AddsTheCameraAndOnlyUnseenTracks) {
  for (const bool zoom : {false, true}) {
    Shot41 s = make_shot41(zoom);
    support::SolveSetup& u = s.setup;
    solvix::nview_reconstruction r = exact_reconstruction(s.shot, u, {10, 20});
    // A track seen at 20 and 30 but not at 10 that was removed earlier.
    std::uint64_t removed = ~std::uint64_t{0};
    for (std::uint64_t t = 0; t < u.segments.size(); ++t)
      if (!u.segments[t].observes(10) && u.segments[t].observes(20) && u.segments[t].observes(30)) {
        removed = t;
        break;
      }
    ASSERT_NE(removed, ~std::uint64_t{0});
    // A track seen at 20 and 30 could give a new point once camera 30 is in, so it takes this
    // entry to make the insertion pass it over. The two lists run in parallel, one reason per
    // track.
    r.removed2d_tracks = {removed};
    r.removed2d_reasons = {6};
    const solvix::nview_camera before = r.cameras.at(20);
    const std::size_t points_before = r.points2d.size();
    std::mt19937 rng(5489u);
    // Mode 1 gives the new camera the focal of the solved ones; mode 2 estimates a focal for it.
    const std::uint32_t mode = zoom ? 2 : 1;
    const int added = solvix::keyframe_insertion_rotation(
        r, 30, u.segments.data(), u.segments.data() + u.segments.size(), u.grid.data(),
        u.grid_columns, s.shot.cameras[20].f, u.cx, u.cy, u.aspect, mode,
        u.params.keyframe_ransac_threshold, 1000, 0.995, 20, 3, rng, [] {});
    // A positive result is the number of new points. It is asserted before the cast to size_t,
    // which would turn a negative result into a huge number.
    ASSERT_GT(added, 0);
    EXPECT_EQ(r.points2d.size(), points_before + static_cast<std::size_t>(added));
    EXPECT_EQ(std::count(r.points2d_tracks.begin(), r.points2d_tracks.end(), removed), 0);
    // The track list has to stay in ascending order, so new tracks cannot simply be left at its
    // end.
    EXPECT_TRUE(std::is_sorted(r.points2d_tracks.begin(), r.points2d_tracks.end()));
    const solvix::nview_camera& added_camera = r.cameras.at(30);
    EXPECT_EQ(r.cameras.at(20).rotation, before.rotation);
    EXPECT_EQ(r.cameras.at(20).focal, before.focal);
    if (!zoom) {
      EXPECT_EQ(added_camera.focal, before.focal);
    } else {
      EXPECT_NE(added_camera.focal, before.focal);
      EXPECT_NEAR(added_camera.focal / s.shot.cameras[30].f, 1.0, 0.005);
    }
    // The reconstruction is expressed relative to camera 10, so the true rotation is too: R of
    // frame 30 times the transpose of R of frame 10.
    const Eigen::Matrix3d truth = s.shot.cameras[30].R * s.shot.cameras[10].R.transpose();
    EXPECT_LT(angle_deg(to_eigen(added_camera.rotation), truth), 0.02);
  }
}

TEST(KeyframeSteps, UnknownModesThrowTheirTexts) {
  Shot41 s = make_shot41();
  support::SolveSetup& u = s.setup;
  solvix::nview_reconstruction r = exact_reconstruction(s.shot, u, {10, 20});
  std::mt19937 rng(5489u);
  try {
    solvix::keyframe_insertion_rotation(r, 30, u.segments.data(),
                                        u.segments.data() + u.segments.size(), u.grid.data(),
                                        u.grid_columns, 1500, u.cx, u.cy, u.aspect, 3, 5.0, 100,
                                        0.99, 20, 3, rng, [] {});
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "keyframe_insertion_rotation(): unknown intrinsic_mode");
  }
  EXPECT_EQ(r.cameras.size(), 2u);
  double R[9], focal = 7.0;
  const double directions[3] = {0, 0, 1}, observations[2] = {960, 540};
  try {
    solvix::keyframe_reconstruction_rotation(r, 10, 20, 15, R, focal, u.cx, u.cy, u.aspect, 3, 1,
                                             directions, observations, 11.0, 20, 3, [] {});
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "keyframe_reconstruction_rotation(): unknown intrinsic_mode");
  }
  // Mode 0 is known, but frame 25 has no camera in r, so it cannot serve as one of the two
  // keyframes.
  EXPECT_THROW(solvix::keyframe_reconstruction_rotation(r, 10, 25, 15, R, focal, u.cx, u.cy,
                                                        u.aspect, 0, 1, directions, observations,
                                                        11.0, 20, 3, [] {}),
               std::runtime_error);
  // Too few rays: the keyframe fails, the start focal is reported.
  EXPECT_EQ(solvix::keyframe_reconstruction_rotation(r, 10, 20, 15, R, focal, u.cx, u.cy,
                                                     u.aspect, 0, 1, directions, observations,
                                                     11.0, 20, 3, [] {}),
            -1);
  // The variable started at 7.0, so the match with camera 10 shows that the focal is written even
  // when the keyframe fails.
  EXPECT_EQ(focal, r.cameras.at(10).focal);
}

int enter(support::SolveSetup& u, solvix::nview_reconstruction& r, std::uint32_t algo_mode,
          boost::function<void()> progress = [] {}) {
  return solvix::nview_matchmove_reconstruction(
      &r, u.first_frame, u.end_frame, u.segments.data(), u.segments.data() + u.segments.size(),
      u.grid.data(), u.grid_columns, u.width, u.height, u.focal, u.cx, u.cy, u.aspect,
      u.intrinsic_mode, algo_mode, &u.params, progress);
}

TEST(ReconstructionEntry, DispatchesEverySolveType) {
  Shot41 s = make_shot41();
  struct Row {
    std::uint32_t mode;
    int result;
    const char* line;
  };
  // Three frames are too few for the automatic and the general solve: each
  // answers from its own first check.
  support::SolveSetup short_range = s.setup;
  short_range.end_frame = short_range.first_frame + 3;
  for (const Row& row : {Row{0, -1, "\nReconstructing images [0, ..., 3)\nToo few frames to reconstruct\n"},
                         Row{1, 1, "Too few frames to reconstruct\n"}}) {
    solvix::nview_reconstruction r;
    vistrel::support::LogCapture log;
    // For too short a range the automatic solve answers -1 and the general one 1, so the sign
    // alone does not tell a failure. The unset mode does in both cases.
    EXPECT_EQ(enter(short_range, r, row.mode), row.result);
    EXPECT_EQ(log.text(), row.line);
    EXPECT_EQ(r.mode, solvix::mode_unset);
    EXPECT_TRUE(r.cameras.empty());
  }
  // The planar solve starts on the pair (first, last) of the three frames
  // and, whatever it then finds, the entry answers 2.
  {
    solvix::nview_reconstruction r;
    vistrel::support::LogCapture log;
    EXPECT_EQ(enter(short_range, r, 2), 2);
    EXPECT_EQ(log.text().find("\n[Planar] Projective two-view initialization from image pair (0, 2)\n"), 0u);
  }
  solvix::nview_reconstruction r;
  vistrel::support::LogCapture log;
  try {
    enter(s.setup, r, 4);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "nview_matchmove_reconstruction(): unknown algo_mode");
  }
  EXPECT_EQ(log.text(), "nview_matchmove_reconstruction(): unknown algo_mode (4)\n");
  EXPECT_TRUE(r.cameras.empty());
}

TEST(ReconstructionEntry, RefusesATrackTableThatDoesNotFitTheGrid) {
  struct Row {
    const char* name;
    std::function<void(solvix::track_segment&)> damage;
  };
  for (const Row& row : {Row{"column past the grid", [](auto& t) { t.column = 1 << 20; }},
                         Row{"negative column", [](auto& t) { t.column = -1; }},
                         Row{"empty segment", [](auto& t) { t.end_frame = t.first_frame; }},
                         Row{"negative first frame", [](auto& t) { t.first_frame = -3; }}}) {
    Shot41 s = make_shot41();
    // The damaged segment is in the middle, so a check of just the two ends of the table would not
    // find it.
    row.damage(s.setup.segments[s.setup.segments.size() / 2]);
    solvix::nview_reconstruction r;
    try {
      enter(s.setup, r, 3);
      ADD_FAILURE() << row.name;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "nview_matchmove_reconstruction(): invalid track table") << row.name;
    }
    EXPECT_TRUE(r.cameras.empty());
  }
  Shot41 s = make_shot41();
  // Each segment is still valid by itself, so a check of single entries would pass. It takes a
  // comparison between segments to refuse this table.
  std::swap(s.setup.segments.front(), s.setup.segments.back());  // out of first-frame order
  solvix::nview_reconstruction r;
  EXPECT_THROW(enter(s.setup, r, 3), std::runtime_error);
}

// Not derived from std::exception, so a handler for that type does not catch it; it has to pass
// through the solve to the caller unchanged.
struct Cancelled {};

TEST(ReconstructionEntry, ACancellingCallbackEndsTheSolve) {
  Shot41 s = make_shot41();
  solvix::nview_reconstruction r;
  vistrel::support::LogCapture log;
  EXPECT_THROW(enter(s.setup, r, 3, [] { throw Cancelled{}; }), Cancelled);
  // The callback throws the first time it is called, and a solve ended that way must not read as
  // solved.
  EXPECT_EQ(r.mode, solvix::mode_unset);
}

}  // namespace
}  // namespace vistrel::testing
