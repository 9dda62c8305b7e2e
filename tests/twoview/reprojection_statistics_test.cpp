// Reprojection error summary over the cameras and points of a reconstruction.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "solvix/twoview/reprojection_statistics.h"

namespace {

using namespace solvix;
using cell = tracking::tracking_feature<float>;

// Three cameras (frames 0, 1, 2) looking down +z from different centres, and
// points seen through segments of the given frame ranges; every observation
// is the exact projection, moved by (3, 4) px where asked.
struct scene {
  nview_reconstruction reconstruction;
  std::vector<track_segment> segments;
  // One row per frame and one column per point: the cell of frame f and point k is f * columns +
  // k. With four points, frame 2 and point 1 share index 9.
  std::vector<cell> grid;
  std::uint64_t columns = 0;

  static constexpr int frames = 3;

  // Point k gets its own track, segment and grid column. ranges[k] is half-open, so {0, 2} covers
  // frames 0 and 1, and there must be at least as many ranges as points.
  scene(const std::vector<std::array<double, 3>>& points,
        const std::vector<std::pair<int, int>>& ranges) {
    columns = points.size();
    grid.assign(frames * columns, cell{0.f, 0.f, 0, 0});
    for (int f = 0; f < frames; ++f) {
      nview_camera c;
      // Focal length, aspect and centre differ between frames, so using the wrong camera for an
      // observation would change the error.
      c.focal = 1000.0 + 50.0 * f;
      c.cx = 960.0;
      c.cy = 540.0;
      c.aspect = 1.0 + 0.1 * f;
      // The rotation stays the identity; project() relies on this and only adds the translation.
      c.rotation = {1, 0, 0, 0, 1, 0, 0, 0, 1};
      c.translation = {0.2 * f, -0.1 * f, 0.5 * f};
      reconstruction.cameras[f] = c;
    }
    for (std::size_t k = 0; k < points.size(); ++k) {
      segments.push_back({static_cast<std::int32_t>(k), static_cast<std::int32_t>(k),
                          ranges[k].first, ranges[k].second});
      reconstruction.points3d.push_back(points[k]);
      reconstruction.points3d_tracks.push_back(k);
      // Cells are filled for every frame, even outside the point's segment, so only the segment
      // range can keep them out of the statistics. The cameras must already be stored, because
      // project() looks them up with at().
      for (int f = 0; f < frames; ++f) {
        const auto p = project(f, points[k]);
        // Rounding to float moves a coordinate near 1000 px by up to about 3e-5 px, which is why
        // the tests allow 1e-3.
        grid[f * columns + k] = cell{static_cast<float>(p.first), static_cast<float>(p.second), 0, 0};
      }
    }
  }

  std::pair<double, double> project(int f, const std::array<double, 3>& X) const {
    const nview_camera& c = reconstruction.cameras.at(f);
    const double u = X[0] + c.translation[0], v = X[1] + c.translation[1],
                 w = X[2] + c.translation[2];
    return {c.focal * u / w + c.cx, c.focal * c.aspect * v / w + c.cy};
  }

  // Shifts one observation by a vector of length 5, the error it should then show.
  void offset(int frame, std::size_t point) {
    cell& c = grid[frame * columns + point];
    c.x += 3.f;
    c.y += 4.f;
  }

  reprojection_statistics statistics() const {
    reprojection_statistics s;
    reprojection_error_statistics(s, reconstruction, segments.data(), grid.data(), columns);
    return s;
  }
};

const std::vector<std::array<double, 3>> points = {
    {0.1, 0.2, 5.0}, {-0.3, 0.1, 6.0}, {0.4, -0.2, 7.0}, {0.0, 0.0, 4.0}};

TEST(ReprojectionStatistics, KnownOffsetsGiveTheirDistance) {
  // Point 3's segment ends at frame 2: that camera does not measure it.
  scene s(points, {{0, 3}, {0, 3}, {1, 3}, {0, 2}});
  s.offset(0, 0);
  s.offset(2, 1);
  s.offset(1, 2);
  s.offset(2, 3);  // outside its segment: must not count
  const reprojection_statistics r = s.statistics();
  const std::uint64_t count = 3 + 3 + 2 + 2;
  EXPECT_EQ(r.count, count);
  EXPECT_NEAR(r.maximum, 5.0, 1e-3);
  // Three counted observations are off by 5 px and seven are exact: 15 / 10 = 1.5.
  EXPECT_NEAR(r.mean, 5.0 * 3 / count, 1e-3);
}

TEST(ReprojectionStatistics, NothingMeasuredGivesNaNMeanAndZeroMaximum) {
  // The frames are 0 to 2, so ranges starting at 5 miss them altogether and {3, 4} begins just
  // past the last one.
  scene none(points, {{5, 9}, {5, 9}, {5, 9}, {3, 4}});
  const reprojection_statistics r = none.statistics();
  EXPECT_EQ(r.count, 0u);
  EXPECT_EQ(r.maximum, 0.0);
  EXPECT_TRUE(std::isnan(r.mean));

  scene empty({}, {});
  EXPECT_EQ(empty.statistics().count, 0u);
  EXPECT_TRUE(std::isnan(empty.statistics().mean));
}

TEST(ReprojectionStatistics, BothFormsAgreeBitForBit) {
  for (const auto& ranges : {std::vector<std::pair<int, int>>{{0, 3}, {1, 2}, {0, 1}, {2, 3}},
                             std::vector<std::pair<int, int>>{{5, 9}, {5, 9}, {5, 9}, {5, 9}}}) {
    scene s(points, ranges);
    s.offset(0, 0);
    s.offset(1, 1);
    const reprojection_statistics r = s.statistics();
    // Starting from 1 shows that both outputs are written even when nothing is measured.
    double mean = 1.0, maximum = 1.0;
    compute_reprojection_errors(s.reconstruction, s.segments.data(), s.grid.data(), s.columns,
                                mean, maximum);
    // Bytes are compared because the second set of ranges gives a NaN mean, and NaN is unequal to
    // itself under ==.
    EXPECT_EQ(std::memcmp(&mean, &r.mean, sizeof mean), 0);
    EXPECT_EQ(std::memcmp(&maximum, &r.maximum, sizeof maximum), 0);
  }
}

}  // namespace
