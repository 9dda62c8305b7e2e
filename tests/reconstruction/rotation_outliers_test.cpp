// Whole-reconstruction adjustment and the outlier steps of a tripod solve,
// on reconstructions that hold the true cameras and rays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "solvix/math/frame_stepping.h"
#include "solvix/reconstruction/rotation_bundle_adjustment.h"
#include "tests/reconstruction/tripod_fixture.h"
#include "tests/support/log_capture.h"

namespace vistrel::testing {
namespace {

// The setup owns the segments and the observation grid that the solver reads through raw pointers.
// Tests disturb observations by writing into that grid, while r holds the cameras and rays under
// test.
struct Exact {
  support::Shot shot;
  support::SolveSetup setup;
  solvix::nview_reconstruction r;
};

// Noise goes into the observations, while r is still filled by exact_reconstruction. The recipe is
// fixed, so two calls with the same noise give matching data, which lets a test build a second
// copy as its reference.
Exact make_exact(double noise = 0.0) {
  support::SceneRecipe scene = tripod_scene(40, false);
  scene.noise_sigma = noise;
  scene.drift_fraction = 0.0;
  Exact e{support::make_shot(scene), {}, {}};
  e.setup = support::make_solve_setup(e.shot.track_table(), scene.width, scene.height, 24.0,
                                      support::ShotType::fixed_angle, scene.focal,
                                      support::SolveMethod::tripod_pan);
  e.r = exact_reconstruction(e.shot, e.setup, {0, 10, 20, 30});
  return e;
}

// A track id doubles as the index of its segment, and the segment names the grid column. The
// result is a reference, so writing to it changes what the solver sees. The cell belongs to the
// track only at frames the track observes.
solvix::observation_cell& cell(Exact& e, std::size_t frame, std::uint64_t track) {
  return e.setup.grid[frame * e.setup.grid_columns +
                      static_cast<std::size_t>(e.setup.segments[track].column)];
}

std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  // The search resumes one character after each hit, so overlapping matches count too: "aa" is
  // found twice in "aaa".
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// In pixels, as the square root of the summed squared errors in u and v.
const double kThreshold = 13.2;

TEST(Outliers, ExactlyTheDisturbedTracksAreRemovedThenReclaimed) {
  Exact e = make_exact();
  const std::size_t points = e.r.points2d.size();
  ASSERT_GT(points, 100u);
  // +25 px on one observation of every 10th ray, at a camera frame it sees.
  std::vector<std::uint64_t> disturbed;
  // Keeps the old float beside each cell pointer so that the repair restores the exact bits;
  // subtracting 25 again could round differently. The pointers stay valid because the grid is not
  // resized.
  std::vector<std::pair<solvix::observation_cell*, float>> saved;
  for (std::size_t i = 0; i < points; i += 10) {
    const std::uint64_t t = e.r.points2d_tracks[i];
    // Takes the first of these camera frames that sees the track and then leaves the loop, so a
    // track is disturbed in one view at most.
    for (const std::size_t f : {10u, 20u, 0u, 30u}) {
      if (!e.setup.segments[t].observes(static_cast<std::int32_t>(f))) continue;
      solvix::observation_cell& c = cell(e, f, t);
      saved.emplace_back(&c, c.x);
      // 25 px lies well above the threshold of 13.2, and this single bad view has to be enough to
      // reject the ray even when its other views agree.
      c.x += 25.0f;
      disturbed.push_back(t);
      break;
    }
  }
  vistrel::support::LogCapture log;
  const std::size_t removed = solvix::remove_outliers_rotation(
      e.r, e.setup.segments.data(), e.setup.grid.data(), e.setup.grid_columns, kThreshold);
  EXPECT_EQ(removed, disturbed.size());
  // Vector equality also fixes the order: removals have to be logged in the order of the points,
  // which is how disturbed was filled.
  EXPECT_EQ(e.r.removed2d_tracks, disturbed);
  EXPECT_EQ(e.r.removed2d_reasons, std::vector<std::uint64_t>(disturbed.size(), 6));
  EXPECT_EQ(e.r.points2d.size(), points - disturbed.size());
  // One message per removed track.
  EXPECT_EQ(count_of(log.text(), "Rejected by reprojector error: ("), disturbed.size());
  EXPECT_NE(log.text().find("[Rotation] Removed " + std::to_string(disturbed.size()) +
                            " outliers.\n"),
            std::string::npos);

  // Repaired observations bring exactly those tracks back, with the ray of
  // their first observation.
  for (auto& [c, x] : saved) c->x = x;
  log.clear();
  const std::size_t back = solvix::reclaim_2d_outliers_rotation(
      e.r, e.setup.segments.data(), e.setup.grid.data(), e.setup.grid_columns, kThreshold, 10, 3,
      [] {});
  EXPECT_EQ(back, disturbed.size());
  EXPECT_TRUE(e.r.removed2d_tracks.empty());
  EXPECT_TRUE(e.r.removed2d_reasons.empty());
  EXPECT_EQ(e.r.points2d.size(), points);
  // Reclaimed tracks have to be put back at their sorted place, not appended; the index by index
  // comparison below depends on it.
  EXPECT_TRUE(std::is_sorted(e.r.points2d_tracks.begin(), e.r.points2d_tracks.end()));
  EXPECT_EQ(count_of(log.text(), "Recovered: "), disturbed.size());
  const Exact fresh = make_exact();
  for (std::size_t i = 0; i < points; ++i) {
    // Reclaimed rays are computed anew from float pixels, so they match only closely: 2e-6 rad at
    // a focal of 1500 is about 0.003 px.
    EXPECT_NEAR(e.r.points2d[i].first, fresh.r.points2d[i].first, 2e-6);
    EXPECT_NEAR(e.r.points2d[i].second, fresh.r.points2d[i].second, 2e-6);
  }
}

// Ordered comparisons with NaN are false, so a plain "error >= threshold" would keep this ray. The
// removal has to treat an error that is not a number as a rejection.
TEST(Outliers, ANonFiniteObservationIsRemoved) {
  Exact e = make_exact();
  const std::uint64_t t = e.r.points2d_tracks[5];
  const std::size_t f = e.setup.segments[t].observes(10) ? 10 : 20;
  cell(e, f, t).y = std::nanf("");
  vistrel::support::LogCapture log;
  EXPECT_EQ(solvix::remove_outliers_rotation(e.r, e.setup.segments.data(), e.setup.grid.data(),
                                             e.setup.grid_columns, kThreshold),
            1u);
  EXPECT_EQ(e.r.removed2d_tracks, std::vector<std::uint64_t>{t});
}

// A single view can be matched perfectly by some ray, so a small error there proves nothing; at
// least a second camera is needed to confirm a track.
TEST(Outliers, ATrackSeenByOneCameraIsNeverReclaimed) {
  Exact e = make_exact();
  std::uint64_t lone = ~std::uint64_t{0};
  // The all-ones value means "none found yet" and ends the loop as soon as a track is chosen.
  for (std::uint64_t t = 0; t < e.setup.segments.size() && lone == ~std::uint64_t{0}; ++t) {
    int seen = 0;
    for (const std::int32_t f : {0, 10, 20, 30}) seen += e.setup.segments[t].observes(f);
    if (seen == 1) lone = t;
  }
  ASSERT_NE(lone, ~std::uint64_t{0});
  // The track is placed in the removal log by hand, with its reason at the same index, because the
  // two vectors are parallel.
  e.r.removed2d_tracks = {lone};
  e.r.removed2d_reasons = {6};
  vistrel::support::LogCapture log;
  EXPECT_EQ(solvix::reclaim_2d_outliers_rotation(e.r, e.setup.segments.data(),
                                                 e.setup.grid.data(), e.setup.grid_columns,
                                                 kThreshold, 10, 3, [] {}),
            0u);
  EXPECT_EQ(e.r.removed2d_tracks, std::vector<std::uint64_t>{lone});
  // The whole log is compared, so no "Recovered: " line for the track may appear before the
  // summary.
  EXPECT_EQ(log.text(), "[Rotation] Recovered 0 2D outliers.\n");
}

TEST(WholeAdjustment, OnlyTheReferenceCameraIsHeldAndNoisyCamerasConverge) {
  Exact e = make_exact(0.3);
  const solvix::nview_reconstruction truth = e.r;
  // Disturb every camera but keep the reference exact.
  for (auto& [frame, camera] : e.r.cameras) {
    if (frame == 0) continue;
    // Opposite changes to two mirrored entries act, for a matrix near the identity, like a turn of
    // 2e-3 rad about y. That is about 0.11 degrees, over ten times the 0.01 allowed at the end.
    camera.rotation[2] += 2e-3;
    camera.rotation[6] -= 2e-3;
    camera.focal *= 1.01;
  }
  vistrel::support::LogCapture log;
  ASSERT_EQ(solvix::nview_bundle_adjustment_rotation(e.r, e.setup.segments.data(),
                                                     e.setup.grid.data(), e.setup.grid_columns,
                                                     1, 50, 3, [] {}),
            0);
  // Exact equality: the reference rotation fixes the common orientation of all cameras and must
  // not even be rewritten with rounding.
  EXPECT_EQ(e.r.cameras.at(0).rotation, truth.cameras.at(0).rotation);
  for (const auto& [frame, camera] : e.r.cameras) {
    EXPECT_LT(angle_deg(to_eigen(camera.rotation), to_eigen(truth.cameras.at(frame).rotation)),
              0.01)
        << frame;
    EXPECT_NEAR(camera.focal / 1500.0, 1.0, 0.002);
    // Mode 1 has one focal unknown, so cameras that started 1 % apart must end with the identical
    // value, not merely close ones.
    EXPECT_EQ(camera.focal, e.r.cameras.at(0).focal);  // one focal for the shot
  }
}

// One NaN pixel spoils the total cost, so the solve cannot succeed. Results may be written back
// only after success; points, removal log, rotations and focals are compared exactly to show that
// no partial step leaked out.
TEST(WholeAdjustment, AFailedAdjustmentLeavesEverythingBitIdentical) {
  Exact e = make_exact(0.3);
  const std::uint64_t t = e.r.points2d_tracks[3];
  const std::size_t f = e.setup.segments[t].observes(10) ? 10 : 20;
  cell(e, f, t).x = std::nanf("");
  // Copied after the grid was disturbed but before the call, so any difference comes from the
  // adjustment itself.
  const solvix::nview_reconstruction before = e.r;
  vistrel::support::LogCapture log;
  EXPECT_EQ(solvix::nview_bundle_adjustment_rotation(e.r, e.setup.segments.data(),
                                                     e.setup.grid.data(), e.setup.grid_columns,
                                                     2, 20, 3, [] {}),
            -1);
  EXPECT_EQ(e.r.points2d, before.points2d);
  EXPECT_EQ(e.r.points2d_tracks, before.points2d_tracks);
  EXPECT_EQ(e.r.removed2d_tracks, before.removed2d_tracks);
  for (const auto& [frame, camera] : before.cameras) {
    EXPECT_EQ(e.r.cameras.at(frame).rotation, camera.rotation);
    EXPECT_EQ(e.r.cameras.at(frame).focal, camera.focal);
  }
}

// An empty camera map returns 0 even with the unknown mode 3; the same mode with cameras present
// throws. Swapping the two checks would make the first call throw.
TEST(WholeAdjustment, ModeIsCheckedAfterTheEmptyMap) {
  Exact e = make_exact();
  solvix::nview_reconstruction empty;
  EXPECT_EQ(solvix::nview_bundle_adjustment_rotation(empty, e.setup.segments.data(),
                                                     e.setup.grid.data(), e.setup.grid_columns,
                                                     3, 20, 3, [] {}),
            0);
  try {
    solvix::nview_bundle_adjustment_rotation(e.r, e.setup.segments.data(), e.setup.grid.data(),
                                             e.setup.grid_columns, 3, 20, 3, [] {});
    FAIL();
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "nview_bundle_adjustment_rotation(): unknown intrinsic_mode");
  }
}

}  // namespace
}  // namespace vistrel::testing

