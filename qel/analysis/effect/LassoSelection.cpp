/*
 * Turns a lasso path into a vertex list, files its edges into x buckets when there are many, and
 * decides membership by counting the edges above a point. All building happens in the LassoPolygon
 * constructor, so Contains only reads, and an empty bucket_start_ tells it to scan every edge
 * instead. Both ways apply TestEdge and give the same answer. The free functions use this for
 * one-off tests and for updates limited to the newest triangle, and also compute a selection's
 * hull.
 */
#include "qel/analysis/effect/LassoSelection.h"

#include <algorithm>
#include <cmath>

#include "kibo/M_ConvexHull.h"
#include "qel/effect/SuiteScoper.h"

namespace qel::analysis::effect {
namespace {

// Below this many edges a plain scan is as quick as the index.
constexpr std::size_t kIndexedEdges = 32;
// The index holds at most this many entries per edge on average.
constexpr std::size_t kEntriesPerEdge = 8;
constexpr double kRelativeTolerance = 1e-12;

enum class EdgeHit { kNone, kCrossing, kOnEdge };

EdgeHit TestEdge(PointF a, PointF b, double px, double py) {
  const double ax = a.x, ay = a.y, bx = b.x, by = b.y;
  // The half-open range counts a vertex shared by two edges once: with edges from x 0 to 5 and 5
  // to 9, px 5 matches only the first. It also rejects ax == bx, so the division below never has a
  // zero divisor.
  if (!((ax < px && px <= bx) || (bx < px && px <= ax))) return EdgeHit::kNone;
  const double y = (ay - by) * ((px - bx) / (ax - bx)) + by;
  if (y == py) return EdgeHit::kOnEdge;
  double lo = std::min(y, py);
  double hi = std::max(y, py);
  // With both values negative, mirror them so that hi is the larger magnitude: -10 and -8 become
  // lo 8 and hi 10, with the same gap. When the signs differ the gap is at least hi, so the
  // tolerance cannot match.
  if (hi < 0.0) {
    const double negated_hi = -hi;
    hi = -lo;
    lo = negated_hi;
  }
  if (hi - lo < hi * kRelativeTolerance) return EdgeHit::kOnEdge;
  return py < y ? EdgeHit::kCrossing : EdgeHit::kNone;
}

}  // namespace

LassoPolygon::LassoPolygon(std::span<const PointF> path) {
  vertices_.reserve(path.size());
  for (const PointF& v : path) {
    // A final vertex equal to the first is kept; the closing edge then has no width in x and never
    // counts.
    if (vertices_.empty() || v.x != vertices_.back().x || v.y != vertices_.back().y) vertices_.push_back(v);
  }
  const std::size_t edges = vertices_.size();
  if (edges < kIndexedEdges) return;

  x_min_ = x_max_ = vertices_.front().x;
  for (const PointF& v : vertices_) {
    x_min_ = std::min<double>(x_min_, v.x);
    x_max_ = std::max<double>(x_max_, v.x);
  }
  if (!(x_max_ > x_min_) || !std::isfinite(x_max_ - x_min_)) return;  // the plain scan serves
  // Fewer buckets when long edges would fill too many of them.
  std::size_t buckets = edges;
  // If 100 edges each span all 100 buckets, there are 10000 entries against a limit of 800, so the
  // next try uses 100 * 8 * 100 / 10000 / 2 = 4 buckets and needs 400. Each retry has fewer
  // buckets than the last, so the loop ends.
  for (;;) {
    buckets_per_unit_ = static_cast<double>(buckets) / (x_max_ - x_min_);
    // Must be sized before the first BucketOf call, which takes the number of buckets from this
    // vector.
    bucket_start_.assign(buckets + 1, 0);
    std::size_t entries = 0;
    for (std::size_t i = 0; i < edges; ++i) {
      const PointF a = vertices_[i], b = vertices_[(i + 1) % edges];
      entries += BucketOf(std::max(a.x, b.x)) - BucketOf(std::min(a.x, b.x)) + 1;
    }
    if (entries <= kEntriesPerEdge * edges || buckets == 1) break;
    buckets = std::max<std::size_t>(1, buckets * kEntriesPerEdge * edges / entries / 2);
  }
  for (std::size_t i = 0; i < edges; ++i) {
    const PointF a = vertices_[i], b = vertices_[(i + 1) % edges];
    // Counts go one slot late so that the running sum below turns them into start offsets: counts
    // 2, 0, 3 become 0, 2, 2, 5.
    for (std::size_t k = BucketOf(std::min(a.x, b.x)); k <= BucketOf(std::max(a.x, b.x)); ++k) ++bucket_start_[k + 1];
  }
  for (std::size_t k = 1; k < bucket_start_.size(); ++k) bucket_start_[k] += bucket_start_[k - 1];
  edge_ids_.resize(bucket_start_.back());
  // A separate write position for each bucket, so bucket_start_ stays intact while the ids are
  // placed.
  std::vector<std::uint32_t> fill(bucket_start_.begin(), bucket_start_.end() - 1);
  for (std::size_t i = 0; i < edges; ++i) {
    const PointF a = vertices_[i], b = vertices_[(i + 1) % edges];
    for (std::size_t k = BucketOf(std::min(a.x, b.x)); k <= BucketOf(std::max(a.x, b.x)); ++k) {
      edge_ids_[fill[k]++] = static_cast<std::uint32_t>(i);
    }
  }
}

std::size_t LassoPolygon::BucketOf(double x) const {
  // Monotone in x, so an edge spanning px is filed in px's bucket.
  const double k = std::floor((x - x_min_) * buckets_per_unit_);
  // The vector has one slot more than there are buckets, hence size - 2. With 40 buckets, x_max_
  // can compute to 40 and is clamped to 39.
  const double last = static_cast<double>(bucket_start_.size() - 2);
  return static_cast<std::size_t>(std::clamp(k, 0.0, last));
}

bool LassoPolygon::Contains(float point_x, float point_y) const {
  const std::size_t n = vertices_.size();
  if (n == 0) return false;
  if (n == 1) return point_x == vertices_[0].x && point_y == vertices_[0].y;
  const double px = point_x, py = point_y;
  std::size_t crossings = 0;
  const auto test = [&](std::size_t i) {
    const EdgeHit hit = TestEdge(vertices_[i], vertices_[(i + 1) % n], px, py);
    if (hit == EdgeHit::kCrossing) ++crossings;
    return hit == EdgeHit::kOnEdge;
  };
  if (bucket_start_.empty()) {
    for (std::size_t i = 0; i < n; ++i) {
      if (test(i)) return true;
    }
  } else {
    if (!(px > x_min_ && px <= x_max_)) return false;  // no edge spans px
    const std::size_t k = BucketOf(px);
    // An edge appears at most once in a bucket, so no crossing is counted twice.
    for (std::uint32_t e = bucket_start_[k]; e < bucket_start_[k + 1]; ++e) {
      if (test(edge_ids_[e])) return true;
    }
  }
  return crossings % 2 == 1;
}

// Builds the whole polygon for each call; to test many points against one path, keep a
// LassoPolygon.
bool PointInPolygon(const ScreenPoint& point, std::span<const PointF> polygon) {
  return LassoPolygon(polygon).Contains(point.x, point.y);
}

FloatRect NewestTriangleBounds(std::span<const PointF> path) {
  if (path.size() <= 3) return {};
  // Adding a vertex replaces the old closing edge with two new edges, so even-odd membership can
  // change only inside this triangle.
  const PointF corners[3] = {path.front(), path[path.size() - 2], path.back()};
  float xmin = corners[0].x, xmax = corners[0].x, ymin = corners[0].y, ymax = corners[0].y;
  for (const PointF& c : corners) {
    xmin = std::min(xmin, c.x);
    xmax = std::max(xmax, c.x);
    ymin = std::min(ymin, c.y);
    ymax = std::max(ymax, c.y);
  }
  return {xmin, ymin, xmax - xmin, ymax - ymin};
}

void AddPointIfInLasso(const ScreenPoint& point, const FloatRect& bounds, const LassoPolygon& lasso,
                       bool inside_by_default, std::unordered_set<std::uint64_t>& seen, ScreenPointVector& output) {
  // The id is recorded even when the point turns out to be outside, so the first call for an id
  // settles it for this set.
  if (!seen.insert(point.id).second) return;
  const bool within = bounds.width > 0.0f && bounds.height > 0.0f && bounds.x <= point.x &&
                      point.x <= bounds.x + bounds.width && bounds.y <= point.y &&
                      point.y <= bounds.y + bounds.height;
  if (within ? lasso.Contains(point.x, point.y) : inside_by_default) output.push_back(point);
}

std::vector<PointF> ComputeSelectionConvexHull(ScreenPointsP polygon) {
  if (!polygon || polygon->size() < 3) return {};
  std::vector<PointF> corners;
  corners.reserve(polygon->size());
  for (const ScreenPoint& p : *polygon) corners.push_back({p.x, p.y});
  // Three corners skip the hull call, so they come back unchanged even when they lie on one line.
  if (corners.size() == 3) return corners;
  std::vector<PointF> hull;
  qel::effect::ThrowIfError(M_ComputeConvexHull(corners.data(), corners.size(), hull));
  return hull;
}

}  // namespace qel::analysis::effect
