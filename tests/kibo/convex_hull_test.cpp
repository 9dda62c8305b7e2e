#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "kibo/M_ConvexHull.h"

namespace {

using Point = teskcore::geom::PointT<float>;

double cross(const Point& o, const Point& a, const Point& b) {
  return (double(a.x) - o.x) * (double(b.y) - o.y) - (double(a.y) - o.y) * (double(b.x) - o.x);
}

// A corner of the hull is a point that some edge i->j of the point set starts
// at, with every other point strictly left of it or on the segment between.
std::set<std::pair<float, float>> brute_force_corners(const std::vector<Point>& points) {
  std::set<std::pair<float, float>> corners;
  for (const auto& a : points)
    for (const auto& b : points) {
      if (a == b) continue;
      bool edge = true;
      for (const auto& p : points) {
        const double c = cross(a, b, p);
        if (c < 0) { edge = false; break; }
        if (c == 0) {
          const double t = (double(p.x) - a.x) * (double(b.x) - a.x) + (double(p.y) - a.y) * (double(b.y) - a.y);
          const double len = (double(b.x) - a.x) * (double(b.x) - a.x) + (double(b.y) - a.y) * (double(b.y) - a.y);
          if (t < 0 || t > len) { edge = false; break; }
        }
      }
      if (edge) {
        corners.insert({a.x, a.y});
        corners.insert({b.x, b.y});
      }
    }
  return corners;
}

TEST(ConvexHull, MatchesBruteForceCounterClockwise) {
  std::mt19937_64 rng(99);
  for (int trial = 0; trial < 300; ++trial) {
    const int count = 3 + trial % 40;
    // Small integer grids give duplicates and collinear runs; wide floats the rest.
    const bool grid = trial % 2 == 0;
    std::uniform_int_distribution<int> cell(0, 6);
    std::uniform_real_distribution<float> wide(-1000.0f, 1000.0f);
    std::vector<Point> points;
    for (int i = 0; i < count; ++i)
      points.push_back(grid ? Point(float(cell(rng)), float(cell(rng))) : Point(wide(rng), wide(rng)));

    std::vector<Point> hull;
    ASSERT_EQ(M_ComputeConvexHull(points.data(), points.size(), hull), 0);
    const auto expected = brute_force_corners(points);
    if (expected.size() < 3) continue;  // all collinear: checked separately
    std::set<std::pair<float, float>> got;
    for (const auto& p : hull) got.insert({p.x, p.y});
    EXPECT_EQ(got, expected) << "trial " << trial;
    EXPECT_EQ(got.size(), hull.size()) << "a corner repeats";
    for (std::size_t i = 0; i < hull.size(); ++i) {
      const auto& a = hull[i];
      const auto& b = hull[(i + 1) % hull.size()];
      const auto& c = hull[(i + 2) % hull.size()];
      EXPECT_GT(cross(a, b, c), 0.0) << "not a strict left turn, trial " << trial;
    }
    const auto leftmost = std::min_element(points.begin(), points.end(), [](auto& a, auto& b) {
      return a.x < b.x || (a.x == b.x && a.y < b.y);
    });
    EXPECT_EQ(hull.front(), *leftmost);
  }
}

TEST(ConvexHull, SmallAndDegenerateSets) {
  std::vector<Point> hull{{9, 9}};
  ASSERT_EQ(M_ComputeConvexHull(nullptr, 0, hull), 0);
  EXPECT_TRUE(hull.empty());

  const Point one[] = {{1, 2}, {1, 2}};
  ASSERT_EQ(M_ComputeConvexHull(one, 2, hull), 0);
  EXPECT_EQ(hull, (std::vector<Point>{{1, 2}}));

  const Point line[] = {{2, 2}, {0, 0}, {1, 1}, {3, 3}};
  ASSERT_EQ(M_ComputeConvexHull(line, 4, hull), 0);
  EXPECT_EQ(hull, (std::vector<Point>{{0, 0}, {3, 3}}));

  // A square with an interior point, an edge midpoint and a repeated corner.
  const Point square[] = {{0, 10}, {10, 10}, {5, 5}, {10, 0}, {5, 0}, {0, 0}, {10, 10}};
  ASSERT_EQ(M_ComputeConvexHull(square, 7, hull), 0);
  EXPECT_EQ(hull, (std::vector<Point>{{0, 0}, {10, 0}, {10, 10}, {0, 10}}));

  // Four selected points, one inside the others' triangle: three corners.
  const Point selection[] = {{0, 0}, {8, 1}, {2, 2}, {3, 7}};
  ASSERT_EQ(M_ComputeConvexHull(selection, 4, hull), 0);
  EXPECT_EQ(hull, (std::vector<Point>{{0, 0}, {8, 1}, {3, 7}}));

  const Point with_nan[] = {{0, 0}, {4, 0}, {std::nanf(""), 1}, {0, 4}, {1, INFINITY}};
  ASSERT_EQ(M_ComputeConvexHull(with_nan, 5, hull), 0);
  EXPECT_EQ(hull, (std::vector<Point>{{0, 0}, {4, 0}, {0, 4}}));
}

}  // namespace
