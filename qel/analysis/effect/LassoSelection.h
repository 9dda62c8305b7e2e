// The lasso's geometry: the point-in-polygon rule of the rubber band, the
// bounds of its newest triangle, the band's membership test, and the convex
// hull that stands for a selection.
#pragma once

#include <cstdint>
#include <span>
#include <unordered_set>
#include <vector>

#include "qel/analysis/effect/OverlayRect.h"
#include "qel/analysis/effect/ScreenPoint.h"

namespace qel::analysis::effect {

// A lasso made ready for many point tests: runs of equal consecutive
// vertices count once, the last edge closes it, and its edges are indexed
// by x so a test looks only at edges near the point. The rule, in double
// precision: an edge counts when a.x < px <= b.x or b.x < px <= a.x (so
// vertical edges never do); a point on a counting edge, or within a
// relative 1e-12 of it, is inside; otherwise it is inside when an odd number
// of counting edges pass above it. The answer does not depend on the order
// the edges are looked at.
class LassoPolygon {
 public:
  explicit LassoPolygon(std::span<const PointF> path);

  bool Contains(float px, float py) const;

 private:
  std::vector<PointF> vertices_;
  // Edges by x: bucket b holds edge_ids_[bucket_start_[b] .. bucket_start_[b + 1]).
  double x_min_ = 0.0;
  double x_max_ = 0.0;
  double buckets_per_unit_ = 0.0;
  std::vector<std::uint32_t> bucket_start_;
  std::vector<std::uint32_t> edge_ids_;

  std::size_t BucketOf(double x) const;
};

// Only x and y of the point are used. An empty polygon contains nothing, a
// single vertex (after dropping repeats) only itself.
bool PointInPolygon(const ScreenPoint& point, std::span<const PointF> polygon);

// With more than 3 points, the bounds of the first, the second-to-last and
// the last point; otherwise width and height 0.
FloatRect NewestTriangleBounds(std::span<const PointF> path);

// Appends `point` to `output` when it is inside: tested against the lasso
// when it lies within `bounds` (edges included), else `inside_by_default`.
// A point whose id is in `seen` was decided already and is skipped.
void AddPointIfInLasso(const ScreenPoint& point, const FloatRect& bounds, const LassoPolygon& lasso,
                       bool inside_by_default, std::unordered_set<std::uint64_t>& seen, ScreenPointVector& output);

// The corners of the polygon's hull: none for fewer than 3 points, the three
// points in order for 3, else the host library's convex hull. A hull error
// is thrown as its integer.
std::vector<PointF> ComputeSelectionConvexHull(ScreenPointsP polygon);

}  // namespace qel::analysis::effect
