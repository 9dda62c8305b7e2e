/*
 * Builds synthetic shots with make_shot and checks the cells of each against the truth that comes
 * with it: cameras, points, tracks, flags and true_pixel. The parameterised tests put one busy
 * recipe through several pairings of scene kind and focal model and look for rules that hold in
 * each of them. The plain tests start from the default recipe and change a few fields to isolate
 * one property, such as noise, drift or slot reuse. No shot is shared between tests, and the
 * statistical tolerances rely on the recipe's fixed seed to give the same numbers on every run.
 */
#include "tests/support/scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "tests/support/trk_file.h"

namespace vistrel::support {
namespace {

// The name becomes the last part of the test's name, so it must be unique in the list and hold
// only letters, digits and underscores.
struct ShotCase {
  const char* name;
  SceneKind kind;
  FocalModel focal;
};

// With 80 frames and the default longest track of 40, a slot that stays filled needs at least two
// tracks, so starts, ends and reuse all occur. The size check in the first test repeats the 80 and
// 120 as literals; change them together.
SceneRecipe busy_recipe(const ShotCase& c) {
  SceneRecipe scene;
  scene.kind = c.kind;
  scene.focal_model = c.focal;
  scene.frames = 80;
  scene.slots = 120;
  scene.points = 500;
  scene.noise_sigma = 0.5;
  scene.outlier_fraction = 0.02;
  scene.drift_fraction = 0.1;
  return scene;
}

class ShotInvariants : public ::testing::TestWithParam<ShotCase> {};

// Each slot reads as: empty cells, then a start followed by continuations,
// and so on; every observation is of a point in front of its camera and lies
// inside the image.
TEST_P(ShotInvariants, CellsTellOneTrackPerSlotAtATime) {
  const Shot shot = make_shot(busy_recipe(GetParam()));
  ASSERT_EQ(shot.cells.size(), 80u * 120u);
  ASSERT_GT(shot.tracks.size(), 120u);
  for (int slot = 0; slot < shot.slots(); ++slot) {
    // Reset for each slot and after each empty cell, so a continuation at frame 0 or right after a
    // gap meets -1 and fails.
    int live = -1;  // the slot's track at the previous frame
    for (int f = 0; f < shot.frames(); ++f) {
      const TrackCell& c = shot.cell(f, slot);
      const int track = shot.cell_track[shot.index(f, slot)];
      if (c.status == TrackCell::kEmpty) {
        ASSERT_EQ(track, -1);
        ASSERT_EQ(shot.cell_flags[shot.index(f, slot)], 0);
        live = -1;
        continue;
      }
      ASSERT_GE(track, 0);
      const TrackTruth& tr = shot.tracks[static_cast<std::size_t>(track)];
      ASSERT_EQ(tr.slot, slot);
      ASSERT_GE(f, tr.first_frame);
      ASSERT_LT(f, tr.end_frame);
      if (c.status == TrackCell::kStart) {
        ASSERT_EQ(f, tr.first_frame);
        // A new track may start on the very frame where the old one ended, with no empty cell
        // between, so only the index tells the two apart.
        ASSERT_NE(track, live);
      } else {
        ASSERT_EQ(c.status, TrackCell::kContinue) << "frame " << f << " slot " << slot;
        ASSERT_EQ(track, live) << "a continuation must follow its own track";
      }
      ASSERT_EQ(c.fourth, 0);
      live = track;
      // Holds for outliers and drifted cells too, not just for exact projections. A NaN coordinate
      // fails both comparisons.
      ASSERT_TRUE(c.x >= 0.0f && c.x < static_cast<float>(shot.scene.width));
      ASSERT_TRUE(c.y >= 0.0f && c.y < static_cast<float>(shot.scene.height));
      ASSERT_GT(shot.cameras[static_cast<std::size_t>(f)].to_camera(shot.points[static_cast<std::size_t>(tr.point)]).z(), 0.0);
    }
  }
  // A track covers every frame of its span, so the spans account for every observation.
  std::size_t spans = 0;
  // The end is exclusive: a track from frame 3 to 11 adds 8. The loop above showed that each held
  // cell lies within its track's span, so a hole inside a span would leave this sum above the
  // observation count.
  for (const TrackTruth& tr : shot.tracks) {
    ASSERT_LT(tr.first_frame, tr.end_frame);
    ASSERT_LE(tr.end_frame - tr.first_frame, shot.scene.max_track_length);
    spans += static_cast<std::size_t>(tr.end_frame - tr.first_frame);
  }
  EXPECT_EQ(spans, shot.observation_count());
}

TEST_P(ShotInvariants, NoOnePointIsFollowedTwiceAtOnce) {
  const Shot shot = make_shot(busy_recipe(GetParam()));
  for (int f = 0; f < shot.frames(); ++f) {
    // Counts start afresh at each frame: a point may be taken up again by a later track, but two
    // tracks on it in one frame bring its count to 2.
    std::vector<int> seen(shot.points.size(), 0);
    for (int slot = 0; slot < shot.slots(); ++slot) {
      const int t = shot.cell_track[shot.index(f, slot)];
      if (t < 0) continue;
      ASSERT_EQ(++seen[static_cast<std::size_t>(shot.tracks[static_cast<std::size_t>(t)].point)], 1);
    }
  }
}

// Each table comes from its own make_shot call, so random state carried over from one call to the
// next would break the equality.
TEST_P(ShotInvariants, SameSeedSameBytesOtherSeedOtherBytes) {
  SceneRecipe scene = busy_recipe(GetParam());
  const std::vector<std::uint8_t> a = encode_trk(make_shot(scene).track_table());
  const std::vector<std::uint8_t> b = encode_trk(make_shot(scene).track_table());
  EXPECT_EQ(a, b);
  scene.seed += 1;
  EXPECT_NE(a, encode_trk(make_shot(scene).track_table()));
}

TEST_P(ShotInvariants, FocalFollowsTheModel) {
  const Shot shot = make_shot(busy_recipe(GetParam()));
  double lo = shot.cameras[0].f, hi = lo;
  for (const PinholeCamera& cam : shot.cameras) {
    lo = std::min(lo, cam.f);
    hi = std::max(hi, cam.f);
    EXPECT_EQ(cam.cx, 960.0);
    EXPECT_EQ(cam.cy, 540.0);
  }
  // A fixed focal must equal the recipe's value exactly. With the default 1500 and 0.15, the zoom
  // must stay within 1275 to 1725 and swing by more than 225, half of that full range.
  if (GetParam().focal == FocalModel::fixed) {
    EXPECT_EQ(lo, shot.scene.focal);
    EXPECT_EQ(hi, shot.scene.focal);
  } else {
    EXPECT_GE(lo, shot.scene.focal * (1 - shot.scene.zoom_range) - 1e-9);
    EXPECT_LE(hi, shot.scene.focal * (1 + shot.scene.zoom_range) + 1e-9);
    EXPECT_GT(hi - lo, shot.scene.focal * shot.scene.zoom_range);  // a real swing, not a constant
  }
}

// Four parameterised tests over five cases give 20 tests. The planar kind runs with the fixed
// focal only.
INSTANTIATE_TEST_SUITE_P(Kinds, ShotInvariants,
                         ::testing::Values(ShotCase{"general", SceneKind::general, FocalModel::fixed},
                                           ShotCase{"general_zoom", SceneKind::general, FocalModel::zoom},
                                           ShotCase{"tripod", SceneKind::tripod, FocalModel::fixed},
                                           ShotCase{"tripod_zoom", SceneKind::tripod, FocalModel::zoom},
                                           ShotCase{"planar", SceneKind::planar, FocalModel::fixed}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Residuals of the cells from the exact projections, split by their flags.
struct Residuals {
  // The signed sums reveal a bias and sum2 the spread. An outlier on a drifting track counts under
  // outliers, not under drifting.
  double sum_x = 0, sum_y = 0, sum2 = 0;
  std::size_t clean = 0, outliers = 0, drifting = 0, observations = 0;
};

// The default recipe has no outliers or drift, so each held cell is pure noise. sum2 adds the
// squares of two coordinates, about 2 * n * sigma^2 in total, hence the division by 2 * n.
TEST(Shot, NoiseHasTheRequestedSigma) {
  for (const double sigma : {0.3, 1.0}) {
    SceneRecipe scene;
    scene.frames = 60;
    scene.slots = 200;
    scene.noise_sigma = sigma;
    const Shot shot = make_shot(scene);
    Residuals r;
    for (int f = 0; f < shot.frames(); ++f)
      for (int s = 0; s < shot.slots(); ++s) {
        if (shot.cell_track[shot.index(f, s)] < 0) continue;
        const Eigen::Vector2d d = Eigen::Vector2d(shot.cell(f, s).x, shot.cell(f, s).y) - shot.true_pixel(f, s);
        r.sum_x += d.x();
        r.sum_y += d.y();
        r.sum2 += d.squaredNorm();
        ++r.clean;
      }
    // Enough samples for the tolerances below: at 5000 the mean of one coordinate has a standard
    // error of about 0.014 sigma, against the 0.05 allowed.
    ASSERT_GT(r.clean, 5000u);
    const double n = static_cast<double>(r.clean);
    EXPECT_NEAR(std::sqrt(r.sum2 / (2 * n)) / sigma, 1.0, 0.05) << "sigma " << sigma;
    EXPECT_NEAR(r.sum_x / n, 0.0, 0.05 * sigma);
    EXPECT_NEAR(r.sum_y / n, 0.0, 0.05 * sigma);
  }
}

// Cells store floats while true_pixel works in doubles, so the projection is rounded the same way
// before the exact comparison.
TEST(Shot, NoiseFreeCellsAreTheProjectionsInFloat) {
  SceneRecipe scene;
  scene.frames = 10;
  scene.noise_sigma = 0.0;
  const Shot shot = make_shot(scene);
  for (int f = 0; f < shot.frames(); ++f)
    for (int s = 0; s < shot.slots(); ++s)
      if (shot.cell_track[shot.index(f, s)] >= 0) {
        const Eigen::Vector2d p = shot.true_pixel(f, s);
        ASSERT_EQ(shot.cell(f, s).x, static_cast<float>(p.x()));
        ASSERT_EQ(shot.cell(f, s).y, static_cast<float>(p.y()));
      }
}

// Flags say exactly which observations are off their point, and by how much.
TEST(Shot, OutlierAndDriftFlagsMatchTheCells) {
  SceneRecipe scene;
  scene.frames = 80;
  scene.slots = 150;
  scene.noise_sigma = 0.3;
  scene.outlier_fraction = 0.03;
  scene.drift_fraction = 0.2;
  const Shot shot = make_shot(scene);
  // Six sigma on both coordinates at once, along the diagonal: 6 * 0.3 * 1.414, about 2.55 pixels.
  const double noise_bound = 6.0 * scene.noise_sigma * std::sqrt(2.0);
  Residuals r;
  for (int f = 0; f < shot.frames(); ++f)
    for (int s = 0; s < shot.slots(); ++s) {
      const int t = shot.cell_track[shot.index(f, s)];
      if (t < 0) continue;
      ++r.observations;
      const TrackTruth& tr = shot.tracks[static_cast<std::size_t>(t)];
      const double off = (Eigen::Vector2d(shot.cell(f, s).x, shot.cell(f, s).y) - shot.true_pixel(f, s)).norm();
      // Drift lasts from its onset to the end of the track; it never stops midway.
      const bool drifting = tr.drifting && f >= tr.drift_onset;
      ASSERT_EQ(shot.is_drifting(f, s), drifting);
      if (shot.is_outlier(f, s)) {
        ++r.outliers;
        ASSERT_TRUE(tr.has_outlier);
        // The outlier offset can point against the drift and be partly cancelled by it, so the
        // largest possible drift is taken off the lower bound. On the third drifting frame that
        // leaves 20 - 3 - 2.55 = 14.45 pixels.
        const double drift_max = drifting ? scene.drift_max_px * (f - tr.drift_onset + 1) : 0.0;
        ASSERT_GE(off, scene.outlier_min_px - drift_max - noise_bound);
      } else if (drifting) {
        ++r.drifting;
        // The onset frame counts as 1, so the track is already one step off there. For k = 20 the
        // distance must lie between 4 - 2.55 and 20 + 2.55 pixels.
        const int k = f - tr.drift_onset + 1;
        ASSERT_GE(off, scene.drift_min_px * k - noise_bound);
        ASSERT_LE(off, scene.drift_max_px * k + noise_bound);
      } else {
        ++r.clean;
        ASSERT_LE(off, noise_bound);
      }
    }
  const double n = static_cast<double>(r.observations);
  // The tolerance is relative here, 0.03 +- 0.006, but absolute for the drifting tracks below, 0.2
  // +- 0.05.
  EXPECT_NEAR(r.outliers / n, scene.outlier_fraction, 0.2 * scene.outlier_fraction);
  EXPECT_GT(r.drifting, 100u);
  std::size_t drifting_tracks = 0, outlier_tracks = 0;
  for (const TrackTruth& tr : shot.tracks) {
    drifting_tracks += tr.drifting;
    if (tr.drifting) {
      ASSERT_GE(tr.drift_onset, tr.first_frame + 2) << "a drifting track starts right";
    }
    outlier_tracks += tr.has_outlier;
  }
  EXPECT_NEAR(static_cast<double>(drifting_tracks) / shot.tracks.size(), scene.drift_fraction, 0.05);
  EXPECT_GT(outlier_tracks, 0u);
}

TEST(Shot, CleanRecipeHasNoFlags) {
  const Shot shot = make_shot(SceneRecipe{});
  for (const std::uint8_t f : shot.cell_flags) ASSERT_EQ(f, 0);
  for (const TrackTruth& tr : shot.tracks) ASSERT_FALSE(tr.drifting || tr.has_outlier);
}

// One recipe is reused and only its kind changes. The 3 degrees allowed on the pan angle leave
// room for the pitch and roll wobble, which also turns the camera.
TEST(Shot, SceneKindsShapeTheTruth) {
  SceneRecipe scene;
  scene.kind = SceneKind::tripod;
  const Shot tripod = make_shot(scene);
  for (const PinholeCamera& cam : tripod.cameras) EXPECT_EQ(cam.C, Eigen::Vector3d::Zero());
  for (const Eigen::Vector3d& ray : tripod.points) EXPECT_NEAR(ray.norm(), 1.0, 1e-12);
  // The pan turns the camera by the whole yaw over the shot.
  EXPECT_NEAR(rotation_angle_between(tripod.cameras.front().R, tripod.cameras.back().R) * 180 / std::numbers::pi,
              scene.pan_degrees, 3.0);

  scene.kind = SceneKind::planar;
  const Shot planar = make_shot(scene);
  // The ground is the plane y = ground_depth, and the points must lie on it exactly.
  for (const Eigen::Vector3d& X : planar.points) EXPECT_EQ(X.y(), scene.ground_depth);
  EXPECT_GT(planar.observation_count(), 0.8 * scene.frames * scene.slots);

  scene.kind = SceneKind::general;
  const Shot general = make_shot(scene);
  // The centres end up slightly further apart than travel itself: about 2.088 units for the
  // default of 2.
  EXPECT_NEAR((general.cameras.back().C - general.cameras.front().C).norm(), scene.travel * std::sqrt(1.09), 1e-9);
  double nearest = 1e300, farthest = 0;
  for (const Eigen::Vector3d& X : general.points) {
    const double d = (X - general.cameras[0].C).norm();
    nearest = std::min(nearest, d);
    farthest = std::max(farthest, d);
  }
  EXPECT_LT(nearest, 0.5 * farthest);  // real depth spread, not a plane
}

// At most 20 frames per track over 120 frames means that a slot kept busy goes through at least
// six tracks.
TEST(Shot, SlotsAreReusedOnlyWhenAsked) {
  SceneRecipe scene;
  scene.frames = 120;
  scene.slots = 60;
  scene.max_track_length = 20;
  const Shot reused = make_shot(scene);
  std::vector<int> per_slot(60, 0);
  for (const TrackTruth& tr : reused.tracks) ++per_slot[static_cast<std::size_t>(tr.slot)];
  EXPECT_GT(*std::max_element(per_slot.begin(), per_slot.end()), 2);
  // Tracks that break are re-acquired: some point is followed by more than one track.
  std::vector<int> per_point(reused.points.size(), 0);
  for (const TrackTruth& tr : reused.tracks) ++per_point[static_cast<std::size_t>(tr.point)];
  EXPECT_GT(*std::max_element(per_point.begin(), per_point.end()), 1);

  // Without reuse a slot serves one track for the whole shot. Keeping 50 alive for 120 frames
  // takes at least 300 tracks of 20 frames, so 400 slots leave some to spare.
  scene.reuse_slots = false;
  scene.slots = 400;
  scene.live_tracks = 50;
  const Shot fresh = make_shot(scene);
  std::vector<int> used(400, 0);
  for (const TrackTruth& tr : fresh.tracks) ASSERT_EQ(++used[static_cast<std::size_t>(tr.slot)], 1);
  for (int f = 0; f < fresh.frames(); ++f) {
    int live = 0;
    for (int s = 0; s < fresh.slots(); ++s) live += fresh.cell_track[fresh.index(f, s)] >= 0;
    ASSERT_LE(live, 50);
  }
}

TEST(Shot, TrackTableIsTheCellsByCopy) {
  const Shot shot = make_shot(SceneRecipe{});
  const TrackTable table = shot.track_table();
  EXPECT_EQ(table.first_frame, 0);
  EXPECT_EQ(table.end_frame, shot.scene.frames);
  // The table's points field is its column count, so it matches the 150 slots and not the 600
  // scene points.
  EXPECT_EQ(table.points, shot.scene.slots);
  ASSERT_EQ(table.cells.size(), shot.cells.size());
  EXPECT_EQ(std::memcmp(table.cells.data(), shot.cells.data(), shot.cells.size() * sizeof(TrackCell)), 0);
}

// Each case spoils a fresh default recipe, which the last check shows to be valid, so the refusal
// comes from the spoiled fields alone. NaN has its own case because it compares false with
// everything and slips through a plain range check.
TEST(Shot, InvalidRecipesAreRefused) {
  struct Bad {
    const char* name;
    void (*spoil)(SceneRecipe&);
  };
  const Bad cases[] = {
      {"no frames", [](SceneRecipe& s) { s.frames = 0; }},
      {"zero width", [](SceneRecipe& s) { s.width = 0; }},
      {"negative focal", [](SceneRecipe& s) { s.focal = -1; }},
      {"nan noise", [](SceneRecipe& s) { s.noise_sigma = std::nan(""); }},
      {"fraction above one", [](SceneRecipe& s) { s.outlier_fraction = 1.5; }},
      {"lengths reversed", [](SceneRecipe& s) { s.min_track_length = 10, s.max_track_length = 5; }},
      {"depths reversed", [](SceneRecipe& s) { s.depth_min = 5, s.depth_max = 4; }},
      {"negative slots", [](SceneRecipe& s) { s.slots = -1; }},
  };
  for (const Bad& b : cases) {
    SceneRecipe scene;
    b.spoil(scene);
    EXPECT_FALSE(scene.validate().empty()) << b.name;
    EXPECT_THROW(make_shot(scene), std::invalid_argument) << b.name;
  }
  EXPECT_TRUE(SceneRecipe{}.validate().empty());
}

// Zero points and zero slots are valid recipes, unlike zero frames. Without points the table keeps
// its full size and all its cells are empty; with a single frame each held cell has to be a start.
TEST(Shot, EmptyScenesGiveEmptyTables) {
  SceneRecipe scene;
  scene.points = 0;
  const Shot no_points = make_shot(scene);
  EXPECT_TRUE(no_points.tracks.empty());
  for (const TrackCell& c : no_points.cells) ASSERT_EQ(c.status, TrackCell::kEmpty);
  scene.points = 100;
  scene.slots = 0;
  EXPECT_TRUE(make_shot(scene).cells.empty());
  scene.slots = 10;
  scene.frames = 1;
  const Shot one = make_shot(scene);
  for (const TrackCell& c : one.cells) EXPECT_EQ(c.status, TrackCell::kStart);
}

}  // namespace
}  // namespace vistrel::support
