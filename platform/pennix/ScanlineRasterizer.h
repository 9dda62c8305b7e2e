// Polygon coverage by scanlines: each pixel row is sampled on a fixed number
// of sub-scanlines, and each sub-scanline contributes its inside spans with
// exact horizontal overlap. Work per row is proportional to the edges and
// spans it crosses, not to the pixels (full pixels go through a running sum).
#pragma once

#include <functional>
#include <vector>

#include "pennix/Geometry.h"

namespace teskui::pennix {

inline constexpr int kSubScanlines = 16;

// Receives one row: coverage[i] (0..1) belongs to pixel x0 + i, for x0 <= x < x1.
using CoverageRowFn = std::function<void(int y, int x0, int x1, const float* coverage)>;

// Every polygon is closed implicitly. Coverage outside `clip` is not
// produced. fill_rule: 0 even-odd, anything else non-zero.
void RasterizePolygons(const std::vector<Polyline>& polygons, int fill_rule, const IntRect& clip,
                       const CoverageRowFn& emit);

}  // namespace teskui::pennix
