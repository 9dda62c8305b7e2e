/*
 * Turns closed polygons into rows of pixel coverage. Edges are sorted by their top and enter an
 * active list as the sampling lines move down, 16 to a pixel row. On each line the crossings are
 * ordered and the fill rule picks the inside spans, which go into two row buffers: partial for the
 * pixels at span ends, runs for the full ones between. After the last line of a row a running sum
 * joins the two, emit receives the result, and the touched part is zeroed for the next row.
 */
#include "pennix/ScanlineRasterizer.h"

#include <algorithm>
#include <cmath>

namespace teskui::pennix {
namespace {

// y_top is strictly above y_bottom, since horizontal edges are left out; dx_dy is the step in x
// for one unit of y.
struct Edge {
  double x_top;
  double y_top;
  double y_bottom;
  double dx_dy;
  int direction;  // +1 going down, -1 going up
};

struct Crossing {
  double x;
  int direction;
  bool operator<(const Crossing& other) const { return x < other.x; }
};

}  // namespace

void RasterizePolygons(const std::vector<Polyline>& polygons, int fill_rule, const IntRect& clip,
                       const CoverageRowFn& emit) {
  if (clip.IsEmpty()) return;
  std::vector<Edge> edges;
  double y_min = INFINITY, y_max = -INFINITY, x_min = INFINITY, x_max = -INFINITY;
  for (const Polyline& poly : polygons) {
    const std::size_t n = poly.points.size();
    for (std::size_t i = 0; i < n; ++i) {
      const Vec2 p = poly.points[i];
      // The index wraps round, so the last point joins the first and closes the polygon.
      const Vec2 q = poly.points[(i + 1) % n];
      // A horizontal edge adds no crossing and would divide by zero in the slope. Edges with a
      // non-finite end are dropped singly.
      if (p.y == q.y || !std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(q.x) || !std::isfinite(q.y)) continue;
      const Vec2 top = p.y < q.y ? p : q;
      const Vec2 bottom = p.y < q.y ? q : p;
      edges.push_back({top.x, top.y, bottom.y, (bottom.x - top.x) / (bottom.y - top.y), p.y < q.y ? 1 : -1});
      y_min = std::min(y_min, top.y);
      y_max = std::max(y_max, bottom.y);
      x_min = std::min({x_min, top.x, bottom.x});
      x_max = std::max({x_max, top.x, bottom.x});
    }
  }
  if (edges.empty()) return;
  // With tops in order, next_edge only ever moves forward.
  std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.y_top < b.y_top; });

  // Clamped in double first: a far-off polygon must not overflow the cast.
  const int row_first = static_cast<int>(std::max<double>(clip.top, std::floor(y_min)));
  // The last row is the one holding the lowest point: a y_max of 5.0 ends at row 4, 5.2 at row 5.
  const int row_last = static_cast<int>(std::min<double>(clip.bottom - 1, std::ceil(y_max) - 1));
  // Only the columns the polygons reach need buffers.
  const IntRect span{static_cast<int>(std::max<double>(clip.left, std::floor(x_min))), clip.top,
                     static_cast<int>(std::min<double>(clip.right, std::ceil(x_max))), clip.bottom};
  if (span.right <= span.left) return;
  const int width = span.right - span.left;
  // A span cut at the right border has ib equal to width, so both buffers need room past the last
  // pixel.
  std::vector<float> partial(width + 2, 0.0f);  // coverage of pixels a span ends in
  std::vector<float> runs(width + 2, 0.0f);     // running-sum steps of fully covered pixels
  std::vector<const Edge*> active;
  std::vector<Crossing> crossings;
  std::size_t next_edge = 0;
  constexpr float kSample = 1.0f / kSubScanlines;
  const bool even_odd = fill_rule == 0;

  for (int y = row_first; y <= row_last; ++y) {
    int touched_min = width, touched_max = -1;
    for (int s = 0; s < kSubScanlines; ++s) {
      // Samples in the middle of each sub-scanline, the first at y + 1/32.
      const double sy = y + (s + 0.5) / kSubScanlines;
      while (next_edge < edges.size() && edges[next_edge].y_top <= sy) active.push_back(&edges[next_edge++]);
      crossings.clear();
      std::size_t kept = 0;
      for (const Edge* e : active) {
        // An edge counts from its top up to but not including its bottom, so two edges that meet
        // on a sampling line and run on downwards are not both counted.
        if (e->y_bottom <= sy) continue;  // finished: dropped
        active[kept++] = e;
        crossings.push_back({e->x_top + (sy - e->y_top) * e->dx_dy, e->direction});
      }
      active.resize(kept);
      // Few crossings, nearly in order from the last sub-scanline: insertion sort.
      for (std::size_t i = 1; i < crossings.size(); ++i) {
        const Crossing c = crossings[i];
        std::size_t j = i;
        for (; j > 0 && c.x < crossings[j - 1].x; --j) crossings[j] = crossings[j - 1];
        crossings[j] = c;
      }
      int winding = 0;
      for (std::size_t i = 0; i + 1 < crossings.size(); ++i) {
        winding += crossings[i].direction;
        const bool inside = even_odd ? (i % 2 == 0) : winding != 0;
        if (!inside) continue;
        // Clamping comes after the winding count, so edges left of the clip still decide what is
        // inside it. Spans wholly outside collapse to nothing and are skipped.
        const double xa = std::clamp(crossings[i].x, double(span.left), double(span.right)) - span.left;
        const double xb = std::clamp(crossings[i + 1].x, double(span.left), double(span.right)) - span.left;
        if (xb <= xa) continue;
        const int ia = static_cast<int>(xa);
        const int ib = static_cast<int>(xb);
        if (ia == ib) {
          partial[ia] += static_cast<float>(xb - xa) * kSample;
        } else {
          // A span from 2.25 to 5.5 adds 0.75 of a sample to pixel 2 and 0.5 to pixel 5; runs
          // steps up at 3 and down at 5, which fills pixels 3 and 4.
          partial[ia] += static_cast<float>(ia + 1 - xa) * kSample;
          runs[ia + 1] += kSample;
          runs[ib] -= kSample;
          partial[ib] += static_cast<float>(xb - ib) * kSample;
        }
        touched_min = std::min(touched_min, ia);
        touched_max = std::max(touched_max, std::min(ib, width - 1));
      }
    }
    if (touched_max < touched_min) continue;
    float running = 0.0f;
    for (int x = touched_min; x <= touched_max; ++x) {
      running += runs[x];
      // The clamp takes off float rounding from the summed samples.
      partial[x] = std::clamp(partial[x] + running, 0.0f, 1.0f);
      runs[x] = 0.0f;
    }
    // A span reaching the right border leaves its down step here, one past the loop, and it would
    // spoil the next row.
    runs[touched_max + 1] = 0.0f;
    // The buffer is reused for the next row, so the receiver must use or copy the coverage during
    // the call.
    emit(y, span.left + touched_min, span.left + touched_max + 1, partial.data() + touched_min);
    std::fill(partial.begin() + touched_min, partial.begin() + touched_max + 2, 0.0f);
  }
}

}  // namespace teskui::pennix
