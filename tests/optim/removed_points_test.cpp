// Merging bundle-adjustment rejections into the removed-point log of 3D
// points: order by track, existing entries first on ties, the 2D log left
// alone.
#include <gtest/gtest.h>

#include <vector>

#include "solvix/math/nview_reconstruction.h"

namespace {

using solvix::nview_reconstruction;
using solvix::removal_record;

// The logged tracks 2, 5, 9 and the new tracks 1, 5, 12 interleave. At track 5 the logged reason 0
// comes before the new reason 2, so the reasons read 2, 0, 0, 2, 4, 2.
TEST(AddRemovedPoints, MergesByTrackKeepingExistingEntriesFirst) {
  nview_reconstruction r;
  r.removed3d_tracks = {2, 5, 9};
  r.removed3d_reasons = {0, 0, 4};
  r.removed2d_tracks = {1};
  r.removed2d_reasons = {6};
  // The records ascend by track, as the log does, with 5 as the one shared track.
  const std::vector<removal_record> records{{1, 2}, {5, 2}, {12, 2}};
  r.add_removed_points(records.data(), records.data() + records.size());
  EXPECT_EQ(r.removed3d_tracks, (std::vector<std::uint64_t>{1, 2, 5, 5, 9, 12}));
  EXPECT_EQ(r.removed3d_reasons, (std::vector<std::uint64_t>{2, 0, 0, 2, 4, 2}));
  EXPECT_EQ(r.removed2d_tracks, (std::vector<std::uint64_t>{1}));
  EXPECT_EQ(r.removed2d_reasons, (std::vector<std::uint64_t>{6}));
}

TEST(AddRemovedPoints, EmptyLogOrEmptyRange) {
  nview_reconstruction r;
  const std::vector<removal_record> records{{3, 2}, {7, 2}};
  r.add_removed_points(records.data(), records.data() + 2);
  EXPECT_EQ(r.removed3d_tracks, (std::vector<std::uint64_t>{3, 7}));
  EXPECT_EQ(r.removed3d_reasons, (std::vector<std::uint64_t>{2, 2}));
  // Equal begin and end pointers form the empty range. It runs after a merge that filled the log,
  // so clearing the log or adding twice would show.
  r.add_removed_points(records.data(), records.data());
  EXPECT_EQ(r.removed3d_tracks, (std::vector<std::uint64_t>{3, 7}));
  EXPECT_TRUE(r.removed2d_tracks.empty());
}

}  // namespace
