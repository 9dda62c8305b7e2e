#include "pennix/ScanlineRasterizer.h"

#include <algorithm>
#include <cmath>

namespace teskui::pennix {
namespace {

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
  double y_min = INFINITY, y_max = -INFINITY;
  for (const Polyline& poly : polygons) {
    const std::size_t n = poly.points.size();
    for (std::size_t i = 0; i < n; ++i) {
      const Vec2 p = poly.points[i];
      const Vec2 q = poly.points[(i + 1) % n];
      if (p.y == q.y || !std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(q.x) || !std::isfinite(q.y)) continue;
      const Vec2 top = p.y < q.y ? p : q;
      const Vec2 bottom = p.y < q.y ? q : p;
      edges.push_back({top.x, top.y, bottom.y, (bottom.x - top.x) / (bottom.y - top.y), p.y < q.y ? 1 : -1});
      y_min = std::min(y_min, top.y);
      y_max = std::max(y_max, bottom.y);
    }
  }
  if (edges.empty()) return;
  std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.y_top < b.y_top; });

  const int row_first = std::max(clip.top, static_cast<int>(std::floor(y_min)));
  const int row_last = std::min(clip.bottom - 1, static_cast<int>(std::ceil(y_max)) - 1);
  const int width = clip.right - clip.left;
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
      const double sy = y + (s + 0.5) / kSubScanlines;
      while (next_edge < edges.size() && edges[next_edge].y_top <= sy) active.push_back(&edges[next_edge++]);
      std::erase_if(active, [sy](const Edge* e) { return e->y_bottom <= sy; });
      crossings.clear();
      for (const Edge* e : active) {
        if (e->y_top <= sy) crossings.push_back({e->x_top + (sy - e->y_top) * e->dx_dy, e->direction});
      }
      std::sort(crossings.begin(), crossings.end());
      int winding = 0;
      for (std::size_t i = 0; i + 1 < crossings.size(); ++i) {
        winding += crossings[i].direction;
        const bool inside = even_odd ? (i % 2 == 0) : winding != 0;
        if (!inside) continue;
        const double xa = std::clamp(crossings[i].x, double(clip.left), double(clip.right)) - clip.left;
        const double xb = std::clamp(crossings[i + 1].x, double(clip.left), double(clip.right)) - clip.left;
        if (xb <= xa) continue;
        const int ia = static_cast<int>(xa);
        const int ib = static_cast<int>(xb);
        if (ia == ib) {
          partial[ia] += static_cast<float>(xb - xa) * kSample;
        } else {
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
      partial[x] = std::clamp(partial[x] + running, 0.0f, 1.0f);
      runs[x] = 0.0f;
    }
    runs[touched_max + 1] = 0.0f;
    emit(y, clip.left + touched_min, clip.left + touched_max + 1, partial.data() + touched_min);
    std::fill(partial.begin() + touched_min, partial.begin() + touched_max + 2, 0.0f);
  }
}

}  // namespace teskui::pennix
