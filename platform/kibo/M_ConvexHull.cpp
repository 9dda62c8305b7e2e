/*
 * Builds a convex hull by sorting the usable points and walking them twice, using the sign of
 * `turn` to drop points that aren't corners.
 */
#include "kibo/M_ConvexHull.h"

#include <algorithm>
#include <cmath>

namespace {

using Point = teskcore::geom::PointT<float>;

// > 0 when o -> a -> b turns left; worked in double.
double turn(const Point& o, const Point& a, const Point& b) {
  const double ax = static_cast<double>(a.x) - o.x, ay = static_cast<double>(a.y) - o.y;
  const double bx = static_cast<double>(b.x) - o.x, by = static_cast<double>(b.y) - o.y;
  return ax * by - ay * bx;
}

}  // namespace

// Andrew's monotone chain: lower hull left to right, then upper hull back.
int M_ComputeConvexHull(const Point* points, std::size_t count, std::vector<Point>& hull) {
  if (points == nullptr && count != 0) return kKibo_BadArgument;
  std::vector<Point> sorted;
  sorted.reserve(count);
  // NaN coordinates would break the ordering that std::sort requires.
  for (std::size_t i = 0; i < count; ++i)
    if (std::isfinite(points[i].x) && std::isfinite(points[i].y)) sorted.push_back(points[i]);
  std::sort(sorted.begin(), sorted.end(),
            [](const Point& a, const Point& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  if (sorted.size() < 3) {
    hull = sorted;
    return kKibo_NoError;
  }

  std::vector<Point> chain(2 * sorted.size());
  std::size_t k = 0;
  // Dropping zero turns as well removes points on an edge; points all on one line end as their two
  // ends.
  for (const Point& p : sorted) {
    while (k >= 2 && turn(chain[k - 2], chain[k - 1], p) <= 0.0) --k;
    chain[k++] = p;
  }
  // Keeps the upper pass from popping the rightmost point, where the lower hull ended. For a unit
  // square k is 3 here, so popping starts at 4.
  const std::size_t lower = k + 1;
  for (std::size_t i = sorted.size() - 1; i-- > 0;) {
    while (k >= lower && turn(chain[k - 2], chain[k - 1], sorted[i]) <= 0.0) --k;
    chain[k++] = sorted[i];
  }
  chain.resize(k - 1);  // the last point repeats the first
  hull = chain;
  return kKibo_NoError;
}