namespace vistrel::testing {
namespace {

// The squared error of ray i in camera f exactly as the removal computes it.
double squared_error(const Exact& e, std::size_t i, std::size_t f) {
  // The order of operations matters here. The next test needs the error down to its last bit, so
  // regrouping a product or a sum could make its threshold miss.
  const solvix::nview_camera& camera = e.r.cameras.at(f);
  double d[3], X[3];
  solvix::angles_to_direction(e.r.points2d[i].first, e.r.points2d[i].second, d);
  solvix::mat3_mul_vec3(camera.rotation.data(), d, X);
  const double u = camera.focal * X[0] / X[2] + camera.cx;
  const double v = camera.focal * camera.aspect * X[1] / X[2] + camera.cy;
  const auto& c = e.setup.grid[f * e.setup.grid_columns +
                               static_cast<std::size_t>(e.setup.segments[e.r.points2d_tracks[i]].column)];
  // The float pixel is widened before the subtraction, so the difference is taken in double
  // precision.
  const double du = static_cast<double>(c.x) - u, dv = static_cast<double>(c.y) - v;
  return du * du + dv * dv;
}

// Fixes the boundary as inclusive: an error equal to the threshold rejects the ray, and the next
// larger double keeps it.
TEST(Outliers, AnErrorExactlyAtTheThresholdIsRemoved) {
  Exact e = make_exact(0.3);
  // A threshold whose square is exactly one ray's squared error at frame 10.
  for (std::size_t i = 0; i < e.r.points2d.size(); ++i) {
    if (!e.setup.segments[e.r.points2d_tracks[i]].observes(10)) continue;
    const double e2 = squared_error(e, i, 10);
    double t = std::sqrt(e2);
    // The rounded root need not square back to e2, so t moves by up to four neighbouring doubles,
    // upward when its square is too small and downward otherwise. Rays for which no such t turns
    // up are skipped.
    for (int k = 0; k < 4 && t * t != e2; ++k) t = std::nextafter(t, t * t < e2 ? 1e9 : 0.0);
    if (t * t != e2) continue;
    std::vector<std::uint32_t> flags(e.r.points2d.size(), 0);
    const solvix::nview_camera& camera = e.r.cameras.at(10);
    vistrel::support::LogCapture log;
    // Works on one camera at a time: the grid pointer is advanced to the row of frame 10, and the
    // flags run parallel to the points.
    solvix::reject_by_reprojection_rotation(
        e.r.points2d_tracks.data(), e.r.points2d.data(), e.r.points2d.size(), flags.data(),
        e.setup.segments.data(), e.setup.grid.data() + 10 * e.setup.grid_columns, 10,
        camera.intrinsics(), camera.rotation.data(), t);
    EXPECT_EQ(flags[i], 1u);
    // Just above it the ray stays.
    std::fill(flags.begin(), flags.end(), 0);
    solvix::reject_by_reprojection_rotation(
        e.r.points2d_tracks.data(), e.r.points2d.data(), e.r.points2d.size(), flags.data(),
        e.setup.segments.data(), e.setup.grid.data() + 10 * e.setup.grid_columns, 10,
        camera.intrinsics(), camera.rotation.data(), std::nextafter(t, 1e9));
    // The flags were cleared first because the earlier call had set this one; otherwise its old
    // value would hide the result.
    EXPECT_EQ(flags[i], 0u);
    return;
  }
  // Reached only when no ray qualified, so the test cannot pass without having checked the
  // boundary.
  FAIL() << "no ray with an exactly representable threshold";
}

}  // namespace
}  // namespace vistrel::testing

