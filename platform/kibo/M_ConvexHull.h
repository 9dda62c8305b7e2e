// Convex hull of 2D points (panel selections).
#pragma once

#include <cstddef>
#include <vector>

#include "kibo/KiboErrors.h"
#include "teskcore/utility/PointT.h"

// Replaces `hull` with the corners of the convex hull of `points`,
// counter-clockwise (positive area with y up), starting at the corner with the
// smallest x (then smallest y). Points on an edge are not corners; duplicates
// and non-finite points are ignored. One or two distinct points come back as
// themselves, none as an empty hull. `points` may be null when `count` is 0.
int M_ComputeConvexHull(const teskcore::geom::PointT<float>* points, std::size_t count,
                        std::vector<teskcore::geom::PointT<float>>& hull);
