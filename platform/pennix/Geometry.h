// Path flattening and stroking: everything the raster back end draws becomes
// polygons in device pixels first.
#pragma once

#include <vector>

#include "pennix/PennixInterfaces.h"

namespace teskui::pennix {

struct Vec2 {
  double x = 0.0;
  double y = 0.0;
};

struct Polyline {
  std::vector<Vec2> points;
  bool closed = false;
};

// Largest distance a flattened curve strays from the true one, in pixels.
inline constexpr double kFlatteningTolerance = 0.1;

// Maps every point through `m`, then flattens each subpath so that no chord
// strays more than `tolerance` (in the mapped space) from its curve.
std::vector<Polyline> FlattenPath(const std::vector<PathElement>& elements, const Affine& m,
                                  double tolerance);

// The outline of a stroke of width `width` along the polylines, as polygons
// whose union (non-zero rule) is the stroke: a quad per segment with butt
// ends and a disc at each bend. `dashes` (on, off, ...) split each subpath
// first, starting anew with the first length at every subpath.
std::vector<Polyline> StrokePolygons(const std::vector<Polyline>& lines, double width,
                                     const std::vector<float>& dashes, double tolerance);

// Cuts polylines into the "on" pieces of a dash pattern.
std::vector<Polyline> ApplyDashes(const std::vector<Polyline>& lines, const std::vector<float>& dashes);

// The largest factor by which `m` stretches a length.
double MaxScale(const Affine& m);

}  // namespace teskui::pennix