namespace vistrel::testing {
namespace {

// The reference camera is held and mode 0 keeps the focals, so the unknowns are three for camera
// 20 and two for the ray. Two views give two residuals each, one short of the five needed.
TEST(WholeAdjustment, MoreUnknownsThanResidualsFailsAndChangesNothing) {
  Exact e = make_exact();
  // Two cameras and one ray seen by both: 3 + 2 unknowns, 4 residuals.
  solvix::nview_reconstruction r;
  r.mode = solvix::mode_rotation_only;
  // Frame 0 is not copied into this reconstruction, so the reference has to be a camera that is.
  r.ref0_index = 10;
  r.cameras[10] = e.r.cameras.at(10);
  r.cameras[20] = e.r.cameras.at(20);
  for (std::size_t i = 0; i < e.r.points2d.size(); ++i) {
    const solvix::track_segment& s = e.setup.segments[e.r.points2d_tracks[i]];
    if (s.observes(10) && s.observes(20)) {
      r.points2d = {e.r.points2d[i]};
      r.points2d_tracks = {e.r.points2d_tracks[i]};
      break;
    }
  }
  // Guards the setup: without a shared ray the call below would be testing an empty problem.
  ASSERT_EQ(r.points2d.size(), 1u);
  const solvix::nview_reconstruction before = r;
  vistrel::support::LogCapture log;
  EXPECT_EQ(solvix::nview_bundle_adjustment_rotation(r, e.setup.segments.data(),
                                                     e.setup.grid.data(), e.setup.grid_columns,
                                                     0, 20, 3, [] {}),
            -1);
  EXPECT_EQ(r.points2d, before.points2d);
  EXPECT_EQ(r.cameras.at(20).rotation, before.cameras.at(20).rotation);
  EXPECT_TRUE(r.removed2d_tracks.empty());
}

}  // namespace
}  // namespace vistrel::testing

