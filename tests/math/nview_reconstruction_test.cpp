/*
 * Checks the record that holds a reconstruction, with cameras keyed by frame, points with their
 * track numbers and logs of removed points, along with the merge, counting and matrix helpers
 * around it. A filled record and a field by field comparison serve the copy tests. Tracks and
 * reasons are kept in parallel arrays, so the merge tests check that keys and values move together
 * and that ties keep their order.
 */
#include "solvix/math/matrix3.h"
#include "solvix/math/nview_reconstruction.h"
#include "solvix/math/track_segment.h"

#include <gtest/gtest.h>

#include <vector>

namespace solvix {
namespace {

nview_camera camera_with(double focal) {
  // Nine rotation values come first, then three of translation. The numbers form no real rotation;
  // being distinct, they show a value stored in the wrong place.
  const double block[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  return nview_camera(1, {focal, 960, 540, 1.1}, block);
}

nview_reconstruction filled() {
  // The values set here differ from those of a fresh record, so a compared field that a copy
  // forgets is noticed.
  nview_reconstruction r;
  r.mode = mode_euclidean;
  r.ref0_index = 3;
  r.ref1_index = 9;
  r.ref0_focal_factor = 1.5;
  r.ref1_focal_factor = 2.5;
  r.plane_normal = {0, 0, 1};
  r.cameras.emplace(3, camera_with(1000));
  r.cameras.emplace(9, camera_with(1200));
  r.cameras.emplace(12, camera_with(1300));
  r.points2d = {{1, 2}};
  r.points2d_tracks = {4};
  r.removed2d_tracks = {1};
  r.removed2d_reasons = {removed_by_2d_reprojection_threshold};
  r.points3d = {{1, 2, 3}, {4, 5, 6}};
  r.points3d_tracks = {0, 2};
  r.removed3d_tracks = {1};
  r.removed3d_reasons = {removed_by_bundle_adjustment};
  return r;
}

void expect_same(const nview_reconstruction& a, const nview_reconstruction& b) {
  EXPECT_EQ(a.mode, b.mode);
  EXPECT_EQ(a.ref0_index, b.ref0_index);
  EXPECT_EQ(a.ref1_index, b.ref1_index);
  EXPECT_EQ(a.ref0_focal_factor, b.ref0_focal_factor);
  EXPECT_EQ(a.ref1_focal_factor, b.ref1_focal_factor);
  EXPECT_EQ(a.plane_normal, b.plane_normal);
  // Must hold before the loop, which is bounded by a's map alone and steps through b's with it.
  ASSERT_EQ(a.cameras.size(), b.cameras.size());
  for (auto i = a.cameras.begin(), j = b.cameras.begin(); i != a.cameras.end(); ++i, ++j) {
    EXPECT_EQ(i->first, j->first);
    EXPECT_EQ(i->second.kind, j->second.kind);
    EXPECT_EQ(i->second.focal, j->second.focal);
    EXPECT_EQ(i->second.aspect, j->second.aspect);
    EXPECT_EQ(i->second.rotation, j->second.rotation);
    EXPECT_EQ(i->second.translation, j->second.translation);
  }
  EXPECT_EQ(a.points2d, b.points2d);
  EXPECT_EQ(a.points2d_tracks, b.points2d_tracks);
  EXPECT_EQ(a.removed2d_tracks, b.removed2d_tracks);
  EXPECT_EQ(a.removed2d_reasons, b.removed2d_reasons);
  EXPECT_EQ(a.points3d, b.points3d);
  EXPECT_EQ(a.points3d_tracks, b.points3d_tracks);
  EXPECT_EQ(a.removed3d_tracks, b.removed3d_tracks);
  EXPECT_EQ(a.removed3d_reasons, b.removed3d_reasons);
}

TEST(NviewReconstruction, FreshStateIsNeverASolvedOne) {
  const nview_reconstruction r;
  EXPECT_NE(r.mode, solvix::mode_euclidean);
  EXPECT_NE(r.mode, solvix::mode_rotation_only);
  EXPECT_EQ(r.mode, mode_unset);
  // An unset reference is the all-ones index, so it cannot be mistaken for frame 0.
  EXPECT_EQ(r.ref0_index, ~std::uint64_t{0});
  EXPECT_EQ(r.ref1_index, ~std::uint64_t{0});
  EXPECT_EQ(r.ref0_focal_factor, 0.0);
  EXPECT_EQ(r.ref1_focal_factor, 0.0);
  EXPECT_EQ(r.plane_normal, (std::array<double, 3>{0, 0, 0}));
  EXPECT_TRUE(r.cameras.empty());
  EXPECT_TRUE(r.points3d.empty() && r.points2d.empty() && r.removed3d_tracks.empty());
}

TEST(NviewReconstruction, CopiesAreDeepAndSelfAssignmentKeepsTheState) {
  const nview_reconstruction original = filled();
  nview_reconstruction copy(original);
  expect_same(copy, original);
  // Changes the copy and then looks at the original: if the two shared storage, it would show 1
  // and 99 as well.
  copy.cameras.begin()->second.focal = 1;
  copy.points3d[0][0] = 99;
  EXPECT_EQ(original.cameras.begin()->second.focal, 1000);
  EXPECT_EQ(original.points3d[0][0], 1);

  nview_reconstruction assigned;
  assigned = original;
  expect_same(assigned, original);

  nview_reconstruction self = filled();
  nview_reconstruction& alias = self;
  // An assignment that cleared its target before reading the source would lose the state here, as
  // both are the same object.
  self = alias;
  expect_same(self, original);

  nview_reconstruction empty;
  empty.mode = mode_rotation_only;
  empty.ref0_index = 7;
  const nview_reconstruction empty_copy(empty);
  expect_same(empty_copy, empty);
}

TEST(NviewReconstruction, FindCameraAndFrameRange) {
  nview_reconstruction r = filled();
  EXPECT_EQ(r.find_camera(3), r.cameras.begin());
  EXPECT_EQ(r.find_camera(12)->first, 12u);
  // Lookup wants the exact frame: 5 lies between the cameras at 3 and 9 and still finds nothing.
  EXPECT_EQ(r.find_camera(5), r.cameras.end());
  EXPECT_EQ(r.find_camera(0), r.cameras.end());
  EXPECT_EQ(r.find_camera(13), r.cameras.end());
  const nview_reconstruction& c = r;
  EXPECT_EQ(c.find_camera(9)->second.focal, 1200);
  // Both ends are frames that have a camera, so a single camera gives the same number twice.
  EXPECT_EQ(r.camera_frame_range(), (std::pair<std::size_t, std::size_t>{3, 12}));
  nview_reconstruction single;
  single.cameras.emplace(4, camera_with(1000));
  EXPECT_EQ(single.camera_frame_range(), (std::pair<std::size_t, std::size_t>{4, 4}));
}

TEST(NviewCamera, BuildsFromIntrinsicsAndTwelveValues) {
  const nview_camera cam = camera_with(1000);
  EXPECT_EQ(cam.kind, 1u);
  EXPECT_EQ(cam.focal, 1000);
  EXPECT_EQ(cam.cx, 960);
  EXPECT_EQ(cam.cy, 540);
  EXPECT_EQ(cam.aspect, 1.1);
  EXPECT_EQ(cam.rotation, (std::array<double, 9>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(cam.translation, (std::array<double, 3>{10, 11, 12}));
  const nview_camera copy(cam);
  EXPECT_EQ(copy.intrinsics().aspect, 1.1);
  EXPECT_EQ(copy.rotation, cam.rotation);
}

TEST(RemovedPointLog, MergesByTrackKeepingOldEntriesFirst) {
  struct row {
    const char* name;
    std::vector<std::uint64_t> tracks, reasons;
    std::vector<removal_record> added;
    std::vector<std::uint64_t> expected_tracks, expected_reasons;
  };
  // Old and new entries are each in ascending track order, and the merge keeps it. In the
  // interleaved row tracks 2, 5 and 1, 3, 9 become 1, 2, 3, 5, 9, each with its reason; for track
  // 5 in the last row the old reason 1 precedes the new 6.
  const std::vector<row> rows = {
      {"nothing new", {2, 5}, {0, 1}, {}, {2, 5}, {0, 1}},
      {"into an empty log", {}, {}, {{1, 6}, {4, 6}}, {1, 4}, {6, 6}},
      {"interleaved", {2, 5}, {0, 1}, {{1, 6}, {3, 6}, {9, 6}}, {1, 2, 3, 5, 9}, {6, 0, 6, 1, 6}},
      {"equal track after the old", {2, 5}, {0, 1}, {{5, 6}}, {2, 5, 5}, {0, 1, 6}},
  };
  for (const row& r : rows) {
    nview_reconstruction rec;
    rec.removed2d_tracks = r.tracks;
    rec.removed2d_reasons = r.reasons;
    rec.add_removed_2d_points(r.added.data(), r.added.data() + r.added.size());
    EXPECT_EQ(rec.removed2d_tracks, r.expected_tracks) << r.name;
    EXPECT_EQ(rec.removed2d_reasons, r.expected_reasons) << r.name;
  }
}

TEST(MergeKeyedPairs, StableMergeIntoParallelArrays) {
  const std::vector<point2_record> a = {{1, 10, 11}, {4, 40, 41}, {4, 42, 43}};
  const std::vector<point2_record> b = {{0, 0, 1}, {4, 44, 45}, {7, 70, 71}};
  // The caller supplies room for both inputs, 3 + 3 entries; the returned pair points one past the
  // last key and value written.
  std::vector<std::uint64_t> keys(6);
  std::vector<std::pair<double, double>> values(6);
  const auto ends = merge_keyed_pairs(a.data(), a.data() + a.size(), b.data(), b.data() + b.size(),
                                      keys.data(), values.data());
  EXPECT_EQ(ends.first, keys.data() + 6);
  EXPECT_EQ(ends.second, values.data() + 6);
  // Key 4 occurs twice in a and once in b: a's 40 and 42 come first, in their order, then b's 44.
  EXPECT_EQ(keys, (std::vector<std::uint64_t>{0, 1, 4, 4, 4, 7}));
  EXPECT_EQ(values, (std::vector<std::pair<double, double>>{
                        {0, 1}, {10, 11}, {40, 41}, {42, 43}, {44, 45}, {70, 71}}));
  const auto none = merge_keyed_pairs(a.data(), a.data(), b.data(), b.data(), keys.data(),
                                      values.data());
  EXPECT_EQ(none.first, keys.data());
}

TEST(TrackSegment, CountsTracksObservingAFrame) {
  const std::vector<track_segment> segments = {
      {0, 0, 10, 15}, {1, 1, 0, 10}, {2, 2, 12, 13}, {3, 3, -5, 20}};
  const std::vector<std::uint64_t> all = {0, 1, 2, 3}, some = {0, 2};
  struct row {
    std::int32_t frame;
    std::size_t all, some;
  };
  // A track is seen from its start up to, but not including, its end. At frame 10 tracks 0 and 3
  // count and track 1, ending at 10, does not. Track 3 starts at -5, so frames have to be signed.
  for (const row r : {row{10, 2, 1}, row{14, 2, 1}, row{15, 1, 0}, row{12, 3, 2}, row{9, 2, 0},
                      row{-5, 1, 0}, row{20, 0, 0}}) {
    EXPECT_EQ(count_tracks_at_frame(r.frame, all.data(), all.data() + all.size(), segments.data()),
              r.all)
        << r.frame;
    EXPECT_EQ(
        count_tracks_at_frame(r.frame, some.data(), some.data() + some.size(), segments.data()),
        r.some)
        << r.frame;
  }
  EXPECT_TRUE(segments[0].observes(14));
  EXPECT_FALSE(segments[0].observes(15));
}

TEST(Mat3Mul, ProductAccumulatedFromTheStartValue) {
  const double m[9] = {1, 2, 3, 4, 5, 6, 7, 8, 10};
  const double n[9] = {2, 0, 1, 1, 3, 0, 0, 1, 4};
  double q[9];
  mat3_mul(m, n, q, 0.0);
  EXPECT_EQ(std::vector<double>(q, q + 9),
            (std::vector<double>{4, 9, 13, 13, 21, 28, 22, 34, 47}));
  // q still holds the first product; getting 0.5 + 2 + 2 + 0 = 4.5 and not 8.5 shows that the sum
  // starts from the argument, not from what was there.
  mat3_mul(m, n, q, 0.5);
  EXPECT_EQ(q[0], 4.5);
  EXPECT_EQ(q[8], 47.5);
}

}  // namespace
}  // namespace solvix
