/*
 * Compares, orders and scales the overlay's track points. Distances are measured after a point's
 * layer position has been scaled, so the reference must be in scaled pixels. The sort and the
 * scaling change the vector they are given, so a set already shared as const has to be copied
 * first.
 */
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <tuple>

#include "qel/analysis/effect/ScreenPoint.h"

namespace qel::analysis::effect {
namespace {

// The square root is left out, as it would not change the order. With scale (2, 2), reference (10,
// 10) and a point at (4, 4), both differences are 2 and the result is 8.
float DistanceSquared(ScalePair scale, PointF reference, const ScreenPoint& p) {
  const float dx = reference.x - p.x * scale.first;
  const float dy = reference.y - p.y * scale.second;
  return dx * dx + dy * dy;
}

}  // namespace

bool ScreenPointVectorsEqual(const ScreenPointVector& a, const ScreenPointVector& b) { return a == b; }

bool ScreenPointLess(const ScreenPoint& a, const ScreenPoint& b) {
  return std::tie(a.x, a.y, a.size, a.id, a.index, a.newTrack, a.autoDeleted) <
         std::tie(b.x, b.y, b.size, b.id, b.index, b.newTrack, b.autoDeleted);
}

bool ScreenPointDistanceLess(ScalePair scale, PointF reference, const ScreenPoint& a, const ScreenPoint& b) {
  return DistanceSquared(scale, reference, a) < DistanceSquared(scale, reference, b);
}

void SortScreenPointsByDistance(ScreenPointVector& points, ScalePair scale, PointF reference) {
  // Keys are worked out once; a NaN key sorts last, so a damaged position
  // cannot break the ordering the sort relies on.
  std::vector<std::pair<float, std::size_t>> keys(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    const float d = DistanceSquared(scale, reference, points[i]);
    // The index travels with the key so that the points can be picked in sorted order afterwards.
    keys[i] = {std::isnan(d) ? std::numeric_limits<float>::infinity() : d, i};
  }
  std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  ScreenPointVector sorted;
  sorted.reserve(points.size());
  for (const auto& key : keys) sorted.push_back(points[key.second]);
  // The caller's vector changes only here, so an allocation failure earlier leaves it as it was.
  points.swap(sorted);
}

void ScaleScreenPoints(ScalePair scale, ScreenPointVector& points) {
  for (ScreenPoint& p : points) {
    p.x *= scale.first;
    p.y *= scale.second;
  }
}

}  // namespace qel::analysis::effect