namespace vistrel::testing {
namespace {

// The earlier removals fit the true cameras, so the loop should reclaim all of them, and a tenth
// of the rays coming back has to trigger another adjustment.
TEST(MultiviewLoop, ManyReclaimedTracksRestartTheAdjustment) {
  Exact e = make_exact(0.3);
  // One ray in ten was removed earlier by a stage that no longer applies.
  std::vector<solvix::removal_record> earlier;
  std::vector<std::pair<double, double>> kept_points;
  std::vector<std::uint64_t> kept_tracks;
  for (std::size_t i = 0; i < e.r.points2d.size(); ++i) {
    // Indices 0, 10, 20 and so on go to the removal log; the rest keep their order, so the tracks
    // stay sorted as before.
    if (i % 10 == 0) {
      earlier.push_back({e.r.points2d_tracks[i], 6});
    } else {
      kept_points.push_back(e.r.points2d[i]);
      kept_tracks.push_back(e.r.points2d_tracks[i]);
    }
  }
  e.r.points2d = kept_points;
  e.r.points2d_tracks = kept_tracks;
  e.r.add_removed_2d_points(earlier.data(), earlier.data() + earlier.size());
  solvix::reconstruction_parameters params = e.setup.params;
  vistrel::support::LogCapture log;
  ASSERT_EQ(solvix::multiview_bundle_adjustment_rotation(e.r, e.setup.segments.data(),
                                                         e.setup.grid.data(),
                                                         e.setup.grid_columns, 1, params, [] {}),
            0);
  const std::string text = log.text();
  // Position 0 means the log opens with this header. It counts only the kept points, since the
  // removed ones are not yet back, and its camera list ends in a comma and a space.
  EXPECT_EQ(text.find("\n[Rotation] Multi-view bundle adjustment (" +
                      std::to_string(kept_points.size()) + " points, 4 views): 0, 10, 20, 30, \n"),
            0u);
  char removing[80];
  // %f prints six decimals, so the expected line is built from the parameter with the same format
  // instead of being typed in.
  std::snprintf(removing, sizeof removing, "\n[Rotation] Removing outliers (threshold: %f)\n",
                params.planar_outlier_threshold);
  EXPECT_NE(text.find(removing), std::string::npos);
  // 0.6 % of the image diagonal: 0.006 * 2202.9 is about 13.22 px for 1920 x 1080.
  EXPECT_NEAR(params.planar_outlier_threshold, 0.006 * std::sqrt(1920.0 * 1920 + 1080 * 1080),
              1e-12);
  EXPECT_NE(text.find("[Rotation] Recovered " + std::to_string(earlier.size()) +
                      " 2D outliers.\n"),
            std::string::npos);
  // Log text is matched letter by letter, so this string has to follow the logged wording exactly.
  EXPECT_NE(text.find("[Rotation] Restart multi-view bundel adjustment because too many new "
                      "point are recovered (" +
                      std::to_string(earlier.size()) + ")\n"),
            std::string::npos);
  // Noise of 0.3 px is far below the threshold, so the restarted rounds have no reason to reject
  // the reclaimed rays again.
  EXPECT_TRUE(e.r.removed2d_tracks.empty());
}

}  // namespace
}  // namespace vistrel::testing

namespace vistrel::testing {
namespace {

// A ray is refined as (x, y) with z fixed at 1. The second camera is turned by about 11.5 degrees
// (cosine 0.98) and has another focal, so mixing up the per-camera rotations or intrinsics would
// miss the target.
TEST(RefinePoint, FindsTheRayFromTwoViewsAndRefusesOne) {
  // The ray (0.1, -0.05, 1) of the first camera seen by two cameras.
  const double R[18] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0.98, 0, -0.198997487421324, 0, 1, 0,
                        0.198997487421324, 0, 0.98};
  const solvix::camera_intrinsics k[2] = {{1500, 960, 540, 1}, {1400, 960, 540, 1}};
  double uv[4];
  for (int j = 0; j < 2; ++j) {
    double X[3];
    const double p[3] = {0.1, -0.05, 1.0};
    solvix::mat3_mul_vec3(R + 9 * j, p, X);
    uv[2 * j] = k[j].focal * X[0] / X[2] + k[j].cx;
    uv[2 * j + 1] = k[j].focal * X[1] / X[2] + k[j].cy;
  }
  const auto two = solvix::refine_point(2, {uv, 2, 0}, {uv, 2, 1}, R, k, 0.08, -0.03, 10, 3,
                                        [] {});
  EXPECT_FALSE(two.error_flag);
  EXPECT_NEAR(two.x, 0.1, 1e-9);
  EXPECT_NEAR(two.y, -0.05, 1e-9);
  // Same data with a count of one. Two residuals would just determine the two unknowns, but
  // nothing would be left to check the ray, so it is refused.
  const auto one = solvix::refine_point(1, {uv, 2, 0}, {uv, 2, 1}, R, k, 0.08, -0.03, 10, 3,
                                        [] {});
  EXPECT_TRUE(one.error_flag);
}

}  // namespace
}  // namespace vistrel::testing
